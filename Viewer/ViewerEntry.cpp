#include "ViewerEntry.h"

#include <ostream>

#include "OptionsSetter.h"

namespace quarno {

int runViewer(const std::vector<std::string>& arguments, std::ostream& errors,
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
    // Until the image series is built, a good parse reports what it
    // understood; no image is written, so the run does not count as done.
    const QuarnoServerOptions options = setter.returnOptions();
    notices << "Input table: " << options.inputFile << '\n'
            << "Image name: " << options.outputName << '\n';
    for (const auto& [name, value] : setter.historyEntries())
        notices << "Option " << name << ": " << value << '\n';
    notices.flush();
    errors << "No image written: this QuarnoViewer cannot render yet." << std::endl;
    return 1;
}

} // namespace quarno
