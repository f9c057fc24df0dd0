// The import family as a host program uses it: attribute codes and their
// refusals, the format words against the importer's, the importer arguments
// a record becomes, the results of QI_Import, what QI_Clean removes, and
// imports on eight threads at once.

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ApiTables.h"
#include "HostCheck.h"
#include "ImportAttributeTable.h"
#include "ImportRunner.h"
#include "RunInputs.h"
#include "RunProgram.h"
#include "SourceRegistry.h"
#include "quarno.h"

namespace quarno {}
using namespace quarno;

using namespace quarno_test;

namespace {

// Makes a std::string from a char field, so that CHECK_EQ compares the text up to the terminator
// and not two addresses.
std::string field(const char* text) { return std::string(text); }

// One record goes through the whole table without a new QI_Init in between. Rows therefore see the
// flags and values that earlier rows left, and the value checks after the loop depend on that.
void attributeCodes()
{
    ImporterEnv env;
    // Fills the record with nonzero bytes first. Stack memory may happen to be zero, and then the
    // flag check below would pass even if QI_Init had cleared nothing.
    std::memset(&env, 0x5a, sizeof env);
    QI_Init(&env);
    // The first, a middle and the last index of the range 0..999 stand for the whole array.
    CHECK_EQ(env.flags[0] + env.flags[500] + env.flags[999], 0);

    // Codes outside 0..999: both lines, result 1, no flag touched.
    for (int code : {1000, -1}) {
        CaseTrace trace("code " + std::to_string(code));
        int result = 0;
        // captureStderr returns what the call wrote, so the call's own result has to leave the
        // lambda through a captured variable.
        const std::string err = captureStderr([&] { result = QI_SetAtt(&env, code, "x"); });
        CHECK_EQ(result, 1);
        // No blank stands between "ignored" and the number: for 1000 the second line is "SetAtt
        // ignored1000".
        CHECK_EQ(err, "Invalid QI_SetAtt parameter code: " + std::to_string(code) +
                          "\nSetAtt ignored" + std::to_string(code) + "\n");
    }

    struct Case {
        const char* name;
        int code;
        // A std::string and not a pointer, because one row builds its 255 characters in place.
        std::string value;
        int result;
        const char* message; // part of the error line, "" for none
    };
    const std::string longPath(256, 'p');
    // The order of the rows matters. The first row of each of the codes for format, volume,
    // missing value, points and path is a good one, so the refused rows after it show that a
    // refusal clears the flag and leaves the stored value.
    const Case cases[] = {
        {"format word", QI_SET_FFORMAT, "ascii", 0, ""},
        {"format qoz", QI_SET_FFORMAT, "qoz", 0, ""},
        {"format zeltra", QI_SET_FFORMAT, "zeltra", 0, ""},
        {"format in capitals", QI_SET_FFORMAT, "ASCII", 1, "Invalid value QI_SET_FFORMAT ASCII"},
        {"program-only format", QI_SET_FFORMAT, "fitsimage", 1, "QI_SET_FFORMAT fitsimage"},
        {"format with a blank", QI_SET_FFORMAT, "ascii ", 1, "QI_SET_FFORMAT ascii "},
        {"volume", QI_SET_VOLUME, "64 64 64 0.5 0.5 0.5", 0, ""},
        {"volume count 0", QI_SET_VOLUME, "64 64 0 1 1 1", 1, "Invalid value QI_SET_VOLUME 64 64 0"},
        {"volume size 0", QI_SET_VOLUME, "64 64 64 1 1 0", 1, "QI_SET_VOLUME"},
        {"volume size negative", QI_SET_VOLUME, "64 64 64 1 1 -2", 1, "QI_SET_VOLUME"},
        {"volume word", QI_SET_VOLUME, "64 x 64 1 1 1", 1, "QI_SET_VOLUME"},
        {"volume short", QI_SET_VOLUME, "64 64 64 1 1", 1, "QI_SET_VOLUME"},
        {"missing value", QI_SET_MISSINGVALUE, "-99.5", 0, ""},
        {"missing value no number", QI_SET_MISSINGVALUE, "abc", 1, "QI_SET_MISSINGVALUE abc"},
        {"points", QI_SET_NPOINTS, "123456789012", 0, ""},
        {"points negative", QI_SET_NPOINTS, "-5", 1, "QI_SET_NPOINTS"},
        {"switch with empty value", QI_SET_BIGENDIAN, "", 0, ""},
        {"code without attribute", 500, "anything", 0, ""},
        {"path at its width", QI_SET_FILEPATH, std::string(255, 'p'), 0, ""},
        {"path past its width", QI_SET_FILEPATH, longPath, 1, "more than the 255"},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        // No row expects -1, so a result that was not assigned fails the check.
        int result = -1;
        const std::string err = captureStderr([&] { result = QI_SetAtt(&env, c.code, c.value.c_str()); });
        CHECK_EQ(result, c.result);
        // After a refusal the flag must be 0 even though a good row with the same code had set it:
        // "ASCII" comes right after "zeltra", which left the flag at 1.
        CHECK_EQ(env.flags[c.code], c.result == 0 ? 1 : 0);
        // An accepted value must leave stderr empty. A refused one must produce the given part of
        // the message.
        CHECK(c.message[0] ? contains(err, c.message) : err.empty());
    }
    // The refused row "64 64 0 1 1 1" would have left 0 here if its numbers had been stored before
    // the check.
    CHECK_EQ(env.comp[2], 64);
    // The refused volume rows all give 1 as the first size, so 0.5 can only come from the accepted
    // row. 0.5 and -99.5 are exact in binary, which allows a comparison without tolerance.
    CHECK_EQ(env.size[0], 0.5f);
    CHECK_EQ(env.missingvalue, -99.5f);
    // The value is above 4294967295, so a count held in 32 bits would come back changed.
    CHECK_EQ(env.npoints, 123456789012ULL);
    CHECK_EQ(field(env.filepath), std::string(255, 'p'));

    // A refused format clears the flag of an earlier good one and keeps
    // its text.
    CHECK_EQ(QI_SetAtt(&env, QI_SET_FFORMAT, "csv"), 0);
    // The text is captured only to keep the expected error line out of the test's output.
    captureStderr([&] { QI_SetAtt(&env, QI_SET_FFORMAT, "xls"); });
    CHECK_EQ(env.flags[QI_SET_FFORMAT], 0);
    CHECK_EQ(field(env.fformat), "csv");

    // Credentials never appear in a message, also when refused.
    const std::string secret = "user:" + std::string(300, 's');
    const std::string err = captureStderr([&] { QI_SetAtt(&env, QI_SET_USERPWD, secret.c_str()); });
    CHECK(!err.empty());
    // Three equal letters are enough to find even a shortened copy of the credentials, which a
    // search for the full 305 characters would miss.
    CHECK(!contains(err, "sss"));
}

// Checks the translation from record to argument list alone: the values go in through QI_SetAtt,
// buildImportArguments reads the record, and no import runs.
void arguments()
{
    struct Case {
        const char* name;
        // Attributes are set in the order listed. In "volume after out" the path is set first and
        // the format last, yet the format leads the arguments and the path ends them, so the order
        // of the calls has no influence.
        std::vector<std::pair<int, const char*>> attributes;
        // The bar keeps word borders visible. "/a|/b c" is two words, which a blank as separator
        // would turn into what looks like three.
        std::string expected; // arguments joined by "|"
    };
    // Numbers must come out short without losing digits: "1.0" becomes 1, 0.1 stays 0.1, and
    // 1234567 keeps its seven digits where the six of default stream output would give
    // 1.23457e+06.
    const Case cases[] = {
        {"format and path", {{QI_SET_FFORMAT, "ascii"}, {QI_SET_FILEPATH, "in.txt"}},
         "--fformat|ascii|in.txt"},
        {"volume after out",
         {{QI_SET_FILEPATH, "in.txt"}, {QI_SET_VOLUME, "64 64 64 0.5 0.5 0.5"},
          {QI_SET_OUT, "o.bin"}, {QI_SET_FFORMAT, "rawgrids"}},
         "--fformat|rawgrids|--out|o.bin|--volume|--compx|64|--compy|64|--compz|64|--sizex|0.5|"
         "--sizey|0.5|--sizez|0.5|in.txt"},
        {"numbers as they read back",
         {{QI_SET_MISSINGVALUE, "-1e10"}, {QI_SET_TEXTVALUE, "1234567"}, {QI_SET_FILEPATH, "i"}},
         "--missingvalue|-1e+10|--textvalue|1234567|i"},
        {"sizes of one", {{QI_SET_VOLUME, "1 2 3 1.0 0.1 3.25"}, {QI_SET_FILEPATH, "i"}},
         "--volume|--compx|1|--compy|2|--compz|3|--sizex|1|--sizey|0.1|--sizez|3.25|i"},
        {"switches and an unknown code",
         {{QI_SET_BIGENDIAN, ""}, {QI_SET_DOUBLE, "x"}, {500, "y"}, {QI_SET_FILEPATH, "i"}},
         "--bigendian|--double|i"},
        {"dataset names one word each",
         {{QI_SET_DATASETLIST, "/a \"/b c\""}, {QI_SET_NPOINTS, "7"}, {QI_SET_FILEPATH, "f.h5"}},
         "--npoints|7|--datasetlist|/a|/b c|f.h5"},
        {"path with blanks stays one word", {{QI_SET_FILEPATH, "my data/in put.txt"}},
         "my data/in put.txt"},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        // A new record for each case, since flags stay set and would add the arguments of the case
        // before.
        ImporterEnv env;
        QI_Init(&env);
        // Code 500 must be accepted too: it is valid for QI_SetAtt but adds nothing to the
        // arguments.
        for (const auto& attribute : c.attributes)
            CHECK_EQ(QI_SetAtt(&env, attribute.first, attribute.second), 0);
        CHECK_EQ(joinWords(quarno::buildImportArguments(env)), c.expected);
    }
}

// The importer program's table for the same input, as the reference.
std::string programTable(const std::string& input, const std::string& out)
{
    // Runs the importer as a separate program with the settings the tests give the API, so the two
    // results can be compared byte for byte.
    const ProgramRun run =
        runProgram(QUARNO_IMPORTER_PATH, {"--fformat", "ascii", "--out", out, input}, "/");
    CHECK_EQ(run.status, 0);
    // Data and header are joined into one string so that a single comparison covers both. The
    // callers build their side in the same way.
    return readFile(out) + "|" + readFile(out + ".head");
}

// The first record gets one setting at a time, so each missing one is reported in turn: no format
// gives 2, a format without a path gives 16, and both with an output name give 0.
void importResults()
{
    ScratchWorkDir dir;
    writeFile("points.txt", randomPointsText(2000, 3, ' '));
    writeFile("empty.txt", "");
    ImporterEnv env;

    QI_Init(&env);
    // Both format and path are missing here, and only the format is reported, so it is checked
    // first.
    std::string err = captureStderr([&] { CHECK_EQ(QI_Import(&env), 2); });
    CHECK_EQ(err, "QI_Import: Invalid file format. Please set QI_SET_FFORMAT with QI_SettAtt "
                  "function\n");
    QI_SetAtt(&env, QI_SET_FFORMAT, "ascii");
    err = captureStderr([&] { CHECK_EQ(QI_Import(&env), 16); });
    CHECK(contains(err, "QI_Import: Invalid input file. Please set QI_SET_FILEPATH"));

    // A good import writes what the program writes.
    QI_SetAtt(&env, QI_SET_FILEPATH, "points.txt");
    QI_SetAtt(&env, QI_SET_OUT, "api.bin");
    // The same record is used after two refusals without a new QI_Init: a refused import must
    // leave the settings in place.
    CHECK_EQ(QI_Import(&env), 0);
    // The program writes to a file of its own, so it can't replace the table it is compared with.
    CHECK_EQ(readFile("api.bin") + "|" + readFile("api.bin.head"),
             programTable(dir.file("points.txt"), dir.file("program.bin")));

    struct Failure {
        const char* name;
        const char* format;
        const char* input;
        const char* out;
        int result;
    };
    // The results separate two stages. An input that exists but yields no table gives
    // QI_LOAD_FAILED, while a missing input or output directory gives QI_REFUSED.
    const Failure failures[] = {
        {"format without a reader", "xml", "points.txt", "x.bin", QI_LOAD_FAILED},
        {"input without rows", "ascii", "empty.txt", "x.bin", QI_LOAD_FAILED},
        {"input missing", "ascii", "absent.txt", "x.bin", QI_REFUSED},
        {"output directory missing", "ascii", "points.txt", "no/such/x.bin", QI_REFUSED},
    };
    for (const Failure& f : failures) {
        CaseTrace trace(f.name);
        ImporterEnv failing;
        QI_Init(&failing);
        QI_SetAtt(&failing, QI_SET_FFORMAT, f.format);
        QI_SetAtt(&failing, QI_SET_FILEPATH, f.input);
        QI_SetAtt(&failing, QI_SET_OUT, f.out);
        err = captureStderr([&] { CHECK_EQ(QI_Import(&failing), f.result); });
        CHECK(!err.empty());
        // The rows share one directory, so a leftover x.bin from one row would also fail the rows
        // after it.
        CHECK(!fileExists("x.bin"));
        CHECK(!fileExists("x.bin.head"));
    }
}

void cleanRemovesWhatWasCreated()
{
    ScratchWorkDir dir;
    writeFile("points.txt", randomPointsText(500, 4, ' '));
    // Takes a record in any state, because QI_Init comes first, and returns the result of
    // QI_Import. The tables it creates are left for the caller's QI_Clean.
    const auto importInto = [](ImporterEnv& env, const char* input, const char* out) {
        QI_Init(&env);
        QI_SetAtt(&env, QI_SET_FFORMAT, "ascii");
        QI_SetAtt(&env, QI_SET_FILEPATH, input);
        QI_SetAtt(&env, QI_SET_OUT, out);
        // The import of a local file is given credentials only so that there is something to look
        // for in the record after QI_Clean.
        QI_SetAtt(&env, QI_SET_USERPWD, "user:secret");
        return QI_Import(&env);
    };

    // The imported table goes with QI_Clean: the data file and its header,
    // also after the host moved to another directory.
    ImporterEnv first;
    CHECK_EQ(importInto(first, "points.txt", "first.bin"), 0);
    // Without this check the test for absence further down would also pass if nothing had been
    // written.
    CHECK(fileExists("first.bin") && fileExists("first.bin.head"));
    mkdir("elsewhere", 0700);
    // The output was named relative to the old directory. From here "first.bin" would mean
    // elsewhere/first.bin, so QI_Clean has to know the place where the import wrote.
    CHECK_EQ(chdir("elsewhere"), 0);
    CHECK_EQ(QI_Clean(&first), 0);
    // Must come before the next checks, whose names are relative as well.
    CHECK_EQ(chdir(".."), 0);
    CHECK(!fileExists("first.bin") && !fileExists("first.bin.head"));
    CHECK_EQ(first.flags[QI_SET_OUT] + first.flags[QI_SET_FFORMAT], 0);
    CHECK_EQ(std::string(first.userpwd), "");
    // Searches the whole array and not just up to the terminator. If only the first byte were
    // zeroed, the string would compare as empty while "ser:secret" was still in memory.
    CHECK(std::memchr(first.userpwd, 's', sizeof first.userpwd) == nullptr);

    // A name without ".bin": the importer writes t.bin, which Clean removes;
    // the host's own file t is not the import's.
    writeFile("t", "host's file");
    ImporterEnv bare;
    CHECK_EQ(importInto(bare, "points.txt", "t"), 0);
    CHECK(fileExists("t.bin"));
    QI_Clean(&bare);
    CHECK(!fileExists("t.bin") && !fileExists("t.bin.head"));
    // Compares the content, since a file that was emptied or overwritten would still exist.
    CHECK_EQ(readFile("t"), "host's file");

    // A failed import leaves the old table, and Clean leaves it too.
    writeFile("empty.txt", "");
    // This table is written by the test and not by an import, so no record has a claim to it.
    writeQbtTable("kept.bin", {"A"}, {{1.0f}});
    ImporterEnv failed;
    captureStderr([&] { CHECK_EQ(importInto(failed, "empty.txt", "kept.bin"), QI_LOAD_FAILED); });
    QI_Clean(&failed);
    CHECK(fileExists("kept.bin") && fileExists("kept.bin.head"));

    // Each record's Clean removes its own tables only; Clean twice is
    // harmless.
    ImporterEnv a, b;
    // Both tables exist before the first QI_Clean. If the records shared one list of created
    // files, cleaning b would take a.bin with it.
    CHECK_EQ(importInto(a, "points.txt", "a.bin"), 0);
    CHECK_EQ(importInto(b, "points.txt", "b.bin"), 0);
    QI_Clean(&b);
    CHECK(fileExists("a.bin") && !fileExists("b.bin"));
    CHECK_EQ(QI_Clean(&b), 0);
    QI_Clean(&a);
    CHECK(!fileExists("a.bin"));
}

// Each job has its own record, input and output. What the imports share is the process and its
// working directory, so any state mixed up between threads shows as a table that differs from the
// program's.
void threadJobs()
{
    ScratchWorkDir dir;
    const int kJobs = 8;
    ImporterEnv envs[kJobs];
    AsyncJob jobs[kJobs];
    for (int j = 0; j < kJobs; ++j) {
        const std::string input = "in" + std::to_string(j) + ".txt";
        const std::string out = "out" + std::to_string(j) + ".bin";
        // The second argument differs from job to job, from 100 to 107, and 40000 rows give the
        // imports time to overlap.
        writeFile(input, randomPointsText(40000, 100 + j, ' '));
        QI_Init(&envs[j]);
        QI_SetAtt(&envs[j], QI_SET_FFORMAT, "ascii");
        QI_SetAtt(&envs[j], QI_SET_FILEPATH, input.c_str());
        QI_SetAtt(&envs[j], QI_SET_OUT, out.c_str());
        QA_Init(&jobs[j]);
        // Imports run in a thread whatever mode the job asked for.
        QA_SetMultiProc(&jobs[j]);
    }
    // Starting and waiting are separate loops. A wait inside this one would run the imports one
    // after another.
    for (int j = 0; j < kJobs; ++j)
        CHECK_EQ(QA_Import(&envs[j], &jobs[j]), 0);
    for (int j = 0; j < kJobs; ++j) {
        CaseTrace trace("job " + std::to_string(j));
        CHECK_EQ(jobs[j].mode, static_cast<int>(QA_MODE_THREAD));
        // For a thread job QA_Wait tells whether the worker was collected. The result of the
        // import itself comes from QA_GetError.
        CHECK_EQ(QA_Wait(&jobs[j]), 0);
        CHECK_EQ(QA_GetState(&jobs[j]), static_cast<int>(QA_FINISHED));
        CHECK_EQ(QA_GetError(&jobs[j]), 0);
        const std::string out = "out" + std::to_string(j) + ".bin";
        CHECK_EQ(readFile(out) + "|" + readFile(out + ".head"),
                 programTable(dir.file("in" + std::to_string(j) + ".txt"),
                              dir.file("program" + std::to_string(j) + ".bin")));
    }

    // A failing import job reports its result through the job.
    ImporterEnv failing;
    AsyncJob job;
    QI_Init(&failing);
    QA_Init(&job);
    QI_SetAtt(&failing, QI_SET_FFORMAT, "ascii");
    // The capture spans the start and the wait, because the worker may write its message at any
    // time until it has been collected.
    captureStderr([&] {
        CHECK_EQ(QA_Import(&failing, &job), 0);
        CHECK_EQ(QA_Wait(&job), 0);
    });
    // The record has a format but no path. Start and wait both return 0, so this is the one place
    // where the failure shows.
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QI_NO_INPUT));
}

// A template so that the same text can be made from a vector, in list order, and from a set, in
// sorted order.
template <class Words>
std::string joined(const Words& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// QI_SET_FFORMAT takes a list of its own, which quarno.h documents: a reader
// added to or dropped from the importer's registry must show in both.
void formatWordsFollowTheRegistry()
{
    std::vector<std::string> offered;
    // The list has no count: a null pointer ends it.
    for (const char* const* word = kImportFormatWords; *word; ++word)
        offered.push_back(*word);

    // The header is read as text at run time, so the opening words of its comment are part of what
    // this test relies on.
    const std::string header = readFile(QUARNO_API_HEADER);
    const std::string head = "/* format word: ";
    const std::string::size_type start = header.find(head);
    CHECK(start != std::string::npos);
    // Without the comment the positions below would be computed from npos and cut out unrelated
    // text.
    if (start == std::string::npos)
        return;
    std::istringstream comment(
        header.substr(start + head.size(), header.find("*/", start) - start - head.size()));
    std::vector<std::string> documented;
    for (std::string word; comment >> word;)
        documented.push_back(word);
    // Compared as lists, so the documented words must also stand in the order of the array.
    CHECK_EQ(joined(documented), joined(offered));

    const std::vector<std::string> registry = formatWords();
    // Begins as the registry and is turned by the loop below into the set that the interface
    // should offer.
    std::set<std::string> expected(registry.begin(), registry.end());
    // The words where the interface and the registry differ, each still one.
    struct Difference {
        const char* word;
        bool inRegistry, offered;
    };
    const Difference differences[] = {
        {"fitsimage", true, false},   // program-only
        {"votablefast", true, false}, // program-only
        {"xml", false, true},         // taken, and refused by the import that runs
    };
    for (const Difference& d : differences) {
        CaseTrace trace(d.word);
        // Checks that the difference still exists. Once the registry gains "xml", for example, the
        // count is 1 instead of 0 and the row has to go.
        CHECK_EQ(expected.count(d.word), d.inRegistry ? 1u : 0u);
        if (d.offered)
            expected.insert(d.word);
        else
            expected.erase(d.word);
    }
    // Both sides are sorted sets, so the order of registration does not matter here.
    CHECK_EQ(joined(std::set<std::string>(offered.begin(), offered.end())), joined(expected));
    // A set hides duplicates: a word listed twice would pass the comparison above and is found by
    // the size.
    CHECK_EQ(offered.size(), expected.size());

    // What QI_SetAtt takes is that list, whatever else the registry holds.
    ImporterEnv env;
    QI_Init(&env);
    // Covers both directions: registry words that must be refused, such as "fitsimage", and with
    // "xml" a word that is accepted without being in the registry.
    std::set<std::string> tried(registry.begin(), registry.end());
    tried.insert("xml");
    for (const std::string& word : tried) {
        CaseTrace trace(word);
        int result = -1;
        captureStderr([&] { result = QI_SetAtt(&env, QI_SET_FFORMAT, word.c_str()); });
        CHECK_EQ(result, expected.count(word) ? 0 : 1);
    }
}

} // namespace

// A new scenario needs an entry here to be run.
int main(int argc, char** argv)
{
    return runScenario(argc, argv,
                       {
                           {"attribute_codes", attributeCodes},
                           {"format_words", formatWordsFollowTheRegistry},
                           {"arguments", arguments},
                           {"results", importResults},
                           {"clean", cleanRemovesWhatWasCreated},
                           {"thread_jobs", threadJobs},
                       });
}
