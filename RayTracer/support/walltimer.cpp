/*
 * Measures wall-clock time in two ways: named timers addressed by index, and a per-thread tree of
 * nested sections. Push, pop and replace move curnode through the tree and start or stop the
 * timers of the nodes concerned. Leaving a section keeps its node, so entering it again under the
 * same parent reuses it. The report functions walk the tree and print each child with its share of
 * its parent.
 */
#include "support/walltimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <utility>

#include "support/datatypes.h"
#include "support/error_handling.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "cxxsupport/walltimer";

// The calling thread's timer stack: the root (never timed itself), the
// current section (none at start) and the seconds spent in the stack
// operations themselves.
struct TimerStack {
    tstack_node root{"root", nullptr};
    tstack_node* curnode = nullptr;
    double overhead = 0.;
};

// One stack per thread: sections opened on another thread are neither seen nor reported here.
thread_local TimerStack tstack;

// printf-style formatting into a string.
template <typename... Args> std::string format(const char* fmt, Args... args)
{
    // The first call only measures; the second also writes the terminator, hence size() + 1.
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string text(n > 0 ? tsize(n) : 0, '\0');
    if (n > 0)
        std::snprintf(&text[0], text.size() + 1, fmt, args...);
    return text;
}

// The child of parent called name, created when missing.
tstack_node* childOf(tstack_node* parent, const std::string& name)
{
    // The same name under two parents gives two nodes. The returned address is kept in curnode and
    // as the parent of later children, so nodes must stay in place while the tree grows.
    auto it = parent->child.find(name);
    if (it == parent->child.end())
        it = parent->child.insert(std::make_pair(name, tstack_node(name, parent))).first;
    return &it->second;
}

tsize max_namelen(const tstack_node& node)
{
    tsize len = node.name.size();
    for (const auto& entry : node.child)
        len = std::max(len, max_namelen(entry.second));
    return len;
}

// Each share is relative to the parent; a parent of no time shows 0 shares.
double percentOf(double part, double whole) { return whole > 0. ? 100. * part / whole : 0.; }

void tstack_report_children(const tstack_node& node, const std::string& indent, int twidth,
                            int slen, double now, std::string& out)
{
    if (node.child.empty())
        return;
    const double total = node.wt.acc(now);
    std::vector<std::pair<const tstack_node*, double>> sorted;
    for (const auto& entry : node.child)
        sorted.push_back(std::make_pair(&entry.second, entry.second.wt.acc(now)));
    std::sort(sorted.begin(), sorted.end(),
              [](const std::pair<const tstack_node*, double>& a,
                 const std::pair<const tstack_node*, double>& b) { return a.second > b.second; });
    out += format("%s|\n", indent.c_str());
    // With a parent of 4 s and children of 3 s and 0.5 s, the lines show 75%, 12.5% and, as
    // unaccounted, the remaining 12.5%.
    double sum = 0.;
    for (const auto& entry : sorted) {
        out += format("%s+- %-*s:%6.2f%% (%*.4fs)\n", indent.c_str(), slen,
                      entry.first->name.c_str(), percentOf(entry.second, total), twidth,
                      entry.second);
        tstack_report_children(*entry.first, indent + "|  ", twidth, slen, now, out);
        sum += entry.second;
    }
    out += format("%s+- %-*s:%6.2f%% (%*.4fs)\n%s\n", indent.c_str(), slen, "<unaccounted>",
                  percentOf(total - sum, total), twidth, total - sum, indent.c_str());
}

} // namespace

thread_local wallTimerSet wallTimers;

int wallTimerSet::getIndex(const std::string& name)
{
    const auto it = lut.find(name);
    if (it != lut.end())
        return it->second;
    // New timers are appended, so indices handed out earlier keep their meaning.
    timer.push_back(wallTimer());
    lut[name] = int(timer.size() - 1);
    return int(timer.size() - 1);
}

void wallTimerSet::stopstart(int index1, int index2)
{
    // One clock reading serves both timers, so no time is lost or counted twice between them.
    const double t = wallTime();
    timer[index1].stop(t);
    timer[index2].start(t);
}

void wallTimerSet::report() const
{
    std::string out = "\nWall clock timer report:\n";
    const double now = wallTime();
    for (const auto& entry : lut)
        out += format("  %-15s: %10.5fs\n", entry.first.c_str(), timer[entry.second].acc(now));
    out += "End wall clock timer report\n\n";
    std::cout << out << std::flush;
}

void tstack_push(const std::string& name)
{
    const double t0 = wallTime();
    if (tstack.curnode == nullptr)
        tstack.curnode = &tstack.root;
    tstack.curnode = childOf(tstack.curnode, name);
    const double t1 = wallTime();
    // The cost of the push is split at its midpoint: with t0 = 10.0 and t1 = 10.2 the section
    // starts at 10.1, and 0.2 goes to the overhead. The parent's timer is not stopped, so its time
    // includes the child's.
    tstack.curnode->wt.start(0.5 * (t0 + t1));
    tstack.overhead += t1 - t0;
}

namespace {

void popCurrent(double t0)
{
    const double t1 = wallTime();
    tstack.curnode->wt.stop(0.5 * (t0 + t1));
    tstack.curnode = tstack.curnode->parent;
    tstack.overhead += t1 - t0;
}

void replaceCurrent(const std::string& name, double t0)
{
    // The new section is a sibling of the old one and starts at the very instant the old one
    // stops, so the switch adds nothing to the parent's unaccounted time.
    tstack_node* old = tstack.curnode;
    tstack.curnode = childOf(old->parent, name);
    const double t1 = wallTime();
    const double middle = 0.5 * (t0 + t1);
    old->wt.stop(middle);
    tstack.curnode->wt.start(middle);
    tstack.overhead += t1 - t0;
}

} // namespace

void tstack_pop(const std::string& name)
{
    const double t0 = wallTime();
    // The name must be that of the innermost section; a mismatch fails before any timer is
    // touched.
    if (tstack.curnode == nullptr || tstack.curnode->name != name)
        VELMAR_FAIL(kUnit, "invalid tstack operation");
    popCurrent(t0);
}

void tstack_pop()
{
    const double t0 = wallTime();
    if (tstack.curnode == nullptr)
        VELMAR_FAIL(kUnit, "invalid tstack operation");
    popCurrent(t0);
}

void tstack_replace(const std::string& name)
{
    const double t0 = wallTime();
    if (tstack.curnode == nullptr || tstack.curnode->parent == nullptr)
        VELMAR_FAIL(kUnit, "invalid tstack operation");
    replaceCurrent(name, t0);
}

void tstack_replace(const std::string& name_old, const std::string& name_new)
{
    const double t0 = wallTime();
    if (tstack.curnode == nullptr || tstack.curnode->parent == nullptr ||
        tstack.curnode->name != name_old)
        VELMAR_FAIL(kUnit, "invalid tstack operation");
    replaceCurrent(name_new, t0);
}

void tstack_unwind(const std::string& name)
{
    // Searches before popping, so nothing changes when name is not open. The innermost match wins:
    // with a, b and c nested in that order, unwinding to b closes c, then b, and leaves a current.
    tstack_node* open = tstack.curnode;
    while (open != nullptr && open != &tstack.root && open->name != name)
        open = open->parent;
    if (open == nullptr || open == &tstack.root)
        return;
    const tstack_node* last = open;
    while (tstack.curnode != last)
        popCurrent(wallTime());
    popCurrent(wallTime());
}

std::string tstack_report_text(const tstack_node& stem, double overhead, double now)
{
    // 13 is the length of "<unaccounted>", which shares the column with the names.
    const int slen = int(std::max<tsize>(13, max_namelen(stem)));
    const double total = stem.wt.acc(now);
    std::string out = format("\nTotal wall clock time for '%s': %1.4fs\n", stem.name.c_str(), total);
    // Digits before the decimal point, decided in floating point so that a
    // zero or sub-second total never reaches the integer conversion.
    const double lg = std::log10(total) + 1.;
    // A total of 123.4 s gives lg of about 3.09, so 3 digits; a zero total gives minus infinity
    // and falls back to 1. The 5 added below holds the point and four decimals.
    const int digits = (lg >= 1. && lg < 100.) ? int(lg) : (lg >= 100. ? 99 : 1);
    tstack_report_children(stem, "", digits + 5, slen, now, out);
    out += format("\nAccumulated timing overhead: approx. %1.4fs\n", overhead);
    return out;
}

void tstack_report(const std::string& stem)
{
    // Only a section pushed directly under the root can be the stem; a name found solely deeper
    // down fails.
    const auto it = tstack.root.child.find(stem);
    if (it == tstack.root.child.end())
        VELMAR_FAIL(kUnit, "invalid stem");
    std::cout << tstack_report_text(it->second, tstack.overhead, wallTime()) << std::flush;
}

} // namespace quarno
