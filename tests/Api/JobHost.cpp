// Background jobs: the states of a job record, thread and process mode with
// the shared start pattern, QA_Wait's results in each mode, and starts that
// fail because no thread or child can be created.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HostCheck.h"
#include "RunProgram.h"
#include "JobControl.h"
#include "quarno.h"

using namespace quarno_test;

namespace {

int state(AsyncJob& job) { return QA_GetState(&job); }

// Work functions: the result sits in the job's perc field, which only a
// direct image reads.
int returnPerc(AsyncJob* job) { return static_cast<int>(job->perc); }
int killSelf(AsyncJob*)
{
    std::raise(SIGKILL);
    return 0;
}
void* returnPercThread(void* job)
{
    AsyncJob* own = static_cast<AsyncJob*>(job);
    quarno::finishThreadJob(own, returnPerc(own));
    return nullptr;
}

std::atomic<bool> released{false};
void* waitForRelease(void* job)
{
    while (!released.load())
        usleep(1000);
    quarno::finishThreadJob(static_cast<AsyncJob*>(job), 0);
    return nullptr;
}

int start(AsyncJob& job, quarno::JobWork work, void* (*body)(void*), float result)
{
    quarno::JobRecords records;
    records.perc = &result;
    return quarno::startJob(&job, records, quarno::JobPlacement::ByMode, work, body, "test");
}

void statesAfterInit()
{
    AsyncJob job;
    QA_Init(&job);
    CHECK_EQ(state(job), static_cast<int>(QA_IDLE));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QA_IDLE));
    CHECK_EQ(job.mode, static_cast<int>(QA_MODE_PROCESS));
    CHECK_EQ(job.perc, 100.0f);
    CHECK_EQ(QA_Wait(&job), static_cast<int>(QA_IDLE));
    QA_SetMultiThread(&job);
    CHECK_EQ(QA_Wait(&job), static_cast<int>(QA_FAILED));
    QA_SetMultiProc(&job);
    CHECK_EQ(job.mode, static_cast<int>(QA_MODE_PROCESS));
}

// Exit handlers belong to the host: a child that ran them would run them a
// second time.
const char* exitMarks = "exit-handler.txt";
void markExit()
{
    if (FILE* file = std::fopen(exitMarks, "a")) {
        std::fputs("ran\n", file);
        std::fclose(file);
    }
}

void processJobs()
{
    ScratchWorkDir dir;
    std::atexit(markExit);
    AsyncJob job;
    QA_Init(&job);

    CHECK_EQ(start(job, returnPerc, returnPercThread, 3), 0);
    CHECK_EQ(state(job), static_cast<int>(QA_RUNNING));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QA_IDLE));
    CHECK(job.pid > 0);
    CHECK_EQ(QA_Wait(&job), 768);
    CHECK_EQ(state(job), static_cast<int>(QA_FINISHED));
    CHECK_EQ(QA_GetError(&job), 3);
    // Collected once: a second wait finds no child and changes nothing.
    CHECK_EQ(QA_Wait(&job), static_cast<int>(QA_IDLE));
    CHECK_EQ(state(job), static_cast<int>(QA_FINISHED));
    CHECK_EQ(QA_GetError(&job), 3);
    CHECK(!fileExists(exitMarks));

    // Only the low eight bits of a result survive as an exit status.
    CHECK_EQ(start(job, returnPerc, returnPercThread, 256), 0);
    CHECK_EQ(QA_Wait(&job), 0);
    CHECK_EQ(QA_GetError(&job), 0);

    // A child ended by a signal: finished, and failed.
    QA_Init(&job);
    CHECK_EQ(start(job, killSelf, returnPercThread, 0), 0);
    const int status = QA_Wait(&job);
    CHECK(WIFSIGNALED(status));
    CHECK_EQ(state(job), static_cast<int>(QA_FINISHED));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QA_FAILED));

    // A job not yet collected is not started again over its child.
    CHECK_EQ(start(job, returnPerc, returnPercThread, 5), 0);
    const pid_t child = job.pid;
    std::string err = captureStderr([&] {
        CHECK_EQ(start(job, returnPerc, returnPercThread, 6), static_cast<int>(QA_FAILED));
    });
    CHECK(contains(err, "still running"));
    CHECK_EQ(job.pid, child);
    CHECK_EQ(QA_Wait(&job), 5 * 256);
}

// Output the host had buffered before a fork reaches the stream once.
void processOutput()
{
    ScratchWorkDir dir;
    std::fflush(stdout);
    const int saved = dup(1);
    const int file = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CHECK(file >= 0 && dup2(file, 1) == 1);
    std::printf("host pending|");
    AsyncJob job;
    QA_Init(&job);
    CHECK_EQ(start(job, [](AsyncJob*) { return std::printf("child|"), 0; }, returnPercThread, 0),
             0);
    CHECK_EQ(QA_Wait(&job), 0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    CHECK_EQ(readFile("stdout.txt"), "host pending|child|");
}

void threadJobs()
{
    AsyncJob job;
    QA_Init(&job);
    QA_SetMultiThread(&job);
    CHECK_EQ(start(job, returnPerc, returnPercThread, 3), 0);
    while (state(job) == QA_RUNNING)
        usleep(1000);
    CHECK_EQ(QA_GetError(&job), 3);
    // The poll that saw it finished joined the worker; waiting is still 0.
    CHECK(job.thread == pthread_t());
    CHECK_EQ(QA_Wait(&job), 0);
    CHECK(job.thread == pthread_t());
    CHECK_EQ(QA_Wait(&job), 0);
    CHECK_EQ(QA_GetError(&job), 3);

    // A running job is not started again, and a finished one that was only
    // polled is collected by the next start.
    released = false;
    CHECK_EQ(start(job, returnPerc, waitForRelease, 0), 0);
    CHECK_EQ(state(job), static_cast<int>(QA_RUNNING));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QA_IDLE));
    const pthread_t running = job.thread;
    captureStderr([&] {
        CHECK_EQ(start(job, returnPerc, returnPercThread, 4), static_cast<int>(QA_FAILED));
    });
    CHECK(pthread_equal(job.thread, running));
    released = true;
    while (state(job) == QA_RUNNING)
        usleep(1000);
    CHECK_EQ(start(job, returnPerc, returnPercThread, 4), 0);
    CHECK_EQ(QA_Wait(&job), 0);
    CHECK_EQ(QA_GetError(&job), 4);
}

// From here on the process can create neither threads nor children: clone
// and clone3 fail with EAGAIN, as when the system runs out of them. false
// when this system takes no system-call filter.
bool forbidThreadsAndChildren()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
    };
    sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

const int kSkipped = 77;

// In a child of its own: the filter stays with the process that installed
// it, and the leak checker of a sanitized build needs a thread at exit.
int startFailuresUnderFilter()
{
    if (!forbidThreadsAndChildren())
        return kSkipped;

    // No thread: result 14, state idle, error as it was, nothing run.
    ImporterEnv importer;
    QI_Init(&importer);
    AsyncJob job;
    QA_Init(&job);
    job.error = 42;
    QA_SetMultiProc(&job);
    CHECK_EQ(QA_Import(&importer, &job), static_cast<int>(QA_FAILED));
    CHECK_EQ(state(job), static_cast<int>(QA_IDLE));
    CHECK_EQ(job.error, 42);
    CHECK_EQ(job.mode, static_cast<int>(QA_MODE_THREAD));
    CHECK_EQ(QA_Wait(&job), static_cast<int>(QA_FAILED));

    FilterEnv filter;
    QF_Init(&filter);
    QA_Init(&job);
    CHECK_EQ(QA_Filter(&filter, &job), static_cast<int>(QA_FAILED));
    CHECK_EQ(state(job), static_cast<int>(QA_IDLE));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QA_IDLE));

    // No child: the start returns 0 and the state tells.
    QA_Init(&job);
    CHECK_EQ(start(job, returnPerc, returnPercThread, 3), 0);
    CHECK_EQ(state(job), static_cast<int>(QA_FAILED));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QA_IDLE));
    CHECK_EQ(QA_Wait(&job), static_cast<int>(QA_IDLE));

    // A failed start leaves the job free for the next one.
    CHECK_EQ(start(job, returnPerc, returnPercThread, 3), 0);
    CHECK_EQ(state(job), static_cast<int>(QA_FAILED));
    std::cout.flush();
    return checkCount().failed == 0 && checkCount().passed > 0 ? 0 : 1;
}

void startFailures()
{
    ScratchWorkDir dir;
    std::cout.flush();
    const int status = runInChild(startFailuresUnderFilter);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) {
        std::cout << "no system-call filter on this system: skipped" << std::endl;
        std::exit(kSkipped);
    }
    CHECK(WIFEXITED(status));
    CHECK_EQ(WEXITSTATUS(status), 0);
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv,
                       {
                           {"states_after_init", statesAfterInit},
                           {"process_jobs", processJobs},
                           {"process_output", processOutput},
                           {"thread_jobs", threadJobs},
                           {"start_failures", startFailures},
                       });
}
