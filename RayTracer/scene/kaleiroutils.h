#ifndef QUARNO_KALEIRO_KALEIROUTILS_H
#define QUARNO_KALEIRO_KALEIROUTILS_H

// Colour maps of the particle types and the colour bars drawn into the image.
//
// A palette file is text read as white-space separated tokens: two words
// (ignored), the entry count n, then n triples r g b on the scale 0 to 255.
// Entry k sits at position k / (n - 1). A file that cannot be opened fails
// with "could not open palette file  <name>", one that ends before its n-th
// triple or holds a token that is not a number with "could not read palette
// file  <name>". Keys: ptypes, color_is_vector<t>, palette<t>.

#include <functional>
#include <vector>

#include "support/arr.h"
#include "support/colour.h"
#include "support/paramfile.h"
#include "scene/anything_map.h"

namespace quarno {

// The entries of the viewer's colour table, components 0 to 1, one element
// per entry in each list.
struct ColourTableEntries {
    std::vector<double> red, green, blue;
};

// Asked once for every type whose palette is "none"; the viewer answers with
// its current colour table (the lists as its table selection leaves them).
typedef std::function<ColourTableEntries()> ViewerColourTable;

// One map per type (maps gets ptypes entries, each sorted; a colour-vector
// type's map stays empty). Inside the viewer palette<t> defaults to "none",
// which takes viewerTable, and every type prints "paletteFile:<value>".
void get_colourmaps(paramfile& params, std::vector<COLOURMAP>& maps,
                    const ViewerColourTable& viewerTable);
// The stand-alone form: palette<t> must be given ("Cannot find the key ...").
void get_colourmaps(paramfile& params, std::vector<COLOURMAP>& maps);

// Adds the n entries of a palette file to map, in file order.
void read_palette_file(const std::string& name, int type, COLOURMAP& map);

// One bar of ten rows per colour-mapped type, from the bottom row up, column x
// taking the type's colour at x / xres. Rows outside the image are not
// drawn; a type without a map is refused.
void add_colorbar(paramfile& params, arr2<COLOUR>& pic, std::vector<COLOURMAP>& amap);

} // namespace quarno

#endif
