// The direct image of the light build, as a host without the viewer runs
// it: the call imports and thins, makes no image and leaves no temporary
// table or file, in its working directory or in TMPDIR; a failed import
// stops it; the view record is taken and never touched; background jobs in
// thread and process mode, and a child killed half-way.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HostCheck.h"
#include "RunInputs.h"
#include "quarno.h"

using namespace quarno_test;

namespace {

const int kRows = 400;

// A scratch working directory holding the input table, with TMPDIR pointed
// at an empty directory inside it.
class DirectImageDir {
public:
    DirectImageDir()
    {
        writeFile("points.txt", randomPointsText(kRows, 7, ' '));
        tmp = work.file("tmp");
        if (mkdir(tmp.c_str(), 0700) != 0)
            throw std::runtime_error("cannot make " + tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~DirectImageDir() { unsetenv("TMPDIR"); }

    // Only the input table and the empty TMPDIR: no table, header or other
    // file was left behind.
    void checkNothingLeft() const
    {
        CHECK_EQ(joinEntries(work.entries()), std::string("points.txt tmp"));
        CHECK_EQ(joinEntries(directoryEntries(tmp)), std::string());
    }

private:
    static std::string joinEntries(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    }

    ScratchWorkDir work;
    std::string tmp;
};

void prepareImport(ImporterEnv& importer, const char* input)
{
    QI_Init(&importer);
    QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
    QI_SetAtt(&importer, QI_SET_FILEPATH, input);
}

// Stands in for a view record the light build must not read or write: a
// host of the light build has no QuarnoViewer of its own.
struct UntouchedRecord {
    unsigned char bytes[4096];
    UntouchedRecord() { std::memset(bytes, 0xA5, sizeof bytes); }
    QuarnoViewer* record() { return reinterpret_cast<QuarnoViewer*>(bytes); }
    bool untouched() const
    {
        return std::all_of(bytes, bytes + sizeof bytes, [](unsigned char b) { return b == 0xA5; });
    }
};

// The randomizer's own word when it lowers a percentage over 95: proof that
// the thinning step ran.
const char* const kForcedPerc = "Forced perc=95.0";

void steps()
{
    struct Case {
        const char* name;
        float perc;
        bool nullViewer;
        bool thinned; // the randomizer ran, and said so
    };
    const Case cases[] = {
        {"all rows", 100.0f, true, false},
        {"half the rows", 50.0f, false, false},
        {"more than the randomizer keeps", 99.0f, false, true},
        {"over 100", 100.5f, false, false},
        {"not a number", std::nanf(""), true, false},
        {"no rows", 0.0f, true, false},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        DirectImageDir dir;
        ImporterEnv importer;
        prepareImport(importer, "points.txt");
        UntouchedRecord viewer;
        int result = -1;
        const std::string err = captureStderr([&] {
            result = QS_DirectImage(c.nullViewer ? nullptr : viewer.record(), &importer, c.perc);
        });
        CHECK_EQ(result, 0);
        CHECK_EQ(contains(err, kForcedPerc), c.thinned);
        CHECK(viewer.untouched());
        // The record keeps the temporary table's name as its output.
        CHECK_EQ(importer.flags[QI_SET_OUT], 1);
        CHECK(contains(importer.out, "_ImpDirectImage.bin"));
        dir.checkNothingLeft();
        QI_Clean(&importer);
        dir.checkNothingLeft();
    }
}

void failedImport()
{
    struct Case {
        const char* name;
        const char* input; // null: no input path set
        bool format;
        int result;
    };
    const Case cases[] = {
        {"missing input file", "absent.txt", true, QI_REFUSED},
        {"no format", "points.txt", false, QI_NO_FORMAT},
        {"no input path", nullptr, true, QI_NO_INPUT},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        DirectImageDir dir;
        ImporterEnv importer;
        QI_Init(&importer);
        if (c.format)
            QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
        if (c.input)
            QI_SetAtt(&importer, QI_SET_FILEPATH, c.input);
        int result = -1;
        const std::string err =
            captureStderr([&] { result = QS_DirectImage(nullptr, &importer, 99.0f); });
        CHECK_EQ(result, c.result);
        // A thinning step would lower the percentage, or name the missing
        // temporary table it was given.
        CHECK(!contains(err, kForcedPerc));
        CHECK(!contains(err, "_ImpDirectImage.bin"));
        dir.checkNothingLeft();
    }
}

// Waits until the child of job reads the pipe of the import's input, which
// it then does for ever, and kills it there: half-way through its import,
// its temporary tables made. false when no reader came within ten seconds.
// Kills the child once its temporary tables exist, while it waits for the
// rest of its input: a pipe whose writing end only the host holds.
bool killWhileImporting(AsyncJob& job)
{
    for (int waited = 0; waited < 10000; waited += 10) {
        const std::vector<std::string> entries = directoryEntries(".");
        if (std::any_of(entries.begin(), entries.end(), [](const std::string& name) {
                return contains(name, "_ImpDirectImage.bin");
            })) {
            usleep(100000);
            kill(job.pid, SIGKILL);
            return true;
        }
        usleep(10000);
    }
    kill(job.pid, SIGKILL);
    return false;
}

void jobs()
{
    struct Case {
        const char* name;
        bool thread;
        const char* input;
        int error;
        bool killed; // the input is a pipe handed to the child; it is killed reading it
    };
    const Case cases[] = {
        {"thread", true, "points.txt", 0, false},
        {"process", false, "points.txt", 0, false},
        {"thread, failed import", true, "absent.txt", QI_REFUSED, false},
        {"process, failed import", false, "absent.txt", QI_REFUSED, false},
        {"process, killed importing", false, "", QA_FAILED, true},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        DirectImageDir dir;
        int handed[2] = {-1, -1};
        std::string input = c.input;
        if (c.killed) {
            CHECK_EQ(pipe(handed), 0);
            input = "/dev/fd/" + std::to_string(handed[0]);
        }
        ImporterEnv importer;
        prepareImport(importer, input.c_str());
        UntouchedRecord viewer;
        AsyncJob job;
        QA_Init(&job);
        if (c.thread)
            QA_SetMultiThread(&job);
        int started = -1, waited = -1;
        captureStderr([&] {
            started = QA_DirectImage(viewer.record(), &importer, 99.0f, &job);
            if (c.killed)
                CHECK(killWhileImporting(job));
            waited = QA_Wait(&job);
        });
        if (c.killed) {
            close(handed[0]);
            close(handed[1]);
        }
        CHECK_EQ(started, 0);
        if (c.killed)
            CHECK(WIFSIGNALED(waited) && WTERMSIG(waited) == SIGKILL);
        else
            CHECK_EQ(waited, c.thread ? 0 : c.error << 8);
        CHECK_EQ(QA_GetState(&job), static_cast<int>(QA_FINISHED));
        CHECK_EQ(QA_GetError(&job), c.error);
        CHECK(job.env == static_cast<void*>(viewer.record()));
        CHECK(job.env2 == static_cast<void*>(&importer));
        CHECK_EQ(job.perc, 99.0f);
        CHECK(viewer.untouched());
        // A thread works on the host's record; a child on its own copy.
        CHECK_EQ(importer.flags[QI_SET_OUT], c.thread ? 1 : 0);
        dir.checkNothingLeft();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv,
                       {{"steps", steps}, {"failed_import", failedImport}, {"jobs", jobs}});
}
