#ifndef QUARNO_QSUTILOP_H
#define QUARNO_QSUTILOP_H

#include <cstdint>
#include <iosfwd>
#include <set>
#include <stdexcept>
#include <string>

#include "ParametersParser.h"

namespace quarno {

// An option value that a utility cannot read as the number it needs. Thrown
// by the number lookups and turned into the run's one error line by run().
class UtilOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of the utilities of QuarnoUtils: the option map of one run (the same
// map the filters take: names without dashes, a switch holding "unknown"),
// typed lookups into it, and the two streams a utility writes to (help and
// notices to out, one error line per failure to err; the process streams
// unless a caller hands others). A utility writes nothing but its own output
// file.
class QSUtilOp {
public:
    // Chunk budget, the filters' default; no utility reads it.
    static constexpr int32_t MAX_NUMBER_INT = 250000000;

    QSUtilOp();
    QSUtilOp(std::ostream& out, std::ostream& err);
    virtual ~QSUtilOp() = default;
    QSUtilOp(const QSUtilOp&) = delete;
    QSUtilOp& operator=(const QSUtilOp&) = delete;

    // true when the utility did its job; false after one error line.
    virtual bool execute() = 0;
    // Usage text on the out stream.
    virtual void printHelp() = 0;
    // execute(), with an option number that cannot be read reported as the
    // run's one error line (false then). What callers outside the utilities
    // call.
    bool run();

    // Replaces the whole map.
    bool setParameters(ParameterMap map);
    // Strips up to two leading dashes; a later value replaces an earlier one.
    bool addParameter(std::string name, std::string value);
    // 1 when the map holds exactly name (no dashes are stripped), else 0.
    int isParameterPresent(const std::string& name) const;
    // The value; "" when name is absent.
    std::string getParameterAsString(const std::string& name) const;
    // The value as one whole number: 0 when the name is absent or holds no
    // value ("unknown", empty or blank); UtilOptionError for anything else
    // that is not one decimal number of the type's range ("12abc", "3.7" for
    // an integer, "1e50" for a float).
    int32_t getParameterAsInt(const std::string& name) const;
    float getParameterAsFloat(const std::string& name) const;

    // true once any lookup has asked for name: the entry warns about given
    // options that the utility never read.
    bool wasParameterRead(const std::string& name) const { return readNames.count(name) != 0; }
    // true when a lookup wanted a value of name and found the option given
    // without one (the switch marker "unknown", an empty or blank value).
    bool lackedValue(const std::string& name) const { return valuelessNames.count(name) != 0; }

protected:
    // True when name is present with a value: neither empty nor the switch
    // marker "unknown". required false: an option that may stand alone as a
    // switch, which is then no missing value.
    bool hasValue(const std::string& name, bool required = true) const;
    // Reads up to count numbers from the blank-separated words of name's
    // value into values[0..count), in order; values without a word keep
    // what they hold and words past count are ignored. Returns the number of
    // values read. UtilOptionError for a word that is not a number.
    int readNumbers(const std::string& name, int32_t* values, int count) const;
    int readNumbers(const std::string& name, float* values, int count) const;
    int readNumbers(const std::string& name, double* values, int count) const;

    std::ostream& out;
    std::ostream& err;
    ParameterMap parameters;
    int32_t maxNumberInt = MAX_NUMBER_INT;

private:
    // Marks name as read, and as lacking its value when needsValue and it is
    // present without one. Lookups are const for the utilities, so the
    // records are kept beside the map.
    void noteLookup(const std::string& name, bool needsValue) const;

    mutable std::set<std::string> readNames;
    mutable std::set<std::string> valuelessNames;
};

} // namespace quarno

#endif
