// QF_Filter, QA_Filter and QF_Filter_Thread.
//
// The run goes through runFilterOptions, the filters' entry for an option
// map: the operation runs in the calling thread with state of its own, and
// the run's status comes back, so the host learns whether it failed.

#include "FilterRunner.h"

#include <string>

#include "ApiText.h"
#include "FileRegistry.h"
#include "FilterAttributeTable.h"
#include "FiltersEntry.h"
#include "JobControl.h"
#include "OperationSupport.h"
#include "RunGuard.h"

namespace quarno {
namespace {

const int kFirstFilterCode = 2000;
const int kFlaggedCodes = 1000;

std::string textAt(const FilterEnv& env, std::size_t field, std::size_t width)
{
    return fieldText(reinterpret_cast<const char*>(&env) + field, width);
}

std::string optionValue(const FilterEnv& env, const FilterAttribute& line)
{
    switch (line.kind) {
    case FilterValue::Text:
    case FilterValue::List:
        return textAt(env, line.field, line.width);
    case FilterValue::Histogram: {
        const std::string bins = textAt(env, line.field, line.width);
        return bins == "-1" ? std::string() : bins;
    }
    case FilterValue::Pair:
        return textAt(env, line.field, line.width) + " " + textAt(env, line.field2, line.width2);
    case FilterValue::Fixed:
        return line.word;
    case FilterValue::Switch:
    case FilterValue::Reset:
        break;
    }
    return std::string();
}

int runFilter(FilterEnv* env)
{
    const ParameterMap options = buildFilterOptions(*env);

    // The table of QF_SET_OUT becomes the record's to remove once this run
    // has written it (operations add ".bin" to a name without it).
    const bool named = env->flags[QF_SET_OUT - kFirstFilterCode] == 1;
    const std::string table =
        named ? absolutePath(withBinSuffix(fieldText(env->out, sizeof env->out))) : std::string();
    const FileSnapshot dataBefore(table);
    const FileSnapshot headerBefore(table + ".head");

    const int status = runFilterOptions(options);
    if (status == 0 && named && !table.empty()) {
        if (dataBefore.createdSince())
            filterFiles().add(env, table);
        if (headerBefore.createdSince())
            filterFiles().add(env, table + ".head");
    }
    return status;
}

int filterWork(AsyncJob* job) { return QF_Filter(static_cast<FilterEnv*>(job->env)); }

} // namespace

ParameterMap buildFilterOptions(const FilterEnv& env)
{
    ParameterMap options;
    for (int flag = 0; flag < kFlaggedCodes; ++flag) {
        if (env.flags[flag] != 1)
            continue;
        const FilterAttribute* line = findFilterAttribute(kFirstFilterCode + flag);
        if (!line || !line->key)
            continue;
        // The lowest set code of a key gives its value.
        options.insert({line->key, optionValue(env, *line)});
    }
    return options;
}

} // namespace quarno

using namespace quarno;

extern "C" int QF_Filter(FilterEnv* env)
{
    if (!argumentsGiven("QF_Filter", {{"record", env}}))
        return 1;
    return runGuarded("QF_Filter", 1, [env] { return runFilter(env); });
}

extern "C" void* QF_Filter_Thread(void* job)
{
    return runThreadJob(job, filterWork, "QF_Filter_Thread");
}

extern "C" int QA_Filter(FilterEnv* env, AsyncJob* job)
{
    if (!argumentsGiven("QA_Filter", {{"record", env}, {"job", job}}))
        return QA_FAILED;
    return startJob(job, JobRecords{env}, JobPlacement::AlwaysThread, filterWork,
                    QF_Filter_Thread, "QA_Filter");
}
