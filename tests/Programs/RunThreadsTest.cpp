// Threads inside a run come from the run's settings, whose default is the
// CPUs the process may run on. pthread_create is interposed here to count
// the threads a run starts: the text readers, mathop and pointdistribute
// start theirs through std::thread, which calls it.

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../Filters/FilterTestTables.h"
#include "FiltersEntry.h"
#include "ImporterEntry.h"
#include "RunInputs.h"
#include "RunSettings.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::captureStreams;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {
std::atomic<unsigned> threadsStarted(0);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    ++threadsStarted;
    return create(thread, attributes, start, argument);
}

namespace {

using Words = std::vector<std::string>;

// Narrows the calling thread, and so every thread it starts, to the first
// CPU of its affinity mask while it lives.
class OneCpu {
public:
    OneCpu()
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        narrowed_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu()
    {
        if (narrowed_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

    bool narrowed() const { return narrowed_; }

private:
    cpu_set_t saved_;
    bool narrowed_ = false;
};

struct Job {
    const char* name;
    std::function<int(const std::string& out, const RunSettings& settings)> run;
    Words outputs;
};

struct Counted {
    int status = -1;
    unsigned threads = 0;
    quarno_test::Streams streams;
};

Counted countThreads(const Job& job, const std::string& out, const RunSettings& settings)
{
    Counted counted;
    counted.streams = captureStreams([&] {
        const unsigned before = threadsStarted.load();
        counted.status = job.run(out, settings);
        counted.threads = threadsStarted.load() - before;
    });
    return counted;
}

} // namespace

TEST(RunThreads, APinnedRunStartsNoThreadAndMoreCpusGiveTheSameTables)
{
    ScratchDir inputs;
    // Text of about 10 MB, which the readers cut into several parts, and a
    // table for the filters with rows enough for several mathop workers and
    // a grid large enough for the banded deposit.
    writeFile(inputs.file("points.txt"), quarno_test::randomPointsText(250000, 3, ' '));
    writeFile(inputs.file("points.csv"), quarno_test::randomPointsText(250000, 4, ','));
    {
        std::mt19937 generator(5);
        std::uniform_real_distribution<float> position(-0.5f, 64.5f);
        std::vector<std::vector<float>> columns(4, std::vector<float>(300000));
        for (std::vector<float>& column : columns)
            for (float& value : column)
                value = position(generator);
        quarno_test::writeTestTable(inputs.file("points.bin"), {"X", "Y", "Z", "Mass"}, columns);
    }
    const std::string table = inputs.file("points.bin");
    const Job jobs[] = {
        {"ascii import",
         [&](const std::string& out, const RunSettings& settings) {
             return runImporter({"--fformat", "ascii", "--out", out + "/t.bin",
                                 inputs.file("points.txt")},
                                settings);
         },
         {"t.bin", "t.bin.head"}},
        {"csv import",
         [&](const std::string& out, const RunSettings& settings) {
             return runImporter({"--fformat", "csv", "--out", out + "/c.bin",
                                 inputs.file("points.csv")},
                                settings);
         },
         {"c.bin", "c.bin.head"}},
        {"mathop",
         [&](const std::string& out, const RunSettings& settings) {
             return runFilters({"--op", "mathop", "--compute", "X*Y+Mass", "--out",
                                out + "/m.bin", table},
                               settings);
         },
         {"m.bin", "m.bin.head"}},
        {"pointdistribute",
         [&](const std::string& out, const RunSettings& settings) {
             return runFilterOptions({{"op", "pointdistribute"}, {"resolution", "64 64 64"},
                                      {"points", "X Y Z"}, {"field", "Mass"},
                                      {"out", out + "/v.bin"}, {"file", table}},
                                     settings);
         },
         {"v.bin", "v.bin.head"}},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        ScratchDir pinned, wide;
        Counted one;
        {
            OneCpu cpu;
            ASSERT_TRUE(cpu.narrowed());
            EXPECT_EQ(availableCpus(), 1u);
            // The default settings of a run started here.
            one = countThreads(job, pinned.path(), RunSettings());
        }
        ASSERT_EQ(one.status, 0) << one.streams.err;
        EXPECT_EQ(one.threads, 0u);

        // The same run given four threads does start some: the job is
        // large enough to be split, and the count sees the threads.
        const Counted four = countThreads(job, wide.path(), RunSettings{4});
        ASSERT_EQ(four.status, 0) << four.streams.err;
        EXPECT_GT(four.threads, 0u);
        for (const std::string& name : job.outputs) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(readFile(pinned.file(name)) == readFile(wide.file(name)));
        }
    }
}
