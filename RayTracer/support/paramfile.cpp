/*
 * Keeps settings as text and converts them on each lookup. A typed find fetches the text, converts
 * it and passes the result to findhelper, which echoes it and records the key in read_params. That
 * record decides both whether a key is echoed again and whether the destructor lists it as unused.
 */
#include "support/paramfile.h"

#include <cstring>
#include <iostream>

#include "support/error_handling.h"

namespace quarno {

namespace {
constexpr char kUnit[] = "cxxsupport/paramfile";
}

paramfile::paramfile() : verbose(false) {}

paramfile::paramfile(const std::string& filename, bool verbose_) : verbose(verbose_)
{
    parse_file(filename, params);
}

paramfile::paramfile(const params_type& par, bool verbose_) : params(par), verbose(verbose_) {}

// A key filled in from a default counts as read and is not listed, whereas one stored by
// setParamString is listed until some lookup asks for it.
paramfile::~paramfile()
{
    if (!verbose)
        return;
    for (const auto& entry : params)
        if (param_unread(entry.first))
            std::cout << "Parser warning: unused parameter '" << entry.first << "'" << std::endl;
}

void paramfile::setVerbosity(bool verbose_) { verbose = verbose_; }

bool paramfile::param_present(const std::string& key) const { return params.count(key) != 0; }

bool paramfile::param_unread(const std::string& key) const { return read_params.count(key) == 0; }

std::string paramfile::get_valstr(const std::string& key) const
{
    const auto it = params.find(key);
    if (it == params.end())
        VELMAR_FAIL(kUnit, "Cannot find the key '" + key + "'.");
    return it->second;
}

void paramfile::findhelper(const std::string& key, const std::string& value, NDT type,
                           bool deflt) const
{
    const std::string shown = (type == NdtString) ? "'" + value + "'" : value;
    if (verbose && param_unread(key))
        std::cout << "Parser: " << key << " = " << shown << (deflt ? " <default>" : "")
                  << std::endl;
    // The key is marked only after the echo, since param_unread would otherwise suppress the first
    // one.
    read_params.insert(key);
}

template <typename T> T paramfile::find(const std::string& key) const
{
    const T result = stringToData<T>(get_valstr(key));
    // The echo shows the value as understood, not as written.
    findhelper(key, dataToString(result), nativeType<T>(), false);
    return result;
}

// This call returns deflt itself, but later lookups convert the stored text, so a string default
// with outer blanks comes back trimmed from then on.
template <typename T> T paramfile::find(const std::string& key, const T& deflt)
{
    if (param_present(key))
        return find<T>(key);
    const std::string text = dataToString(deflt);
    findhelper(key, text, nativeType<T>(), true);
    params[key] = text;
    return deflt;
}

// Storing an identical value is silent. The read mark is left alone, so a key altered after its
// first lookup is not echoed again.
void paramfile::setParamString(const std::string& key, const std::string& value)
{
    const auto it = params.find(key);
    if (it != params.end() && it->second == value)
        return;
    if (verbose)
        std::cout << (it != params.end() ? "Parser: altering value of key'"
                                         : "Parser: setting new key'")
                  << key << "' to '" << value << "'." << std::endl;
    params[key] = value;
}

// The find templates are defined in this source file, so other sources can link only against the
// types instantiated here.
#define QUARNO_KALEIRO_LOOKUPS(T)                                                       \
    template T paramfile::find<T>(const std::string&) const;                            \
    template T paramfile::find<T>(const std::string&, const T&);
QUARNO_KALEIRO_LOOKUPS(signed char)
QUARNO_KALEIRO_LOOKUPS(unsigned char)
QUARNO_KALEIRO_LOOKUPS(short)
QUARNO_KALEIRO_LOOKUPS(unsigned short)
QUARNO_KALEIRO_LOOKUPS(int)
QUARNO_KALEIRO_LOOKUPS(unsigned int)
QUARNO_KALEIRO_LOOKUPS(long)
QUARNO_KALEIRO_LOOKUPS(unsigned long)
QUARNO_KALEIRO_LOOKUPS(long long)
QUARNO_KALEIRO_LOOKUPS(unsigned long long)
QUARNO_KALEIRO_LOOKUPS(float)
QUARNO_KALEIRO_LOOKUPS(double)
QUARNO_KALEIRO_LOOKUPS(long double)
QUARNO_KALEIRO_LOOKUPS(bool)
QUARNO_KALEIRO_LOOKUPS(std::string)
#undef QUARNO_KALEIRO_LOOKUPS

paramfile getParamsFromCmdline(int argc, const char** argv, bool verbose)
{
    if (argc < 2)
        VELMAR_FAIL(kUnit, "incorrect command line format");
    // One argument such as run.par is taken as a file name, while a=1 goes to the pair parser.
    // With two or more arguments none is opened as a file.
    if (argc == 2 && std::strchr(argv[1], '=') == nullptr)
        return paramfile(argv[1], verbose);
    std::map<std::string, std::string> dict;
    parse_cmdline_equalsign(argc, argv, dict);
    return paramfile(dict, verbose);
}

} // namespace quarno
