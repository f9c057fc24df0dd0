// QS_DirectImage: a data file imported, thinned and rendered in one call,
// through the import, filter and view runners, with its temporary tables
// removed on every path.

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "ApiText.h"
#include "JobControl.h"
#include "TemporaryNames.h"
#include "ViewSettings.h"
#include "quarnoview.h"

namespace quarno {

namespace {

// Removes the temporary tables when the call ends, whichever way.
class TemporaryTables {
public:
    void add(const std::string& path) { paths.push_back(path); }
    ~TemporaryTables()
    {
        for (const std::string& path : paths) {
            unlink(path.c_str());
            unlink((path + ".head").c_str());
        }
    }

private:
    std::vector<std::string> paths;
};

int directImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc)
{
    TemporaryTables tables;
    // The names are taken exclusively, so two direct images never share
    // a table; the runners then write over the empty reservations.
    const std::string imported = createTemporaryFile(kMinuteStamp, "_ImpDirectImage.bin");
    if (imported.empty()) {
        reportLine("QS_DirectImage: cannot create a temporary table in the working directory");
        return QI_LOAD_FAILED;
    }
    tables.add(imported);
    if (QI_SetAtt(importer, QI_SET_OUT, imported.c_str()) != 0)
        return QI_REFUSED;
    const int importResult = QI_Import(importer);
    if (importResult != 0)
        return importResult;

    std::string viewed = imported;
    if (static_cast<double>(perc) < 100.0) {
        const std::string filtered = createTemporaryFile(kMinuteStamp, "_FilDirectImage.bin");
        if (filtered.empty()) {
            reportLine("QS_DirectImage: cannot create a temporary table in the working directory");
            return 1;
        }
        tables.add(filtered);
        std::ostringstream percText;
        percText << perc;
        auto filter = std::make_unique<FilterEnv>();
        std::memset(filter.get(), 0, sizeof *filter);
        if (QF_SetAtt(filter.get(), QF_SET_OP, "randomizer") != 0 ||
            QF_SetAtt(filter.get(), QF_SET_PERC, percText.str().c_str()) != 0 ||
            QF_SetAtt(filter.get(), QF_SET_OUT2, filtered.c_str()) != 0 ||
            QF_SetAtt(filter.get(), QF_SET_FILE, imported.c_str()) != 0)
            return 1;
        const int filterResult = QF_Filter(filter.get());
        if (filterResult != 0)
            return filterResult;
        viewed = filtered;
    }
    // A record holding an in-memory table refuses the path and shows that.
    QV_SetAtt(viewer, QV_SET_PATH, viewed.c_str());
    return QV_View(viewer);
}

int directImageWork(AsyncJob* job)
{
    return QS_DirectImage(static_cast<QuarnoViewer*>(job->env),
                          static_cast<ImporterEnv*>(job->env2), job->perc);
}

} // namespace

} // namespace quarno

using namespace quarno;

extern "C" int QS_DirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc)
{
    try {
        return directImage(viewer, importer, perc);
    } catch (const std::exception& error) {
        reportLine(std::string("QS_DirectImage: ") + error.what());
    } catch (...) {
        reportLine("QS_DirectImage: unexpected failure");
    }
    return 1;
}

extern "C" void* QS_DirectImage_Thread(void* job)
{
    AsyncJob* work = static_cast<AsyncJob*>(job);
    finishThreadJob(work, directImageWork(work));
    return nullptr;
}

extern "C" int QA_DirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                              AsyncJob* job)
{
    JobRecords records;
    records.env = viewer;
    records.env2 = importer;
    records.perc = &perc;
    return startJob(job, records, JobPlacement::ByMode, directImageWork, QS_DirectImage_Thread,
                    "QA_DirectImage");
}

extern "C" int createProcessDirectImage(AsyncJob* job)
{
    const int savedMode = job->mode;
    job->mode = QA_MODE_PROCESS;
    JobRecords records;
    records.env = job->env;
    records.env2 = job->env2;
    startJob(job, records, JobPlacement::ByMode, directImageWork, QS_DirectImage_Thread,
             "createProcessDirectImage");
    job->mode = savedMode;
    return 0;
}

extern "C" void* QS_DirectImage_Process(void* job)
{
    runAndWait(static_cast<AsyncJob*>(job), directImageWork);
    return nullptr;
}
