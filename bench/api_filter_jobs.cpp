// The programming interface's side of the filter jobs of bench/api_jobs.sh:
// a host that only filters, as the filters program only filters, so that it
// links and loads what that program loads.
//   bench_api_filter_jobs <op> <out directory> <table.bin>...
// One QA_Filter job per table, all running at once, then QA_Wait on each;
// job j writes <out directory>/o<j>.bin (o<j>.txt for statistic). The ops
// and their options are those of the programs' side of the script:
//   statistic   --histogram 100
//   selcolumns  --field x y
//   mathop      --compute x*2+y
// Exit status 0 when every job succeeded.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "quarno.h"

namespace {

// One benchmark filter: its op word, the suffix of its output and its
// attributes besides the op, the input and the output.
struct FilterChoice {
    const char* op;
    const char* outSuffix;
    std::vector<std::pair<int, const char*>> attributes;
};

const FilterChoice* findFilterChoice(const std::string& op)
{
    static const FilterChoice choices[] = {
        {"statistic", ".txt", {{QF_SET_HISTOGRAM, "100"}}},
        {"selcolumns", ".bin", {{QF_SET_FIELD, "x y"}}},
        {"mathop", ".bin", {{QF_SET_COMPUTE, "x*2+y"}}},
    };
    for (const FilterChoice& choice : choices)
        if (op == choice.op)
            return &choice;
    return nullptr;
}

int runJobs(const FilterChoice& choice, const std::string& outDir, int count, char** tables)
{
    std::vector<FilterEnv> records(count);
    std::vector<AsyncJob> jobs(count);
    int failed = 0;
    for (int j = 0; j < count; ++j) {
        const std::string out = outDir + "/o" + std::to_string(j) + choice.outSuffix;
        failed += QF_Init(&records[j]) != 0;
        failed += QF_SetAtt(&records[j], QF_SET_OP, choice.op) != 0;
        failed += QF_SetAtt(&records[j], QF_SET_FILE, tables[j]) != 0;
        failed += QF_SetAtt(&records[j], QF_SET_OUT, out.c_str()) != 0;
        for (const auto& attribute : choice.attributes)
            failed += QF_SetAtt(&records[j], attribute.first, attribute.second) != 0;
        QA_Init(&jobs[j]);
    }
    if (failed)
        return 1;
    for (int j = 0; j < count; ++j)
        failed += QA_Filter(&records[j], &jobs[j]) != 0;
    for (int j = 0; j < count; ++j)
        failed += QA_Wait(&jobs[j]) != 0 || QA_GetError(&jobs[j]) != 0;
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const FilterChoice* choice = argc >= 4 ? findFilterChoice(argv[1]) : nullptr;
    if (!choice) {
        std::fprintf(stderr,
                     "usage: %s statistic|selcolumns|mathop <out directory> <table.bin>...\n",
                     argv[0]);
        return 2;
    }
    return runJobs(*choice, argv[2], argc - 3, argv + 3);
}
