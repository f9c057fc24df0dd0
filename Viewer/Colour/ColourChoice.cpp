/*
 * Turns the colour table and glyph names held in the options into numbers written back to the same
 * record, by exact comparison.
 */
#include "Colour/ColourChoice.h"

#include <array>

#include "Colour/LookTables.h"
#include "Colour/PaletteFile.h"

namespace quarno {

namespace {

// A name's position is the stored shape number, so "cone" gives 2 and reordering the list changes
// the shapes.
constexpr std::array<const char*, 5> kGlyphNames = {"pixel", "sphere", "cone", "cylinder",
                                                    "cube"};

} // namespace

void chooseColourTable(QuarnoServerOptions& options, std::ostream& errors)
{
    if (const auto index = namedColourTableIndex(options.colorTable)) {
        options.colorTableIndex = *index;
        return;
    }
    // No file is read, and colorTableIndex keeps its earlier value.
    if (options.colorTable == "none")
        return;
    const bool usable = readPaletteFile(options.colorTable, options, errors);
    options.colorTableIndex = usable ? kPaletteFileTable : 0;
}

void chooseGlyphShape(QuarnoServerOptions& options)
{
    for (std::size_t shape = 0; shape < kGlyphNames.size(); ++shape) {
        if (options.glyphs == kGlyphNames[shape]) {
            options.glyphShape = static_cast<int>(shape);
            return;
        }
    }
}

} // namespace quarno
