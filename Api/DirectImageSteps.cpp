// The direct image's import and thinning steps, and its background jobs.
// The view step, where there is one, belongs to the build that defines
// QS_DirectImage.

#include "DirectImageSteps.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApiText.h"
#include "JobControl.h"
#include "RunGuard.h"
#include "TemporaryNames.h"

namespace quarno {

namespace {

const char* const kNoTableMessage =
    "QS_DirectImage: cannot create a temporary table in the working directory";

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

// Writes perc percent of imported's rows, drawn by the randomizer, to
// filtered. The filter record is the call's own, so the host's filter files
// are left alone.
int thinTable(const std::string& imported, const std::string& filtered, float perc)
{
    std::ostringstream percText;
    percText << perc;
    auto filter = std::make_unique<FilterEnv>();
    std::memset(filter.get(), 0, sizeof *filter);
    if (QF_SetAtt(filter.get(), QF_SET_OP, "randomizer") != 0 ||
        QF_SetAtt(filter.get(), QF_SET_PERC, percText.str().c_str()) != 0 ||
        QF_SetAtt(filter.get(), QF_SET_OUT2, filtered.c_str()) != 0 ||
        QF_SetAtt(filter.get(), QF_SET_FILE, imported.c_str()) != 0)
        return 1;
    return QF_Filter(filter.get());
}

int directImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc, DirectImageView view)
{
    TemporaryTables tables;
    // The names are taken exclusively, so two direct images never share
    // a table; the runners then write over the empty reservations.
    const std::string imported = createTemporaryFile(kMinuteStamp, "_ImpDirectImage.bin");
    if (imported.empty()) {
        reportLine(kNoTableMessage);
        return QI_LOAD_FAILED;
    }
    tables.add(imported);
    if (QI_SetAtt(importer, QI_SET_OUT, imported.c_str()) != 0)
        return QI_REFUSED;
    const int importResult = QI_Import(importer);
    if (importResult != 0)
        return importResult;

    std::string shown = imported;
    // A percentage that is not a number keeps every row, as 100 does.
    if (static_cast<double>(perc) < 100.0) {
        const std::string filtered = createTemporaryFile(kMinuteStamp, "_FilDirectImage.bin");
        if (filtered.empty()) {
            reportLine(kNoTableMessage);
            return 1;
        }
        tables.add(filtered);
        const int filterResult = thinTable(imported, filtered, perc);
        if (filterResult != 0)
            return filterResult;
        shown = filtered;
    }
    return view ? view(viewer, shown) : 0;
}

int directImageWork(AsyncJob* job)
{
    return QS_DirectImage(static_cast<QuarnoViewer*>(job->env),
                          static_cast<ImporterEnv*>(job->env2), job->perc);
}

} // namespace

int runDirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                   DirectImageView view)
{
    return runGuarded("QS_DirectImage", 1,
                      [&] { return directImage(viewer, importer, perc, view); });
}

} // namespace quarno

using namespace quarno;

extern "C" void* QS_DirectImage_Thread(void* job) { return runThreadJob(job, directImageWork); }

extern "C" int QA_DirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                              AsyncJob* job)
{
    return startJob(job, JobRecords{viewer, importer, &perc}, JobPlacement::ByMode,
                    directImageWork, QS_DirectImage_Thread, "QA_DirectImage");
}

extern "C" int createProcessDirectImage(AsyncJob* job)
{
    return startProcessJob(job, directImageWork, QS_DirectImage_Thread,
                           "createProcessDirectImage");
}

extern "C" void* QS_DirectImage_Process(void* job)
{
    runAndWait(static_cast<AsyncJob*>(job), directImageWork);
    return nullptr;
}
