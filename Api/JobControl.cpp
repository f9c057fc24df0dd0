// QA_Init, QA_SetMultiThread, QA_SetMultiProc, QA_GetState, QA_GetError,
// QA_Wait, and the start pattern of the starters.

#include "JobControl.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "ApiText.h"
#include "FileRegistry.h"
#include "RunGuard.h"

namespace quarno {

int loadJobState(const AsyncJob* job) { return __atomic_load_n(&job->state, __ATOMIC_ACQUIRE); }

void storeJobState(AsyncJob* job, int state)
{
    __atomic_store_n(&job->state, state, __ATOMIC_RELEASE);
}

void finishThreadJob(AsyncJob* job, int result)
{
    job->error = result;
    storeJobState(job, QA_FINISHED);
}

void* runThreadJob(void* job, JobWork work, const char* body)
{
    if (!argumentsGiven(body, {{"job", job}}))
        return nullptr;
    AsyncJob* own = static_cast<AsyncJob*>(job);
    finishThreadJob(own, work(own));
    return nullptr;
}

namespace {

pthread_mutex_t drawing = PTHREAD_MUTEX_INITIALIZER;

// fork, once no view of this process draws. The child's copy of the lock is
// held by the thread that no longer exists in it: it starts with a free one.
pid_t forkWhileNothingDraws()
{
    pthread_mutex_lock(&drawing);
    const pid_t child = fork();
    if (child == 0)
        pthread_mutex_init(&drawing, nullptr);
    else
        pthread_mutex_unlock(&drawing);
    return child;
}

} // namespace

DrawingLock::DrawingLock() { pthread_mutex_lock(&drawing); }
DrawingLock::~DrawingLock() { pthread_mutex_unlock(&drawing); }

namespace {

// Collects a worker thread once: its handle is cleared, so no second join
// ever reaches a handle that may have been reused. 0, or the join's error.
int joinWorker(AsyncJob* job)
{
    if (job->thread == pthread_t())
        return 0;
    const int joined = pthread_join(job->thread, nullptr);
    if (joined == 0)
        job->thread = pthread_t();
    return joined;
}

// Output the host still holds in its buffers would otherwise be written
// twice: by the host and by the child's flush.
void flushStreams()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// The child of a process-mode job: runs the work and ends without returning
// to the host's code. Its streams are flushed here, since _exit runs no exit
// handler: the host's would otherwise run twice, once per process.
[[noreturn]] void runChild(AsyncJob* job, JobWork work)
{
    int result = 1;
    try {
        result = work(job);
    } catch (...) {
        reportLine("QA_: the job's work failed unexpectedly");
    }
    flushStreams();
    _exit(result & 0xff);
}

// The job's result from its child's wait status: the exit code, or
// QA_FAILED for a child a signal ended, whose work has no result; no work
// function returns 14.
void keepChildResult(AsyncJob* job, int status)
{
    if (WIFEXITED(status))
        job->error = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        job->error = QA_FAILED;
}

// The child of job is gone, or was never made: what it did not remove of
// the files made for it goes now.
void removeChildFiles(AsyncJob* job)
{
    try {
        childFiles().removeFilesOf(job);
    } catch (...) {
        reportLine("QA_Wait: out of memory removing the temporary files of a job's child");
    }
}

} // namespace

int startJob(AsyncJob* job, const JobRecords& records, JobPlacement placement, JobWork work,
             void* (*threadBody)(void*), const char* starter)
{
    if (!argumentsGiven(starter, {{"job", job}}))
        return QA_FAILED;
    if (loadJobState(job) == QA_RUNNING) {
        reportLine(std::string(starter) +
                   ": the job is still running or not yet collected; not started again");
        return QA_FAILED;
    }
    // A worker of an earlier start that the host only polled is collected
    // now, before its handle is overwritten.
    if (joinWorker(job) != 0) {
        reportLine(std::string(starter) + ": the job's earlier worker cannot be joined");
        return QA_FAILED;
    }
    job->env = records.env;
    if (records.env2 || records.perc) {
        job->env2 = records.env2;
        job->perc = records.perc ? *records.perc : job->perc;
    }
    if (placement == JobPlacement::AlwaysThread)
        job->mode = QA_MODE_THREAD;
    storeJobState(job, QA_RUNNING);

    if (job->mode > 0) {
        pthread_t worker;
        if (pthread_create(&worker, nullptr, threadBody, job) != 0) {
            storeJobState(job, QA_IDLE);
            return QA_FAILED;
        }
        job->thread = worker;
        return 0;
    }
    if (records.prepareChild)
        records.prepareChild(job);
    flushStreams();
    const pid_t child = forkWhileNothingDraws();
    if (child < 0) {
        removeChildFiles(job);
        storeJobState(job, QA_FAILED);
        return 0;
    }
    if (child == 0)
        runChild(job, work);
    job->pid = child;
    return 0;
}

int startProcessJob(AsyncJob* job, JobWork work, void* (*threadBody)(void*), const char* starter,
                    PrepareChild prepareChild)
{
    if (!argumentsGiven(starter, {{"job", job}}))
        return QA_FAILED;
    const int savedMode = job->mode;
    job->mode = QA_MODE_PROCESS;
    JobRecords records;
    records.env = job->env;
    records.env2 = job->env2;
    records.prepareChild = prepareChild;
    startJob(job, records, JobPlacement::ByMode, work, threadBody, starter);
    job->mode = savedMode;
    return 0;
}

void runAndWait(AsyncJob* job, JobWork work, const char* caller, PrepareChild prepareChild)
{
    if (!argumentsGiven(caller, {{"job", job}}))
        return;
    if (prepareChild)
        prepareChild(job);
    flushStreams();
    const pid_t child = forkWhileNothingDraws();
    if (child < 0) {
        removeChildFiles(job);
        storeJobState(job, QA_FAILED);
        return;
    }
    if (child == 0)
        runChild(job, work);
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == child)
        keepChildResult(job, status);
    removeChildFiles(job);
    storeJobState(job, QA_FINISHED);
}

} // namespace quarno

using namespace quarno;

extern "C" void QA_Init(AsyncJob* job)
{
    if (!argumentsGiven("QA_Init", {{"job", job}}))
        return;
    job->thread = pthread_t();
    job->error = QA_IDLE;
    job->mode = QA_MODE_PROCESS;
    job->perc = 100.0f;
    job->env = nullptr;
    job->env2 = nullptr;
    storeJobState(job, QA_IDLE);
}

extern "C" void QA_SetMultiThread(AsyncJob* job)
{
    if (argumentsGiven("QA_SetMultiThread", {{"job", job}}))
        job->mode = QA_MODE_THREAD;
}

extern "C" void QA_SetMultiProc(AsyncJob* job)
{
    if (argumentsGiven("QA_SetMultiProc", {{"job", job}}))
        job->mode = QA_MODE_PROCESS;
}

// A host may take a thread job as collected once a poll reports it
// finished, and never wait for it: that poll joins the worker, whose last
// act was to publish the state, so no finished thread is left unjoined.
extern "C" int QA_GetState(AsyncJob* job)
{
    if (!argumentsGiven("QA_GetState", {{"job", job}}))
        return QA_FAILED;
    const int state = loadJobState(job);
    if (state == QA_FINISHED)
        joinWorker(job);
    return state;
}

extern "C" int QA_GetError(AsyncJob* job)
{
    if (!argumentsGiven("QA_GetError", {{"job", job}}))
        return QA_FAILED;
    const int state = loadJobState(job);
    if (state == QA_FINISHED)
        joinWorker(job);
    return state == QA_RUNNING ? QA_IDLE : job->error;
}

extern "C" int QA_Wait(AsyncJob* job)
{
    if (!argumentsGiven("QA_Wait", {{"job", job}}))
        return QA_FAILED;
    const int state = loadJobState(job);
    if (job->mode > 0) {
        // A worker still running, or finished and not yet collected, is
        // joined; a job never started has nothing to wait for.
        if (state != QA_RUNNING && state != QA_FINISHED)
            return QA_FAILED;
        return joinWorker(job) == 0 ? 0 : QA_FAILED;
    }
    if (state != QA_RUNNING)
        return QA_IDLE;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(job->pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    removeChildFiles(job);
    if (waited < 0) {
        storeJobState(job, QA_FINISHED);
        return QA_IDLE;
    }
    keepChildResult(job, status);
    storeJobState(job, QA_FINISHED);
    return status;
}
