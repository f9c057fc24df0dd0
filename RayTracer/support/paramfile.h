#ifndef QUARNO_KALEIRO_PARAMFILE_H
#define QUARNO_KALEIRO_PARAMFILE_H

// The renderer's parameter set: every setting of a run as text under a key,
// read through typed lookups. A lookup either insists on its key or supplies
// a default, which is then stored, so that a later lookup and the parameter
// log see the value that was used. The set remembers which keys were read;
// when verbose it echoes each key's first read, reports overrides and lists
// the keys nobody read when it is destroyed (all on the standard output).
//
// Keys are case-sensitive and compared byte by byte; nothing is trimmed here
// (the file reader stores trimmed keys and values).

#include <map>
#include <set>
#include <string>

#include "support/datatypes.h"
#include "support/string_utils.h"

namespace quarno {

class paramfile {
public:
    typedef std::map<std::string, std::string> params_type;

    // Empty, silent, nothing read.
    paramfile();
    // Entries from a key = value file (parse_file); an unopenable file fails
    // with "Could not open parameter file '<name>'.".
    paramfile(const std::string& filename, bool verbose);
    paramfile(const params_type& par, bool verbose);
    // Copies entries, read keys and verbosity: both copies list their unread
    // keys when they go.
    paramfile(const paramfile& other) = default;
    paramfile& operator=(const paramfile& other) = default;
    ~paramfile();

    void setVerbosity(bool verbose);
    const params_type& getParams() const { return params; }
    // Does not count as a read.
    bool param_present(const std::string& key) const;

    // The stored text converted to T (any type of the NDT table but plain
    // char). A missing key fails with "Cannot find the key '<key>'.", text
    // that does not convert with the conversion error; neither marks the key
    // read.
    template <typename T> T find(const std::string& key) const;
    // As above when the key is present; otherwise returns deflt and stores
    // its text (dataToString) under the key.
    template <typename T> T find(const std::string& key, const T& deflt);

    // Stores the text; does not mark the key read.
    void setParamString(const std::string& key, const std::string& value);
    template <typename T> void setParam(const std::string& key, const T& value)
    {
        setParamString(key, dataToString(value));
    }

private:
    std::string get_valstr(const std::string& key) const;
    bool param_unread(const std::string& key) const;
    // Echoes the first read of a key (when verbose) and marks it read.
    void findhelper(const std::string& key, const std::string& value, NDT type,
                    bool deflt) const;

    params_type params;
    // Lookups are const but remember what they read.
    mutable std::set<std::string> read_params;
    bool verbose;
};

// A parameter set from a command line: one argument without "=" names a
// parameter file, otherwise every argument is a key=value pair. Fewer than
// two arguments (program name included) fail with
// "incorrect command line format".
paramfile getParamsFromCmdline(int argc, const char** argv, bool verbose);

} // namespace quarno

#endif
