#ifndef QUARNO_LOOKTABLES_H
#define QUARNO_LOOKTABLES_H

// The viewer's colour tables: 27 named tables (colorTableIndex 0 to 26) and
// the table interpolated from a palette file (index -1); any other index
// gives "default". Entries are red, green, blue and alpha in 0..1.
//
// A pipe fills its lookup table with SelectLookTable (the scalar range, the
// scale and the Build call stay with the pipe). In ray-tracer mode no table
// is filled: the colours of the chosen table are appended to the record's
// paletteR, paletteG and paletteB, after whatever they already hold, for the
// renderer's colour maps; a palette file appends nothing, as its points are
// there already.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// The colorTableIndex of a table built from the record's palette lists.
inline constexpr int kPaletteFileTable = -1;

// The index of a named table; names are compared exactly.
std::optional<int> namedColourTableIndex(const std::string& name);
// The names of the named tables, by index.
std::vector<std::string> namedColourTableNames();

struct LookEntry {
    double red, green, blue, alpha;
};

// The renderer takes the grey and single-colour ramps at full scale
// (2i / 255) where a lookup table stops one step short of 1 (i / 128).
enum class LookTarget { LookupTable, RayTracer };

// The entries of the table that colorTableIndex chooses.
std::vector<LookEntry> lookTableEntries(const QuarnoServerOptions& options, LookTarget target);

// Ray-tracer mode: appends the chosen table's colours to the palette lists.
void appendLookTableColours(QuarnoServerOptions& options);

// LookupTable is vtkLookupTable or anything with its two calls
// SetNumberOfTableValues(n) and SetTableValue(i, r, g, b, a). The table may
// be null in ray-tracer mode.
template <typename LookupTable>
void SelectLookTable(QuarnoServerOptions* options, LookupTable* table)
{
    if (options->kaleiroMode) {
        appendLookTableColours(*options);
        return;
    }
    const std::vector<LookEntry> entries = lookTableEntries(*options, LookTarget::LookupTable);
    table->SetNumberOfTableValues(static_cast<long long>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LookEntry& e = entries[i];
        table->SetTableValue(static_cast<long long>(i), e.red, e.green, e.blue, e.alpha);
    }
}

} // namespace quarno

#endif
