// The programming interface's side of bench/api_jobs.sh.
//   bench_api_jobs sequence <table.txt> <out.bin>
//     QI_Import of an ASCII table, then QF_Filter statistic on the result,
//     both on the calling thread.
//   bench_api_jobs threads <out directory> <table.txt>...
//     one QA_Import job per table, all running at once, then QA_Wait on each.
// Exit status 0 when every step succeeded.

#include <cstdio>
#include <string>
#include <vector>

#include "quarno.h"

namespace {

int sequence(const char* table, const char* out)
{
    ImporterEnv importer;
    QI_Init(&importer);
    QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
    QI_SetAtt(&importer, QI_SET_FILEPATH, table);
    QI_SetAtt(&importer, QI_SET_OUT, out);
    if (QI_Import(&importer) != 0)
        return 1;
    FilterEnv filter;
    QF_Init(&filter);
    QF_SetAtt(&filter, QF_SET_OP, "statistic");
    QF_SetAtt(&filter, QF_SET_FILE, out);
    return QF_Filter(&filter) == 0 ? 0 : 1;
}

int threads(const std::string& outDir, int count, char** tables)
{
    std::vector<ImporterEnv> importers(count);
    std::vector<AsyncJob> jobs(count);
    for (int j = 0; j < count; ++j) {
        const std::string out = outDir + "/job" + std::to_string(j) + ".bin";
        QI_Init(&importers[j]);
        QI_SetAtt(&importers[j], QI_SET_FFORMAT, "ascii");
        QI_SetAtt(&importers[j], QI_SET_FILEPATH, tables[j]);
        QI_SetAtt(&importers[j], QI_SET_OUT, out.c_str());
        QA_Init(&jobs[j]);
    }
    int failed = 0;
    for (int j = 0; j < count; ++j)
        failed += QA_Import(&importers[j], &jobs[j]) != 0;
    for (int j = 0; j < count; ++j)
        failed += QA_Wait(&jobs[j]) != 0 || QA_GetError(&jobs[j]) != 0;
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sequence" && argc == 4)
        return sequence(argv[2], argv[3]);
    if (mode == "threads" && argc >= 4)
        return threads(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: %s sequence <table.txt> <out.bin> | threads <dir> <table.txt>...\n",
                 argv[0]);
    return 2;
}
