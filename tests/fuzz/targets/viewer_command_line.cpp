// The viewer's option setter on a fuzzed argument list (one word a line),
// up to the finished record: the option table, the completion, the table
// header, the cycle file, the palette and the renderer's parameter file it
// reads. Nothing is rendered and no column is loaded.
//
// Input: the words, then "@@FILE@@" and the side files in the order of
// viewerSideFiles() (t.bin.head, c.txt, p.txt, k.par); "@/" in a word names
// the scratch directory. Checks: two setters given the same words agree
// (result, messages, history, the counts and indices of the record); after
// success the axes name columns of the header, the image count is not
// negative and a palette in use is a well-formed one.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Colour/LookTables.h"
#include "Options/OptionsSetter.h"
#include "SetterRun.h"
#include "ViewerTarget.h"

namespace quarno {}
using namespace quarno;

namespace {

void checkPalette(const QuarnoServerOptions& o)
{
    const std::size_t n = o.paletteIds.size();
    if (o.paletteR.size() != n || o.paletteG.size() != n || o.paletteB.size() != n ||
        o.paletteA.size() != n)
        fuzz::fail("palette lists of different lengths");
    if (n < 2)
        fuzz::fail("a palette in use with fewer than two points");
    for (std::size_t i = 0; i < n; ++i) {
        if (o.paletteIds[i] < 0 || (i > 0 && o.paletteIds[i] <= o.paletteIds[i - 1]))
            fuzz::fail("palette ids not rising from 0 or more");
        for (double c : {o.paletteR[i], o.paletteG[i], o.paletteB[i], o.paletteA[i]})
            if (!(c >= 0.0 && c <= 1.0))
                fuzz::fail("palette component outside 0..1");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = fuzz::splitParts(data, size, 5);
    std::vector<std::string> words;
    for (const std::string& line : fuzz::splitLines(parts[0])) {
        std::string word;
        if (!fuzz::scratchPaths(line, word))
            return 0;
        words.push_back(word);
    }
    fuzz::resetScratch();
    fuzz::writeViewerSideFiles(parts);

    const quarno_test::ParseOutcome first = fuzz::runSetterTwice(words, "words");
    if (first.status != 0)
        return 0;

    const QuarnoServerOptions& o = first.options;
    if (o.imageCount < 0)
        fuzz::fail("negative image count");
    if (o.volume != "yes" && o.nCols > 0)
        for (int column : {o.xColumn, o.yColumn, o.zColumn})
            if (column < 0 || column >= o.nCols)
                fuzz::fail("an axis index outside the header's columns");
    if (o.colorTableIndex == kPaletteFileTable)
        checkPalette(o);
    return 0;
}
