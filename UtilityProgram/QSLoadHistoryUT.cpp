/*
 * Converts a history file into a shell script in memory and writes it out only once the conversion
 * has succeeded. execute settles the two file names in the members, and loadXml reads, converts,
 * checks the output name and writes, stopping at the first step that fails.
 */
#include "QSLoadHistoryUT.h"

#include <ostream>

#include "HistoryScript.h"
#include "UtilityFiles.h"

namespace quarno {

namespace {

const char* const kHelp[] = {
    "Starting from a history xml file, create a bash script for re execution",
    "",
    "Usage: QuarnoUtils --op loadhistory --file <hist.xml> [--help]",
    "Example: QuarnoUtils --op loadhistory --file hist.xml",
    "",
    "Note: ",
    "--out output filename. Default filename Quarno.sh",
    "--help produce this output ",
    "--file Input history file ",
};

} // namespace

void QSLoadHistoryUT::printHelp()
{
    for (const char* line : kHelp)
        out << line << '\n';
    out.flush();
}

bool QSLoadHistoryUT::execute()
{
    // Paths are whole values: a file name may hold blanks.
    if (!hasValue("file")) {
        err << "Error. The file option is not given." << std::endl;
        return false;
    }
    historyFileName = getParameterAsString("file");
    // An empty value keeps the default name Quarno.sh.
    if (isParameterPresent("out") && !getParameterAsString("out").empty())
        scriptFileName = getParameterAsString("out");
    return loadXml();
}

// Uses the names held in the members, so execute has to set historyFileName before this is called.
bool QSLoadHistoryUT::loadXml()
{
    std::string xml, reason;
    if (!readInputFile(historyFileName, xml, reason)) {
        err << "Cannot read history file " << historyFileName << ": " << reason << std::endl;
        return false;
    }
    HistoryScript script;
    std::string problem;
    if (!buildHistoryScript(xml, historyFileName, script, problem)) {
        err << problem << std::endl;
        return false;
    }
    // Notes are passed on to the error stream but do not make the run fail.
    for (const std::string& note : script.notes)
        err << note << std::endl;

    // This has to come before the open below, or the script could take the place of the history it
    // was made from.
    if (!checkOutputIsNoInput(scriptFileName, {historyFileName}, err))
        return false;
    ReplacedFile file;
    if (!file.open(scriptFileName)) {
        err << "Cannot write script " << scriptFileName << ": " << file.reason() << std::endl;
        return false;
    }
    file.write(script.text);
    // The result of write is not looked at, so commit is the one place where a failed write is
    // reported.
    if (!file.commit()) {
        err << "Cannot write script " << scriptFileName << ": " << file.reason() << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
