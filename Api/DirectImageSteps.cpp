// The direct image: its import and thinning steps, the view step of the
// linked build, and its background jobs.

#include "DirectImageSteps.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApiText.h"
#include "FileRegistry.h"
#include "JobControl.h"
#include "RunGuard.h"
#include "TemporaryNames.h"

namespace quarno {

namespace {

const char* const kNoTableMessage =
    "QS_DirectImage: cannot create a temporary table in the working directory";
const char* const kImportedSuffix = "_ImpDirectImage.bin";
const char* const kFilteredSuffix = "_FilDirectImage.bin";

// The temporary tables of one direct image, when they were made before the
// call (by the parent of a process-mode job); empty names are made by the
// call itself.
struct TableNames {
    std::string imported;
    std::string filtered;
};

// The call's temporary tables, reserved or made here, all removed when the
// call ends, whichever way (a reserved table the call never reached
// included).
class TemporaryTables {
public:
    explicit TemporaryTables(const TableNames& reserved)
    {
        for (const std::string& path : {reserved.imported, reserved.filtered})
            if (!path.empty())
                paths.push_back(path);
    }
    ~TemporaryTables()
    {
        for (const std::string& path : paths) {
            unlink(path.c_str());
            unlink((path + ".head").c_str());
        }
    }
    TemporaryTables(const TemporaryTables&) = delete;
    TemporaryTables& operator=(const TemporaryTables&) = delete;

    // The reserved name, or a fresh one taken exclusively, so two direct
    // images never share a table; the runners then write over the empty
    // file. "" when none can be made.
    std::string take(const std::string& reserved, const char* suffix)
    {
        if (!reserved.empty())
            return reserved;
        const std::string path = createTemporaryFile(kMinuteStamp, suffix);
        if (!path.empty())
            paths.push_back(path);
        return path;
    }

private:
    std::vector<std::string> paths;
};

// A percentage that is not a number keeps every row, as 100 does.
bool thins(float perc) { return static_cast<double>(perc) < 100.0; }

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

int directImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc, DirectImageView view,
                const TableNames& reserved)
{
    TemporaryTables tables(reserved);
    const std::string imported = tables.take(reserved.imported, kImportedSuffix);
    if (imported.empty()) {
        reportLine(kNoTableMessage);
        return QI_LOAD_FAILED;
    }
    if (QI_SetAtt(importer, QI_SET_OUT, imported.c_str()) != 0)
        return QI_REFUSED;
    const int importResult = QI_Import(importer);
    if (importResult != 0)
        return importResult;

    std::string shown = imported;
    if (thins(perc)) {
        const std::string filtered = tables.take(reserved.filtered, kFilteredSuffix);
        if (filtered.empty()) {
            reportLine(kNoTableMessage);
            return 1;
        }
        const int filterResult = thinTable(imported, filtered, perc);
        if (filterResult != 0)
            return filterResult;
        shown = filtered;
    }
    return view ? view(viewer, shown) : 0;
}

int runDirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                   const TableNames& reserved)
{
    // The import step fails as QI_Import fails on a null record.
    if (!argumentsGiven("QS_DirectImage", {{"importer record", importer}}))
        return QI_LOAD_FAILED;
    return runGuarded("QS_DirectImage", 1, [&] {
        return directImage(viewer, importer, perc, directImageView(viewer), reserved);
    });
}

// Made in the parent before the fork and registered to the job, so that a
// child killed half-way leaves its tables to the QA_Wait that collects it.
// A name that cannot be made now is left to the child, which reports it.
void reserveChildTables(AsyncJob* job)
{
    try {
        std::vector<const char*> suffixes{kImportedSuffix};
        if (thins(job->perc))
            suffixes.push_back(kFilteredSuffix);
        for (const char* suffix : suffixes) {
            const std::string table = createTemporaryFile(kMinuteStamp, suffix);
            if (table.empty())
                continue;
            childFiles().add(job, table);
            childFiles().add(job, table + ".head");
        }
    } catch (...) {
        // Whatever was not registered the child makes for itself.
    }
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The tables the parent made for this child: the last of each kind
// registered to the job (a record used again without being collected may
// still name an earlier child's).
TableNames reservedTables(AsyncJob* job)
{
    TableNames names;
    for (const std::string& path : childFiles().filesOf(job)) {
        if (endsWith(path, kImportedSuffix))
            names.imported = path;
        else if (endsWith(path, kFilteredSuffix))
            names.filtered = path;
    }
    return names;
}

int directImageWork(AsyncJob* job)
{
    return runDirectImage(static_cast<QuarnoViewer*>(job->env),
                          static_cast<ImporterEnv*>(job->env2), job->perc, TableNames());
}

int directImageChildWork(AsyncJob* job)
{
    return runDirectImage(static_cast<QuarnoViewer*>(job->env),
                          static_cast<ImporterEnv*>(job->env2), job->perc, reservedTables(job));
}

} // namespace

} // namespace quarno

using namespace quarno;

extern "C" int QS_DirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc)
{
    return runDirectImage(viewer, importer, perc, TableNames());
}

extern "C" void* QS_DirectImage_Thread(void* job)
{
    return runThreadJob(job, directImageWork, "QS_DirectImage_Thread");
}

extern "C" int QA_DirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                              AsyncJob* job)
{
    // The viewer record may be null: the direct image then makes no image.
    if (!argumentsGiven("QA_DirectImage", {{"importer record", importer}, {"job", job}}))
        return QA_FAILED;
    JobRecords records{viewer, importer, &perc};
    records.prepareChild = reserveChildTables;
    return startJob(job, records, JobPlacement::ByMode, directImageChildWork,
                    QS_DirectImage_Thread, "QA_DirectImage");
}

extern "C" int createProcessDirectImage(AsyncJob* job)
{
    return startProcessJob(job, directImageChildWork, QS_DirectImage_Thread,
                           "createProcessDirectImage", reserveChildTables);
}

extern "C" void* QS_DirectImage_Process(void* job)
{
    runAndWait(static_cast<AsyncJob*>(job), directImageChildWork, "QS_DirectImage_Process",
               reserveChildTables);
    return nullptr;
}
