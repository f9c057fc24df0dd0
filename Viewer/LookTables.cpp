/*
 * Turns a colour table's name into its number by a linear search through a fixed list, giving
 * nullopt for an unknown name.
 */
#include "LookTables.h"

#include <array>

namespace quarno {

namespace {

// A name's position is the index returned: "efield" is 2, "all_blu" 26. Inserting a name before
// others would renumber them.
constexpr std::array<const char*, 27> kTableNames = {
    "default",         "default_step",  "efield",       "glow",       "gray",
    "min_max",         "physics_contour", "pure_red",   "pure_green", "pure_blue",
    "run1",            "run2",          "sar",          "temperature", "tensteps",
    "volren_glow",     "volren_green",  "volren_rgb",   "volren_twolevel", "all_yellow",
    "all_cyane",       "all_violet",    "all_white",    "all_black",  "all_red",
    "all_green",       "all_blu",
};

} // namespace

std::optional<int> namedColourTableIndex(const std::string& name)
{
    for (std::size_t index = 0; index < kTableNames.size(); ++index) {
        if (name == kTableNames[index])
            return static_cast<int>(index);
    }
    return std::nullopt;
}

} // namespace quarno
