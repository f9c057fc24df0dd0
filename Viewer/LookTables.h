#ifndef QUARNO_LOOKTABLES_H
#define QUARNO_LOOKTABLES_H

// The viewer's colour tables: 27 named tables (index 0 to 26) and the table
// interpolated from a palette file (index -1).

#include <optional>
#include <string>

namespace quarno {

// The colorTableIndex of a table built from the record's palette lists.
inline constexpr int kPaletteFileTable = -1;

// The index of a named table; names are compared exactly.
std::optional<int> namedColourTableIndex(const std::string& name);

} // namespace quarno

#endif
