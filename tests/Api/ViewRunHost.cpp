// Views as a host runs them: from a file and from memory, in a thread and
// in a forked child, with DISPLAY unset; the view results; direct images.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "HostCheck.h"
#include "HostPoints.h"
#include "UtilityEntry.h"
#include "ViewSettings.h"
#include "quarnoview.h"

using namespace quarno_test;

namespace {

// The view codes start at 1000 while the flags are indexed from 0, so code 1007 would be flags[7].
// The code must not be below 1000.
int& flagOf(QuarnoViewer& v, int code) { return v.flags[code - 1000]; }

// Looks in the current directory, so a ScratchWorkDir has to be active. A name matches if the part
// occurs anywhere in it, so output stems used in one scenario must not contain each other.
std::vector<std::string> filesWith(const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& name : directoryEntries("."))
        if (name.find(part) != std::string::npos)
            found.push_back(name);
    return found;
}

// Children of this process still running (a private X server left behind).
int livingChildren()
{
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const std::string& entry : directoryEntries("/proc")) {
        // /proc also has entries that are no processes, such as "meminfo". Only names made of
        // digits are process numbers.
        if (entry.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process can end between the listing and this read. Text without a closing parenthesis
        // is then skipped below.
        const std::string stat = readFile("/proc/" + entry + "/stat");
        // The process name stands in parentheses and may itself contain blanks or parentheses, so
        // the search is for the last one. In "12 (a) b) S 7" the fields begin after the second.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // Skips the parenthesis and the blank after it, which leaves the state and then the
        // parent's number as the first two words.
        std::istringstream rest(stat.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        // State Z is a child that has ended but was not yet collected, so it does not count as
        // running.
        if (parent == self && state != "Z")
            ++count;
    }
    return count;
}

// ---- Views ----

const int kRows = kPointRows;

// Common start for the views. The output name is the stem by which onlyImage later finds the
// picture, and the same colour column keeps the pictures comparable.
void prepare(QuarnoViewer& v, const std::string& out)
{
    QV_Init(&v);
    QV_SetAtt(&v, QV_SET_OUT, out.c_str());
    QV_SetAtt(&v, QV_SET_COLORSCALAR, "Mass");
}

// Returns the one PNG whose name contains the stem, "" if there is none, and the word "several" if
// there are more. Callers that need exactly one have to test for both.
std::string onlyImage(const std::string& stem)
{
    const std::vector<std::string> images = filesWith(stem);
    std::string png;
    for (const std::string& name : images)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            png = png.empty() ? name : std::string("several");
    return png;
}

// The image made from the file is the reference. The views from memory, threads and a forked child
// must give the same bytes, and the turned one must not.
void viewFileAndMemory()
{
    ScratchWorkDir work;
    // Takes away the host's display, so that a view can't succeed merely because the test runs on
    // a desktop.
    unsetenv("DISPLAY");
    Points points;
    ImporterEnv setup;
    // Provides the same data twice: as the table points.bin for the views by file name, and in the
    // arrays of points for the views from memory.
    CHECK(importPoints(points, setup, "points.bin"));

    QuarnoViewer fromFile;
    prepare(fromFile, "file");
    QV_SetAtt(&fromFile, QV_SET_XYZ, "X Y Z");
    QV_SetAtt(&fromFile, QV_SET_PATH, "points.bin");
    CHECK_EQ(QV_View(&fromFile), 0);
    const std::string filePng = onlyImage("file");
    CHECK(!filePng.empty() && filePng != "several");

    QuarnoViewer fromMemory;
    prepare(fromMemory, "memory");
    // The arrays belong to points, which stays in scope until the end of the function and so
    // outlives the views and jobs that read them.
    QV_SetXYZ(&fromMemory, points.x.data(), points.y.data(), points.z.data(), "X Y Z", kRows);
    QV_SetColorScalar(&fromMemory, points.mass.data(), "Mass", kRows);
    CHECK_EQ(QV_View(&fromMemory), 0);
    const std::string memoryPng = onlyImage("memory");
    CHECK(!memoryPng.empty() && memoryPng != "several");
    // The name is tested again because two pictures that both failed to appear could otherwise
    // compare as equal.
    CHECK(!filePng.empty() && readFile(filePng) == readFile(memoryPng));
    // The images show the data: turning the camera changes them.
    QuarnoViewer turned;
    prepare(turned, "turned");
    QV_SetAtt(&turned, QV_SET_XYZ, "X Y Z");
    QV_SetAtt(&turned, QV_SET_CAMAZIM, "90");
    QV_SetAtt(&turned, QV_SET_PATH, "points.bin");
    CHECK_EQ(QV_View(&turned), 0);
    // Guards the other comparisons: blank pictures would all be equal to each other and pass them.
    CHECK(readFile(onlyImage("turned")) != readFile(filePng));
    // The name-based column flags are cleared by a view from memory.
    CHECK_EQ(flagOf(fromMemory, QV_SET_COLORSCALAR), 0);

    // A thread job and a forked job make the same image.
    QuarnoViewer threaded;
    prepare(threaded, "thread");
    QV_SetXYZ(&threaded, points.x.data(), points.y.data(), points.z.data(), "X Y Z", kRows);
    QV_SetColorScalar(&threaded, points.mass.data(), "Mass", kRows);
    AsyncJob job;
    QA_Init(&job);
    QA_SetMultiThread(&job);
    CHECK_EQ(QA_View(&threaded, &job), 0);
    // The image may be read only after the wait, since the worker writes it.
    QA_Wait(&job);
    CHECK_EQ(QA_GetState(&job), QA_FINISHED);
    CHECK_EQ(job.error, 0);
    CHECK(readFile(onlyImage("thread")) == readFile(filePng));

    // Two thread jobs at once take turns and both finish.
    QuarnoViewer first, second;
    prepare(first, "first");
    prepare(second, "second");
    for (QuarnoViewer* r : {&first, &second}) {
        QV_SetAtt(r, QV_SET_XYZ, "X Y Z");
        QV_SetAtt(r, QV_SET_PATH, "points.bin");
    }
    AsyncJob jobs[2];
    QA_Init(&jobs[0]);
    QA_Init(&jobs[1]);
    QA_SetMultiThread(&jobs[0]);
    QA_SetMultiThread(&jobs[1]);
    // Both jobs are started before the first wait, so the second can meet the first while it is
    // still drawing.
    CHECK_EQ(QA_View(&first, &jobs[0]), 0);
    CHECK_EQ(QA_View(&second, &jobs[1]), 0);
    QA_Wait(&jobs[0]);
    QA_Wait(&jobs[1]);
    CHECK_EQ(jobs[0].error, 0);
    CHECK_EQ(jobs[1].error, 0);
    // Equality with the reference also shows that neither view picked up settings from the other.
    CHECK(readFile(onlyImage("first")) == readFile(filePng));
    CHECK(readFile(onlyImage("second")) == readFile(filePng));

    QuarnoViewer forked;
    prepare(forked, "forked");
    QV_SetAtt(&forked, QV_SET_XYZ, "X Y Z");
    QV_SetAtt(&forked, QV_SET_PATH, "points.bin");
    AsyncJob child;
    // The job keeps the mode QA_Init gives it, which is a child process.
    QA_Init(&child);
    // Forked while this process holds the view lock: the child's view does
    // not wait for a lock that no thread of the child would release.
    pthread_mutex_lock(&QV_ViewMutex);
    CHECK_EQ(QA_View(&forked, &child), 0);
    // In process mode this is the raw wait status and not the view's result, hence the WIFEXITED
    // test below.
    const int status = QA_Wait(&child);
    // Unlocked only after the child has been collected, so the lock was held here during the
    // child's whole life.
    pthread_mutex_unlock(&QV_ViewMutex);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's memory is gone, so the picture on disk is how its work reaches this process.
    CHECK(readFile(onlyImage("forked")) == readFile(filePng));

    // A view without DISPLAY may have started a helper process, and none may outlive the views.
    CHECK_EQ(livingChildren(), 0);
}

// One record is used for the whole series, with QV_Init before each case so that no setting
// carries over.
void viewResults()
{
    ScratchWorkDir work;
    unsetenv("DISPLAY");
    QuarnoViewer v;
    QV_Init(&v);
    int result = 0;
    // The record has neither a path nor arrays, so the view has nothing to read. That differs from
    // the last case, where a path is set but the file is absent.
    std::string err = captureStderr([&] { result = QV_View(&v); });
    CHECK_EQ(result, QV_NO_TABLE);
    CHECK_EQ(err, "QV_View: Invalid QBT. Please set QI_SET_FILEQBT with QI_SettAtt function\n");

    static float a[3] = {1, 2, 3};
    QV_Init(&v);
    QV_SetColorScalar(&v, a, "A", 3);
    QV_SetRadiusScalar(&v, a, "B", 3);
    // Gives the names of the coordinates but no arrays for them. Memory then holds a colour and a
    // radius without positions, and the view is refused.
    QV_SetAtt(&v, QV_SET_XYZ, "X Y Z");
    err = captureStderr([&] { result = QV_View(&v); });
    CHECK_EQ(result, QV_MEMORY_REFUSED);
    CHECK(contains(err, "Invalid 3D data table. Check for SET_VOLUME OPTION"));
    // The names are dropped even though the view was refused, so a host that tries again has to
    // set them once more.
    CHECK_EQ(flagOf(v, QV_SET_XYZ), 0);

    Points points;
    ImporterEnv setup;
    CHECK(importPoints(points, setup, "points.bin"));
    QV_Init(&v);
    // The table itself is good here, so the failure comes from writing the image.
    QV_SetAtt(&v, QV_SET_OUT, "no/such/dir/pic");
    QV_SetAtt(&v, QV_SET_PATH, "points.bin");
    err = captureStderr([&] { result = QV_View(&v); });
    CHECK_EQ(result, QV_IMAGES_FAILED);

    QV_Init(&v);
    QV_SetAtt(&v, QV_SET_PATH, "absent.bin");
    err = captureStderr([&] { result = QV_View(&v); });
    CHECK_EQ(result, QV_PARSE_FAILED);

    // The lock was released on every one of those paths.
    CHECK_EQ(pthread_mutex_trylock(&QV_ViewMutex), 0);
    pthread_mutex_unlock(&QV_ViewMutex);
    CHECK_EQ(livingChildren(), 0);
}

// Runs import, reduction and view in one call from a text file, and after each run looks for an
// image and for leftover temporary tables.
void directImage()
{
    ScratchWorkDir work;
    unsetenv("DISPLAY");
    Points points;
    writeFile("points.txt", points.text());
    // Without a viewer record the full build does what the light one
    // does: no image, no temporary table left.
    struct Case {
        const char* stem;
        float perc;
        bool viewer;
        bool processJob;
    };
    const Case cases[] = {
        {"whole", 100.0f, true, false},
        {"half", 50.0f, true, false},
        {"noviewer", 50.0f, false, false},
        {"noviewerjob", 50.0f, false, true},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.stem);
        // The viewer record is filled even when the case passes null instead, so the same stem can
        // be searched for an image that must not exist.
        QuarnoViewer v;
        QV_Init(&v);
        QV_SetAtt(&v, QV_SET_OUT, c.stem);
        QV_SetAtt(&v, QV_SET_XYZ, "X Y Z");
        ImporterEnv importer;
        QI_Init(&importer);
        // No QI_SET_OUT is set: the host does not name the table that the call works with.
        QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
        QI_SetAtt(&importer, QI_SET_FILEPATH, "points.txt");
        QuarnoViewer* viewer = c.viewer ? &v : nullptr;
        if (c.processJob) {
            AsyncJob job;
            QA_Init(&job);
            // Three separate answers: the start succeeded, the child ended normally with 0, and
            // the stored result is 0. A missing viewer is thus no error in a job either.
            CHECK_EQ(QA_DirectImage(viewer, &importer, c.perc, &job), 0);
            CHECK_EQ(QA_Wait(&job), 0);
            CHECK_EQ(QA_GetError(&job), 0);
        } else {
            CHECK_EQ(QS_DirectImage(viewer, &importer, c.perc), 0);
        }
        // An image must be there exactly when a viewer was passed: both sides are false with one
        // and true without.
        CHECK_EQ(onlyImage(c.stem).empty(), !c.viewer);
        CHECK(filesWith(".QS_").empty());
        QI_Clean(&importer);
    }
    // The job entries, shared with the light build, reach this build's
    // QS_DirectImage, the one with the view.
    {
        QuarnoViewer v;
        QV_Init(&v);
        QV_SetAtt(&v, QV_SET_OUT, "job");
        QV_SetAtt(&v, QV_SET_XYZ, "X Y Z");
        ImporterEnv importer;
        QI_Init(&importer);
        QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
        QI_SetAtt(&importer, QI_SET_FILEPATH, "points.txt");
        AsyncJob job;
        QA_Init(&job);
        QA_SetMultiThread(&job);
        // The same work as the "half" case, but on a worker thread, so v and importer must stay in
        // scope until the wait below.
        CHECK_EQ(QA_DirectImage(&v, &importer, 50, &job), 0);
        CHECK_EQ(QA_Wait(&job), 0);
        CHECK_EQ(QA_GetError(&job), 0);
        CHECK(!onlyImage("job").empty());
        CHECK(filesWith(".QS_").empty());
        QI_Clean(&importer);
    }
    // A failed import stops the call: no filter, no view, nothing left.
    QuarnoViewer v;
    QV_Init(&v);
    QV_SetAtt(&v, QV_SET_OUT, "missing");
    ImporterEnv importer;
    QI_Init(&importer);
    QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
    QI_SetAtt(&importer, QI_SET_FILEPATH, "absent.txt");
    int result = 0;
    captureStderr([&] { result = QS_DirectImage(&v, &importer, 50); });
    // The call hands back the import's own result, so a host can tell a failed import from a
    // failed view.
    CHECK_EQ(result, QI_REFUSED);
    CHECK(onlyImage("missing").empty());
    CHECK(filesWith(".QS_").empty());
    CHECK_EQ(livingChildren(), 0);
}

// A null record, job or array: the function's failure result and one line
// naming the function and the argument; nothing changed, nothing written.
void nullPointers()
{
    ScratchWorkDir work;
    unsetenv("DISPLAY");
    // Static, so that the lambdas without a capture can use it. The arrays below are locals and
    // need [&].
    static float a[3] = {1, 2, 3};
    float path[6] = {0, 60, 0, 10, 1, 1.5f};
    float zoomStep = 0.1f;
    float camera[6] = {1, 1, 1, 2, 2, 2};
    float roll[2] = {0, 10};
    float plane[7] = {0, 0, 0, 0, 0, 1, 0.1f};
    int steps[2] = {3, 0};
    QuarnoViewer v;
    QV_Init(&v);
    AsyncJob job;
    QA_Init(&job);
    // Each row holds a name, the call, the expected result and the start of the expected message.
    // Where one argument is tested, the others are valid, so the message has to name the right
    // one.
    const std::vector<NullPointerCase> cases = {
        {"QV_Init", [] { return QV_Init(nullptr); }, 1, "QV_Init: the record"},
        {"QV_Clean", [] { return QV_Clean(nullptr); }, 1, "QV_Clean: the record"},
        {"QV_SetAtt", [] { return QV_SetAtt(nullptr, QV_SET_XYZ, "X Y Z"); }, 1,
         "QV_SetAtt: the record"},
        {"QV_SetXYZ", [] { return QV_SetXYZ(nullptr, a, a, a, "X Y Z", 3); }, 1,
         "QV_SetXYZ: the record"},
        {"QV_SetVect", [] { return QV_SetVect(nullptr, a, a, a, "U V W", 3); }, 1,
         "QV_SetVect: the record"},
        {"QV_SetColorScalar", [] { return QV_SetColorScalar(nullptr, a, "C", 3); }, 1,
         "QV_SetColorScalar: the record"},
        {"QV_SetRadiusScalar", [] { return QV_SetRadiusScalar(nullptr, a, "R", 3); }, 1,
         "QV_SetRadiusScalar: the record"},
        {"QV_SetHeightScalar", [] { return QV_SetHeightScalar(nullptr, a, "H", 3); }, 1,
         "QV_SetHeightScalar: the record"},
        {"QV_SetVolume", [] { return QV_SetVolume(nullptr, a, "rho", "3 1 1", "1 1 1"); }, 1,
         "QV_SetVolume: the record"},
        {"QV_SetCameraPath record",
         [&] {
             // Everything but the record is given, so the refusal can't come from another
             // argument.
             return QV_SetCameraPath(nullptr, 0, path, 0, &zoomStep, 10, 1, camera, camera,
                                     roll, 0);
         },
         1, "QV_SetCameraPath: the record"},
        {"QV_SetCameraPath path values",
         [&] {
             return QV_SetCameraPath(&v, 0, nullptr, 0, &zoomStep, 10, 1, camera, camera, roll,
                                     0);
         },
         1, "QV_SetCameraPath: the path values"},
        {"QV_SetCameraPath zoom step at the end",
         [&] { return QV_SetCameraPath(&v, 0, path, 1, nullptr, 10, 1, camera, camera, roll, 0); },
         1, "QV_SetCameraPath: the zoom step"},
        {"QV_SetCameraPath camera position of type 2",
         [&] {
             // The second argument is the path type. Type 2 needs the camera position, while the
             // call at the end of this function shows that type 0 does without it.
             return QV_SetCameraPath(&v, 2, path, 0, &zoomStep, 10, 1, nullptr, camera, roll, 0);
         },
         1, "QV_SetCameraPath: the camera position"},
        {"QV_SetCameraPath focal point of type 1",
         [&] {
             // Type 1 needs the focal point, which type 0 also leaves unread.
             return QV_SetCameraPath(&v, 1, path, 0, &zoomStep, 10, 1, camera, nullptr, roll, 0);
         },
         1, "QV_SetCameraPath: the focal point"},
        {"QV_SetCameraPath roll",
         [&] {
             // The last argument is 1 here and 0 in the other rows that pass a valid record, which
             // makes the roll values needed.
             return QV_SetCameraPath(&v, 0, path, 0, &zoomStep, 10, 1, camera, camera, nullptr,
                                     1);
         },
         1, "QV_SetCameraPath: the roll"},
        {"QV_SetGSliceScan record", [&] { return QV_SetGSliceScan(nullptr, plane, steps); }, 4,
         "QV_SetGSliceScan: the record"},
        {"QV_SetGSliceScan plane values", [&] { return QV_SetGSliceScan(&v, nullptr, steps); },
         4, "QV_SetGSliceScan: the plane values"},
        {"QV_SetGSliceScan steps", [&] { return QV_SetGSliceScan(&v, plane, nullptr); }, 4,
         "QV_SetGSliceScan: the steps"},
        {"QV_EnableKaleiro", [] { return QV_EnableKaleiro(nullptr); }, 1,
         "QV_EnableKaleiro: the record"},
        {"QV_View", [] { return QV_View(nullptr); }, QV_IMAGES_FAILED, "QV_View: the record"},
        {"QA_View record", [&] { return QA_View(nullptr, &job); }, QA_FAILED,
         "QA_View: the record"},
        {"QA_View job", [&] { return QA_View(&v, nullptr); }, QA_FAILED, "QA_View: the job"},
        {"QV_View_Thread", returningNothing([] { QV_View_Thread(nullptr); }), 0, "QV_View_Thread: the job"},
        {"createProcessView", [] { return createProcessView(nullptr); }, QA_FAILED,
         "createProcessView: the job"},
        {"QV_View_Process", returningNothing([] { QV_View_Process(nullptr); }), 0,
         "QV_View_Process: the job"},
    };
    // Copies taken before the cases run, so that the callback below can compare the records byte
    // for byte.
    const QuarnoViewer before = v;
    const AsyncJob jobBefore = job;
    runNullPointerCases(cases, [&] {
        CHECK(std::memcmp(&v, &before, sizeof v) == 0);
        CHECK(std::memcmp(&job, &jobBefore, sizeof job) == 0);
        // A successful QV_SetCameraPath creates a file, so an empty directory shows that the
        // refusals come before any writing.
        CHECK(work.entries().empty());
    });

    // Arrays the path type leaves unread may be null.
    CHECK_EQ(QV_SetCameraPath(&v, 0, path, 0, nullptr, 10, 1, nullptr, nullptr, roll, 0), 0);
    // The call above succeeds, changes v and writes the file named in the record. It therefore has
    // to stand after the cases, whose checks expect an unchanged record and an empty directory.
    CHECK(fileExists(v.cycleFile));
    CHECK_EQ(livingChildren(), 0);
}

} // namespace

// Each scenario makes its own scratch directory and unsets DISPLAY itself, so none depends on
// another having run before it.
int main(int argc, char** argv)
{
    return runScenario(argc, argv,
                       {{"view_file_and_memory", viewFileAndMemory},
                        {"view_results", viewResults},
                        {"direct_image", directImage},
                        {"null_pointers", nullPointers}});
}
