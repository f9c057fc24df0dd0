#ifndef QUARNO_API_JOBCONTROL_H
#define QUARNO_API_JOBCONTROL_H

// The start, worker and fork pattern that every starter (QA_Import,
// QA_Filter, QA_View and QA_DirectImage) shares.
//
// A job's state and error are written by the worker and read by the host at
// any time: the worker stores error, then publishes state with a release
// store; readers load state with acquire, so a host that sees QA_FINISHED
// sees the final error too.

#include "quarno.h"

namespace quarno {

// The work of a job: the runner applied to the job's records; its result
// becomes the job's error (the exit status in process mode).
using JobWork = int (*)(AsyncJob* job);

enum class JobPlacement {
    AlwaysThread, // imports and filters: mode becomes QA_MODE_THREAD
    ByMode,       // views and direct images: thread when mode > 0, else a forked child
};

// Makes, in the parent just before the fork, the temporary files a
// process-mode job's child works on, and registers them to the job in
// childFiles(); the QA_Wait that collects the child removes them, so a
// child killed half-way leaves nothing behind.
using PrepareChild = void (*)(AsyncJob* job);

// The records a starter hands to its job.
struct JobRecords {
    void* env = nullptr;
    void* env2 = nullptr;     // direct image only
    const float* perc = nullptr; // direct image only; null leaves perc as it is
    PrepareChild prepareChild = nullptr; // process mode only
};

// Stores records in job and starts work on it: state QA_RUNNING, then a
// thread running threadBody(job), or a forked child. 0 when started (a
// failed fork included: state QA_FAILED); 14 when no thread could be
// created (state QA_IDLE, error unchanged), the job is still running
// (nothing changed; one message naming starter) or job is null (one
// message). A finished worker of an earlier start is joined first.
int startJob(AsyncJob* job, const JobRecords& records, JobPlacement placement, JobWork work,
             void* (*threadBody)(void*), const char* starter);

// The end of a thread body: stores the result, then publishes QA_FINISHED.
void finishThreadJob(AsyncJob* job, int result);

// The thread body of every starter (named body in the message a null job
// gets): runs work on job (an AsyncJob), then finishes it. Returns null,
// the thread's exit value.
void* runThreadJob(void* job, JobWork work, const char* body);

// The fork form of a starter (createProcessView, createProcessDirectImage):
// starts work on the job's own records in a forked child whatever its mode,
// which it leaves as it was. 0, a failed fork included (it shows in the
// state); 14 for a null job.
int startProcessJob(AsyncJob* job, JobWork work, void* (*threadBody)(void*),
                    const char* starter, PrepareChild prepareChild = nullptr);

// The waiting form of a process-mode job (named caller in the message a
// null job gets): forks, runs work in the child, waits for it and keeps
// its exit status in error, QA_FAILED when a signal ended it (state
// QA_FINISHED, or QA_FAILED when the fork failed).
void runAndWait(AsyncJob* job, JobWork work, const char* caller,
                PrepareChild prepareChild = nullptr);

// Held by a view for its whole run, and for the moment of its fork by every
// process-mode job: Xlib, the GL dispatch library and VTK hold locks of the
// process while a view draws, and a child forked then would start with them
// taken and no thread to release them. The host never holds this lock, so a
// host holding the exported view lock can still fork a view.
class DrawingLock {
public:
    DrawingLock();
    ~DrawingLock();
    DrawingLock(const DrawingLock&) = delete;
    DrawingLock& operator=(const DrawingLock&) = delete;
};

// Reads and writes of the published state.
int loadJobState(const AsyncJob* job);
void storeJobState(AsyncJob* job, int state);

} // namespace quarno

#endif
