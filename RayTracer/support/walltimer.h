#ifndef QUARNO_KALEIRO_WALLTIMER_H
#define QUARNO_KALEIRO_WALLTIMER_H

// Wall-clock timing of the renderer: a stopwatch, a set of named stopwatches
// with a one-line-per-timer report, and the timer stack, a tree of named,
// nested sections opened and closed as the renderer runs and printed at the
// end as an indented tree with shares and seconds.
//
// The timer stack and the timer set belong to the thread that uses them:
// the programming interface runs views on threads of their own, and a view
// must not see or disturb another's sections.

#include <map>
#include <string>
#include <vector>

#include "support/walltime_c.h"

namespace quarno {

class wallTimer {
private:
    double t_acc, t_started;
    bool running;

public:
    wallTimer() : t_acc(0.), t_started(0.), running(false) {}

    // A running timer keeps its first start time.
    void start(double wtime_now)
    {
        if (!running) {
            t_started = wtime_now;
            running = true;
        }
    }
    void start() { start(wallTime()); }
    // A stopped timer is left alone.
    void stop(double wtime_now)
    {
        if (running) {
            t_acc += wtime_now - t_started;
            running = false;
        }
    }
    void stop() { stop(wallTime()); }
    void reset()
    {
        t_acc = t_started = 0.;
        running = false;
    }
    // Seconds so far, a running interval counted up to wtime_now.
    double acc(double wtime_now) const { return running ? t_acc + wtime_now - t_started : t_acc; }
    double acc() const { return acc(wallTime()); }
};

class wallTimerSet {
private:
    std::map<std::string, int> lut;
    std::vector<wallTimer> timer;

public:
    // The index of the named timer; a new name gets a new timer.
    int getIndex(const std::string& name);

    // Indices are not checked: they must come from getIndex.
    void start(int index) { timer[index].start(); }
    void stop(int index) { timer[index].stop(); }
    void stopstart(int index1, int index2);
    void reset(int index) { timer[index].reset(); }
    double acc(int index) const { return timer[index].acc(); }
    // Also non-const, so that acc(0) on a set is not taken for a name.
    double acc(int index) { return timer[index].acc(); }
    void start(const std::string& name) { start(getIndex(name)); }
    void stop(const std::string& name) { stop(getIndex(name)); }
    void stopstart(const std::string& name1, const std::string& name2)
    {
        const int index1 = getIndex(name1);
        const int index2 = getIndex(name2);
        stopstart(index1, index2);
    }
    void reset(const std::string& name) { reset(getIndex(name)); }
    double acc(const std::string& name) { return acc(getIndex(name)); }

    // Every timer in name order, "  %-15s: %10.5fs", on the standard output.
    void report() const;
};

// The calling thread's timer set.
extern thread_local wallTimerSet wallTimers;

// Opens the section name below the current one (resuming it when it exists).
void tstack_push(const std::string& name);
// Closes the current section, which must carry name; otherwise
// "invalid tstack operation".
void tstack_pop(const std::string& name);
void tstack_pop();
// Closes the current section and opens name beside it, with one time stamp.
// Refused ("invalid tstack operation") with no current section and at the
// root, which has no parent to hold the new section.
void tstack_replace(const std::string& name);
void tstack_replace(const std::string& name_old, const std::string& name_new);
// Closes every open section up to and including the innermost open one
// called name, so that a job that fails leaves the stack as it found it;
// nothing happens when no open section has that name.
void tstack_unwind(const std::string& name);
// Prints the tree below the top-level section stem ("invalid stem" when
// there is none) on the standard output.
void tstack_report(const std::string& stem);

// A node of the timer stack; internal, open for the report's tests.
struct tstack_node {
    tstack_node* parent;
    wallTimer wt;
    std::string name;
    std::map<std::string, tstack_node> child;

    tstack_node(const std::string& name_, tstack_node* parent_) : parent(parent_), name(name_) {}
};

// The report text of tstack_report for a stem node, the seconds of running
// sections counted up to now (a wallTime reading).
std::string tstack_report_text(const tstack_node& stem, double overhead, double now);

} // namespace quarno

#endif
