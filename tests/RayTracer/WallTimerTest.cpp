// Stopwatches, the named timer set and the timer stack with its report.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <thread>

#include "KaleiroTestSupport.h"
#include "support/walltimer.h"

using namespace quarno;
using kaleiro_test::captureStreams;
using kaleiro_test::expectFailure;

namespace {

// Tests time measurement in two ways. Stopwatches and report trees are fed explicit times, so
// accumulated seconds and whole report texts can be compared exactly; the live timer set and timer
// stack run on the real clock, so there only structure, names and refusals are checked. Live tests
// mostly use onFreshThread to start with no names and no open sections, and read the report
// through captureStreams and sectionLines.
const char kUnit[] = "cxxsupport/walltimer";

// The timer stack belongs to its thread: each test runs on a fresh one.
void onFreshThread(const std::function<void()>& body)
{
    // An exception leaving body would end the process, so refusals have to be caught inside it, as
    // expectFailure does.
    std::thread worker(body);
    // Waiting here keeps body and whatever it refers to alive while the worker runs; destroying a
    // thread that was not joined would terminate the program.
    worker.join();
}

// A stopped section under parent that accumulated seconds.
tstack_node& addSection(tstack_node& parent, const std::string& name, double seconds)
{
    // The node keeps a pointer to its parent, so the parent must stay where it is. For a name
    // already present, insert hands back the existing node and the time is added to it.
    tstack_node& node =
        parent.child.insert(std::make_pair(name, tstack_node(name, &parent))).first->second;
    // Made-up clock readings: only their difference counts, so no real time passes.
    node.wt.start(100.);
    node.wt.stop(100. + seconds);
    return node;
}

// The report's lines that name a section, without the numbers.
std::vector<std::string> sectionLines(const std::string& report)
{
    std::vector<std::string> lines;
    // The first group holds the bars and blanks before "+-", which show the depth; the second
    // holds the name. A section B one level down in the report yields "|  B".
    const std::regex line("([ |]*)\\+- ([^ :]+) *:");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
         it != std::sregex_iterator(); ++it)
        lines.push_back((*it)[1].str() + (*it)[2].str());
    return lines;
}

} // namespace

TEST(WallTimer, StartsAndStopsOnce)
{
    wallTimer t;
    // The argument of acc is the current time and matters only while the timer runs: 3 at time 4
    // after a start at 1, but still 4 at time 100 once stopped at 5.
    EXPECT_EQ(t.acc(50.), 0.);
    t.start(1.);
    t.start(2.); // keeps its first start
    EXPECT_EQ(t.acc(4.), 3.);
    t.stop(5.);
    t.stop(7.); // already stopped
    EXPECT_EQ(t.acc(100.), 4.);
    // A restart adds to the earlier sum: 4 + 0.5 = 4.5. Only reset clears it.
    t.start(10.);
    t.stop(10.5);
    EXPECT_EQ(t.acc(0.), 4.5);
    t.reset();
    EXPECT_EQ(t.acc(9.), 0.);
    EXPECT_GT(wallTime(), 1.6e9);
}

TEST(WallTimerSet, IndicesAndReport)
{
    onFreshThread([] {
        // Indices are given in order of first use and stay with their name, so asking for zeta
        // again returns 0. Starting at 0 needs a set that no other test has added to.
        EXPECT_EQ(wallTimers.getIndex("zeta"), 0);
        EXPECT_EQ(wallTimers.getIndex("alpha"), 1);
        EXPECT_EQ(wallTimers.getIndex("mid"), 2);
        EXPECT_EQ(wallTimers.getIndex("zeta"), 0);
        wallTimers.stopstart("new1", "new2"); // name order decides the indices
        EXPECT_EQ(wallTimers.getIndex("new1"), 3);
        EXPECT_EQ(wallTimers.getIndex("new2"), 4);
        wallTimers.start("zeta");
        wallTimers.stop("zeta");
        EXPECT_GE(wallTimers.acc("zeta"), 0.);
        // Index 0 is zeta, so its measured time is gone and the report can show a fixed zero for
        // it.
        wallTimers.reset(0);
        EXPECT_EQ(wallTimers.acc(0), 0.);
        const std::string out = captureStreams([] { wallTimers.report(); }).out;
        // The report is sorted by name, not by index. new2 was never stopped, so its figure is the
        // one the pattern leaves open.
        EXPECT_TRUE(std::regex_match(out, std::regex("\nWall clock timer report:\n"
                                                     "  alpha          :    0.00000s\n"
                                                     "  mid            :    0.00000s\n"
                                                     "  new1           :    0.00000s\n"
                                                     "  new2           : +[0-9]\\.[0-9]{5}s\n"
                                                     "  zeta           :    0.00000s\n"
                                                     "End wall clock timer report\n\n")))
            << out;
    });
}

TEST(TstackReport, TreeWithSharesOfTheParent)
{
    tstack_node root("root", nullptr);
    tstack_node& stem = addSection(root, "Kaleiro", 10.);
    addSection(stem, "Setup", 2.);
    tstack_node& rendering = addSection(stem, "Rendering", 7.);
    addSection(rendering, "splat", 3.5);
    addSection(rendering, "project", 3.);
    // Siblings are listed by falling time, with the remainder last. Shares refer to the direct
    // parent: splat is 3.5 of 7 seconds, or 50%, and the remainder there is 7 - 6.5 = 0.5. Setup
    // has no children and therefore no remainder line.
    EXPECT_EQ(tstack_report_text(stem, 0.0003, 0.),
              "\n"
              "Total wall clock time for 'Kaleiro': 10.0000s\n"
              "|\n"
              "+- Rendering    : 70.00% ( 7.0000s)\n"
              "|  |\n"
              "|  +- splat        : 50.00% ( 3.5000s)\n"
              "|  +- project      : 42.86% ( 3.0000s)\n"
              "|  +- <unaccounted>:  7.14% ( 0.5000s)\n"
              "|  \n"
              "+- Setup        : 20.00% ( 2.0000s)\n"
              "+- <unaccounted>: 10.00% ( 1.0000s)\n"
              "\n"
              "\n"
              "Accumulated timing overhead: approx. 0.0003s\n");
}

TEST(TstackReport, WidthsFollowTotalAndNames)
{
    struct Case {
        double total;
        const char* childName;
        std::string expectedLine;
    };
    // The name column is as wide as "<unaccounted>", 13 characters, until a longer name widens it.
    // The remainder lines show that the time width comes from the total: next to 50.0000 a zero is
    // padded to seven characters.
    const Case cases[] = {
        {0.5, "a", "+- a            :100.00% (0.5000s)\n"},
        {5., "a", "+- a            :100.00% (5.0000s)\n"},
        {50., "a", "+- a            :100.00% (50.0000s)\n"},
        {500., "a", "+- a            :100.00% (500.0000s)\n"},
        {50., "twenty_bytes_long_ab", "+- twenty_bytes_long_ab:100.00% (50.0000s)\n"},
        {0.5, "a", "+- <unaccounted>:  0.00% (0.0000s)\n"},
        {50., "a", "+- <unaccounted>:  0.00% ( 0.0000s)\n"},
        {500., "a", "+- <unaccounted>:  0.00% (  0.0000s)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " " << c.childName);
        tstack_node root("root", nullptr);
        tstack_node& stem = addSection(root, "S", c.total);
        // The child takes all of the stem's time, which fixes its share at 100% and the remainder
        // at 0.
        addSection(stem, c.childName, c.total);
        const std::string report = tstack_report_text(stem, 0., 0.);
        EXPECT_NE(report.find(c.expectedLine), std::string::npos) << report;
    }
    // Time widths 6, 6, 7 and 8 for totals of 0.5, 5, 50 and 500 seconds; a
    // stem of no time at all gives width 6 and shares of 0.
    tstack_node root("root", nullptr);
    tstack_node& stem = addSection(root, "S", 0.);
    addSection(stem, "a", 0.);
    // Dividing by the total would be 0/0 here and print as NaN.
    EXPECT_EQ(tstack_report_text(stem, 0., 0.),
              "\nTotal wall clock time for 'S': 0.0000s\n|\n"
              "+- a            :  0.00% (0.0000s)\n"
              "+- <unaccounted>:  0.00% (0.0000s)\n\n"
              "\nAccumulated timing overhead: approx. 0.0000s\n");
}

TEST(TimerStack, SectionsNestResumeAndReport)
{
    onFreshThread([] {
        // Nothing has been pushed on this thread yet, so there is no section of that name to
        // report.
        expectFailure([] { tstack_report("Kaleiro"); }, "invalid stem", kUnit);
        tstack_push("Kaleiro");
        tstack_push("A");
        tstack_pop("A");
        tstack_push("A"); // resumes the same node
        tstack_push("B");
        // Without a name, pop closes whatever is current, here B, and A becomes current again.
        tstack_pop();
        // Closes A, checking that it is the current section, and opens C beside it under the same
        // parent.
        tstack_replace("A", "C");
        tstack_replace("C"); // C by C: runs on
        tstack_pop("C");
        // The report counts running sections up to now.
        const std::string report = captureStreams([] { tstack_report("Kaleiro"); }).out;
        EXPECT_EQ(report.rfind("\nTotal wall clock time for 'Kaleiro': ", 0), 0u) << report;
        std::vector<std::string> lines = sectionLines(report);
        // The report orders siblings by measured time, which varies from run to run, so the lines
        // are sorted before comparing. A appears once although it was pushed twice. The bar before
        // B is stable because the remainder line follows A in the report.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"<unaccounted>", "A", "C", "|  <unaccounted>",
                                                   "|  B"}))
            << report;
        // A exists but lies below Kaleiro: a stem has to be a section directly under the root.
        expectFailure([] { tstack_report("A"); }, "invalid stem", kUnit);
    });
}

TEST(TimerStack, RefusedOperationsChangeNothing)
{
    onFreshThread([] {
        expectFailure([] { tstack_pop(); }, "invalid tstack operation", kUnit);
        expectFailure([] { tstack_pop("A"); }, "invalid tstack operation", kUnit);
        expectFailure([] { tstack_replace("A"); }, "invalid tstack operation", kUnit);
        expectFailure([] { tstack_replace("A", "B"); }, "invalid tstack operation", kUnit);
        tstack_push("A");
        // The name has to match the current section. The refused calls leave A open, so popping it
        // by its right name still succeeds.
        expectFailure([] { tstack_pop("B"); }, "invalid tstack operation", kUnit);
        expectFailure([] { tstack_replace("B", "C"); }, "invalid tstack operation", kUnit);
        tstack_pop("A"); // A stayed current
        // The root is current now: it has no parent to hold a replacement.
        expectFailure([] { tstack_replace("B"); }, "invalid tstack operation", kUnit);
        expectFailure([] { tstack_replace("root", "B"); }, "invalid tstack operation", kUnit);
        tstack_pop("root"); // leaves no section current
        expectFailure([] { tstack_pop(); }, "invalid tstack operation", kUnit);
        tstack_push("A"); // from the root again
        tstack_pop("A");
        const std::string report = captureStreams([] { tstack_report("A"); }).out;
        EXPECT_TRUE(sectionLines(report).empty()) << report; // no sub-sections
        // B was named only in refused calls, so none of them may have left a node behind.
        EXPECT_EQ(report.find("B"), std::string::npos);
    });
}

TEST(TimerStack, EachThreadHasItsOwn)
{
    tstack_push("mine");
    // The other thread sees no open section at all, even while this one is inside "mine".
    onFreshThread([] { expectFailure([] { tstack_pop("mine"); }, "invalid tstack operation", kUnit); });
    // Succeeds only if the other thread's refusal left this stack alone, and closes the section
    // for later tests on this thread.
    tstack_pop("mine");
}
