/*
 * Converts between text and typed values and takes parameter files and command lines apart into
 * key and value maps. Numbers go through string streams and must use up their whole text, while
 * strings and bools have their own specialisations. The parsers clear their output first and then
 * fill it entry by entry, so a failure midway can leave a partial result behind. Malformed lines
 * and key=value arguments only cause a warning on the error stream, whereas a malformed option in
 * the classic form is a failure.
 */
#include "support/string_utils.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/error_handling.h"
#include "support/input_files.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "cxxsupport/string_utils";

// Only blanks and tabs: a trailing line feed or carriage return is content.
std::string trim(const std::string& s)
{
    const std::string::size_type first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // A character other than a blank is known to exist here, so last is valid. For " a b " first
    // is 1 and last is 3, which keeps the three characters "a b".
    const std::string::size_type last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::string conversionMessage(const char* type, const std::string& x)
{
    return std::string("conversion error in stringToData<") + type + ">(\"" + x + "\")";
}

// True when anything but white space is left in the stream.
bool end_stringToData(std::istream& in)
{
    // Extraction skips white space, so "12 " leaves rest empty and is accepted as a number, while
    // "12 3" leaves "3" and is refused.
    std::string rest;
    in >> rest;
    return !rest.empty();
}

// An option word: "-" and a second character that does not start a number.
bool isParam(const std::string& s)
{
    if (s.size() < 2 || s[0] != '-')
        return false;
    // This lets "-5" and "-.5" pass as values while "-v" is an option. isdigit needs a
    // non-negative argument, hence the cast.
    return !(std::isdigit(static_cast<unsigned char>(s[1])) || s[1] == '.');
}

// Zero means that dataToString keeps the stream's default precision. The other numbers are
// significant digits: with 8 of them 0.1f is written as 0.1 rather than with its binary rounding
// error.
template <typename T> int floatPrecision() { return 0; }
template <> int floatPrecision<float>() { return 8; }
template <> int floatPrecision<double>() { return 16; }
template <> int floatPrecision<long double>() { return 25; }

} // namespace

// These names appear in the conversion and split failures. There is no entry for bool, whose
// conversion passes its name directly.
template <> const char* type2typename<signed char>() { return "signed char"; }
template <> const char* type2typename<unsigned char>() { return "unsigned char"; }
template <> const char* type2typename<short>() { return "short"; }
template <> const char* type2typename<unsigned short>() { return "unsigned short"; }
template <> const char* type2typename<int>() { return "int"; }
template <> const char* type2typename<unsigned int>() { return "unsigned int"; }
template <> const char* type2typename<long>() { return "long"; }
template <> const char* type2typename<unsigned long>() { return "unsigned long"; }
template <> const char* type2typename<long long>() { return "long long"; }
template <> const char* type2typename<unsigned long long>() { return "unsigned long long"; }
template <> const char* type2typename<float>() { return "float"; }
template <> const char* type2typename<double>() { return "double"; }
template <> const char* type2typename<long double>() { return "long double"; }
template <> const char* type2typename<std::string>() { return "std::string"; }

// The two char types are written as a character, not as a number. Reading works the same way, so
// stringToData<signed char> refuses "65": it takes the 6 and finds the 5 left over.
template <typename T> std::string dataToString(const T& x)
{
    std::ostringstream out;
    if (floatPrecision<T>() > 0)
        out.precision(floatPrecision<T>());
    out << x;
    return trim(out.str());
}

// Both letters are among the words the bool conversion accepts, so a stored bool can be read back.
template <> std::string dataToString(const bool& x) { return x ? "T" : "F"; }

template <> std::string dataToString(const std::string& x) { return trim(x); }

// The value may already have been overwritten when the failure is raised: for an int, "3.5" stores
// 3 and then fails on the remaining ".5".
template <typename T> void stringToData(const std::string& x, T& value)
{
    std::istringstream in(x);
    in >> value;
    if (!in || end_stringToData(in))
        VELMAR_FAIL(kUnit, conversionMessage(type2typename<T>(), x));
}

// Stream extraction would stop at the first inner blank, so the text is taken whole. This
// conversion has no failing input.
template <> void stringToData(const std::string& x, std::string& value) { value = trim(x); }

// Whole text, case-sensitive, no trimming: " T" is not a bool.
template <> void stringToData(const std::string& x, bool& value)
{
    static const char* const falseWords[] = {"F", "f", "n", "N", "false", ".false.", "FALSE",
                                             ".FALSE."};
    static const char* const trueWords[] = {"T", "t", "y", "Y", "true", ".true.", "TRUE",
                                            ".TRUE."};
    for (const char* word : falseWords)
        if (x == word) {
            value = false;
            return;
        }
    for (const char* word : trueWords)
        if (x == word) {
            value = true;
            return;
        }
    // Only the listed spellings count, so "True" ends here.
    VELMAR_FAIL(kUnit, conversionMessage("bool", x));
}

// The specialisations for bool and std::string are complete functions already and need no
// instantiation.
#define QUARNO_KALEIRO_CONVERSIONS(T)                                                   \
    template std::string dataToString<T>(const T&);                                     \
    template void stringToData<T>(const std::string&, T&);
QUARNO_KALEIRO_CONVERSIONS(signed char)
QUARNO_KALEIRO_CONVERSIONS(unsigned char)
QUARNO_KALEIRO_CONVERSIONS(short)
QUARNO_KALEIRO_CONVERSIONS(unsigned short)
QUARNO_KALEIRO_CONVERSIONS(int)
QUARNO_KALEIRO_CONVERSIONS(unsigned int)
QUARNO_KALEIRO_CONVERSIONS(long)
QUARNO_KALEIRO_CONVERSIONS(unsigned long)
QUARNO_KALEIRO_CONVERSIONS(long long)
QUARNO_KALEIRO_CONVERSIONS(unsigned long long)
QUARNO_KALEIRO_CONVERSIONS(float)
QUARNO_KALEIRO_CONVERSIONS(double)
QUARNO_KALEIRO_CONVERSIONS(long double)
#undef QUARNO_KALEIRO_CONVERSIONS

std::string intToString(int64 x, tsize width)
{
    // The magnitude in unsigned arithmetic, so that the most negative value
    // has one too.
    const bool negative = x < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    std::string digits = std::to_string(magnitude);
    // The sign takes one place of the width: -5 in width 4 leaves room 3, is padded to 005 and
    // becomes -005.
    const tsize room = negative ? (width > 0 ? width - 1 : 0) : width;
    // This must come before the padding, whose length room - digits.size() is valid only if the
    // digits fit. Width 0 always fails, since even 0 has one digit.
    if (digits.size() + (negative ? 1 : 0) > width)
        VELMAR_FAIL(kUnit, "number too large");
    digits.insert(0, room - digits.size(), '0');
    return trim(negative ? "-" + digits : digits);
}

template <typename T> void split(const std::string& text, std::vector<T>& list)
{
    list.clear();
    std::istringstream in(text);
    while (in) {
        std::string word;
        in >> word;
        // After the last word the next extraction fails at the end of the text, which ends the
        // loop without an entry. Trailing white space therefore adds nothing, and an empty text
        // gives an empty list.
        if (in)
            list.push_back(stringToData<T>(word));
        else if (!in.eof())
            VELMAR_FAIL(kUnit, std::string("error while splitting stream into ") +
                                   type2typename<T>() + "components");
    }
}

template void split<std::string>(const std::string&, std::vector<std::string>&);
template void split<float>(const std::string&, std::vector<float>&);
template void split<double>(const std::string&, std::vector<double>&);
template void split<int>(const std::string&, std::vector<int>&);
template void split<long>(const std::string&, std::vector<long>&);

// Empty pieces between delimiters are kept, but a final delimiter adds none: "a,,b," split at
// commas gives "a", "" and "b".
void tokenize(const std::string& text, char delim, std::vector<std::string>& list)
{
    list.clear();
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find(delim, start);
        if (end == std::string::npos) {
            list.push_back(text.substr(start));
            return;
        }
        list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void parse_file(const std::string& filename, std::map<std::string, std::string>& params)
{
    params.clear();
    // A non-empty answer names the kind of thing found and refuses it before any attempt to open
    // it.
    const std::string kind = unreadableInputKind(filename);
    if (!kind.empty())
        VELMAR_FAIL(kUnit, "Could not open parameter file '" + filename + "': it is " + kind + ".");
    std::ifstream in(filename);
    if (!in)
        VELMAR_FAIL(kUnit, "Could not open parameter file '" + filename + "'.");
    std::string line;
    for (unsigned long lineno = 1; std::getline(in, line); ++lineno) {
        // trim leaves carriage returns alone, so the one ending a CRLF line has to be cut here.
        // Without a match find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('\r'));
        // A # starts a comment anywhere, even inside a value: "a = b#c" stores "b".
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The first equals sign separates, so a value may contain more of them: "x = a=b" stores
        // "a=b" under x. An empty value is accepted, an empty key is not.
        const std::string::size_type eq = line.find('=');
        if (eq == std::string::npos) {
            std::cerr << "Warning: unrecognized format in '" << filename << "', line " << lineno
                      << ":\n"
                      << line << "\n";
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (key.empty()) {
            std::cerr << "Warning: empty key in '" << filename << "', line " << lineno << "\n";
            continue;
        }
        if (params.count(key))
            std::cerr << "Warning: key '" << key << "' multiply defined in '" << filename
                      << "', line " << lineno << "\n";
        // The last definition of a key wins.
        params[key] = value;
    }
}

void parse_words_from_file(const std::string& filename, std::vector<std::string>& words)
{
    words.clear();
    std::ifstream in(filename);
    if (!in)
        VELMAR_FAIL(kUnit, "Could not open file '" + filename + "'.");
    std::string word;
    while (in >> word) {
        word = trim(word);
        if (!word.empty())
            words.push_back(word);
    }
}

std::string tolower(const std::string& s)
{
    // ASCII letters only, whatever locale the process has set.
    std::string result = s;
    // Bytes outside A to Z, including those of multi-byte characters, stay unchanged.
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool equal_nocase(const std::string& a, const std::string& b)
{
    // Lowering keeps the length, so comparing sizes first spares two copies when they differ.
    return a.size() == b.size() && tolower(a) == tolower(b);
}

namespace {

// The leading names take the first arguments after the program name; returns
// the index of the first remaining argument.
int takeLeadingArgs(int argc, const char** argv, const std::vector<std::string>& leading_args,
                    std::map<std::string, std::string>& dict)
{
    dict.clear();
    // argc includes the program name, so two leading names need an argc of at least 3, and parsing
    // then goes on at index 3.
    if (argc < 0 || static_cast<tsize>(argc) <= leading_args.size())
        VELMAR_FAIL(kUnit, "not enough arguments");
    for (tsize i = 0; i < leading_args.size(); ++i)
        dict[leading_args[i]] = argv[i + 1];
    return static_cast<int>(leading_args.size()) + 1;
}

} // namespace

void parse_cmdline_classic(int argc, const char** argv, const std::vector<std::string>& leading_args,
                           std::map<std::string, std::string>& dict)
{
    int i = takeLeadingArgs(argc, argv, leading_args, dict);
    while (i < argc) {
        const std::string option = argv[i];
        if (!isParam(option))
            VELMAR_FAIL(kUnit, "unrecognized command line format");
        const std::string key = option.substr(1);
        // The next argument is the value unless it looks like an option: "-n -5 -v" gives n the
        // value -5 and v the value true. A repeated option silently replaces the earlier one.
        if (i + 1 < argc && !isParam(argv[i + 1])) {
            dict[key] = argv[i + 1];
            i += 2;
        } else {
            dict[key] = "true";
            ++i;
        }
    }
}

void parse_cmdline_classic(int argc, const char** argv, std::map<std::string, std::string>& dict)
{
    parse_cmdline_classic(argc, argv, std::vector<std::string>(), dict);
}

void parse_cmdline_equalsign(int argc, const char** argv,
                             const std::vector<std::string>& leading_args,
                             std::map<std::string, std::string>& dict)
{
    for (int i = takeLeadingArgs(argc, argv, leading_args, dict); i < argc; ++i) {
        const std::string arg = trim(argv[i]);
        if (arg.empty())
            continue;
        const std::string::size_type eq = arg.find('=');
        if (eq == std::string::npos) {
            std::cerr << "Warning: unrecognized format in argument '" << arg << "'\n";
            continue;
        }
        const std::string key = trim(arg.substr(0, eq));
        const std::string value = trim(arg.substr(eq + 1));
        if (key.empty()) {
            std::cerr << "Warning: empty key in argument'" << arg << "'\n";
            continue;
        }
        // The leading names are already in dict, so a pair that reuses one of them overrides it
        // with this warning.
        if (dict.count(key))
            std::cerr << "Warning: key '" << key << "' multiply defined\n";
        dict[key] = value;
    }
}

void parse_cmdline_equalsign(int argc, const char** argv, std::map<std::string, std::string>& dict)
{
    // Without leading names the pairs start right after the program name.
    parse_cmdline_equalsign(argc, argv, std::vector<std::string>(), dict);
}

} // namespace quarno
