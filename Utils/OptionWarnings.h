#ifndef QUARNO_OPTIONWARNINGS_H
#define QUARNO_OPTIONWARNINGS_H

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

namespace quarno {

// One line per given option (name without dashes, as in the option map) for
// which used is false: a misspelt option (--outt) or one this operation has
// no use for must not pass unnoticed. The filters and the utility program
// print the same line.
void warnUnusedOptions(const std::map<std::string, std::string>& given,
                       const std::function<bool(const std::string&)>& used,
                       const std::string& operation, std::ostream& err);

} // namespace quarno

#endif
