// The interface under load, as a host that keeps it busy sees it: a hundred
// background jobs, several at once (imports and filters in threads, views in
// threads and in forked children), each writing what the programs write;
// afterwards the host holds no more descriptors, threads or children than
// before, no private X server lives on, and its directories hold only the
// images it asked for. A second scenario renders view after view in
// process and watches the resident memory.
//
// The number of views comes from the environment (QUARNO_LOAD_VIEWS,
// QUARNO_MEMORY_VIEWS): each view starts an X server of its own, so the
// checking build runs fewer of them.

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostCheck.h"
#include "HostPoints.h"
#include "RunProgram.h"
#include "quarnoview.h"

using namespace quarno_test;

namespace {

const int kJobs = 100;
const int kInFlight = 8;
const int kRows = kPointRows;

int countFromEnvironment(const char* name, int fallback, int least)
{
    const char* text = std::getenv(name);
    const int count = text && *text ? std::atoi(text) : fallback;
    return std::max(count, least);
}

// ---- The data every job works on ----

std::string tableBytes(const std::string& dataFile)
{
    return readFile(dataFile) + "|" + readFile(dataFile + ".head");
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The PNG files of a directory whose names begin with stem.
std::vector<std::string> imagesOf(const std::string& dir, const std::string& stem)
{
    std::vector<std::string> found;
    for (const std::string& name : directoryEntries(dir))
        if (name.compare(0, stem.size(), stem) == 0 && endsWith(name, ".png"))
            found.push_back(name);
    return found;
}

// ---- What the process holds ----

std::string readOrEmpty(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The open descriptors, each with what it names: a leak shows what leaked.
std::string openDescriptors()
{
    std::string list;
    for (const std::string& fd : directoryEntries("/proc/self/fd")) {
        char target[512];
        const ssize_t length =
            readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        // The listing's own descriptor is closed by now.
        if (length <= 0)
            continue;
        target[length] = '\0';
        list += fd + "->" + target + "\n";
    }
    return list;
}

std::size_t threadCount() { return directoryEntries("/proc/self/task").size(); }

// The threads of the process once the renderer's helper threads, which end
// shortly after their view, have gone (at most five seconds).
std::size_t settledThreadCount()
{
    for (int wait = 0; wait < 250 && threadCount() > 1; ++wait)
        usleep(20000);
    return threadCount();
}

bool noChildLeft()
{
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Resident memory less the pages of mapped files: the libraries' pages
// (LLVM's, VTK's) come and go with the page cache and are nothing the host
// keeps.
long residentKiB()
{
    std::istringstream statm(readOrEmpty("/proc/self/statm"));
    long size = 0, resident = 0, shared = 0;
    statm >> size >> resident >> shared;
    return (resident - shared) * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string joinLines(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// One process as /proc/<pid>/stat tells it.
struct ProcessInfo {
    int pid = 0;
    int parent = 0;
    std::string name;
    char state = '?';
    unsigned long long started = 0; // clock ticks after boot: tells a reused pid apart
};

bool readProcess(int pid, ProcessInfo& info)
{
    const std::string stat = readOrEmpty("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    info.pid = pid;
    info.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    rest >> info.state >> info.parent;
    std::string skipped;
    for (int field = 5; field < 22; ++field)
        rest >> skipped;
    rest >> info.started;
    return static_cast<bool>(rest);
}

std::vector<ProcessInfo> allProcesses()
{
    std::vector<ProcessInfo> all;
    for (const std::string& entry : directoryEntries("/proc")) {
        if (entry.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessInfo info;
        if (readProcess(std::atoi(entry.c_str()), info))
            all.push_back(info);
    }
    return all;
}

// Notes, while the jobs run, every X server that this host or one of its
// children started: the servers are gone again before anyone could look
// afterwards, unless one was left behind.
class ServerWatch {
public:
    ServerWatch() : watcher([this] { watch(); }) {}
    ~ServerWatch() { stop(); }

    void stop()
    {
        done = true;
        if (watcher.joinable())
            watcher.join();
    }
    // Servers seen that still run (a pid that now names another process is
    // not one of them).
    std::vector<ProcessInfo> stillRunning() const
    {
        std::vector<ProcessInfo> left;
        for (const ProcessInfo& server : servers) {
            ProcessInfo now;
            if (readProcess(server.pid, now) && now.started == server.started &&
                now.name == server.name && now.state != 'Z')
                left.push_back(now);
        }
        return left;
    }
    // The lock files of displays whose server was one of ours: a server
    // that ended without removing it holds its display number for ever.
    std::vector<std::string> lockFilesLeft() const
    {
        std::vector<std::string> left;
        for (const std::string& name : directoryEntries("/tmp")) {
            if (name.compare(0, 3, ".X") != 0 || !endsWith(name, "-lock"))
                continue;
            const int pid = std::atoi(readOrEmpty("/tmp/" + name).c_str());
            for (const ProcessInfo& server : servers)
                if (server.pid == pid)
                    left.push_back(name);
        }
        return left;
    }
    std::size_t seen() const { return servers.size(); }
    // Held while the host forks: the watcher allocates as it scans.
    std::mutex& scanning() { return scan; }

private:
    void watch()
    {
        const int self = getpid();
        while (!done) {
            std::unique_lock<std::mutex> hold(scan);
            const std::vector<ProcessInfo> all = allProcesses();
            // This host and its forked jobs; not the servers themselves,
            // whose own children (the keymap compiler) are no servers.
            std::set<int> ours = {self};
            for (const ProcessInfo& process : all)
                if (process.parent == self && process.name != "Xvfb")
                    ours.insert(process.pid);
            for (const ProcessInfo& process : all) {
                if (process.name != "Xvfb" || ours.count(process.parent) == 0)
                    continue;
                const bool known = std::any_of(
                    servers.begin(), servers.end(), [&](const ProcessInfo& server) {
                        return server.pid == process.pid && server.started == process.started;
                    });
                if (!known)
                    servers.push_back(process);
            }
            hold.unlock();
            usleep(40000);
        }
    }

    std::atomic<bool> done{false};
    std::mutex scan;
    std::vector<ProcessInfo> servers; // written by the watcher until stop()
    std::thread watcher;
};

// ---- The jobs ----

enum class Kind { Import, SelectRows, SelectColumns, ViewFile, ViewMemory };

struct Job {
    Kind kind = Kind::Import;
    bool forked = false; // a view in a child process; every other job runs in a thread
    // Collected by polling alone: the host reads QA_FINISHED and its result
    // and never calls QA_Wait, as a thread job allows.
    bool pollOnly = false;
    std::string out;     // output table, or the image's stem
    ImporterEnv importer;
    FilterEnv filter;
    QuarnoViewer viewer;
    AsyncJob job;
    std::chrono::steady_clock::time_point started;
};

#if defined(__SANITIZE_ADDRESS__)
// The address checker's allocator keeps its locks across fork: a child
// forked while another thread allocates starts with one taken and waits for
// ever. There a view is forked only while no thread job runs.
const bool kForkOnlyWithoutThreads = true;
#else
const bool kForkOnlyWithoutThreads = false;
#endif

// A forked view takes a second or two; one that has not ended after this
// hangs (a lock it inherited taken), and is ended so the host can go on.
const auto kForkedViewDeadline = std::chrono::seconds(60);

const char* kindName(const Job& job)
{
    switch (job.kind) {
    case Kind::Import:
        return "import";
    case Kind::SelectRows:
        return "selfield";
    case Kind::SelectColumns:
        return "selcolumns";
    case Kind::ViewFile:
        return job.forked ? "forked view of the table" : "thread view of the table";
    case Kind::ViewMemory:
        return job.forked ? "forked view from memory" : "thread view from memory";
    }
    return "";
}

// Views spread evenly among the other jobs; the other kinds and the four
// ways of viewing take turns.
std::vector<std::unique_ptr<Job>> planJobs(int views)
{
    std::vector<std::unique_ptr<Job>> jobs;
    int others = 0, viewed = 0;
    for (int i = 0; i < kJobs; ++i) {
        auto job = std::make_unique<Job>();
        const bool view = (i * views) % kJobs < views && viewed < views;
        if (view) {
            job->kind = viewed % 2 == 0 ? Kind::ViewFile : Kind::ViewMemory;
            job->forked = (viewed / 2) % 2 == 1;
            job->out = "view" + std::to_string(i) + "_";
            job->pollOnly = !job->forked && (viewed / 4) % 2 == 1;
            ++viewed;
        } else {
            const Kind kinds[] = {Kind::Import, Kind::SelectRows, Kind::SelectColumns};
            job->kind = kinds[others % 3];
            job->out = "job" + std::to_string(i) + ".bin";
            job->pollOnly = (others / 3) % 2 == 1;
            ++others;
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void prepareView(QuarnoViewer& v, const std::string& stem, Kind kind, Points& points)
{
    QV_Init(&v);
    QV_SetAtt(&v, QV_SET_OUT, stem.c_str());
    QV_SetAtt(&v, QV_SET_IMAGESIZE, "small");
    if (kind == Kind::ViewFile) {
        QV_SetAtt(&v, QV_SET_XYZ, "X Y Z");
        QV_SetAtt(&v, QV_SET_COLORSCALAR, "Mass");
        QV_SetAtt(&v, QV_SET_PATH, "points.bin");
    } else {
        QV_SetXYZ(&v, points.x.data(), points.y.data(), points.z.data(), "X Y Z", kRows);
        QV_SetColorScalar(&v, points.mass.data(), "Mass", kRows);
    }
}

// A filter job on the imported table: the operation and its one setting.
int startFilter(Job& job, const char* op, int setting, const char* value)
{
    QF_Init(&job.filter);
    QF_SetAtt(&job.filter, QF_SET_OP, op);
    QF_SetAtt(&job.filter, QF_SET_FILE, "points.bin");
    QF_SetAtt(&job.filter, setting, value);
    QF_SetAtt(&job.filter, QF_SET_OUT, job.out.c_str());
    return QA_Filter(&job.filter, &job.job);
}

int startJob(Job& job, Points& points)
{
    job.started = std::chrono::steady_clock::now();
    QA_Init(&job.job);
    switch (job.kind) {
    case Kind::Import:
        QI_Init(&job.importer);
        QI_SetAtt(&job.importer, QI_SET_FFORMAT, "ascii");
        QI_SetAtt(&job.importer, QI_SET_FILEPATH, "points.txt");
        QI_SetAtt(&job.importer, QI_SET_OUT, job.out.c_str());
        return QA_Import(&job.importer, &job.job);
    case Kind::SelectRows:
        return startFilter(job, "selfield", QF_SET_LIMITS, "Mass 2 5");
    case Kind::SelectColumns:
        return startFilter(job, "selcolumns", QF_SET_FIELD, "Z Mass");
    case Kind::ViewFile:
    case Kind::ViewMemory:
        prepareView(job.viewer, job.out, job.kind, points);
        if (!job.forked)
            QA_SetMultiThread(&job.job);
        return QA_View(&job.viewer, &job.job);
    }
    return -1;
}

// A forked job's child has ended (it is not collected here: QA_Wait does).
bool childEnded(pid_t child)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

bool hasEnded(Job& job)
{
    if (QA_GetState(&job.job) != QA_RUNNING)
        return true;
    if (job.job.mode > 0)
        return false;
    if (childEnded(job.job.pid))
        return true;
    if (std::chrono::steady_clock::now() - job.started < kForkedViewDeadline)
        return false;
    CaseTrace trace(job.out);
    CHECK(!"the forked view hangs");
    kill(job.job.pid, SIGKILL);
    return true;
}

// What the programs write for the same requests, made once per kind.
struct References {
    std::string importTable, rowsTable, columnsTable, image;
};

References programOutputs(const std::string& dir)
{
    References refs;
    ProgramRun run = runProgram(QUARNO_IMPORTER_PATH,
                                {"--fformat", "ascii", "--out", "ref_import.bin", "points.txt"},
                                dir);
    CHECK_EQ(run.status, 0);
    refs.importTable = tableBytes(dir + "/ref_import.bin");
    writeFile(dir + "/limits.txt", "Mass 2 5\n");
    run = runProgram(QUARNO_FILTERS_PATH,
                     {"--op", "selfield", "--limits", "limits.txt", "--out", "ref_rows.bin",
                      "points.bin"},
                     dir);
    CHECK_EQ(run.status, 0);
    refs.rowsTable = tableBytes(dir + "/ref_rows.bin");
    run = runProgram(QUARNO_FILTERS_PATH,
                     {"--op", "selcolumns", "--field", "Z", "Mass", "--out", "ref_columns.bin",
                      "points.bin"},
                     dir);
    CHECK_EQ(run.status, 0);
    refs.columnsTable = tableBytes(dir + "/ref_columns.bin");
    run = runProgram(QUARNO_VIEWER_PATH,
                     {"--x", "X", "--y", "Y", "--z", "Z", "--colorscalar", "Mass", "--nodefault",
                      "--out", "ref_view_", "--imagesize", "small", "points.bin"},
                     dir);
    CHECK_EQ(run.status, 0);
    const std::vector<std::string> images = imagesOf(dir, "ref_view_");
    CHECK_EQ(images.size(), 1u);
    if (!images.empty())
        refs.image = readFile(dir + "/" + images[0]);
    CHECK(!refs.importTable.empty() && !refs.image.empty());
    return refs;
}

// Collects a job that has ended and compares what it wrote with the
// program's output.
void collect(Job& job, const References& refs)
{
    CaseTrace trace(std::string(kindName(job)) + " " + job.out);
    if (job.pollOnly) {
        // Nothing of the job may outlive the poll that saw it finished: a
        // worker still waiting to be joined would keep its stack for ever.
        const pthread_t worker = job.job.thread;
        CHECK(worker == pthread_t() || pthread_join(worker, nullptr) != 0);
    } else {
        CHECK_EQ(QA_Wait(&job.job), 0);
    }
    CHECK_EQ(QA_GetState(&job.job), static_cast<int>(QA_FINISHED));
    CHECK_EQ(QA_GetError(&job.job), 0);
    switch (job.kind) {
    case Kind::Import:
        CHECK(tableBytes(job.out) == refs.importTable);
        return;
    case Kind::SelectRows:
        CHECK(tableBytes(job.out) == refs.rowsTable);
        return;
    case Kind::SelectColumns:
        CHECK(tableBytes(job.out) == refs.columnsTable);
        return;
    case Kind::ViewFile:
    case Kind::ViewMemory: {
        const std::vector<std::string> images = imagesOf(".", job.out);
        CHECK_EQ(images.size(), 1u);
        CHECK(!images.empty() && readFile(images[0]) == refs.image);
        return;
    }
    }
}

// What the host holds between jobs.
struct Holdings {
    std::string descriptors;
    std::size_t threads = 0;
    std::vector<std::string> workDir, tempDir;
};

Holdings holdings(const std::string& tempDir)
{
    Holdings now;
    now.descriptors = openDescriptors();
    now.threads = settledThreadCount();
    now.workDir = directoryEntries(".");
    now.tempDir = directoryEntries(tempDir);
    return now;
}

void loadJobs()
{
    ScratchWorkDir work;
    unsetenv("DISPLAY");
    // Temporary files of any library that honours TMPDIR land where they
    // can be counted.
    ScratchDir temp;
    setenv("TMPDIR", temp.path().c_str(), 1);
    const int views = std::min(countFromEnvironment("QUARNO_LOAD_VIEWS", 20, 4), kJobs);

    Points points;
    ImporterEnv setup;
    CHECK(importPoints(points, setup, "points.bin"));
    ScratchDir programs;
    writeFile(programs.file("points.txt"), points.text());
    for (const char* name : {"points.bin", "points.bin.head"})
        writeFile(programs.file(name), readFile(name));
    const References refs = programOutputs(programs.path());

    // One job of each kind first: what a library sets up once for the
    // process (a thread pool, a cache) is not a leak.
    std::vector<std::unique_ptr<Job>> warmUp = planJobs(0);
    warmUp.resize(3);
    warmUp.push_back(std::make_unique<Job>());
    warmUp.back()->kind = Kind::ViewFile;
    for (auto& job : warmUp) {
        job->out = "warmup_" + job->out;
        CHECK_EQ(startJob(*job, points), 0);
        while (!hasEnded(*job))
            usleep(2000);
        collect(*job, refs);
    }
    for (auto& job : warmUp) {
        QI_Clean(&job->importer);
        QF_Clean(&job->filter);
    }
    const Holdings before = holdings(temp.path());

    std::vector<std::unique_ptr<Job>> jobs = planJobs(views);
    std::cout << "jobs: " << kJobs - views << " imports and filters, " << views
              << " views, at most " << kInFlight << " at once" << std::endl;
    ServerWatch watch;
    std::vector<Job*> running;
    std::size_t next = 0;
    std::size_t mostAtOnce = 0;
    while (next < jobs.size() || !running.empty()) {
        while (running.size() < static_cast<std::size_t>(kInFlight) && next < jobs.size()) {
            Job& job = *jobs[next];
            if (kForkOnlyWithoutThreads && job.forked &&
                std::any_of(running.begin(), running.end(), [](Job* j) { return !j->forked; }))
                break;
            ++next;
            std::unique_lock<std::mutex> noScan(watch.scanning(), std::defer_lock);
            if (job.forked)
                noScan.lock();
            const int started = startJob(job, points);
            CHECK_EQ(started, 0);
            if (started == 0)
                running.push_back(&job);
        }
        mostAtOnce = std::max(mostAtOnce, running.size());
        for (auto at = running.begin(); at != running.end();) {
            if (hasEnded(**at)) {
                collect(**at, refs);
                at = running.erase(at);
            } else {
                ++at;
            }
        }
        usleep(2000);
    }
    watch.stop();
    CHECK_EQ(mostAtOnce, static_cast<std::size_t>(kInFlight));

    // The views ran X servers of their own, and none outlived its view (a
    // server of a thread view is a child of this process, and there is none
    // left).
    CHECK(watch.seen() > 0);
    CHECK(watch.stillRunning().empty());
    CHECK_EQ(joinLines(watch.lockFilesLeft()), "");
    CHECK(noChildLeft());

    // The records' Clean removes the tables and list files they made; what
    // stays are the images.
    std::vector<std::string> expected = before.workDir;
    for (auto& job : jobs) {
        QI_Clean(&job->importer);
        QF_Clean(&job->filter);
        if (job->kind == Kind::ViewFile || job->kind == Kind::ViewMemory) {
            QV_Clean(&job->viewer);
            const std::vector<std::string> images = imagesOf(".", job->out);
            expected.insert(expected.end(), images.begin(), images.end());
        }
    }
    std::sort(expected.begin(), expected.end());
    const Holdings after = holdings(temp.path());
    CHECK_EQ(after.descriptors, before.descriptors);
    CHECK_EQ(after.threads, before.threads);
    CHECK_EQ(joinLines(after.workDir), joinLines(expected));
    CHECK_EQ(joinLines(after.tempDir), joinLines(before.tempDir));
}

// Views one after another in threads of this process: once the first few
// have set up what the viewer keeps for the process, the resident memory
// stays where it is.
void memoryOverViews()
{
    ScratchWorkDir work;
    unsetenv("DISPLAY");
    const int views = countFromEnvironment("QUARNO_MEMORY_VIEWS", 24, 11);
    // The allocator gives every thread that allocates while another does an
    // arena of its own, and keeps it: the resident memory rises in steps
    // whenever the renderer's threads first overlap, at whatever view that
    // happens. Two arenas keep those steps out of what is measured here.
    mallopt(M_ARENA_MAX, 2);
    Points points;
    ImporterEnv setup;
    CHECK(importPoints(points, setup, "points.bin"));

    // Sampled after view 10, halfway from there and after the last view.
    const int halfway = 10 + (views - 10) / 2;
    long afterTen = 0, afterHalf = 0;
    for (int i = 0; i < views; ++i) {
        Job job;
        job.kind = i % 2 == 0 ? Kind::ViewFile : Kind::ViewMemory;
        job.out = "memory_";
        if (startJob(job, points) != 0 || QA_Wait(&job.job) != 0 ||
            QA_GetError(&job.job) != 0) {
            CHECK(!"a view failed");
            return;
        }
        if (i == 9)
            afterTen = residentKiB();
        if (i == halfway - 1)
            afterHalf = residentKiB();
    }
    const long afterAll = residentKiB();
    std::cout << "resident memory (less mapped files) after 10 views: " << afterTen
              << " KiB, after " << halfway << ": " << afterHalf << " KiB, after " << views
              << ": " << afterAll << " KiB" << std::endl;
    CHECK(afterTen > 0);
#if defined(__SANITIZE_ADDRESS__)
    // The address checker keeps freed blocks in quarantine: resident memory
    // grows with every allocation, and its leak report judges leaks here.
    CHECK(afterAll > 0);
#else
    // One view's window, context and image take several MiB: a view that
    // kept them would add that much per view, in both halves of the
    // measured views. A quarter MiB per view is far below that and above
    // the allocator's own drift. On a loaded machine the renderer's threads
    // may first overlap late and the resident memory then takes one step of
    // some tens of MiB, once: that step falls in one half only.
    const long firstHalfKiB = afterHalf - afterTen, secondHalfKiB = afterAll - afterHalf;
    CHECK(std::min(firstHalfKiB, secondHalfKiB) <= 256L * (views - halfway));
#endif
    QI_Clean(&setup);
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv, {{"jobs", loadJobs}, {"memory", memoryOverViews}});
}
