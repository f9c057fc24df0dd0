#include "Options/OptionsSetter.h"

#include <fstream>
#include <ostream>

#include "Record/OptionValues.h"
#include "Options/Parfile.h"
#include "Options/ParseCompletion.h"
#include "Series/InputKind.h"

namespace quarno {

namespace {

const char* refusalSuffix(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Ignored:
        return " Ignored.";
    case Refusal::IgnoredTerse:
        return "Ignored";
    case Refusal::Fatal:
    case Refusal::IgnoredBare:
    case Refusal::StopSilently:
        break;
    }
    return "";
}

} // namespace

OptionsSetter::OptionsSetter(std::ostream& errorStream, std::ostream& noticeStream)
    : errors(errorStream), notices(noticeStream)
{
}

int OptionsSetter::parseOption(std::vector<std::string> arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            showHelp();
            return -1;
        }
    }
    // The program shows the usage for an empty list itself; another caller
    // gets the same refusal as a parameter file without its input.
    if (arguments.empty()) {
        errors << "No input filename is given." << std::endl;
        return -1;
    }
    if (arguments.size() == 1)
        return parseParameterFile(arguments[0]);
    return parseCommandLine(arguments);
}

// Every option acts when it is met, so a later occurrence wins. A refused
// value that is not fatal is not consumed: it is examined next, as an option
// word, an unknown word or the last argument.
int OptionsSetter::parseCommandLine(const std::vector<std::string>& arguments)
{
    OptionTarget target{options, lastArgIsInput, errors, notices};
    const std::size_t count = arguments.size();
    std::size_t position = 0;
    while (position < count) {
        const std::string& word = arguments[position];
        const CommandLineOption* option = findCommandLineOption(word);
        if (!option) {
            if (position != count - 1)
                errors << "Invalid parameter " << word << std::endl;
            ++position;
            continue;
        }
        OptionValueList values;
        bool refused = false;
        for (int k = 0; k < option->valueCount; ++k) {
            const std::size_t at = position + 1 + static_cast<std::size_t>(k);
            if (at >= count) { // never read past the list: a missing value is refused
                refused = true;
                break;
            }
            if (!passesCheck(*option, arguments[at])) {
                refused = true;
                if (option->refusal == Refusal::StopSilently)
                    break;
            }
            values.push_back(arguments[at]);
        }
        if (refused && option->refusal != Refusal::StopSilently) {
            errors << "Error on --" << option->name << " argument: " << joinWords(values)
                   << refusalSuffix(option->refusal) << std::endl;
            if (option->refusal == Refusal::Fatal)
                return -1;
            ++position;
            continue;
        }
        position += values.size();
        option->apply(target, values);
        if (const auto entry = option->record(options, values))
            historyMap[option->name] = *entry;
        ++position;
    }
    if (lastArgIsInput)
        options.inputFile = arguments.back();
    return completeParse();
}

// The keys are read in one fixed order whatever their order in the file, so
// that each key's effect on fields shared with other keys is always the same.
int OptionsSetter::parseParameterFile(const std::string& path)
{
    if (!checkInputKind(path, "parameter file", errors))
        return -1;
    inputs.push_back({"parameter file", path});
    const Parfile file(path);
    if (!file.valid()) {
        errors << "Invalid  parameter filename" << std::endl;
        return -1;
    }
    ParameterFileTarget target{options, historyMap, file, path, errors, notices};
    for (const std::string& key : parameterKeyOrder()) {
        const ParameterKey* reader = findParameterKey(key);
        if (reader && !reader->read(target))
            return -1;
    }
    return completeParse();
}

// The steps run in a fixed order: the record is reconciled first, then the
// input is checked, and only then are the table and the side files read.
// Only the image data's size, the camera and clipping range, the input
// check, the volume checks, the cycle file, a ray-tracer parameter file that
// is no file, the header and the column resolution end the parse; the other
// steps report and go on. Every side file read is noted, so that the run can
// keep its outputs off them.
int OptionsSetter::completeParse()
{
    addInputExtension(options);
    reconcileTechniques(options, errors, notices);
    warnUnusedColourOptions(options, errors);
    warnImageSize(options, errors);
    readOptionNumbers(options, errors);
    if (!checkImageDataSize(options, errors) || !checkCamera(options, errors))
        return -1;
    if (options.color == "yes")
        setColorLut();
    setGlyphs();

    if (!options.inMemoryTable) {
        const std::string headerFile = options.inputFile + ".head";
        if (!checkInputKind(options.inputFile, "table", errors) ||
            !checkInputKind(headerFile, "table header", errors))
            return -1;
        std::ifstream input(options.inputFile, std::ios::binary);
        if (!input.is_open()) {
            errors << "the path is incorrect, please try again  or --help for help : "
                   << options.inputFile << std::endl;
            return -1;
        }
        inputs.push_back({"table", options.inputFile});
        inputs.push_back({"table header", headerFile});
    }

    // A series replaces the default views.
    if (options.cycle) {
        options.noDefault = "yes";
        if (!readCycleFile())
            return -1;
    }
    warnUnassignedAxes(options, errors);
    if (!checkVolumeTechnique(options, errors))
        return -1;
    if (options.kaleiroMode) {
        if (!checkInputKind(options.kaleiroParameterFile, "ray-tracer parameter file", errors))
            return -1;
        inputs.push_back({"ray-tracer parameter file", options.kaleiroParameterFile});
        readKaleiroColumn();
    }
    checkColourRange(options, errors);

    // A table handed over in memory brings its counts and names with it.
    if (!options.inMemoryTable) {
        if (!readHeader())
            return -1;
        if (!setAxisScalarVectorAndVolumesFields())
            return -1;
    }
    setNumberImages();
    return 0;
}

} // namespace quarno
