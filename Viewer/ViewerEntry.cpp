#include "ViewerEntry.h"

#include <exception>
#include <new>
#include <ostream>

#include "OptionsSetter.h"

namespace quarno {

namespace {

int runStages(const std::vector<std::string>& arguments, std::ostream& errors,
              std::ostream& notices)
{
    OptionsSetter setter(errors, notices);
    if (arguments.empty()) {
        setter.showHelp();
        return 1;
    }
    if (setter.parseOption(arguments) != 0) {
        errors << "Invalid arguments. Operation Aborted." << std::endl;
        return -1;
    }
    // A preload that fails leaves the pipes to read the data file.
    setter.readData();
    const int series = setter.images();
    // The record is written whatever the series reported: it lists the
    // images that were written.
    setter.writeHistory();
    return series == 0 ? 0 : 1;
}

} // namespace

int runViewer(const std::vector<std::string>& arguments, std::ostream& errors,
              std::ostream& notices)
{
    try {
        return runStages(arguments, errors, notices);
    } catch (const std::bad_alloc&) {
        errors << "QuarnoViewer: not enough memory" << std::endl;
    } catch (const std::exception& failure) {
        errors << "QuarnoViewer: " << failure.what() << std::endl;
    }
    return 1;
}

} // namespace quarno
