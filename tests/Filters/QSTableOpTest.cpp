/*
 * Checks what QSTableOp gives the operations derived from it: storing options, turning their text
 * into numbers, the memory budget and the history file. ProbeOp makes the abstract base usable;
 * many tests set options on a fresh one and compare what the getters return or throw. The word
 * unknown stands for an option without a value, which the number getters treat like an absent key.
 * Error texts, warnings and history fragments are compared literally, so rewording them means
 * changing the expectations here too.
 */
#include "QSTableOp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::readFile;

namespace {

// The smallest concrete operation; lets a test register output names.
class ProbeOp : public QSTableOp {
public:
    bool execute() override { return true; }
    void printHelp() override {}
    void addOutput(const std::string& name) { outFilenames.push_back(name); }
};

// Counts overlapping matches too, as each search resumes one character after the start of the last
// hit: "aa" occurs twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(QSTableOp, NumberGettersReadWholeNumbersOnly)
{
    // nullptr: the getter refuses the value.
    struct Case {
        const char* value;
        const char* asInt;
        const char* asFloat;
    };
    // Blanks around a number are skipped, other text beside it refuses the whole value, and the
    // two getters differ on fractions, exponents and range. 2147483647 fits an int but becomes
    // 2147483648 as a float, which has 24 significant bits; 1e39 is past the largest float, about
    // 3.4e38.
    const Case cases[] = {
        {"7", "7", "7"},
        {" 7", "7", "7"},
        {"\t8 ", "8", "8"},
        {"-3", "-3", "-3"},
        {"+4", "4", "4"},
        {"1e3", nullptr, "1000"},
        {"10.5", nullptr, "10.5"},
        {"2147483647", "2147483647", "2147483648"},
        {"99999999999", nullptr, "1e11"},
        {"99999999999999999999999999", nullptr, "1e26"},
        {"1e39", nullptr, nullptr},
        {"12abc", nullptr, nullptr},
        {"two", nullptr, nullptr},
        {"- 5", nullptr, nullptr},
        {"10 t.bin", nullptr, nullptr},
        {"nan", nullptr, nullptr},
        // No value given reads as 0, as an absent key does.
        {"unknown", "0", "0"},
        {"", "0", "0"},
        {"  ", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        ProbeOp op;
        op.setParameters({{"n", c.value}});
        // The text getter gives the value back untouched, blanks and the word unknown included;
        // only the number getters interpret it.
        EXPECT_EQ(op.getParameterAsString("n"), c.value);
        const std::string message = std::string("Invalid value \"") + c.value + "\" of option --n: ";
        if (c.asInt) {
            EXPECT_EQ(op.getParameterAsInt("n"), std::stoi(c.asInt));
        } else {
            // ADD_FAILURE is reached only if the getter returns. An exception of another type is
            // not caught here and fails the test.
            try {
                op.getParameterAsInt("n");
                ADD_FAILURE() << "accepted as an integer";
            } catch (const OptionValueError& error) {
                EXPECT_EQ(error.what(), message + "a whole number from -2147483648 to "
                                                  "2147483647 is expected");
            }
        }
        if (c.asFloat) {
            EXPECT_EQ(op.getParameterAsFloat("n"), std::stof(c.asFloat));
        } else {
            try {
                op.getParameterAsFloat("n");
                ADD_FAILURE() << "accepted as a float";
            } catch (const OptionValueError& error) {
                EXPECT_EQ(error.what(), message + "a decimal number within the float range is "
                                                  "expected");
            }
        }
    }
}

TEST(QSTableOp, NumberListGettersTakeWholeWordsInTheirCount)
{
    // Two to three numbers asked for; an empty expectation: refused.
    struct Case {
        const char* value;
        std::vector<int64_t> asIntegers;
        std::vector<float> asFloats;
        // True when at least one of the two getters must throw. Beside an empty list it tells a
        // refusal from a missing value, which gives an empty list without an exception.
        bool refused;
    };
    // Blanks and tabs may surround the numbers, but each word must be a number in full and there
    // must be two or three of them. "1.5 2" and "1e3 2" pass as floats alone; 99999999999999999999
    // is above the int64_t maximum of about 9.2e18 yet fits a float.
    const Case cases[] = {
        {"1 2", {1, 2}, {1, 2}, false},
        {" -4\t+5  6 ", {-4, 5, 6}, {-4, 5, 6}, false},
        {"1.5 2", {}, {1.5f, 2}, true},
        {"1e3 2", {}, {1000, 2}, true},
        {"1", {}, {}, true},
        {"1 2 3 4", {}, {}, true},
        {"1 2x 3", {}, {}, true},
        {"1 nan", {}, {}, true},
        {"1 1e39", {}, {}, true},
        {"99999999999999999999 1", {}, {1e20f, 1}, true},
        // No value: nothing read, nothing refused.
        {"unknown", {}, {}, false},
        {"", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        ProbeOp op;
        op.setParameters({{"grid", c.value}});
        // The counts in the text are the 2 and 3 passed to the getters below.
        const std::string message =
            std::string("Invalid value \"") + c.value + "\" of option --grid: 2 to 3 ";
        try {
            EXPECT_EQ(op.getParameterAsIntegers("grid", 2, 3), c.asIntegers);
            // Runs only when the getter did not throw, so a value that must be refused as integers
            // may not get this far.
            EXPECT_FALSE(c.refused && c.asIntegers.empty()) << "accepted as whole numbers";
        } catch (const OptionValueError& error) {
            EXPECT_TRUE(c.asIntegers.empty());
            EXPECT_EQ(error.what(), message + "whole numbers separated by blanks are expected");
        }
        try {
            EXPECT_EQ(op.getParameterAsFloats("grid", 2, 3), c.asFloats);
            EXPECT_FALSE(c.refused && c.asFloats.empty()) << "accepted as numbers";
        } catch (const OptionValueError& error) {
            EXPECT_TRUE(c.asFloats.empty());
            EXPECT_EQ(error.what(), message + "decimal numbers within the float range separated "
                                              "by blanks are expected");
        }
        // A refused value counts as read as well: the key is recorded even when both getters
        // threw.
        EXPECT_TRUE(op.wasParameterRead("grid"));
    }
}

TEST(QSTableOp, LookupsRecordTheKeysTheyRead)
{
    ProbeOp op;
    op.setParameters({{"a", "1"}, {"b", "x"}, {"c", "2"}, {"d", "3"}, {"e", "4"}});
    op.isParameterPresent("a");
    op.getParameterAsString("b");
    op.getParameterAsInt("c");
    op.getParameterAsFloat("d");
    // Asking for a key that was never set records it too.
    op.isParameterPresent("absent");
    for (const char* key : {"a", "b", "c", "d", "absent"})
        EXPECT_TRUE(op.wasParameterRead(key)) << key;
    // Set but never looked up, so it stays unrecorded; this is what tells an unused option from a
    // used one.
    EXPECT_FALSE(op.wasParameterRead("e"));
}

// None of the getters throws for an absent key, so a caller that must tell a given 0 from no value
// has to ask isParameterPresent.
TEST(QSTableOp, AbsentKeysReadAsEmptyOrZero)
{
    ProbeOp op;
    op.setParameters({{"other", "5"}});
    EXPECT_EQ(op.isParameterPresent("n"), 0);
    EXPECT_EQ(op.getParameterAsString("n"), "");
    EXPECT_EQ(op.getParameterAsInt("n"), 0);
    EXPECT_EQ(op.getParameterAsFloat("n"), 0.0f);
}

// Up to two leading dashes are removed before the key is stored: --out and -out both become out,
// and ---x becomes -x.
TEST(QSTableOp, AddParameterStripsDashesAndReplaces)
{
    ProbeOp op;
    EXPECT_TRUE(op.addParameter("--out", "a.bin"));
    EXPECT_EQ(op.getParameterAsString("out"), "a.bin");
    EXPECT_EQ(op.isParameterPresent("--out"), 0) << "lookups never strip dashes";

    op.addParameter("-out", "b.bin");
    EXPECT_EQ(op.getParameterAsString("out"), "b.bin") << "a later value replaces";
    op.addParameter("---x", "1");
    EXPECT_EQ(op.isParameterPresent("-x"), 1) << "a third dash stays";
}

// Unlike addParameter, the map is taken over as it is: the key stays --out, so a lookup of out
// finds nothing, and perc from before is gone.
TEST(QSTableOp, SetParametersReplacesTheMapAndKeepsDashes)
{
    ProbeOp op;
    op.addParameter("perc", "10");
    EXPECT_TRUE(op.setParameters({{"--out", "a.bin"}}));
    EXPECT_EQ(op.isParameterPresent("perc"), 0);
    EXPECT_EQ(op.isParameterPresent("--out"), 1);
    EXPECT_EQ(op.getParameterAsString("out"), "");
}

TEST(QSTableOp, MemsizelimitLowersTheBudget)
{
    struct Case {
        const char* name;
        const char* limit; // nullptr: no memsizelimit key
        int32_t budget;
        bool warns;
    };
    // Limits above 0 and below 95 are percentages of 250000000: 50 gives 2500000 * 50 = 125000000.
    // Outside that range the budget stays whole and nothing is printed.
    const Case cases[] = {
        {"absent", nullptr, 250000000, false},
        {"50", "50", 125000000, true},
        {"10", "10", 25000000, true},
        // Single precision: 2500000 * 33.3f rounds up to 83250000 (double: 83249998).
        {"33.3", "33.3", 83250000, true},
        {"94.9", "94.9", 237250000, true},
        {"95", "95", 250000000, false},
        {"0", "0", 250000000, false},
        {"-5", "-5", 250000000, false},
        {"unknown", "unknown", 250000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeOp op;
        if (c.limit)
            op.setParameters({{"memsizelimit", c.limit}});
        // Used only for the cases that warn; the others must leave stderr empty.
        const std::string warning = "Warning: lowered size memory from 250000000 to " +
                                    std::to_string(c.budget) + "\n";
        // Every call gives the same budget and warns again.
        for (int call = 0; call < 2; ++call) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(op.getMaxNumberInt(), c.budget);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warns ? warning : "");
        }
    }
}

// The refusal is a return value, not an exception, so callers have to check it.
TEST(QSTableOp, AddInputRefusesNull)
{
    ProbeOp op;
    EXPECT_FALSE(op.addInput(nullptr));
}

TEST(QSTableOp, RealOutFilenameIsACopy)
{
    ProbeOp op;
    op.addOutput("a.bin");
    const std::vector<std::string> names = op.realOutFilename();
    op.addOutput("b.bin");
    EXPECT_EQ(names, std::vector<std::string>{"a.bin"});
    EXPECT_EQ(op.realOutFilename(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(QSTableOp, WriteHistoryAppendsOneRecordPerCall)
{
    ScratchDir dir;
    // The blank in the name checks that the path is used whole.
    const std::string history = dir.file("my history.xml");
    ProbeOp op;
    // The file entry becomes the input element and history is left out of the record, while perc
    // and out are kept as params.
    const ParameterMap map = {{"file", "t.bin"},
                              {"perc", "10"},
                              {"history", "unknown"},
                              {"out", "o.bin"}};
    EXPECT_EQ(op.writeHistory(history.c_str(), "randomizer", map, {"o.bin"}), 1);
    const std::string first = readFile(history);
    EXPECT_NE(first.find("<command value=\"QuarnoFilters\">"), std::string::npos) << first;
    EXPECT_NE(first.find("<input value=\"t.bin\""), std::string::npos) << first;
    EXPECT_NE(first.find("<output value=\"o.bin\""), std::string::npos) << first;
    EXPECT_NE(first.find("<param name=\"op\" value=\"randomizer\""), std::string::npos) << first;
    EXPECT_NE(first.find("<param name=\"perc\" value=\"10\""), std::string::npos) << first;
    EXPECT_EQ(first.find("name=\"history\""), std::string::npos) << first;
    // Kept for a replay: a filter's outputs need not be its out option.
    EXPECT_NE(first.find("<param name=\"out\" value=\"o.bin\""), std::string::npos) << first;

    // No outputs are passed this time; the record is added even so, behind the first one.
    op.writeHistory(history.c_str(), "selcolumns", map, {});
    const std::string second = readFile(history);
    // The blank after the word keeps closing tags and longer tag names from being counted.
    EXPECT_EQ(countOf(second, "<command "), 2u) << second;
    EXPECT_NE(second.find("<param name=\"op\" value=\"selcolumns\""), std::string::npos);
    // No helper file may stay beside the history.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"my history.xml"});
}
