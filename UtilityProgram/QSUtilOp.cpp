/*
 * Keeps a utility's options as text in one map and converts them only when a utility asks for
 * them. The map has to be filled by setParameters or addParameter before run is called. A word
 * that does not parse is thrown as a UtilOptionError from deep inside execute and becomes one
 * error line in run. The lookup methods also record which names were asked for and which of those
 * lacked a needed value.
 */
#include "QSUtilOp.h"

#include <iostream>
#include <utility>

#include "NumberWords.h"

namespace quarno {

namespace {

// The word unknown marks an option without a value, and text made only of white space counts the
// same.
bool holdsNoValue(const std::string& value)
{
    return value == "unknown" || value.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

UtilOptionError badNumber(const std::string& name, const std::string& text, const char* expected)
{
    return UtilOptionError("Invalid value \"" + text + "\" of option --" + name + ": " +
                           expected + " is expected");
}

// The argument serves only to select the overload that fits the number type of the calling
// template.
const char* expectedText(int32_t) { return "a whole number from -2147483648 to 2147483647"; }
const char* expectedText(float) { return "a decimal number within the float range"; }
const char* expectedText(double) { return "a decimal number"; }

// Fills values from the front and returns how many were read. Places without a word keep what the
// caller put there, and words beyond count are ignored: "1 2" with a count of 6 returns 2 and
// leaves the last four alone.
template <typename T>
int readNumberList(const ParameterMap& parameters, const std::string& name, T* values, int count)
{
    const auto found = parameters.find(name);
    if (found == parameters.end() || holdsNoValue(found->second))
        return 0;
    const std::vector<std::string> words = splitWords(found->second);
    int read = 0;
    for (; read < count && read < static_cast<int>(words.size()); ++read)
        if (!parseNumberWord(words[read], values[read]))
            throw badNumber(name, words[read], expectedText(T()));
    return read;
}

// Unlike the list reader, this insists on exactly one word, so "10 20" is refused. A missing
// option gives 0, which the caller cannot tell from a given 0.
template <typename T>
T readOneNumber(const ParameterMap& parameters, const std::string& name)
{
    const auto found = parameters.find(name);
    if (found == parameters.end() || holdsNoValue(found->second))
        return 0;
    const std::vector<std::string> words = splitWords(found->second);
    T value = 0;
    if (words.size() != 1 || !parseNumberWord(words[0], value))
        throw badNumber(name, found->second, expectedText(T()));
    return value;
}

} // namespace

QSUtilOp::QSUtilOp() : QSUtilOp(std::cout, std::cerr) {}

QSUtilOp::QSUtilOp(std::ostream& out_, std::ostream& err_) : out(out_), err(err_) {}

// Only option errors are caught here; any other exception passes on to the caller.
bool QSUtilOp::run()
{
    try {
        return execute();
    } catch (const UtilOptionError& error) {
        err << error.what() << std::endl;
        return false;
    }
}

bool QSUtilOp::setParameters(ParameterMap map)
{
    parameters = std::move(map);
    return true;
}

bool QSUtilOp::addParameter(std::string name, std::string value)
{
    // At most two dashes are removed, so "--file" and "file" name the same entry. Giving a name
    // again replaces its earlier value.
    for (int dash = 0; dash < 2 && !name.empty() && name[0] == '-'; ++dash)
        name.erase(0, 1);
    parameters[name] = std::move(value);
    return true;
}

int QSUtilOp::isParameterPresent(const std::string& name) const
{
    // Asking for presence needs no value, so a bare switch is not noted as valueless.
    noteLookup(name, false);
    return parameters.count(name) ? 1 : 0;
}

std::string QSUtilOp::getParameterAsString(const std::string& name) const
{
    noteLookup(name, true);
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

int32_t QSUtilOp::getParameterAsInt(const std::string& name) const
{
    noteLookup(name, true);
    return readOneNumber<int32_t>(parameters, name);
}

float QSUtilOp::getParameterAsFloat(const std::string& name) const
{
    noteLookup(name, true);
    return readOneNumber<float>(parameters, name);
}

// Text made only of blanks passes this test, although the number readers treat it as no value and
// leave the defaults in place.
bool QSUtilOp::hasValue(const std::string& name, bool required) const
{
    noteLookup(name, required);
    const auto found = parameters.find(name);
    return found != parameters.end() && !found->second.empty() && found->second != "unknown";
}

void QSUtilOp::noteLookup(const std::string& name, bool needsValue) const
{
    // The name is recorded even when the option was not given. The public methods call this before
    // converting, so the record is made even if the conversion then throws.
    readNames.insert(name);
    const auto found = parameters.find(name);
    if (needsValue && found != parameters.end() && holdsNoValue(found->second))
        valuelessNames.insert(name);
}

int QSUtilOp::readNumbers(const std::string& name, int32_t* values, int count) const
{
    noteLookup(name, true);
    return readNumberList(parameters, name, values, count);
}

int QSUtilOp::readNumbers(const std::string& name, float* values, int count) const
{
    noteLookup(name, true);
    return readNumberList(parameters, name, values, count);
}

int QSUtilOp::readNumbers(const std::string& name, double* values, int count) const
{
    noteLookup(name, true);
    return readNumberList(parameters, name, values, count);
}

} // namespace quarno
