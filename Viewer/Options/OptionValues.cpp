/*
 * Checks option values by where their dashes stand, and turns numbers and word lists into text,
 * keeping no state.
 */
#include "Options/OptionValues.h"

#include "StringUtils.h"

namespace quarno {

bool passesTextCheck(const std::string& value) { return value.empty() || value[0] != '-'; }

// compare clips to the value's length, so an empty value or a lone "-" passes.
bool passesNumberCheck(const std::string& value) { return value.compare(0, 2, "--") != 0; }

bool passesExponentMinusCheck(const std::string& value) { return value.rfind('-') != 0; }

std::string numberText(double value) { return formatGeneral(value); }

std::string joinWords(const std::vector<std::string>& words)
{
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            joined += ' ';
        joined += words[i];
    }
    return joined;
}

} // namespace quarno
