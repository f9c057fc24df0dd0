#include "QSLoadHistoryUT.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Whole file into content; false with errno set when it cannot be read.
bool readWholeFile(const std::string& path, std::string& content)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        content.append(block, got);
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    std::fclose(in);
    errno = failed ? readErrno : 0;
    return !failed;
}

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
    if (isParameterPresent("out") && !getParameterAsString("out").empty())
        scriptFileName = getParameterAsString("out");
    return loadXml();
}

bool QSLoadHistoryUT::loadXml()
{
    std::string xml;
    if (!readWholeFile(historyFileName, xml)) {
        err << "Cannot read history file " << historyFileName << ": "
            << std::strerror(errno ? errno : EIO) << std::endl;
        return false;
    }
    HistoryScript script;
    std::string problem;
    if (!buildHistoryScript(xml, historyFileName, script, problem)) {
        err << problem << std::endl;
        return false;
    }
    for (const std::string& note : script.notes)
        err << note << std::endl;

    ReplacedFile file;
    if (!file.open(scriptFileName)) {
        err << "Cannot write script " << scriptFileName << ": " << file.reason() << std::endl;
        return false;
    }
    file.write(script.text);
    if (!file.commit()) {
        err << "Cannot write script " << scriptFileName << ": " << file.reason() << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
