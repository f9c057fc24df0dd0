// The view family's set-up functions as a host uses them: attribute codes
// and their refusals, the viewer arguments a record makes, tables in memory,
// cycle files and renderer keys.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "HostCheck.h"
#include "UtilityEntry.h"
#include "ViewSettings.h"
#include "quarnoview.h"

using namespace quarno_test;

namespace {

// The flags array starts at code 1000, so code 1027 lands on index 27. Nothing checks the range:
// 999 would give index -1, so only codes the record knows may be passed. The return is a reference
// into the record and shows later changes.
int& flagOf(QuarnoViewer& v, int code) { return v.flags[code - 1000]; }

// Puts a bar before an entry only once some text exists. An empty entry in the middle therefore
// shows as two bars in a row, as after --isosurfacefield below, while an empty first entry leaves
// no trace.
std::string joined(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += (text.empty() ? "" : "|") + entry;
    return text;
}

// Matches the part anywhere in the name, and looks only in the current directory, where the cycle
// files of all records lie side by side.
std::vector<std::string> filesWith(const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& name : directoryEntries("."))
        if (name.find(part) != std::string::npos)
            found.push_back(name);
    return found;
}

void attributeCodes()
{
    ScratchWorkDir work;
    QuarnoViewer v;
    // The two codes lie just outside the accepted range. An unknown code returns 1, unlike a known
    // code with a bad value, which returns 0 in the table below.
    for (int code : {999, 2000}) {
        CaseTrace trace("code " + std::to_string(code));
        QV_Init(&v);
        int result = 0;
        const std::string err = captureStderr([&] { result = QV_SetAtt(&v, code, "x"); });
        CHECK_EQ(result, 1);
        // The second message line has no space before the code, so 999 gives "SetAtt ignored999".
        // The comparison is exact, and a tidier wording would fail here.
        CHECK_EQ(err, "Invalid QV_SetAtt parameter code: " + std::to_string(code) +
                          "\nSetAtt ignored" + std::to_string(code) + "\n");
    }

    // One attribute call on a fresh record. The before pairs prepare the record, then code and
    // value are the call under test. A null field means that only the flag and the message are
    // compared.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> before;
        int code;
        std::string value;
        int flag;           // the code's flag afterwards
        std::string error;  // what stderr shows
        std::function<bool(const QuarnoViewer&)> field;
    };
    // One character more than the 255 that the refusal message names as the limit.
    const std::string longName(256, 'n');
    // A refused value leaves the flag at 0 even when an earlier call had set it, while the field
    // mostly keeps its earlier content: after "y", a refused "X" leaves slicePlane at "y". The
    // vector scale differs, as a refusal puts it back to -1. Numbers beyond a limit are clamped
    // and accepted, so 1.7 becomes 1 and 300 becomes 255.
    const std::vector<Case> cases = {
        {"slice plane upper case", {{1027, "y"}}, 1027, "X", 0,
         "Invalid value QV_SET_SLICEPLANE X\n",
         [](const QuarnoViewer& r) { return std::string(r.slicePlane) == "y"; }},
        {"slice plane z", {}, 1027, "z", 1, "",
         [](const QuarnoViewer& r) { return std::string(r.slicePlane) == "z"; }},
        {"two words", {}, 1003, "ra dec", 1, "",
         [](const QuarnoViewer& r) {
             // With fewer than three words the last one fills the remaining field, so "ra dec"
             // gives dec for both y and z. In the next case the fourth word is dropped.
             return std::string(r.xField) == "ra" && std::string(r.yField) == "dec" &&
                    std::string(r.zField) == "dec";
         }},
        {"four words", {}, 1003, "a b c d", 1, "",
         [](const QuarnoViewer& r) { return std::string(r.zField) == "c"; }},
        {"anaglyph above 1", {}, 1044, "1.7", 1, "",
         [](const QuarnoViewer& r) { return r.anaglyphSaturation == 1.0f; }},
        {"anaglyph below 0", {}, 1044, "-3", 1, "",
         [](const QuarnoViewer& r) { return r.anaglyphSaturation == 0.0f; }},
        {"isosurface above 255", {}, 1060, "300", 1, "",
         [](const QuarnoViewer& r) { return r.isosurfaceValue == 255.0; }},
        {"isosurface below 0", {}, 1060, "-1", 1, "",
         [](const QuarnoViewer& r) { return r.isosurfaceValue == 0.0; }},
        {"vector scale 2", {}, 1067, "2", 0, "Invalid QV_SET_VECTORSCALE value 2\n",
         [](const QuarnoViewer& r) { return r.vectorScale == -1; }},
        {"vector scale 1", {}, 1067, "1", 1, "",
         [](const QuarnoViewer& r) { return r.vectorScale == 1; }},
        {"vector scale no number", {{1067, "1"}}, 1067, "abc", 1, "",
         [](const QuarnoViewer& r) { return r.vectorScale == 0; }},
        // A whole number beyond an int is refused, not converted.
        {"vector scale beyond an int", {{1067, "1"}}, 1067, "1e20", 0,
         "Invalid QV_SET_VECTORSCALE value 1e20\n",
         [](const QuarnoViewer& r) { return r.vectorScale == -1; }},
        {"cycle offset beyond an int", {{1046, "3"}}, 1046, "-3e9", 0,
         "QV_SetAtt: the value of code 1046 is no number of int range; attribute ignored\n",
         [](const QuarnoViewer& r) { return r.cycleOffset == 3; }},
        {"cycle offset not a number", {{1046, "3"}}, 1046, "nan", 0,
         "QV_SetAtt: the value of code 1046 is no number of int range; attribute ignored\n",
         [](const QuarnoViewer& r) { return r.cycleOffset == 3; }},
        {"camera two numbers", {{1034, "2.5"}}, 1035, "30 20", 1, "",
         [](const QuarnoViewer& r) {
             // Code 1035 shares its fields with the single camera codes. Two numbers replace
             // azimuth and elevation, and the zoom of 2.5 set through 1034 stays.
             return r.camAzimuth == 30 && r.camElevation == 20 && r.zoom == 2.5;
         }},
        {"colour scalar then volume field", {{1005, "a"}}, 1024, "b", 1, "",
         [](const QuarnoViewer& r) { return std::string(r.colorScalar) == "b"; }},
        {"volume field then colour scalar", {{1024, "b"}}, 1005, "a", 1, "",
         [](const QuarnoViewer& r) { return std::string(r.colorScalar) == "a"; }},
        {"image size refused after medium", {{1036, "medium"}}, 1036, "huge", 0,
         "Invalid value QV_SET_IMAGESIZE huge\n",
         [](const QuarnoViewer& r) { return std::string(r.imageSize) == "medium"; }},
        {"background colour", {}, 1037, "violet", 1, "", nullptr},
        {"one colour refused", {}, 1038, "pink", 0, "Invalid value QV_SET_ONECOLOR pink\n",
         nullptr},
        {"stereo refused", {}, 1042, "redblue", 0, "Invalid value QV_SET_STEREO redblue\n",
         nullptr},
        {"glyph refused", {}, 1049, "star", 0, "Invalid value QV_SET_GLYPHS star\n", nullptr},
        {"number not read keeps the rest", {{1511, "1 2 3"}}, 1511, "7 x 9", 1, "",
         [](const QuarnoViewer& r) {
             // Reading ends at the x. The 7 is stored, the component that failed becomes 0 instead
             // of keeping its 2, and the third keeps the 3 from the earlier call because the 9 is
             // never reached.
             return r.camPos[0] == 7 && r.camPos[1] == 0 && r.camPos[2] == 3;
         }},
        {"empty number value", {{1032, "45"}}, 1032, "", 1, "",
         [](const QuarnoViewer& r) { return r.camAzimuth == 45; }},
        {"name longer than its field", {{1005, "mass"}}, 1005, longName, 0,
         "QV_SetAtt: the value of code 1005 is longer than 255 characters; attribute ignored\n",
         [](const QuarnoViewer& r) { return std::string(r.colorScalar) == "mass"; }},
        {"renderer key before a renderer file", {}, 1110, "800", 0,
         "QV_SetAtt: code 1110 needs a renderer parameter file; call QV_EnableKaleiro first\n",
         nullptr},
        {"clean", {{1003, "a b c"}, {1020, ""}}, 1000, "", 0, "",
         [](const QuarnoViewer& r) {
             // Every flag has to be 0, including the one of code 1000 itself, so the clean request
             // leaves no mark of its own.
             for (int f : r.flags)
                 if (f != 0)
                     return false;
             return true;
         }},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        QV_Init(&v);
        // Messages from the preparing calls are swallowed here, so that err below holds nothing
        // but the output of the call under test.
        captureStderr([&] {
            for (const auto& set : c.before)
                QV_SetAtt(&v, set.first, set.second.c_str());
        });
        // Starts at a value the check does not accept, so a 0 can only come from the call.
        int result = -1;
        const std::string err = captureStderr([&] { result = QV_SetAtt(&v, c.code, c.value.c_str()); });
        // Holds for the refused values too. A caller learns of a refused value from the flag and
        // from stderr, not from the return value.
        CHECK_EQ(result, 0);
        CHECK_EQ(flagOf(v, c.code), c.flag);
        CHECK_EQ(err, c.error);
        if (c.field)
            CHECK(c.field(v));
    }

    // Techniques exclude each other.
    QV_Init(&v);
    // Three techniques are requested in a row without a new QV_Init, and just the last one may
    // still be on at the end.
    QV_SetAtt(&v, QV_SET_SLICE, "");
    QV_SetAtt(&v, QV_SET_VRENDERING, "");
    QV_SetAtt(&v, QV_SET_ISOSURFACE, "");
    CHECK_EQ(flagOf(v, QV_SET_ISOSURFACE), 1);
    CHECK_EQ(flagOf(v, QV_SET_SLICE), 0);
    CHECK_EQ(flagOf(v, QV_SET_VRENDERING), 0);

    // The path is refused while a table is in memory, and accepted after 1069.
    float x[2] = {0, 1}, y[2] = {0, 1}, z[2] = {0, 1};
    QV_Init(&v);
    CHECK_EQ(QV_SetXYZ(&v, x, y, z, "X Y Z", 2), 0);
    std::string err = captureStderr([&] { QV_SetAtt(&v, QV_SET_PATH, "t.bin"); });
    CHECK_EQ(err, "SET_INTERNAL is present. SET_PATH ignored\n");
    CHECK_EQ(flagOf(v, QV_SET_PATH), 0);
    // Clearing drops the in-memory flag and raises its own, but the three columns stay registered,
    // as nCols shows. It is the flag, not the column count, that blocks the path.
    QV_SetAtt(&v, QV_SET_CLEARINTERNAL, "");
    CHECK_EQ(flagOf(v, QV_SET_INTERNAL), 0);
    CHECK_EQ(flagOf(v, QV_SET_CLEARINTERNAL), 1);
    CHECK_EQ(v.nCols, 3);
    CHECK_EQ(QV_SetAtt(&v, QV_SET_PATH, "t.bin"), 0);
    CHECK_EQ(std::string(v.tablePath), "t.bin");

    // QV_Init leaves nothing of what the storage held.
    std::memset(&v, 0x5a, sizeof v);
    // The storage was filled with 0x5a bytes, so a field that QV_Init skipped would show up as
    // something other than zero or empty.
    QV_Init(&v);
    CHECK_EQ(v.nCols, 0);
    CHECK_EQ(v.cycleOffset, 0);
    CHECK_EQ(v.kaleiroParameterFile[0], '\0');
    const std::string cycle = v.cycleFile;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    CHECK(cycle.rfind(".QS_", 0) == 0);
    // The size test must come first: for a shorter name the unsigned subtraction would wrap round
    // and compare would throw. It also demands some text in front of the suffix.
    CHECK(cycle.size() > 10 && cycle.compare(cycle.size() - 10, 10, "_cycle.par") == 0);
    // QV_Init only chooses the name. The file appears once a camera path or slice scan is written.
    CHECK(!fileExists(cycle));
}

// Sets attributes on a fresh record and compares the whole argument list as one string, so order,
// repeats and empty values all count.
void arguments()
{
    ScratchWorkDir work;
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> set;
        std::string expected;
    };
    // The list has an order of its own: in the columns case the path is set first yet comes last.
    // Code 1009 removes --nodefault. An option may appear twice when two codes share a field, and
    // an offset that was never set is still passed as 0. Numbers come out with six significant
    // digits, so 123456789 becomes 1.23457e+08.
    const std::vector<Case> cases = {
        {"path alone", {{1499, "t.bin"}}, "--nodefault|t.bin"},
        {"default images", {{1009, ""}, {1499, "t.bin"}}, "t.bin"},
        {"columns", {{1499, "t.bin"}, {1003, "X Y Z"}}, "--x|X|--y|Y|--z|Z|--nodefault|t.bin"},
        {"camera twice", {{1032, "45"}, {1035, "0.0001 1e-8 123456789"}, {1009, ""}},
         // both read the one azimuth field
         "--camazim|0.0001|--camazim|0.0001|--camelev|1e-08|--zoom|1.23457e+08"},
        {"cycle with offset",
         {{1009, ""}, {1045, ""}, {1046, "7"}},
         "--cycle|CYCLE|--cycleoffset|7"},
        {"cycle alone", {{1009, ""}, {1045, ""}}, "--cycle|CYCLE|--cycleoffset|0"},
        {"camera position and clip range",
         {{1009, ""}, {1511, "1 2 3"}, {1514, "0.1 1000"}, {1513, ""}, {1499, "t.bin"}},
         "--campos|1|2|3|--cliplarge|--cliprange|0.1|1000|t.bin"},
        {"slice plane as words", {{1009, ""}, {1063, " 1  2 3"}, {1064, "0 0 1"}},
         "--sliceplanepoint|1|2|3|--sliceplanenormal|0|0|1"},
        {"volume field", {{1009, ""}, {1024, "rho"}, {1025, "t"}},
         "--vrenderingfield|rho|--isosurfacefield||--slicefield|t|--slicefield|t"},
    };
    for (const Case& c : cases) {
        CaseTrace trace(c.name);
        QuarnoViewer v;
        QV_Init(&v);
        for (const auto& set : c.set)
            QV_SetAtt(&v, set.first, set.second.c_str());
        std::string expected = c.expected;
        // The cycle file name is chosen by QV_Init and unknown when the table is written, so the
        // word CYCLE is replaced by it here. The search is case sensitive and passes over the
        // option --cycle.
        const std::size_t at = expected.find("CYCLE");
        if (at != std::string::npos)
            expected.replace(at, 5, v.cycleFile);
        CHECK_EQ(joined(buildViewArguments(v)), expected);
    }
}

void inMemory()
{
    ScratchWorkDir work;
    // Static storage lets the lambdas below use the arrays without capturing them.
    static float a[4], b[4], c[4];
    QuarnoViewer v;
    // This one record is used up to the next QV_Init, so the column counts build on each other:
    // one scalar, three coordinates, then two vector columns make six.
    QV_Init(&v);
    CHECK_EQ(QV_SetColorScalar(&v, a, "Mass", 4), 0);
    CHECK_EQ(QV_SetXYZ(&v, a, b, c, "X Y Z", 4), 0);
    CHECK_EQ(v.nCols, 4);
    CHECK_EQ(std::string(v.columnNames[0]), "Mass");
    CHECK_EQ(std::string(v.columnNames[3]), "Z");
    // The record keeps the caller's pointers, not copies, so the arrays must outlive its use. The
    // same array may serve two columns, as a does for Mass and X.
    CHECK(v.columnData[1] == a && v.columnData[3] == c);
    CHECK_EQ(flagOf(v, QV_SET_INTERNALXYZ), 1);
    CHECK_EQ(flagOf(v, QV_SET_INTERNALCOLORSCALAR), 1);
    // Two names for three components: the last stands for the third too,
    // and a name registered again takes the newer array in its place.
    CHECK_EQ(QV_SetVect(&v, a, b, c, "A B", 4), 0);
    CHECK_EQ(std::string(v.vzField), "B");
    CHECK_EQ(flagOf(v, QV_SET_VECTOR), 1);
    // Names A and B add only two columns to the four. B is registered with the second array and
    // then again with the third, which is why column 5 points to c and not to b.
    CHECK_EQ(v.nCols, 6);
    CHECK(v.columnData[5] == c);
    // A known name does not take a new slot: Mass stays at index 0, its pointer moves from a to b,
    // and the count stays at six.
    CHECK_EQ(QV_SetColorScalar(&v, b, "Mass", 4), 0);
    CHECK_EQ(v.nCols, 6);
    CHECK(v.columnData[0] == b);

    struct Refusal {
        const char* name;
        std::function<int(QuarnoViewer&)> call;
        std::string error;
    };
    const std::string longName(256, 'n');
    const std::vector<Refusal> refusals = {
        {"rows differ", [](QuarnoViewer& r) { return QV_SetRadiusScalar(&r, a, "R", 5); },
         "QV_SetRadiusScalar: 5 values where the registered columns hold 4; nothing registered\n"},
        {"name too long",
         [&](QuarnoViewer& r) { return QV_SetHeightScalar(&r, a, longName.c_str(), 4); },
         "QV_SetHeightScalar: column name longer than 255 characters; nothing registered\n"},
        {"coordinates with other rows",
         [](QuarnoViewer& r) { return QV_SetXYZ(&r, a, b, c, "P Q R", 3); },
         "QV_SetXYZ: 3 values where the registered columns hold 4; nothing registered\n"},
        {"coordinates without names",
         [](QuarnoViewer& r) { return QV_SetXYZ(&r, a, b, c, nullptr, 4); },
         "QV_SetXYZ: the names pointer is null; nothing done\n"},
        {"vectors without a third array",
         [](QuarnoViewer& r) { return QV_SetVect(&r, a, b, nullptr, "U V W", 4); },
         "QV_SetVect: the third array pointer is null; nothing done\n"},
        {"scalar without a name",
         [](QuarnoViewer& r) { return QV_SetColorScalar(&r, a, nullptr, 4); },
         "QV_SetColorScalar: the name pointer is null; nothing done\n"},
        {"scalar without an array",
         [](QuarnoViewer& r) { return QV_SetRadiusScalar(&r, nullptr, "R", 4); },
         "QV_SetRadiusScalar: the array pointer is null; nothing done\n"},
        {"volume without cell sizes",
         [](QuarnoViewer& r) { return QV_SetVolume(&r, a, "rho", "2 2 1", nullptr); },
         "QV_SetVolume: the cell sizes pointer is null; nothing done\n"},
    };
    // All refusals run on the same record, so each must leave its six columns and four rows
    // untouched. A call for three columns may not register some of them before it fails.
    for (const Refusal& r : refusals) {
        CaseTrace trace(r.name);
        int result = 0;
        const std::string err = captureStderr([&] { result = r.call(v); });
        CHECK_EQ(result, 1);
        CHECK_EQ(err, r.error);
        CHECK_EQ(v.nCols, 6);
        CHECK_EQ(v.nRows, 4);
    }
    // Columns up to the twentieth are taken, a twenty-first is not.
    for (int i = 6; i < 20; ++i)
        CHECK_EQ(QV_SetColorScalar(&v, a, ("S" + std::to_string(i)).c_str(), 4), 0);
    // S6 to S19 added 14 columns to the six, which fills the record, so S20 is the first one too
    // many.
    int result = 0;
    const std::string err = captureStderr([&] { result = QV_SetColorScalar(&v, a, "S20", 4); });
    CHECK_EQ(result, 1);
    CHECK_EQ(err, "QV_SetColorScalar: the record holds at most 20 columns; nothing registered\n");
    CHECK_EQ(v.nCols, 20);

    // The record is full at this point, and its columns fix the row count at 4, so the volume
    // needs a fresh start.
    QV_Init(&v);
    CHECK_EQ(QV_SetVolume(&v, a, "rho", "2.5 2.5 1", "1 1 1"), 0);
    // The expected count fits 2.5 * 2.5 * 1 = 6.25 with the fraction dropped from the product.
    // Dropping it from each size first would give 4.
    CHECK_EQ(v.nRows, 6);
    CHECK_EQ(std::string(v.sliceField), "rho");
    CHECK_EQ(flagOf(v, QV_SET_INTERNALVOLUME), 1);
    CHECK_EQ(flagOf(v, QV_SET_VOLUME), 0);
}

// The utility program, run in process on the same option words.
std::string utilityFile(const std::string& options)
{
    // Words are split at white space alone, without quoting, so no option value may contain a
    // blank.
    std::vector<std::string> words;
    std::istringstream in(options);
    std::string word;
    while (in >> word)
        words.push_back(word);
    words.push_back("--out");
    words.push_back("utility.par");
    // An earlier result is removed first, so the text read back cannot be left over from a
    // previous call.
    unlink("utility.par");
    std::ostringstream out, err;
    CHECK_EQ(runUtils(words, out, err), 0);
    return readFile("utility.par");
}

void cycleFiles()
{
    ScratchWorkDir work;
    // Marks a camera value as not given. In the first segment it stands in one element of pos and
    // one of roll, and the expected utility call has neither --campos nor --camroll.
    const float unset = static_cast<float>(-123456789.31);
    QuarnoViewer v;
    QV_Init(&v);
    // Start and end pairs for azimuth, elevation and zoom, in the order the utility options below
    // repeat them.
    float path[6] = {0, 60, 0, 10, 1, 1.5f};
    float zoomStep = 0;
    float pos[6] = {unset, 0, 0, 0, 0, 0};
    float fp[6] = {35, 35, 35, 0, 0, 0};
    float roll[2] = {10, unset};
    // The last argument selects what happens to the cycle file: 0 starts one, 1 appends to it, 2
    // switches the cycle off, and 3 is refused.
    CHECK_EQ(QV_SetCameraPath(&v, 1, path, 0, &zoomStep, 0, 2, pos, fp, roll, 0), 0);
    CHECK_EQ(flagOf(v, QV_SET_CYCLE), 1);
    const std::string first = v.cycleFile;
    CHECK_EQ(readFile(first),
             utilityFile("--op createpath --type 1 --azimuth 0 60 --elevation 0 10 --zoom 1 1.5 "
                         "--camfp 35 35 35 0 0 0 --length 2"));
    // A second segment is appended to the same file.
    float path2[6] = {60, 90, -120, 30, 1.5f, 2};
    float pos2[6] = {1, 2, 3, 4, 5, 6};
    float roll2[2] = {0, 90};
    float step2 = 0.5f;
    // Declared outside the lambda because the text is needed again when the whole file is
    // compared.
    std::string segment;
    const std::string err = captureStderr([&] {
        CHECK_EQ(QV_SetCameraPath(&v, 3, path2, 1, &step2, 5, 1, pos2, fp, roll2, 1), 0);
        segment = utilityFile("--op createpath --type 3 --azimuth 60 90 --elevation -120 30 "
                              "--zoom 1.5 2 --campos 1 2 3 4 5 6 --camfp 35 35 35 0 0 0 "
                              "--camroll 0 90 --zoomend 0.5 --framesec 5 --length 1");
    });
    CHECK_EQ(std::string(v.cycleFile), first);
    // Without this check the comparison below would also pass if neither the record nor the
    // utility had written a second segment.
    CHECK(!segment.empty());
    CHECK_EQ(readFile(first),
             utilityFile("--op createpath --type 1 --azimuth 0 60 --elevation 0 10 --zoom 1 1.5 "
                         "--camfp 35 35 35 0 0 0 --length 2") +
                 segment);

    // Refusals: the record keeps its cycle flag and file.
    int result = 0;
    // The last argument of 2 would switch the cycle off, but the bad type is refused before that
    // takes effect, so the flag stays 1.
    std::string refused = captureStderr([&] {
        result = QV_SetCameraPath(&v, 7, path, 0, &zoomStep, 0, 0, pos, fp, roll, 2);
    });
    CHECK_EQ(result, 1);
    CHECK_EQ(refused, "Invalid type in CameraPath function. Camera path Ignored\n");
    CHECK_EQ(flagOf(v, QV_SET_CYCLE), 1);
    // Here the type is valid and the last argument is not. The same call with 2 succeeds further
    // down and clears the flag.
    refused = captureStderr([&] {
        result = QV_SetCameraPath(&v, 0, path, 0, &zoomStep, 0, 0, pos, fp, roll, 3);
    });
    CHECK_EQ(result, 1);
    CHECK(!fileExists("cycle.par"));
    CHECK_EQ(QV_SetCameraPath(&v, 0, path, 0, &zoomStep, 0, 0, pos, fp, roll, 2), 0);
    CHECK_EQ(flagOf(v, QV_SET_CYCLE), 0);

    // Slice scans: plane point and normal vector per line, as the utility.
    float plane[7] = {0, 0, 0, 0, 0, 10, 0.25f};
    // The first entry is the step count, which matches --step 4 in the utility call.
    int steps[2] = {4, 0};
    CHECK_EQ(QV_SetGSliceScan(&v, plane, steps), 0);
    CHECK(std::string(v.cycleFile) != first);
    CHECK_EQ(readFile(v.cycleFile),
             utilityFile("--op genericslices --point 0 0 0 --normal 0 0 10 --size 0.25 --step 4"));
    // With all values equal, the first three numbers are the same as the next three. The scan then
    // returns 4, not the 1 of the refusals above, and the cycle flag from the earlier scan stays
    // set.
    float same[7] = {1, 1, 1, 1, 1, 1, 1};
    captureStderr([&] { result = QV_SetGSliceScan(&v, same, steps); });
    CHECK_EQ(result, 4);
    CHECK_EQ(flagOf(v, QV_SET_CYCLE), 1);

    // Clean removes this record's cycle files, and only those.
    QuarnoViewer other;
    // A second record in the same directory shows whether cleaning tells the owners apart. Of the
    // four files three belong to v and one to other.
    QV_Init(&other);
    CHECK_EQ(QV_SetGSliceScan(&other, plane, steps), 0);
    CHECK_EQ(filesWith("_cycle.par").size(), 4u);
    QV_Clean(&v);
    CHECK_EQ(filesWith("_cycle.par").size(), 1u);
    QV_Clean(&other);
    CHECK(filesWith("_cycle.par").empty());
}

void rendererKeys()
{
    ScratchWorkDir work;
    QuarnoViewer v;
    QV_Init(&v);
    // The volume flag is set first so that the switch to the renderer has something to clear.
    QV_SetAtt(&v, QV_SET_VOLUME, "");
    CHECK_EQ(QV_EnableKaleiro(&v), 0);
    CHECK_EQ(flagOf(v, QV_SET_VOLUME), 0);
    CHECK_EQ(flagOf(v, QV_SET_KALEIRO), 1);
    const std::string file = v.kaleiroParameterFile;
    CHECK(fileExists(file));
    CHECK_EQ(QV_SetAtt(&v, QV_SET_COLORLOG, "1"), 0);
    CHECK_EQ(QV_SetAtt(&v, QV_SET_XRES, "800"), 0);
    CHECK_EQ(QV_SetAtt(&v, 1113, "x"), 0);
    // The parameter file holds one key=value pair per line, so a line end inside a value would add
    // a second entry, here another xres after the 800.
    const std::string err = captureStderr([&] { QV_SetAtt(&v, QV_SET_FOV, "30\nxres=1"); });
    CHECK_EQ(err, "QV_SetAtt: the value of code 1112 holds a line end; attribute ignored\n");
    CHECK_EQ(flagOf(v, QV_SET_FOV), 0);
    CHECK_EQ(readFile(file), "color_log0=1\ncolor_asinh0=1\nxres=800\n");
    const std::vector<std::string> args = buildViewArguments(v);
    // The renderer keys do not become arguments. The viewer gets only the name of the file that
    // holds them.
    CHECK_EQ(joined(args), "--nodefault|--kaleiro|" + file);
    QV_Clean(&v);
    CHECK(!fileExists(file));
    CHECK_EQ(flagOf(v, QV_SET_KALEIRO), 0);
}

} // namespace

// Pairs each scenario name with its function. A new scenario must be added to this list, since
// nothing else refers to these functions.
int main(int argc, char** argv)
{
    return runScenario(argc, argv,
                       {{"attribute_codes", attributeCodes},
                        {"arguments", arguments},
                        {"in_memory", inMemory},
                        {"cycle_files", cycleFiles},
                        {"renderer_keys", rendererKeys}});
}
