// The utility base: the option map and its typed lookups.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "QSUtilOp.h"

namespace quarno {}
using namespace quarno;

namespace {

// The smallest utility: reads one integer and one float.
class ProbeUtility : public quarno::QSUtilOp {
public:
    // Both streams are handed to the base, so a test can read afterwards what the run printed on
    // err.
    ProbeUtility(std::ostream& out, std::ostream& err) : QSUtilOp(out, err) {}
    bool execute() override
    {
        // n is looked up before x: a refused n leaves both fields at -1, while a refused x comes
        // after intRead was already set to 0.
        intRead = getParameterAsInt("n");
        floatRead = getParameterAsFloat("x");
        return true;
    }
    void printHelp() override {}
    // Both fields start at -1, a value no successful case expects, so a field that still holds it
    // shows that its lookup never gave a result.
    int32_t intRead = -1;
    float floatRead = -1;
};

} // namespace

TEST(QSUtilOp, NumberLookupsReadOneWholeNumberOrRefuse)
{
    struct Case {
        const char* name;
        ParameterMap map;
        bool ok;
        int32_t n;
        float x;
        const char* message;
    };
    // An absent option, a switch stored as "unknown" and a blank value all read as 0 and succeed.
    // Otherwise the whole text has to be one number, with blanks allowed around it: " +12 " gives
    // 12, while "12abc" is refused and not cut to 12. 2147483648 is one above the int32_t maximum
    // and is refused rather than wrapped.
    const std::vector<Case> cases = {
        {"absent", {}, true, 0, 0, ""},
        {"switches", {{"n", "unknown"}, {"x", "unknown"}}, true, 0, 0, ""},
        {"empty values", {{"n", ""}, {"x", " "}}, true, 0, 0, ""},
        {"plain numbers", {{"n", "-30"}, {"x", "1e3"}}, true, -30, 1000, ""},
        {"sign and blanks", {{"n", " +12 "}, {"x", "-.5"}}, true, 12, -0.5f, ""},
        {"trailing text", {{"n", "12abc"}}, false, -1, -1,
         "Invalid value \"12abc\" of option --n: a whole number from -2147483648 to 2147483647 "
         "is expected\n"},
        {"two words", {{"n", "-30 30"}}, false, -1, -1,
         "Invalid value \"-30 30\" of option --n: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"fraction for an integer", {{"n", "3.7"}}, false, -1, -1,
         "Invalid value \"3.7\" of option --n: a whole number from -2147483648 to 2147483647 "
         "is expected\n"},
        {"integer overflow", {{"n", "2147483648"}}, false, -1, -1,
         "Invalid value \"2147483648\" of option --n: a whole number from -2147483648 to "
         "2147483647 is expected\n"},
        {"float overflow", {{"x", "1e50"}}, false, 0, -1,
         "Invalid value \"1e50\" of option --x: a decimal number within the float range is "
         "expected\n"},
        {"nan", {{"x", "nan"}}, false, 0, -1,
         "Invalid value \"nan\" of option --x: a decimal number within the float range is "
         "expected\n"},
        {"hexadecimal", {{"x", "0x10"}}, false, 0, -1,
         "Invalid value \"0x10\" of option --x: a decimal number within the float range is "
         "expected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        ProbeUtility probe(out, err);
        probe.setParameters(c.map);
        EXPECT_EQ(probe.run(), c.ok);
        EXPECT_EQ(probe.intRead, c.n);
        EXPECT_EQ(probe.floatRead, c.x);
        // An empty message asks for silence on err, so a successful run may not print anything
        // there.
        EXPECT_EQ(err.str(), c.message);
    }
}

TEST(QSUtilOp, ParameterMapEdits)
{
    std::ostringstream out, err;
    ProbeUtility probe(out, err);
    probe.setParameters({{"out", "a"}, {"keep", "1"}});
    EXPECT_EQ(probe.isParameterPresent("out"), 1);
    // Lookups compare the name as given: the key is "out", so "--out" is not found.
    EXPECT_EQ(probe.isParameterPresent("--out"), 0);

    // addParameter drops two leading dashes and overwrites the stored value, so "out" changes from
    // a to b.
    probe.addParameter("--out", "b");
    EXPECT_EQ(probe.getParameterAsString("out"), "b");
    // No more than two dashes are dropped, which leaves "-x" as the key.
    probe.addParameter("---x", "1");
    EXPECT_EQ(probe.getParameterAsString("-x"), "1");
    EXPECT_EQ(probe.getParameterAsString("none"), "");

    // A new map replaces the old one whole, including what addParameter put in.
    probe.setParameters({});
    EXPECT_EQ(probe.isParameterPresent("keep"), 0);
    EXPECT_EQ(probe.isParameterPresent("out"), 0);
}
