// The importer and the filters as libraries in one process, as the
// programming interface uses them: runs started through the entries on
// threads of one process give the same tables as the programs, and no
// exception leaves an entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "../Filters/FilterTestTables.h"
#include "FiltersEntry.h"
#include "ImporterEntry.h"
#include "RunInputs.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::ProgramRun;
using quarno_test::ScratchDir;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::writeFile;

// Allocation failures on demand, in the thread that asks for them only: the
// given number of allocations succeed, the next one throws.
namespace {
thread_local long allocationsBeforeFailure = -1;
}

void* operator new(std::size_t size)
{
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    if (void* memory = std::malloc(size > 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}
// Not inlined: GCC would otherwise see free() given what new returned.
__attribute__((noinline)) void operator delete(void* memory) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using Words = std::vector<std::string>;

// One job as the program's arguments; filter jobs may also be run from
// their option map. Output names are relative to the output directory.
struct Job {
    const char* name;
    bool importer;
    std::function<Words(const std::string& out)> arguments;
    std::function<ParameterMap(const std::string& out)> options; // empty: from the words
    Words outputs;
};

class InProcessRuns : public testing::Test {
protected:
    void SetUp() override
    {
        // Large enough for the text readers to read in several parts.
        writeFile(inputs.file("points.txt"), quarno_test::randomPointsText(250000, 7, ' '));
        writeFile(inputs.file("cat alog.csv"), quarno_test::randomPointsText(60000, 8, ','));
        // Enough points for the deposit to sort them into bands, and no more:
        // a deposit costs far more per point than the other runs.
        writeFile(inputs.file("deposit.txt"), quarno_test::randomPointsText(70000, 9, ' '));
        // The filters read the tables that the importer program writes.
        for (const char* name : {"points", "deposit"}) {
            const ProgramRun made = runProgram(QUARNO_IMPORTER_PATH,
                                               {"--fformat", "ascii", "--out",
                                                inputs.file(std::string(name) + ".bin"),
                                                inputs.file(std::string(name) + ".txt")},
                                               inputs.path());
            ASSERT_EQ(made.status, 0) << made.err;
        }
    }

    std::vector<Job> jobs() const
    {
        const std::string table = inputs.file("points.bin"), deposit = inputs.file("deposit.bin");
        const std::string text = inputs.file("points.txt"), csv = inputs.file("cat alog.csv");
        return {
            {"ascii import", true,
             [=](const std::string& out) {
                 return Words{"--fformat", "ascii", "--out", out + "/points.bin", text};
             },
             nullptr, {"points.bin", "points.bin.head"}},
            // With a history: the run still fails after its table is closed.
            {"csv import", true,
             [=](const std::string& out) {
                 return Words{"--fformat", "csv", "--historyfile", out + "/hist.xml", "--out",
                              out + "/cat alog.bin", csv};
             },
             nullptr, {"cat alog.bin", "cat alog.bin.head"}},
            {"mathop", false,
             [=](const std::string& out) {
                 return Words{"--op", "mathop", "--compute", "X*Y+Mass/Z", "--out",
                              out + "/m.bin", table};
             },
             nullptr, {"m.bin", "m.bin.head"}},
            {"pointdistribute", false,
             [=](const std::string& out) {
                 return Words{"--op", "pointdistribute", "--resolution", "64", "64", "64",
                              "--points", "X", "Y", "Z", "--field", "Mass", "--tsc", "--out",
                              out + "/v.bin", deposit};
             },
             [=](const std::string& out) {
                 return ParameterMap{{"op", "pointdistribute"}, {"resolution", "64 64 64"},
                                     {"points", "X Y Z"}, {"field", "Mass"},
                                     {"tsc", "unknown"}, {"out", out + "/v.bin"},
                                     {"file", deposit}};
             },
             {"v.bin", "v.bin.head"}},
        };
    }

    // The job's words and map for out, built before the run starts.
    struct Prepared {
        const Job& job;
        Words words;
        ParameterMap options;
    };
    static Prepared prepare(const Job& job, const std::string& out)
    {
        return {job, job.arguments(out), job.options ? job.options(out) : ParameterMap()};
    }

    static int runInProcess(const Prepared& run, const RunSettings& settings = RunSettings())
    {
        if (run.job.importer)
            return runImporter(run.words, settings);
        return run.job.options ? runFilterOptions(run.options, settings)
                               : runFilters(run.words, settings);
    }

    ScratchDir inputs;
};

TEST_F(InProcessRuns, FourRunsOnThreadsGiveTheProgramsTables)
{
    const std::vector<Job> all = jobs();
    ScratchDir programs, threads;
    for (const Job& job : all) {
        const ProgramRun run = runProgram(job.importer ? QUARNO_IMPORTER_PATH : QUARNO_FILTERS_PATH,
                                          job.arguments(programs.path()), inputs.path());
        ASSERT_EQ(run.status, 0) << job.name << ": " << run.err;
    }

    // All four start together, so that they overlap as far as they can.
    std::vector<Prepared> prepared;
    for (const Job& job : all)
        prepared.push_back(prepare(job, threads.path()));
    std::vector<int> status(all.size(), -1);
    std::atomic<unsigned> waiting(static_cast<unsigned>(all.size()));
    std::vector<std::thread> runs;
    for (std::size_t j = 0; j < all.size(); ++j) {
        runs.emplace_back([&, j] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            status[j] = runInProcess(prepared[j]);
        });
    }
    for (std::thread& run : runs)
        run.join();

    EXPECT_EQ(threads.entries(), programs.entries());
    for (std::size_t j = 0; j < all.size(); ++j) {
        SCOPED_TRACE(all[j].name);
        EXPECT_EQ(status[j], 0);
        for (const std::string& name : all[j].outputs) {
            SCOPED_TRACE(name);
            const std::string expected = readFile(programs.file(name));
            EXPECT_FALSE(expected.empty());
            EXPECT_TRUE(readFile(threads.file(name)) == expected);
        }
    }
}

// One job a test: under the sanitizers a sweep takes up to a minute.
class InProcessFailures : public InProcessRuns,
                          public testing::WithParamInterface<const char*> {};

TEST_P(InProcessFailures, AFailureThrownInsideARunEndsItWithOneLineAndNoOutputs)
{
    // Each allocation of the calling thread fails in turn, the first, the
    // second and so on, up to the first run that needs fewer: a failure
    // while threads run beside it, or after the tables are closed, is one
    // allocation wide. A run that handles the failure itself (a smaller
    // chunk) gives the whole table; else the entry returns 1 after at least
    // one line, its own where nothing nearer reported the failure, and
    // whatever the run had written is gone.
    //
    // Two threads, as on the smallest machine the tests run on: a run's
    // threads share out its work in parts, each with its own allocations, so
    // the sweep would grow with the machine.
    RunSettings settings;
    settings.threads = 2;
    const std::vector<Job> all = jobs();
    const auto named = std::find_if(all.begin(), all.end(), [](const Job& job) {
        return std::string(job.name) == GetParam();
    });
    ASSERT_NE(named, all.end()) << GetParam();
    const Job& job = *named;
    ScratchDir reference;
    testing::internal::CaptureStdout();
    const int made = runInProcess(prepare(job, reference.path()), settings);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(made, 0);
    std::vector<std::string> expected;
    for (const std::string& name : job.outputs)
        expected.push_back(readFile(reference.file(name)));
    for (long allowed = 0;; ++allowed) {
        SCOPED_TRACE("failing after " + std::to_string(allowed));
        ScratchDir out;
        const Prepared run = prepare(job, out.path());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        allocationsBeforeFailure = allowed;
        const int status = runInProcess(run, settings);
        const bool failed = allocationsBeforeFailure < 0;
        allocationsBeforeFailure = -1;
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (!failed)
            break;
        if (allowed == 0) {
            EXPECT_EQ(err, std::string(job.importer ? "QuarnoImporter" : "QuarnoFilters") +
                               ": std::bad_alloc\n");
        }
        if (status == 0) {
            EXPECT_EQ(out.entries(), reference.entries());
            for (std::size_t k = 0; k < job.outputs.size(); ++k)
                EXPECT_TRUE(readFile(out.file(job.outputs[k])) == expected[k]) << job.outputs[k];
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_NE(err, "");
        // A failed run is recorded too, as the programs record it.
        Words left = out.entries();
        left.erase(std::remove(left.begin(), left.end(), "hist.xml"), left.end());
        EXPECT_EQ(left, Words{});
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, InProcessFailures,
                         testing::Values("ascii import", "csv import", "mathop",
                                         "pointdistribute"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(InProcessOutput, ARunFormatsItsSummaryApartFromStdout)
{
    // The summary of sigmacontours is formatted apart from std::cout, whose
    // format belongs to the host and to every other run of the process: no
    // run changes it, even for a moment, and the summary keeps its form
    // whatever the host left there.
    ScratchDir dir;
    quarno_test::writeTestTable(dir.file("t.bin"), {"X"}, {{10.0f, 20.0f, 40.0f}});
    const std::ios::fmtflags flags = std::cout.flags();
    const std::streamsize precision = std::cout.precision();
    std::cout << std::fixed << std::setprecision(3);
    testing::internal::CaptureStdout();
    const int status = runFilters(
        {"--op", "sigmacontours", "--field", "X", "--out", dir.file("s.bin"), dir.file("t.bin")});
    const std::string printed = testing::internal::GetCapturedStdout();
    const bool keptFixed = (std::cout.flags() & std::ios::fixed) != 0 && std::cout.precision() == 3;
    std::cout.flags(flags);
    std::cout.precision(precision);
    EXPECT_EQ(status, 0);
    EXPECT_NE(printed.find("\nvariable X MEAN= 23.333334  SIGMA=15.2752523\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(keptFixed);
}

} // namespace
