/*
 * Fills one colour map per particle type and paints the maps as bars into a finished picture.
 * buildColourMaps serves both get_colourmaps forms: it takes each palette from a file or from the
 * viewer's table, and sorts the map once its entries are in. add_colorbar later looks colours up
 * in those maps, so it needs the same ptypes and color_is_vector keys that built them.
 */
#include "scene/kaleiroutils.h"

#include <fstream>
#include <iostream>
#include <string>

#include "support/error_handling.h"
#include "support/input_files.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"

namespace quarno {

namespace {

const char kUnit[] = "kaleiro/kaleiroutils";

// ptypes sizes the map list and the per-type loops: a negative count would
// become a huge size.
int readTypeCount(paramfile& params)
{
    const int ptypes = params.find<int>("ptypes", 1);
    if (ptypes < 0)
        VELMAR_FAIL(kUnit, "ptypes must not be negative (" + dataToString(ptypes) + ")");
    return ptypes;
}

// Spreads the table evenly over 0 to 1: three entries land at 0, 0.5 and 1. Components are taken
// as they are, without the division by 255 that palette files need.
void addViewerTable(const ViewerColourTable& viewerTable, COLOURMAP& map)
{
    // Calling an empty std::function would throw its own exception; this reports the lack as the
    // other failures are.
    if (!viewerTable)
        VELMAR_FAIL(kUnit, "no viewer colour table to take the palette from");
    const ColourTableEntries table = viewerTable();
    const tsize m = table.red.size();
    if (table.green.size() != m || table.blue.size() != m)
        VELMAR_FAIL(kUnit, "the viewer's colour table lists differ in length");
    // One entry has no spacing; its position does not matter, as a map of one
    // entry gives that entry everywhere.
    const double step = (m > 1) ? 1.0 / double(m - 1) : 0.0;
    for (tsize j = 0; j < m; ++j)
        map.addVal(double(j) * step,
                   COLOUR(float(table.red[j]), float(table.green[j]), float(table.blue[j])));
}

// viewerTable is null in the stand-alone form. A pointer to an empty function still counts as the
// viewer form and fails only when a palette is "none".
void buildColourMaps(paramfile& params, std::vector<COLOURMAP>& maps,
                     const ViewerColourTable* viewerTable)
{
    const int ptypes = readTypeCount(params);
    // Replaces any earlier maps, so entries from a previous call are not mixed with the new ones.
    maps.assign(tsize(ptypes), COLOURMAP());
    if (mpiMgr.master())
        std::cout << "building color maps (" << ptypes << ")..." << std::endl;
    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        if (params.find<bool>("color_is_vector" + ts, false)) {
            if (mpiMgr.master())
                std::cout << " color of ptype " << t << " is vector, so no colormap to load ..."
                          << std::endl;
        } else if (viewerTable) {
            const std::string file = params.find<std::string>("palette" + ts, "none");
            std::cout << "paletteFile:" << file << std::endl;
            if (file == "none")
                addViewerTable(*viewerTable, maps[t]);
            else
                read_palette_file(file, t, maps[t]);
        } else {
            read_palette_file(params.find<std::string>("palette" + ts), t, maps[t]);
        }
        // Adding entries and sorting are separate steps; colouring refuses a map that is not
        // sorted.
        maps[t].sortMap();
    }
}

} // namespace

// Leaves map unsorted, so the caller must sort it before looking colours up. On a failure midway
// the entries read so far stay in map.
void read_palette_file(const std::string& name, int type, COLOURMAP& map)
{
    const std::string kind = unreadableInputKind(name);
    if (!kind.empty())
        VELMAR_FAIL(kUnit, "could not open palette file  <" + name + ">: it is " + kind);
    std::ifstream in(name);
    if (!in)
        VELMAR_FAIL(kUnit, "could not open palette file  <" + name + ">");
    const std::string unreadable = "could not read palette file  <" + name + ">";
    std::string word1, word2;
    long long n = 0;
    // The signed count lets a negative number be seen and refused. Zero is accepted and adds
    // nothing.
    if (!(in >> word1 >> word2 >> n) || n < 0)
        VELMAR_FAIL(kUnit, unreadable);
    if (mpiMgr.master())
        std::cout << " loading " << n << " entries of color table of ptype " << type << std::endl;
    const double step = (n > 1) ? 1.0 / double(n - 1) : 0.0;
    // Entries are added as they are read, so an announced count far beyond
    // what the file holds fails at the file's end, not at an allocation.
    for (long long k = 0; k < n; ++k) {
        float32 r, g, b;
        if (!(in >> r >> g >> b))
            VELMAR_FAIL(kUnit, unreadable);
        map.addVal(double(k) * step, COLOUR(r / 255.f, g / 255.f, b / 255.f));
    }
}

void get_colourmaps(paramfile& params, std::vector<COLOURMAP>& maps,
                    const ViewerColourTable& viewerTable)
{
    buildColourMaps(params, maps, &viewerTable);
}

void get_colourmaps(paramfile& params, std::vector<COLOURMAP>& maps)
{
    buildColourMaps(params, maps, nullptr);
}

// Bars are stacked in type order and overwrite the picture, so this belongs after rendering.
void add_colorbar(paramfile& params, arr2<COLOUR>& pic, std::vector<COLOURMAP>& amap)
{
    const int ptypes = readTypeCount(params);
    const tsize xres = pic.size1();
    const int64 yres = int64(pic.size2());
    int64 offset = 0;
    for (int t = 0; t < ptypes; ++t) {
        if (params.find<bool>("color_is_vector" + dataToString(t), false)) {
            std::cout << " adding no color bar for type " << t << " as it is color vector ..."
                      << std::endl;
            // Skips the offset step as well, so a colour-vector type leaves no gap between the
            // bars.
            continue;
        }
        std::cout << " adding color bar for type " << t << " ..." << std::endl;
        if (tsize(t) >= amap.size())
            VELMAR_FAIL(kUnit, "no colour map for particle type " + dataToString(t));
        for (tsize x = 0; x < xres; ++x) {
            // The position stays below 1: in an image 800 wide the last column takes 799 / 800.
            const COLOUR c = amap[t].getVal(double(x) / double(xres));
            // A bar is clipped at the image's top edge: an image of fewer rows
            // than the bars need shows what fits.
            for (int64 k = 0; k < 10; ++k) {
                // Signed, so rows past the edge become negative and can be tested. With 600 rows
                // the first bar fills 599 to 590 and the second 589 to 580.
                const int64 row = yres - 1 - offset - k;
                if (row >= 0)
                    pic[x][row] = c;
            }
        }
        offset += 10;
    }
}

} // namespace quarno
