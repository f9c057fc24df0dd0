/*
 * Checks the rows of the built-in colour tables, the tables interpolated from palette points, and
 * the way SelectLookTable hands rows on. Built-in tables are fetched by name with entriesOf and
 * can be turned back into bytes for comparison with whole numbers; channel then pulls out one
 * component for the checks on rise and fall. Palette tables start from paletteRecord and are
 * compared as levels from 0 to 1. SelectLookTable either fills a table object, recorded here by
 * RecordingTable, or in kaleiroMode appends to the palette lists of the options, so a record used
 * twice grows twice.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Colour/LookTables.h"

namespace quarno {}
using namespace quarno;

using quarno::LookEntry;
using quarno::LookTarget;
using quarno::QuarnoServerOptions;

namespace {

// The record stores an index, so the name is looked up first, and value() lets a misspelt name
// fail instead of yielding another table. target matters for the linear ramps, whose levels differ
// for the ray tracer.
std::vector<LookEntry> entriesOf(const std::string& name,
                                 LookTarget target = LookTarget::LookupTable)
{
    QuarnoServerOptions options;
    options.colorTableIndex = quarno::namedColourTableIndex(name).value();
    return quarno::lookTableEntries(options, target);
}

// An entry as the bytes it was made of.
using Bytes = std::array<int, 4>;
// A byte divided by 255 and scaled back can land just under the whole number, so the level is
// rounded; cutting it off could lose one.
Bytes bytesOf(const LookEntry& e)
{
    const auto byte = [](double level) { return static_cast<int>(std::lround(level * 255)); };
    return {byte(e.red), byte(e.green), byte(e.blue), byte(e.alpha)};
}

// c is the position in Bytes: 0 red, 1 green, 2 blue, 3 alpha. Row order is kept, so an index in
// the result is a row number.
std::vector<int> channel(const std::vector<LookEntry>& entries, int c)
{
    std::vector<int> values;
    for (const LookEntry& e : entries)
        values.push_back(bytesOf(e)[static_cast<std::size_t>(c)]);
    return values;
}

// The range includes both ends, so to must be a valid index. Equal neighbours pass, as in 3, 3, 5,
// which is why callers add strict checks beside a turning point.
bool neverFalls(const std::vector<int>& v, std::size_t from, std::size_t to)
{
    for (std::size_t i = from + 1; i <= to; ++i)
        if (v[i] < v[i - 1])
            return false;
    return true;
}

// The mirror of neverFalls with the same closed range; a flat stretch passes both.
bool neverRises(const std::vector<int>& v, std::size_t from, std::size_t to)
{
    for (std::size_t i = from + 1; i <= to; ++i)
        if (v[i] > v[i - 1])
            return false;
    return true;
}

// The rows that define each byte table, as bytes (alpha 255 for three-byte
// tables).
TEST(LookTables, ListedRows)
{
    // The outer key is the table name, the inner one the row. Adjacent rows, such as 53 and 54 in
    // physics_contour or 136 and 137 in volren_green, fix the exact place where the course of a
    // table changes.
    const std::map<std::string, std::map<int, Bytes>> listed = {
        {"efield", {{0, {237, 253, 135, 255}}, {64, {89, 193, 230, 255}}, {80, {52, 177, 255, 255}},
                    {128, {89, 100, 255, 255}}, {176, {142, 47, 253, 255}},
                    {192, {167, 36, 249, 255}}, {255, {233, 0, 186, 255}}}},
        {"glow", {{0, {0, 0, 0, 255}}, {32, {65, 5, 13, 255}}, {64, {132, 17, 21, 255}},
                  {96, {188, 45, 21, 255}}, {128, {220, 101, 21, 255}},
                  {160, {236, 160, 41, 255}}, {192, {248, 212, 97, 255}},
                  {224, {252, 244, 172, 255}}, {255, {252, 252, 255, 255}}}},
        {"physics_contour",
         {{0, {101, 4, 255, 255}}, {53, {9, 40, 128, 255}}, {54, {19, 84, 255, 255}},
          {107, {16, 128, 118, 255}}, {108, {32, 255, 232, 255}}, {161, {63, 128, 12, 255}},
          {162, {133, 255, 25, 255}}, {215, {128, 92, 10, 255}}, {216, {255, 181, 20, 255}},
          {255, {255, 37, 18, 255}}}},
        {"sar", {{0, {255, 255, 255, 255}}, {64, {77, 165, 225, 255}}, {96, {1, 186, 209, 255}},
                 {128, {0, 216, 154, 255}}, {186, {0, 232, 0, 255}}, {192, {19, 235, 0, 255}},
                 {224, {239, 244, 0, 255}}, {255, {255, 33, 0, 255}}}},
        {"temperature", {{0, {255, 255, 255, 255}}, {64, {66, 61, 255, 255}},
                         {128, {140, 22, 168, 255}}, {192, {251, 0, 24, 255}},
                         {204, {255, 0, 21, 255}}, {255, {255, 249, 12, 255}}}},
        {"volren_glow", {{0, {0, 0, 0, 0}}, {64, {132, 17, 21, 64}}, {128, {220, 101, 21, 128}},
                         {192, {248, 212, 97, 192}}, {206, {248, 228, 128, 206}},
                         {213, {252, 236, 144, 213}}, {255, {255, 255, 255, 255}}}},
        {"volren_green", {{0, {0, 0, 255, 0}}, {64, {0, 119, 170, 40}}, {128, {0, 239, 85, 80}},
                          {136, {0, 255, 74, 85}}, {137, {1, 254, 75, 85}},
                          {192, {107, 255, 112, 120}}, {255, {227, 255, 154, 159}}}},
        {"run1", {{0, {0, 255, 0, 0}}, {1, {64, 198, 255, 0}}, {2, {128, 3, 255, 233}},
                  {3, {192, 78, 47, 255}}, {4, {1, 255, 4, 0}}, {255, {255, 255, 0, 191}}}},
        {"run2", {{0, {0, 255, 89, 89}}, {1, {64, 255, 151, 151}}, {2, {128, 255, 255, 255}},
                  {3, {192, 130, 142, 255}}, {4, {1, 255, 90, 90}}, {255, {255, 56, 75, 255}}}},
    };
    for (const auto& [name, rows] : listed) {
        SCOPED_TRACE(name);
        const std::vector<LookEntry> entries = entriesOf(name);
        // Rows up to 255 are read by index below, so a shorter table must stop the test here.
        ASSERT_EQ(entries.size(), 256u);
        for (const auto& [row, bytes] : rows) {
            SCOPED_TRACE(row);
            EXPECT_EQ(bytesOf(entries[static_cast<std::size_t>(row)]), bytes);
        }
    }
}

TEST(LookTables, ShortTablesInFull)
{
    // Alpha is part of the data: in volren_rgb it climbs through 0, 50, 100 and 150, and
    // volren_twolevel is transparent except in rows 2 and 5.
    const std::map<std::string, std::vector<Bytes>> tables = {
        {"tensteps", {{29, 0, 134, 255}, {0, 18, 163, 255}, {0, 74, 188, 255}, {0, 159, 195, 255},
                      {0, 201, 150, 255}, {0, 209, 12, 255}, {141, 217, 0, 255},
                      {220, 221, 0, 255}, {226, 138, 0, 255}, {231, 48, 0, 255}}},
        {"volren_rgb", {{128, 128, 128, 0}, {255, 0, 0, 50}, {0, 255, 0, 100}, {0, 0, 255, 150}}},
        {"volren_twolevel", {{128, 128, 128, 0}, {128, 128, 128, 0}, {255, 255, 0, 50},
                             {128, 128, 128, 0}, {128, 128, 128, 0}, {255, 50, 0, 100},
                             {128, 128, 128, 0}, {128, 128, 128, 0}}},
        {"all_yellow", {{255, 255, 0, 255}}}, {"all_cyane", {{0, 255, 255, 255}}},
        {"all_violet", {{255, 0, 255, 255}}}, {"all_white", {{255, 255, 255, 255}}},
        {"all_black", {{0, 0, 0, 255}}},      {"all_red", {{255, 0, 0, 255}}},
        {"all_green", {{0, 255, 0, 255}}},    {"all_blu", {{0, 0, 255, 255}}},
    };
    for (const auto& [name, expected] : tables) {
        SCOPED_TRACE(name);
        std::vector<Bytes> actual;
        for (const LookEntry& e : entriesOf(name))
            actual.push_back(bytesOf(e));
        EXPECT_EQ(actual, expected);
    }
}

// Listed rows alone would allow any course between them. The pattern here is a range that may not
// rise or may not fall, plus a strict check next to its end, which together pin a turning point to
// one row.
TEST(LookTables, Shapes)
{
    const std::vector<LookEntry> efield = entriesOf("efield");
    const std::vector<int> efRed = channel(efield, 0), efGreen = channel(efield, 1),
                           efBlue = channel(efield, 2);
    EXPECT_TRUE(neverRises(efRed, 0, 80));
    EXPECT_TRUE(neverFalls(efRed, 80, 255));
    // Red is lowest at row 80 with 52; with both neighbours higher, that row is the only minimum.
    EXPECT_GT(efRed[79], 52);
    EXPECT_GT(efRed[81], 52);
    EXPECT_TRUE(neverRises(efGreen, 0, 255));
    EXPECT_GT(efGreen[253], 0);
    EXPECT_EQ(efGreen[254], 0);
    EXPECT_TRUE(neverFalls(efBlue, 0, 80));
    EXPECT_LT(efBlue[79], 255);

    const std::vector<LookEntry> glow = entriesOf("glow");
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(neverFalls(channel(glow, c), 0, 255)) << c;

    const std::vector<LookEntry> sar = entriesOf("sar");
    const std::vector<int> sarRed = channel(sar, 0), sarBlue = channel(sar, 2);
    // Red above 0 on both sides of the loop makes rows 98 to 186 the whole stretch without it.
    EXPECT_GT(sarRed[97], 0);
    EXPECT_GT(sarRed[187], 0);
    for (std::size_t i = 98; i <= 186; ++i)
        EXPECT_EQ(sarRed[i], 0) << i;
    EXPECT_TRUE(neverRises(sarBlue, 0, 255));
    EXPECT_GT(sarBlue[184], 0);
    EXPECT_EQ(sarBlue[185], 0);

    const std::vector<LookEntry> temperature = entriesOf("temperature");
    const std::vector<int> tRed = channel(temperature, 0), tGreen = channel(temperature, 1);
    for (std::size_t i = 0; i < 256; ++i) {
        // Red is 66 at row 64, which is left out so that the other rows can be required to lie
        // above it.
        if (i != 64) {
            EXPECT_GT(tRed[i], 66) << i;
        }
        // Compares two truth values, so a zero outside rows 183 to 204 fails as well as a nonzero
        // value inside them.
        EXPECT_EQ(tGreen[i] == 0, i >= 183 && i <= 204) << i;
    }

    const std::vector<LookEntry> green = entriesOf("volren_green");
    const std::vector<int> gRed = channel(green, 0), gGreen = channel(green, 1),
                           gBlue = channel(green, 2), gAlpha = channel(green, 3);
    for (std::size_t i = 0; i <= 136; ++i)
        EXPECT_EQ(gRed[i], 0) << i;
    EXPECT_TRUE(neverFalls(gRed, 136, 255));
    EXPECT_TRUE(neverFalls(gGreen, 0, 136));
    EXPECT_LT(gGreen[135], 255);
    // 254 is allowed because green dips from 255 at row 136 to 254 at row 137, and is back at 255
    // by row 192.
    for (std::size_t i = 137; i < 256; ++i)
        EXPECT_GE(gGreen[i], 254) << i;
    EXPECT_TRUE(neverRises(gBlue, 0, 136));
    EXPECT_TRUE(neverFalls(gBlue, 136, 255));
    EXPECT_GT(gBlue[135], 74);
    EXPECT_GT(gBlue[137], 74);
    EXPECT_TRUE(neverFalls(gAlpha, 0, 255));

    // volren_glow is glow with an opacity that counts the entries.
    const std::vector<LookEntry> volrenGlow = entriesOf("volren_glow");
    // Row 255 is left out because the colours differ there: 252, 252, 255 in glow, but 255, 255,
    // 255 in volren_glow.
    for (std::size_t i = 0; i < 255; ++i) {
        SCOPED_TRACE(i);
        Bytes expected = bytesOf(glow[i]);
        expected[3] = static_cast<int>(i);
        // In these eight rows volren_glow has one less blue than glow; in the other rows of the
        // loop the colours must match.
        if (i >= 206 && i <= 213)
            expected[2] -= 1;
        EXPECT_EQ(bytesOf(volrenGlow[i]), expected);
    }

    // physics_contour: each band starts with a jump to a bright colour.
    const std::vector<LookEntry> contour = entriesOf("physics_contour");
    // These bands are 54 rows long, except the last with 40. Row 0 is not in the list because
    // start - 1 would wrap around.
    for (std::size_t start : {54u, 108u, 162u, 216u}) {
        const Bytes before = bytesOf(contour[start - 1]);
        const Bytes first = bytesOf(contour[start]);
        EXPECT_EQ(std::max({first[0], first[1], first[2]}), 255) << start;
        EXPECT_LE(std::max({before[0], before[1], before[2]}), 128) << start;
    }
}

// run1 and run2: the first byte walks 0..255 in four passes, and the colour
// bytes of a row are the scale's colour at that number.
TEST(LookTables, RunTablesInterleaveTheirScale)
{
    for (const char* name : {"run1", "run2"}) {
        SCOPED_TRACE(name);
        const std::vector<LookEntry> entries = entriesOf(name);
        std::vector<bool> seen(256, false);
        for (std::size_t i = 0; i < 256; ++i) {
            const int number = bytesOf(entries[i])[0];
            // Row 5 is in the second pass at its second step: 64 * 1 + 1 = 65. Row 255 gives 64 *
            // 3 + 63 = 255.
            EXPECT_EQ(number, static_cast<int>(64 * (i % 4) + i / 4)) << i;
            seen[static_cast<std::size_t>(number)] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    }
}

TEST(LookTables, HueRamps)
{
    // The rows fit a hue of row * 240 / 255 whole degrees, from red at 0 to blue at 240. Row 65
    // gives 61.2, cut to 61, so red is 255 * 59 / 60 = 250.75, cut to 250.
    const std::map<int, Bytes> defaultRows = {
        {0, {255, 0, 0, 255}},     {16, {255, 63, 0, 255}},  {64, {255, 255, 0, 255}},
        {65, {250, 255, 0, 255}},  {128, {0, 255, 0, 255}},  {192, {0, 255, 255, 255}},
        {254, {0, 4, 255, 255}},   {255, {0, 0, 255, 255}},
    };
    const std::vector<LookEntry> hue = entriesOf("default");
    const std::vector<LookEntry> stepped = entriesOf("default_step");
    const std::vector<LookEntry> minMax = entriesOf("min_max");
    ASSERT_EQ(hue.size(), 256u);
    for (const auto& [row, bytes] : defaultRows)
        EXPECT_EQ(bytesOf(hue[static_cast<std::size_t>(row)]), bytes) << row;
    for (std::size_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Rows 0, 16, 32 and so on up to 240 are opaque mid grey; those between repeat default.
        if (i % 16 == 0) {
            EXPECT_DOUBLE_EQ(stepped[i].red, 128 / 255.0);
            EXPECT_DOUBLE_EQ(stepped[i].green, 128 / 255.0);
            EXPECT_DOUBLE_EQ(stepped[i].blue, 128 / 255.0);
            EXPECT_EQ(stepped[i].alpha, 1.0);
        } else {
            EXPECT_EQ(bytesOf(stepped[i]), bytesOf(hue[i]));
        }
        EXPECT_EQ(minMax[i].red, hue[i].red);
        EXPECT_EQ(minMax[i].blue, hue[i].blue);
    }
    // The four rows fit an opacity that falls by 1/128 a row from 1 to 0 at row 128, then climbs
    // again to 127/128. Fractions of 128 are exact in binary, so plain equality works.
    EXPECT_EQ(minMax[0].alpha, 1.0);
    EXPECT_EQ(minMax[127].alpha, 1.0 / 128);
    EXPECT_EQ(minMax[128].alpha, 0.0);
    EXPECT_EQ(minMax[255].alpha, 127.0 / 128);
}

TEST(LookTables, LinearRamps)
{
    struct Case {
        const char* name;
        std::array<bool, 3> lit;
    };
    const std::vector<Case> cases = {{"gray", {true, true, true}},
                                     {"pure_red", {true, false, false}},
                                     {"pure_green", {false, true, false}},
                                     {"pure_blue", {false, false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LookEntry> table = entriesOf(c.name);
        const std::vector<LookEntry> renderer = entriesOf(c.name, LookTarget::RayTracer);
        ASSERT_EQ(table.size(), 128u);
        ASSERT_EQ(renderer.size(), 128u);
        // The step of 127 visits just the first and the last row. At row 127 the lookup table gets
        // 127 / 128 = 0.992 and the ray tracer 254 / 255 = 0.996, so neither ramp reaches 1.
        for (std::size_t i = 0; i < 128; i += 127) {
            const double levels[] = {table[i].red, table[i].green, table[i].blue};
            const double renderLevels[] = {renderer[i].red, renderer[i].green, renderer[i].blue};
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(levels[k], c.lit[k] ? i / 128.0 : 0.0) << i;
                EXPECT_EQ(renderLevels[k], c.lit[k] ? 2.0 * i / 255.0 : 0.0) << i;
            }
        }
    }
}

TEST(LookTables, IndexOutsideTheTablesIsDefault)
{
    // 27 is the first number after the named tables, which end at 26 with all_blu. -1 is not tried
    // here, being the index a palette file gets.
    for (int index : {27, -2, 1000}) {
        SCOPED_TRACE(index);
        QuarnoServerOptions options;
        options.colorTableIndex = index;
        const std::vector<LookEntry> entries =
            quarno::lookTableEntries(options, LookTarget::LookupTable);
        ASSERT_EQ(entries.size(), 256u);
        EXPECT_EQ(bytesOf(entries[65]), (Bytes{250, 255, 0, 255}));
    }
}

// Builds the record of a palette read from a file. ids and points must have the same length, since
// position k in each list describes the same point; a point holds red, green, blue and alpha in
// that order.
QuarnoServerOptions paletteRecord(const std::vector<int>& ids,
                                  const std::vector<std::array<double, 4>>& points)
{
    QuarnoServerOptions options;
    options.colorTableIndex = quarno::kPaletteFileTable;
    options.paletteIds = ids;
    for (const auto& p : points) {
        options.paletteR.push_back(p[0]);
        options.paletteG.push_back(p[1]);
        options.paletteB.push_back(p[2]);
        options.paletteA.push_back(p[3]);
    }
    return options;
}

TEST(LookTables, PaletteFileTable)
{
    // The table has one row for each id up to the largest, here 256. Row 128 lies 128/255 of the
    // way to the second point, so red is 1 - 0.502 = 0.498; alpha is interpolated like the
    // colours.
    const QuarnoServerOptions ends = paletteRecord({0, 255}, {{1, 0, 0.5, 1}, {0, 1, 0.5, 0}});
    const std::vector<LookEntry> line = quarno::lookTableEntries(ends, LookTarget::LookupTable);
    ASSERT_EQ(line.size(), 256u);
    EXPECT_EQ(line[0].red, 1.0);
    EXPECT_EQ(line[255].green, 1.0);
    EXPECT_DOUBLE_EQ(line[128].red, 1.0 - 128.0 / 255);
    EXPECT_DOUBLE_EQ(line[128].green, 128.0 / 255);
    EXPECT_DOUBLE_EQ(line[128].blue, 0.5);
    EXPECT_DOUBLE_EQ(line[128].alpha, 1.0 - 128.0 / 255);

    // Before the first point the table rises from transparent black.
    const QuarnoServerOptions late = paletteRecord({3, 5}, {{0.8, 0.4, 0.2, 1}, {0, 0, 0, 1}});
    const std::vector<LookEntry> rising = quarno::lookTableEntries(late, LookTarget::LookupTable);
    ASSERT_EQ(rising.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        const double share = (i + 1) / 4.0;
        EXPECT_DOUBLE_EQ(rising[i].red, 0.8 * share) << i;
        EXPECT_DOUBLE_EQ(rising[i].blue, 0.2 * share) << i;
        EXPECT_DOUBLE_EQ(rising[i].alpha, share) << i;
    }
    EXPECT_DOUBLE_EQ(rising[4].red, 0.4);
    EXPECT_EQ(rising[5].red, 0.0);
}

// A stand-in for vtkLookupTable that records the calls.
struct RecordingTable {
    // A list instead of a single number, so that a second resize would show.
    std::vector<long long> sizes;
    std::vector<std::array<double, 5>> values;
    void SetNumberOfTableValues(long long n) { sizes.push_back(n); }
    void SetTableValue(long long i, double r, double g, double b, double a)
    {
        values.push_back({static_cast<double>(i), r, g, b, a});
    }
};

TEST(LookTables, SelectLookTableFillsTheTable)
{
    QuarnoServerOptions options;
    options.colorTableIndex = *quarno::namedColourTableIndex("volren_rgb");
    RecordingTable table;
    quarno::SelectLookTable(&options, &table);
    EXPECT_EQ(table.sizes, std::vector<long long>{4});
    ASSERT_EQ(table.values.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(table.values[i][0], static_cast<double>(i));
    EXPECT_EQ(table.values[1][1], 1.0);
    EXPECT_DOUBLE_EQ(table.values[3][4], 150 / 255.0);
    // Without kaleiroMode the rows go to the table object, and the palette lists stay as they
    // were.
    EXPECT_TRUE(options.paletteR.empty());
}

TEST(LookTables, RayTracerModeAppendsColours)
{
    struct Case {
        const char* name;
        std::size_t count;
    };
    for (const Case& c : std::vector<Case>{{"default", 256}, {"gray", 128}, {"all_red", 1}}) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions options;
        options.kaleiroMode = true;
        options.colorTableIndex = *quarno::namedColourTableIndex(c.name);
        options.paletteR = {0.25};
        options.paletteG = {0.25};
        options.paletteB = {0.25};
        // The table pointer is null because this mode must work without one; the cast supplies the
        // type that a plain nullptr lacks. Calling twice shows that colours are appended, not
        // replaced: gray ends with 1 + 2 * 128 = 257 values, the old 0.25 still in front.
        quarno::SelectLookTable(&options, static_cast<RecordingTable*>(nullptr));
        quarno::SelectLookTable(&options, static_cast<RecordingTable*>(nullptr));
        ASSERT_EQ(options.paletteR.size(), 1 + 2 * c.count);
        ASSERT_EQ(options.paletteB.size(), 1 + 2 * c.count);
        EXPECT_EQ(options.paletteR[0], 0.25);
        const std::vector<LookEntry> expected = entriesOf(c.name, LookTarget::RayTracer);
        for (std::size_t i = 0; i < c.count; ++i) {
            // Red is read from the first copy and green from the second, so both calls are
            // checked.
            EXPECT_EQ(options.paletteR[1 + i], expected[i].red) << i;
            EXPECT_EQ(options.paletteG[1 + c.count + i], expected[i].green) << i;
        }
        EXPECT_TRUE(options.paletteA.empty());
    }

    QuarnoServerOptions stepped;
    stepped.kaleiroMode = true;
    stepped.colorTableIndex = *quarno::namedColourTableIndex("default_step");
    quarno::SelectLookTable(&stepped, static_cast<RecordingTable*>(nullptr));
    ASSERT_EQ(stepped.paletteR.size(), 256u);
    // The lists were empty before the call, so position and row agree; 16 and 240 are grey rows,
    // while row 1 keeps its hue.
    EXPECT_DOUBLE_EQ(stepped.paletteR[16], 128 / 255.0);
    EXPECT_DOUBLE_EQ(stepped.paletteB[240], 128 / 255.0);
    EXPECT_EQ(stepped.paletteR[1], 1.0);

    QuarnoServerOptions palette = paletteRecord({0, 1}, {{1, 0, 0, 1}, {0, 0, 1, 1}});
    palette.kaleiroMode = true;
    quarno::SelectLookTable(&palette, static_cast<RecordingTable*>(nullptr));
    // A palette table already has its points in these lists, so the call must not append the
    // interpolated rows to them.
    EXPECT_EQ(palette.paletteR, (std::vector<double>{1, 0}));
}

} // namespace
