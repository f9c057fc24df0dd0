/*
 * Builds a colour table as a list of entries from the index in the options. lookTableEntries gets
 * a function from builderFor, which appends its entries to an empty vector: a hue ramp or a
 * variant of it, a grey or single-channel ramp, byte rows, one flat colour, or lines drawn between
 * palette points. Table lengths differ, from one entry for a flat colour to 256 for the hue ramp,
 * so callers have to use the size returned.
 */
#include "Colour/LookTables.h"

#include <array>

#include "Colour/Color.h"
#include "Colour/ColourTables/ColourTables.h"

namespace quarno {

namespace {

using Entries = std::vector<LookEntry>;
using Builder = void (*)(const QuarnoServerOptions& options, LookTarget target, Entries& out);

LookEntry fromBytes(const Rgb8& row)
{
    return {row[0] / 255.0, row[1] / 255.0, row[2] / 255.0, 1.0};
}

LookEntry fromBytes(const Rgba8& row)
{
    return {row[0] / 255.0, row[1] / 255.0, row[2] / 255.0, row[3] / 255.0};
}

template <typename Row, std::size_t N>
void copyBytes(const std::array<Row, N>& table, Entries& out)
{
    for (const Row& row : table)
        out.push_back(fromBytes(row));
}

// Hue ramp from red (0 degrees) to blue (240), through Color's conversion.
void lutDefault(const QuarnoServerOptions&, LookTarget, Entries& out)
{
    for (int i = 0; i < 256; ++i) {
        Color colour;
        // The cast cuts the hue down to whole degrees: entry 128 gets 120.47, so 120, which is
        // pure green, and entry 255 gets exactly 240.
        colour.setHSV(static_cast<int>(i * 240.0 / 255.0), 255, 255);
        out.push_back({colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0});
    }
}

// The hue ramp with a grey line every sixteenth entry, for contours.
void lutDefaultStep(const QuarnoServerOptions& options, LookTarget target, Entries& out)
{
    const std::size_t first = out.size();
    lutDefault(options, target, out);
    const Color grey(128, 128, 128, 255);
    // Writes 16 lines, at entries 0, 16 and so on to 240; the last entry stays blue. The bound 256
    // has to match the count that lutDefault appends.
    for (std::size_t i = 0; i < 256; i += 16)
        out[first + i] = {grey.red / 255.0, grey.green / 255.0, grey.blue / 255.0, 1.0};
}

// The hue ramp, transparent in the middle so that the extremes stand out.
void lutMinMax(const QuarnoServerOptions& options, LookTarget target, Entries& out)
{
    const std::size_t first = out.size();
    lutDefault(options, target, out);
    // Alpha falls from 1 at entry 0 to 0 at entry 128, then rises to 127 / 128 at entry 255.
    for (int i = 0; i < 256; ++i)
        out[first + static_cast<std::size_t>(i)].alpha = (i < 128 ? 128 - i : i - 128) / 128.0;
}

// Ramps of 128 entries; the lookup table stops one step below 1, the
// renderer's colour map reaches 254 / 255.
void addRamp(LookTarget target, bool red, bool green, bool blue, Entries& out)
{
    for (int i = 0; i < 128; ++i) {
        const double level = target == LookTarget::RayTracer ? 2.0 * i / 255.0 : i / 128.0;
        out.push_back({red ? level : 0.0, green ? level : 0.0, blue ? level : 0.0, 1.0});
    }
}

void lutGray(const QuarnoServerOptions&, LookTarget t, Entries& out)
{
    addRamp(t, true, true, true, out);
}
void lutPureRed(const QuarnoServerOptions&, LookTarget t, Entries& out)
{
    addRamp(t, true, false, false, out);
}
void lutPureGreen(const QuarnoServerOptions&, LookTarget t, Entries& out)
{
    addRamp(t, false, true, false, out);
}
void lutPureBlue(const QuarnoServerOptions&, LookTarget t, Entries& out)
{
    addRamp(t, false, false, true, out);
}

// The table is a template argument, so each instantiation is a function of its own with the
// Builder signature and can stand in kNamedTables.
template <const auto& Table>
void lutBytes(const QuarnoServerOptions&, LookTarget, Entries& out)
{
    copyBytes(Table, out);
}

template <int R, int G, int B>
void lutSingle(const QuarnoServerOptions&, LookTarget, Entries& out)
{
    out.push_back({R, G, B, 1.0});
}

// The palette file's points, joined by straight lines; before the first
// point the table rises from transparent black. Each point's own entry
// holds its colour, and the next segment starts from the values written
// there.
void lutFile(const QuarnoServerOptions& options, LookTarget target, Entries& out)
{
    // This comes before the test for an empty list, so the ray tracer gets no default ramp in
    // place of absent points either.
    if (target == LookTarget::RayTracer)
        return;
    const std::vector<int>& ids = options.paletteIds;
    if (ids.empty() || ids.back() < 0) {
        lutDefault(options, target, out);
        return;
    }
    const std::size_t first = out.size();
    // The last id sets the size, so the ids have to rise: an earlier id above it would index past
    // the end. The palette lists are read at the same k and need as many items as paletteIds.
    out.resize(first + static_cast<std::size_t>(ids.back()) + 1, {0.0, 0.0, 0.0, 0.0});
    // Starting at -1 lets the first segment cover entry 0. With red 0.9 at id 2 and 0.3 at id 4,
    // the first gap is 3 and gives 0.3, 0.6, 0.9; the next is 2 and gives 0.6, 0.3.
    int previousId = -1;
    LookEntry previous{0.0, 0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const LookEntry point{options.paletteR[k], options.paletteG[k], options.paletteB[k],
                              options.paletteA[k]};
        const int gap = ids[k] - previousId;
        if (gap <= 0)
            continue; // never so after the palette reader's checks
        for (int j = 1; j <= gap; ++j) {
            LookEntry& entry = out[first + static_cast<std::size_t>(previousId + j)];
            entry.red = previous.red + j * ((point.red - previous.red) / gap);
            entry.green = previous.green + j * ((point.green - previous.green) / gap);
            entry.blue = previous.blue + j * ((point.blue - previous.blue) / gap);
            entry.alpha = previous.alpha + j * ((point.alpha - previous.alpha) / gap);
        }
        previousId = ids[k];
        previous = out[first + static_cast<std::size_t>(previousId)];
    }
}

// A row's position is the number stored in colorTableIndex, so inserting or moving a row changes
// what an existing index selects; a new table belongs at the end.
struct NamedTable {
    const char* name;
    Builder build;
};

// Index = position in this list.
const std::array<NamedTable, 27> kNamedTables = {{
    {"default", lutDefault},
    {"default_step", lutDefaultStep},
    {"efield", lutBytes<kEFieldTable>},
    {"glow", lutBytes<kGlowTable>},
    {"gray", lutGray},
    {"min_max", lutMinMax},
    {"physics_contour", lutBytes<kPhysicsContourTable>},
    {"pure_red", lutPureRed},
    {"pure_green", lutPureGreen},
    {"pure_blue", lutPureBlue},
    {"run1", lutBytes<kRun1Table>},
    {"run2", lutBytes<kRun2Table>},
    {"sar", lutBytes<kSarTable>},
    {"temperature", lutBytes<kTemperatureTable>},
    {"tensteps", lutBytes<kTenStepsTable>},
    {"volren_glow", lutBytes<kVolRenGlowTable>},
    {"volren_green", lutBytes<kVolRenGreenTable>},
    {"volren_rgb", lutBytes<kVolRenRgbTable>},
    {"volren_twolevel", lutBytes<kVolRenTwoLevelTable>},
    {"all_yellow", lutSingle<1, 1, 0>},
    {"all_cyane", lutSingle<0, 1, 1>},
    {"all_violet", lutSingle<1, 0, 1>},
    {"all_white", lutSingle<1, 1, 1>},
    {"all_black", lutSingle<0, 0, 0>},
    {"all_red", lutSingle<1, 0, 0>},
    {"all_green", lutSingle<0, 1, 0>},
    {"all_blu", lutSingle<0, 0, 1>},
}};

Builder builderFor(int index)
{
    // Tested before the range check, which would send -1 to the default ramp.
    if (index == kPaletteFileTable)
        return lutFile;
    if (index < 0 || index >= static_cast<int>(kNamedTables.size()))
        return lutDefault;
    return kNamedTables[static_cast<std::size_t>(index)].build;
}

} // namespace

std::optional<int> namedColourTableIndex(const std::string& name)
{
    for (std::size_t index = 0; index < kNamedTables.size(); ++index) {
        if (name == kNamedTables[index].name)
            return static_cast<int>(index);
    }
    return std::nullopt;
}

std::vector<std::string> namedColourTableNames()
{
    std::vector<std::string> names;
    for (const NamedTable& table : kNamedTables)
        names.emplace_back(table.name);
    return names;
}

std::vector<LookEntry> lookTableEntries(const QuarnoServerOptions& options, LookTarget target)
{
    Entries entries;
    builderFor(options.colorTableIndex)(options, target, entries);
    return entries;
}

void appendLookTableColours(QuarnoServerOptions& options)
{
    // The entries are a separate vector, so the lists may grow during the loop. Alpha is dropped,
    // and each further call appends the colours again.
    for (const LookEntry& entry : lookTableEntries(options, LookTarget::RayTracer)) {
        options.paletteR.push_back(entry.red);
        options.paletteG.push_back(entry.green);
        options.paletteB.push_back(entry.blue);
    }
}

} // namespace quarno
