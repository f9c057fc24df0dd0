/*
 * Tells the user about options that were given but have no effect, asking a caller-supplied
 * predicate about each name in the map's sorted order.
 */
#include "OptionWarnings.h"

#include <ostream>

namespace quarno {

void warnUnusedOptions(const std::map<std::string, std::string>& given,
                       const std::function<bool(const std::string&)>& used,
                       const std::string& operation, std::ostream& err)
{
    for (const auto& option : given)
        if (!used(option.first))
            err << "Warning: option --" << option.first << " is not used by " << operation
                << "; it is ignored" << std::endl;
}

} // namespace quarno
