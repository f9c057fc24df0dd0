// QI_Import, QA_Import and QI_Import_Thread.
//
// The import runs in the calling thread through runImporter, which keeps
// all its state in the run: no change of working directory (a FITS output
// with a long name is written under a short name beside it and moved), no
// exit, and a downloaded input removed on every path. So imports on several
// threads of one host give the same tables as the program.

#include "ImportRunner.h"

#include <cstring>

#include "ApiText.h"
#include "FileRegistry.h"
#include "HDF5Selection.h"
#include "ImportAttributeTable.h"
#include "ImporterEntry.h"
#include "JobControl.h"
#include "RunGuard.h"
#include "StringUtils.h"

namespace quarno {
namespace {

const char* fieldOf(const ImporterEnv& env, const ImportAttribute& attribute)
{
    return reinterpret_cast<const char*>(&env) + attribute.field;
}

std::string textOf(const ImporterEnv& env, const ImportAttribute& attribute)
{
    return fieldText(fieldOf(env, attribute), attribute.width);
}

void appendAttribute(const ImporterEnv& env, const ImportAttribute& attribute,
                     std::vector<std::string>& arguments)
{
    switch (attribute.kind) {
    case ImportValue::Switch:
        arguments.push_back(attribute.option);
        return;
    case ImportValue::FormatWord:
    case ImportValue::Text:
        arguments.push_back(attribute.option);
        arguments.push_back(textOf(env, attribute));
        return;
    case ImportValue::DatasetWords: {
        // One argument per name, as the program takes them; a name holding
        // blanks is quoted again by the importer's entry.
        const std::vector<std::string> words = splitDatasetWords(textOf(env, attribute));
        if (words.empty())
            return;
        arguments.push_back(attribute.option);
        arguments.insert(arguments.end(), words.begin(), words.end());
        return;
    }
    case ImportValue::Float: {
        float value;
        std::memcpy(&value, fieldOf(env, attribute), sizeof value);
        arguments.push_back(attribute.option);
        arguments.push_back(formatExactFloat(value));
        return;
    }
    case ImportValue::Count: {
        uint64_t value;
        std::memcpy(&value, fieldOf(env, attribute), sizeof value);
        arguments.push_back(attribute.option);
        arguments.push_back(std::to_string(value));
        return;
    }
    case ImportValue::Volume: {
        arguments.push_back(attribute.option);
        const char* const compWords[3] = {"--compx", "--compy", "--compz"};
        const char* const sizeWords[3] = {"--sizex", "--sizey", "--sizez"};
        for (int axis = 0; axis < 3; ++axis) {
            arguments.push_back(compWords[axis]);
            arguments.push_back(std::to_string(env.comp[axis]));
        }
        for (int axis = 0; axis < 3; ++axis) {
            arguments.push_back(sizeWords[axis]);
            arguments.push_back(formatExactFloat(env.size[axis]));
        }
        return;
    }
    case ImportValue::InputPath:
        return;
    }
}

// The data file the importer writes for an --out value: ".bin" added when
// the name part holds none.
std::string importedTablePath(const std::string& out)
{
    const std::string name = getName(out);
    return out + (name.find(".bin") == std::string::npos ? ".bin" : "");
}

int runImport(ImporterEnv* env)
{
    if (env->flags[QI_SET_FFORMAT] != 1) {
        reportLine("QI_Import: Invalid file format. Please set QI_SET_FFORMAT "
                   "with QI_SettAtt function");
        return QI_NO_FORMAT;
    }
    if (env->flags[QI_SET_FILEPATH] != 1) {
        reportLine("QI_Import: Invalid input file. Please set QI_SET_FILEPATH "
                   "with QI_SettAtt function");
        return QI_NO_INPUT;
    }
    const std::vector<std::string> arguments = buildImportArguments(*env);

    // The table of QI_SET_OUT becomes the record's to remove once this run
    // has written it; a file that was there before and stays is not.
    const bool named = env->flags[QI_SET_OUT] == 1;
    const std::string table = named ? absolutePath(importedTablePath(
                                          fieldText(env->out, sizeof env->out)))
                                    : std::string();
    const FileSnapshot dataBefore(table);
    const FileSnapshot headerBefore(table + ".head");

    const int status = runImporter(arguments);
    if (status < 0)
        return QI_REFUSED;
    if (status != 0)
        return QI_LOAD_FAILED;
    if (named && !table.empty()) {
        if (dataBefore.createdSince())
            importFiles().add(env, table);
        if (headerBefore.createdSince())
            importFiles().add(env, table + ".head");
    }
    return 0;
}

int importWork(AsyncJob* job) { return QI_Import(static_cast<ImporterEnv*>(job->env)); }

} // namespace

std::vector<std::string> buildImportArguments(const ImporterEnv& env)
{
    std::vector<std::string> arguments;
    const ImportAttribute* attributes = importAttributes();
    for (std::size_t a = 0; a < importAttributeCount(); ++a)
        if (env.flags[attributes[a].code] == 1)
            appendAttribute(env, attributes[a], arguments);
    arguments.push_back(fieldText(env.filepath, sizeof env.filepath));
    return arguments;
}

} // namespace quarno

using namespace quarno;

extern "C" int QI_Import(ImporterEnv* env)
{
    if (!argumentsGiven("QI_Import", {{"record", env}}))
        return QI_LOAD_FAILED;
    return runGuarded("QI_Import", QI_LOAD_FAILED, [env] { return runImport(env); });
}

extern "C" void* QI_Import_Thread(void* job)
{
    return runThreadJob(job, importWork, "QI_Import_Thread");
}

extern "C" int QA_Import(ImporterEnv* env, AsyncJob* job)
{
    if (!argumentsGiven("QA_Import", {{"record", env}, {"job", job}}))
        return QA_FAILED;
    return startJob(job, JobRecords{env}, JobPlacement::AlwaysThread, importWork,
                    QI_Import_Thread, "QA_Import");
}
