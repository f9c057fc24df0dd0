/*
 * Starts a filters run from a list of words, a single parameter file path or a ready option map,
 * and turns its outcome into an exit status. runFilters fills a ParameterMap, either from the file
 * or by way of buildFilterWords and the parser, and hands it to startFilter; runFilterOptions goes
 * there directly. Both work entirely inside catchingFailures, so an exception thrown while reading
 * options is caught like one from the operation.
 */
#include "FiltersEntry.h"

#include <exception>
#include <iostream>

#include "ParametersParser.h"
#include "startFilter.h"

namespace quarno {

namespace {

bool namesOwnInputs(const std::string& word)
{
    return word == "interpolate" || word == "AHFstep" || word == "merge" ||
           word == "visualop" || word == "append";
}

// No exception leaves the filters: a host program gets a status, as the
// shell does. The operations' outputs are removed by their owners on the way
// out.
template <class Run>
int catchingFailures(Run&& run)
{
    try {
        return run();
    } catch (const std::exception& error) {
        std::cerr << "QuarnoFilters: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "QuarnoFilters: unexpected failure" << std::endl;
    }
    // Both handlers fall through to here, so an exception gives the same status as refused
    // arguments.
    return 1;
}

} // namespace

bool buildFilterWords(const std::vector<std::string>& arguments, std::vector<std::string>& words)
{
    bool addFile = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--file" || argument == "-file") {
            addFile = false;
            break;
        }
        if (argument == "--op" || argument == "-op") {
            if (i + 1 == arguments.size()) {
                std::cerr << "Invalid options" << std::endl;
                return false;
            }
            if (namesOwnInputs(arguments[i + 1])) {
                addFile = false;
                break;
            }
        }
    }
    // Arguments stay whole words: a file name holding a blank is one value.
    words = arguments;
    // For example, "--op", "x", "t.bin" becomes "--op", "x", "--file", "t.bin". The test for an
    // empty list keeps end() - 1 valid.
    if (addFile && !words.empty())
        words.insert(words.end() - 1, "--file");
    return true;
}

int runFilters(const std::vector<std::string>& arguments, const RunSettings& settings)
{
    return catchingFailures([&] {
        ParameterMap parameters;
        // A lone word is taken as a parameter file path unless it is one of these four option
        // words.
        if (arguments.size() == 1 && arguments[0] != "--op" && arguments[0] != "-op" &&
            arguments[0] != "-help" && arguments[0] != "--help") {
            if (!ParametersParser::readParameterFile(arguments[0], parameters))
                return 1;
        } else {
            std::vector<std::string> words;
            if (!buildFilterWords(arguments, words))
                return 1;
            parameters = ParametersParser(words).getParameters();
        }
        return startFilter(parameters, settings).getStatus();
    });
}

int runFilterOptions(const ParameterMap& parameters, const RunSettings& settings)
{
    return catchingFailures([&] { return startFilter(parameters, settings).getStatus(); });
}

} // namespace quarno
