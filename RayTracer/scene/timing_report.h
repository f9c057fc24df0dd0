#ifndef QUARNO_KALEIRO_TIMING_REPORT_H
#define QUARNO_KALEIRO_TIMING_REPORT_H

// The ray-tracer's timing report: the tree of timer-stack sections below the
// job's root section "Kaleiro", with each section's share of its parent and
// its seconds, accumulated over every time the section was entered. The
// scene loop prints it after every scene.

namespace quarno {

// The root section every ray-tracer job opens first.
constexpr char kTimerRoot[] = "Kaleiro";

// On the master task: the report of kTimerRoot on the standard output
// ("invalid stem" when no job has opened it on this thread).
void timeReport();

} // namespace quarno

#endif
