// The filter family as a host program uses it: attribute codes and their
// refusals, list files and their names, the option map a record becomes,
// the results of QF_Filter, what QF_Init and QF_Clean remove, filters on
// several threads at once, and the libraries such a host starts with.

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ApiTables.h"
#include "FilterRunner.h"
#include "HostCheck.h"
#include "RunInputs.h"
#include "RunProgram.h"
#include "quarno.h"

using namespace quarno_test;
using namespace quarno;

namespace {

int flagOf(const FilterEnv& env, int code) { return env.flags[code - 2000]; }

std::string mapText(const ParameterMap& options)
{
    std::string text;
    for (const auto& option : options)
        text += (text.empty() ? "" : "|") + option.first + "=" + option.second;
    return text;
}

void attributeCodes()
{
    FilterEnv env;
    std::memset(&env, 0x5a, sizeof env);
    QF_Init(&env);
    CHECK_EQ(std::string(env.limitsListFile), "NoFile");
    CHECK_EQ(std::string(env.mrGeometryListFile), "NoFile");

    for (int code : {1999, 4000}) {
        CaseTrace trace("code " + std::to_string(code));
        int result = 0;
        const std::string err = captureStderr([&] { result = QF_SetAtt(&env, code, ""); });
        CHECK_EQ(result, 1);
        CHECK_EQ(err, "Invalid QF_SetAtt parameter code: " + std::to_string(code) +
                          "\nSetAtt ignored" + std::to_string(code) + "\n");
    }
    // Codes 3000 to 3999 are taken and change nothing; 2050 sets its flag.
    const FilterEnv before = env;
    CHECK_EQ(QF_SetAtt(&env, 3500, "x"), 0);
    CHECK(std::memcmp(&before, &env, sizeof env) == 0);
    CHECK_EQ(QF_SetAtt(&env, 2050, "x"), 0);
    CHECK_EQ(flagOf(env, 2050), 1);

    struct Case {
        const char* name;
        int code;
        std::string value;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"operation", QF_SET_OP, "statistic", 0, ""},
        {"operation past its width", QF_SET_OP, std::string(64, 'o'), 1, "more than the 63"},
        {"pair of one word", QF_SET_NUMBIN_PAIR, "5", 0, ""},
        {"pair of three words", QF_SET_INFILES, "a.bin b.bin c.bin", 1, "one or two words"},
        {"pair word past its field", QF_SET_NUMBIN_PAIR, std::string(20, '7') + " 3", 1,
         "longer than its field"},
        {"limits of a short group", QF_SET_LIMITS, "X 0", 1, "groups of 3"},
        {"list with an open quote", QF_SET_APPENDLIST, "\"a b.bin", 1, "double quote"},
        {"histogram empty", QF_SET_HISTOGRAM, "", 0, ""},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        int result = -1;
        const std::string err =
            captureStderr([&] { result = QF_SetAtt(&env, c.code, c.value.c_str()); });
        CHECK_EQ(result, c.result);
        CHECK_EQ(flagOf(env, c.code), c.result == 0 ? 1 : 0);
        CHECK(c.message[0] ? contains(err, c.message) : err.empty());
    }
    CHECK_EQ(std::string(env.op), "statistic");
    CHECK_EQ(std::string(env.numbinA) + "," + env.numbinB, "5,5");
    CHECK_EQ(std::string(env.histogram), "-1");
    // No list file was made for the refused list values.
    CHECK_EQ(std::string(env.limitsListFile) + std::string(env.appendListFile), "NoFileNoFile");

    // A reset on a record that never had limits.
    FilterEnv fresh;
    QF_Init(&fresh);
    CHECK_EQ(QF_SetAtt(&fresh, QF_RESET_LIMITS, ""), 0);
    CHECK_EQ(std::string(fresh.limitsListFile), "NoFile");
    CHECK_EQ(flagOf(fresh, QF_SET_LIMITS), 0);
    CHECK_EQ(flagOf(fresh, QF_RESET_LIMITS), 1);
}

void listFiles()
{
    ScratchWorkDir dir;
    // The host's rand() sequence is its own: generated names draw nothing
    // from it.
    std::srand(7);
    const int expected = std::rand();
    std::srand(7);

    FilterEnv env;
    QF_Init(&env);
    CHECK_EQ(QF_SetAtt(&env, QF_SET_APPENDLIST, "a.bin \"my table.bin\""), 0);
    CHECK_EQ(QF_SetAtt(&env, QF_SET_APPENDLIST, "c.bin"), 0);
    CHECK_EQ(std::rand(), expected);

    const std::string first = env.appendListFile;
    CHECK(std::regex_match(first, std::regex(dir.path() + "/\\.QS_[0-9]+[0-9]{12}_appendList\\.txt")));
    CHECK_EQ(readFile(first), "a.bin\n\"my table.bin\"\nc.bin\n");
    struct stat info;
    CHECK(stat(first.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600);

    // A reset starts a fresh file; both stay until Clean.
    CHECK_EQ(QF_SetAtt(&env, QF_RESET_APPENDLIST, ""), 0);
    CHECK_EQ(flagOf(env, QF_SET_APPENDLIST), 0);
    CHECK_EQ(QF_SetAtt(&env, QF_SET_APPENDLIST, "d.bin"), 0);
    const std::string second = env.appendListFile;
    CHECK(second != first);
    CHECK(fileExists(first) && fileExists(second));

    CHECK_EQ(QF_SetAtt(&env, QF_SET_LIMITS, "X 0 10 Y 5 7"), 0);
    CHECK_EQ(readFile(env.limitsListFile), "X 0 10\nY 5 7\n");
    CHECK_EQ(QF_SetAtt(&env, QF_SET_GEOMETRYLIST, "sphere s.txt"), 0);
    CHECK(contains(env.geometryListFile, "_geometry.txt"));

    // Another record's Init leaves this record's files; the record's own
    // Clean removes them, also after the host changed directory.
    FilterEnv other;
    QF_Init(&other);
    CHECK(fileExists(first) && fileExists(second));
    mkdir("elsewhere", 0700);
    CHECK_EQ(chdir("elsewhere"), 0);
    CHECK_EQ(QF_Clean(&env), 0);
    CHECK_EQ(chdir(dir.path().c_str()), 0);
    CHECK_EQ(joinWords(dir.entries()), "elsewhere");
    CHECK_EQ(std::string(env.appendListFile), "NoFile");
    CHECK_EQ(flagOf(env, QF_SET_LIMITS), 0);

    // A working directory that is gone: the list file cannot be made, and
    // the attribute is refused.
    mkdir("gone", 0700);
    CHECK_EQ(chdir("gone"), 0);
    CHECK_EQ(rmdir(dir.file("gone").c_str()), 0);
    int result = 0;
    const std::string err =
        captureStderr([&] { result = QF_SetAtt(&env, QF_SET_APPENDLIST, "a.bin"); });
    CHECK_EQ(result, 1);
    CHECK(contains(err, "cannot create its list file"));
    CHECK_EQ(std::string(env.appendListFile), "NoFile");
    CHECK_EQ(chdir(dir.path().c_str()), 0);
}

void optionMap()
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> attributes;
        std::string expected;
    };
    const Case cases[] = {
        {"the example's record",
         {{QF_SET_OP, "pointproperty"}, {QF_SET_FILE, "mrqbt16.bin"},
          {QF_SET_RESOLUTION, "32 32 32"}, {QF_SET_POINTS, "X Y Z"}, {QF_SET_APPEND, ""},
          {QF_SET_OUTCOL, "density"}},
         "append=|file=mrqbt16.bin|op=pointproperty|outcol=density|points=X Y Z|"
         "resolution=32 32 32"},
        {"lowest code wins", {{QF_SET_PERC2, "20"}, {QF_SET_PERC, "10"}}, "perc=10"},
        {"operator OR alone", {{QF_SET_OPERATOR_OR, ""}}, "operator=OR"},
        {"operator AND first", {{QF_SET_OPERATOR_OR, ""}, {QF_SET_OPERATOR_AND, ""}},
         "operator=AND"},
        {"size words", {{QF_SET_SIZE, "3"}, {QF_SET_SIZE_SMALLEST, ""}}, "size=SMALLEST"},
        {"pair from one word", {{QF_SET_RANGEROWS_PAIR, "4"}, {QF_SET_RANGEROWS2, "9"}},
         "rangerows=4 4"},
        {"histogram default", {{QF_SET_HISTOGRAM, ""}}, "histogram="},
        {"histogram minus one", {{QF_SET_HISTOGRAM, "-1"}}, "histogram="},
        {"histogram bins", {{QF_SET_HISTOGRAM, "25"}}, "histogram=25"},
        {"reset list", {{QF_SET_APPENDLIST, "a.bin"}, {QF_RESET_APPENDLIST, ""}}, ""},
        {"flags without keys", {{2050, "x"}, {QF_RESET_PERIODIC, ""}, {3001, "y"}}, ""},
        {"nothing set", {}, ""},
    };
    ScratchWorkDir dir;
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        FilterEnv env;
        QF_Init(&env);
        for (const auto& attribute : c.attributes)
            CHECK_EQ(QF_SetAtt(&env, attribute.first, attribute.second), 0);
        CHECK_EQ(mapText(quarno::buildFilterOptions(env)), c.expected);
        QF_Clean(&env);
    }
    // Only a flag of exactly 1 counts as set.
    FilterEnv env;
    QF_Init(&env);
    QF_SetAtt(&env, QF_SET_FIELD, "X");
    env.flags[QF_SET_FIELD - 2000] = 2;
    CHECK_EQ(mapText(quarno::buildFilterOptions(env)), "");
}

std::string tableBytes(const std::string& dataFile)
{
    return readFile(dataFile) + "|" + readFile(dataFile + ".head");
}

void filterResults()
{
    ScratchWorkDir dir;
    writeQbtTable("t.bin", {"X", "Y", "Z"}, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    FilterEnv env;
    QF_Init(&env);

    int result = 0;
    std::string err = captureStderr([&] { result = QF_Filter(&env); });
    CHECK_EQ(result, 1);
    CHECK(contains(err, "No operation is requested"));

    QF_SetAtt(&env, QF_SET_OP, "nosuchop");
    err = captureStderr([&] { result = QF_Filter(&env); });
    CHECK_EQ(result, 1);
    CHECK(contains(err, "No valid operation was given"));

    // A run writes what the program writes.
    QF_SetAtt(&env, QF_SET_OP, "selcolumns");
    QF_SetAtt(&env, QF_SET_FILE, "t.bin");
    QF_SetAtt(&env, QF_SET_FIELD, "Z X");
    QF_SetAtt(&env, QF_SET_OUT, "api.bin");
    CHECK_EQ(QF_Filter(&env), 0);
    const ProgramRun run =
        runProgram(QUARNO_FILTERS_PATH,
                   {"--op", "selcolumns", "--field", "Z", "X", "--out", "program.bin", "t.bin"},
                   dir.path());
    CHECK_EQ(run.status, 0);
    CHECK_EQ(tableBytes("api.bin"), tableBytes("program.bin"));

    // A failed run says so, and leaves no output.
    QF_SetAtt(&env, QF_SET_FILE, "absent.bin");
    QF_SetAtt(&env, QF_SET_OUT, "failed.bin");
    err = captureStderr([&] { result = QF_Filter(&env); });
    CHECK_EQ(result, 1);
    CHECK(!fileExists("failed.bin"));
    QF_Clean(&env);
}

void cleanRemovesWhatWasCreated()
{
    ScratchWorkDir dir;
    writeQbtTable("t.bin", {"X", "Y"}, {{1, 2}, {3, 4}});
    const auto select = [](FilterEnv& env, const char* input, const char* out) {
        QF_Init(&env);
        QF_SetAtt(&env, QF_SET_OP, "selcolumns");
        QF_SetAtt(&env, QF_SET_FILE, input);
        QF_SetAtt(&env, QF_SET_FIELD, "X");
        QF_SetAtt(&env, QF_SET_OUT, out);
        return QF_Filter(&env);
    };
    // The output table goes with Clean (and with the record's next Init).
    FilterEnv env;
    CHECK_EQ(select(env, "t.bin", "res"), 0);
    CHECK(fileExists("res.bin") && fileExists("res.bin.head"));
    CHECK_EQ(QF_Clean(&env), 0);
    CHECK(!fileExists("res.bin") && !fileExists("res.bin.head"));
    CHECK_EQ(select(env, "t.bin", "again.bin"), 0);
    QF_Init(&env);
    CHECK(!fileExists("again.bin"));

    // A failed run's old output is not the record's: Clean keeps it.
    writeQbtTable("kept.bin", {"A"}, {{1.0f}});
    captureStderr([&] { CHECK_EQ(select(env, "absent.bin", "kept.bin"), 1); });
    QF_Clean(&env);
    CHECK(fileExists("kept.bin") && fileExists("kept.bin.head"));
    CHECK_EQ(joinWords(dir.entries()), "kept.bin|kept.bin.head|t.bin|t.bin.head");
}

void threadJobs()
{
    ScratchWorkDir dir;
    const int kJobs = 6;
    std::vector<float> x(50000), y(50000);
    for (std::size_t r = 0; r < x.size(); ++r) {
        x[r] = static_cast<float>(r);
        y[r] = static_cast<float>(r % 97);
    }
    writeQbtTable("t.bin", {"X", "Y"}, {x, y});
    FilterEnv envs[kJobs];
    AsyncJob jobs[kJobs];
    for (int j = 0; j < kJobs; ++j) {
        QF_Init(&envs[j]);
        QF_SetAtt(&envs[j], QF_SET_OP, "selfield");
        QF_SetAtt(&envs[j], QF_SET_FILE, "t.bin");
        const std::string limits = "Y 0 " + std::to_string(j * 10);
        QF_SetAtt(&envs[j], QF_SET_LIMITS, limits.c_str());
        QF_SetAtt(&envs[j], QF_SET_OUT, ("out" + std::to_string(j) + ".bin").c_str());
        QA_Init(&jobs[j]);
    }
    for (int j = 0; j < kJobs; ++j)
        CHECK_EQ(QA_Filter(&envs[j], &jobs[j]), 0);
    for (int j = 0; j < kJobs; ++j) {
        CaseTrace trace("job " + std::to_string(j));
        while (QA_GetState(&jobs[j]) == QA_RUNNING)
            usleep(1000);
        CHECK_EQ(QA_GetState(&jobs[j]), static_cast<int>(QA_FINISHED));
        CHECK_EQ(QA_GetError(&jobs[j]), 0);
        CHECK_EQ(jobs[j].mode, static_cast<int>(QA_MODE_THREAD));
        CHECK_EQ(QA_Wait(&jobs[j]), 0);
        // The same run on the calling thread gives the same table.
        FilterEnv alone = envs[j];
        QF_SetAtt(&alone, QF_SET_OUT, "alone.bin");
        CHECK_EQ(QF_Filter(&alone), 0);
        CHECK_EQ(tableBytes("out" + std::to_string(j) + ".bin"), tableBytes("alone.bin"));
    }
    // A failing filter job reports its failure.
    FilterEnv failing;
    AsyncJob job;
    QF_Init(&failing);
    QA_Init(&job);
    QF_SetAtt(&failing, QF_SET_OP, "statistic");
    QF_SetAtt(&failing, QF_SET_FILE, "absent.bin");
    captureStderr([&] {
        CHECK_EQ(QA_Filter(&failing, &job), 0);
        CHECK_EQ(QA_Wait(&job), 0);
    });
    CHECK_EQ(QA_GetError(&job), 1);
    for (FilterEnv& env : envs)
        QF_Clean(&env);
}

// The path of every shared object loaded in this process.
std::vector<std::string> loadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// A host that calls only the filter family, as this one does, starts with
// the libraries of the filters and without those of the import readers:
// HDF5 and CFITSIO bring libcurl and its TLS, Kerberos and LDAP libraries,
// whose loading takes longer than a filter job on a small table.
void startLibraries()
{
    const std::vector<std::string> loaded = loadedObjects();
    const std::string all = joinWords(loaded);
    const struct {
        const char* stem;
        bool expected;
    } cases[] = {
        {"/libfparser.", true}, // the filters' own: the list is not empty by mistake
        {"/libhdf5", false},
        {"/libcfitsio.", false},
        {"/libcurl", false},
        {"/libgnutls.", false},
    };
    for (const auto& c : cases) {
        CaseTrace trace(std::string(c.stem) + " in " + all);
        CHECK_EQ(contains(all, c.stem), c.expected);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runScenario(argc, argv,
                       {
                           {"attribute_codes", attributeCodes},
                           {"list_files", listFiles},
                           {"option_map", optionMap},
                           {"results", filterResults},
                           {"clean", cleanRemovesWhatWasCreated},
                           {"thread_jobs", threadJobs},
                           {"start_libraries", startLibraries},
                       });
}
