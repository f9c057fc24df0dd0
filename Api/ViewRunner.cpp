// QV_View and its background jobs: the record becomes the viewer's argument
// list, and the viewer's own option setter and image series run in the
// host's process, one view at a time.

#include <pthread.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vtkSMPTools.h>

#include "ApiText.h"
#include "Table/InMemoryTable.h"
#include "JobControl.h"
#include "Options/OptionsSetter.h"
#include "RunGuard.h"
#include "Series/ViewerRun.h"
#include "ViewSettings.h"
#include "quarnoview.h"

extern "C" {
pthread_mutex_t QV_ViewMutex = PTHREAD_MUTEX_INITIALIZER;
}

namespace quarno {

namespace {

// Set only in a forked child, where the host's other threads are gone.
bool forkedChild = false;

// A child forked while another thread of the host holds the view lock
// would wait for ever: no thread of the child will release it. The child
// starts with a free lock of its own; a process-mode view never waits for
// the parent's views.
void freshViewLockInChild()
{
    pthread_mutex_init(&::QV_ViewMutex, nullptr);
    forkedChild = true;
}

struct ViewLockForkSafety {
    ViewLockForkSafety() { pthread_atfork(nullptr, nullptr, freshViewLockInChild); }
} const viewLockForkSafety;

class ViewLock {
public:
    ViewLock() { pthread_mutex_lock(&::QV_ViewMutex); }
    ~ViewLock() { pthread_mutex_unlock(&::QV_ViewMutex); }
    ViewLock(const ViewLock&) = delete;
    ViewLock& operator=(const ViewLock&) = delete;
};

int flagOf(const ::QuarnoViewer& v, int code) { return v.flags[code - 1000]; }

// The viewer's view of the record's in-memory table.
void copyInMemoryTable(const ::QuarnoViewer& v, InMemoryTable& table)
{
    const int count = v.nCols < 0 ? 0 : (v.nCols > QV_MAX_COLUMNS ? QV_MAX_COLUMNS : v.nCols);
    for (int i = 0; i < count; ++i) {
        table.internalColumns[i] = v.columnData[i];
        std::memcpy(table.internalColumnNames[i], v.columnNames[i], sizeof v.columnNames[i]);
        table.internalColumnNames[i][sizeof v.columnNames[i] - 1] = '\0';
    }
    std::memcpy(table.attributeSet, v.flags, sizeof v.flags);
    table.internalRows = v.nRows;
    table.internalColumnCount = count;
    for (int axis = 0; axis < 3; ++axis) {
        table.internalCellSize[axis] = v.cellSize[axis];
        table.internalCompSize[axis] = v.compSize[axis];
    }
}

int runView(::QuarnoViewer* viewer)
{
    const ViewLock hold;
    const DrawingLock drawing;
    // VTK's parallel loops run on TBB workers, which do not survive a fork:
    // a child of a host whose views had started them would wait for ever on
    // workers that exist only in the host. The child runs them itself.
    if (forkedChild)
        vtkSMPTools::SetBackend("Sequential");
    OptionsSetter setter(std::cerr, std::cout);
    if (flagOf(*viewer, QV_SET_PATH) == 0 && flagOf(*viewer, QV_SET_INTERNAL) == 0) {
        reportLine("QV_View: Invalid QBT. Please set QI_SET_FILEQBT with QI_SettAtt function");
        return QV_NO_TABLE;
    }
    if (flagOf(*viewer, QV_SET_INTERNAL) == 1)
        for (int code : {QV_SET_XYZ, QV_SET_COLORSCALAR, QV_SET_VRENDERINGFIELD, QV_SET_SLICEFIELD,
                         QV_SET_ISOSURFACEFIELD, QV_SET_VXYZ, QV_SET_RADIUSSCALAR,
                         QV_SET_HEIGHTSCALAR})
            viewer->flags[code - 1000] = 0;
    const std::vector<std::string> arguments = buildViewArguments(*viewer);
    if (flagOf(*viewer, QV_SET_INTERNAL) == 1) {
        auto table = std::make_unique<InMemoryTable>();
        copyInMemoryTable(*viewer, *table);
        if (!setter.setInternalData(table.get()))
            return QV_MEMORY_REFUSED;
    }
    if (setter.parseOption(arguments) != 0) {
        reportLine("QV_View: the viewer refused the record's options");
        return QV_PARSE_FAILED;
    }
    ViewerRun run(setter.returnOptions(), setter.historyEntries(), setter.cycleFrames(),
                  std::cerr, setter.inputsRead());
    run.startDisplay();
    if (!setter.internalData())
        run.readData(); // without a preload the views read the table file
    if (run.images() != 0)
        return QV_IMAGES_FAILED;
    if (flagOf(*viewer, QV_SET_CYCLE) == 1)
        viewer->cycleOffset += run.record().imageCount;
    return 0;
}

int viewWork(AsyncJob* job) { return QV_View(static_cast<::QuarnoViewer*>(job->env)); }

} // namespace

} // namespace quarno

using namespace quarno;

extern "C" int QV_View(::QuarnoViewer* viewer)
{
    if (!argumentsGiven("QV_View", {{"record", viewer}}))
        return QV_IMAGES_FAILED;
    return runGuarded("QV_View", QV_IMAGES_FAILED, [viewer] { return runView(viewer); });
}

extern "C" void* QV_View_Thread(void* job)
{
    return runThreadJob(job, viewWork, "QV_View_Thread");
}

extern "C" int QA_View(::QuarnoViewer* viewer, AsyncJob* job)
{
    if (!argumentsGiven("QA_View", {{"record", viewer}, {"job", job}}))
        return QA_FAILED;
    return startJob(job, JobRecords{viewer}, JobPlacement::ByMode, viewWork, QV_View_Thread,
                    "QA_View");
}

extern "C" int createProcessView(AsyncJob* job)
{
    return startProcessJob(job, viewWork, QV_View_Thread, "createProcessView");
}

extern "C" void* QV_View_Process(void* job)
{
    runAndWait(static_cast<AsyncJob*>(job), viewWork, "QV_View_Process");
    return nullptr;
}
