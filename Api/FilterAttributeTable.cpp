/*
 * Maps each filter attribute code to a line that says which option key it stands for and where in
 * FilterEnv its value goes. Small builder functions fill the lines of one constant table, each
 * setting just the members its kind uses and leaving the rest at their defaults.
 * findFilterAttribute searches that table, and a second array lists the list-file slots. Nothing
 * changes after start-up, so lookups need no lock. The builders are ordinary functions, so the
 * table may be filled during static initialisation; another file's static initialiser should not
 * rely on it.
 */
#include "FilterAttributeTable.h"

#include <iterator>

namespace quarno {

// A const at namespace scope is normally private to its file; the extern declaration in the header
// is what makes this one visible to others, so the include must stay.
const char* const kNoListFile = "NoFile";

namespace {

// Expands to two arguments, the member's offset and its size in bytes. That is why text, with four
// parameters, is called with three, and pair, with six, is called with four. Taking both from one
// name keeps the width in step with the record when a field is resized.
#define FILTER_FIELD(member) offsetof(FilterEnv, member), sizeof(FilterEnv::member)

using V = FilterValue;

FilterAttribute text(int code, const char* key, std::size_t field, std::size_t width)
{
    FilterAttribute line{code, key, V::Text};
    line.field = field;
    line.width = width;
    return line;
}

// The presence of a word picks the kind: 2008 carries "AND" and becomes Fixed, while 2005 has none
// and becomes Switch. No field is named, so width stays 0.
FilterAttribute flagOnly(int code, const char* key, const char* fixedWord = nullptr)
{
    FilterAttribute line{code, key, fixedWord ? V::Fixed : V::Switch};
    line.word = fixedWord;
    return line;
}

// Each half keeps its own width, as the two fields need not be the same size: 2116 names numbinA
// and numbinB under the one key numbin.
FilterAttribute pair(int code, const char* key, std::size_t field, std::size_t width,
                     std::size_t field2, std::size_t width2)
{
    FilterAttribute line{code, key, V::Pair};
    line.field = field;
    line.width = width;
    line.field2 = field2;
    line.width2 = width2;
    return line;
}

// Reuses general members: field is the slot for the generated file's name, not for the words, and
// word is the file name's suffix. wordsPerLine is the group size, 3 for 2006 and 1 for 2103.
FilterAttribute list(int code, const char* key, std::size_t slot, std::size_t width,
                     const char* suffix, int wordsPerLine)
{
    FilterAttribute line{code, key, V::List};
    line.field = slot;
    line.width = width;
    line.word = suffix;
    line.wordsPerLine = wordsPerLine;
    return line;
}

// A reset of a list also empties the list's slot (slot 0: none).
FilterAttribute reset(int code, int clears, std::size_t slot = 0, std::size_t width = 0)
{
    // The key is null because a reset passes no option of its own. Code 2007 clears 2006 and
    // repeats its slot, while 2019 clears 2018, a switch, and leaves slot and width at 0. A list's
    // reset must name the same slot as the list, or the old file name would outlive the flag.
    FilterAttribute line{code, nullptr, V::Reset};
    line.clears = clears;
    line.field = slot;
    line.width = width;
    return line;
}

FilterAttribute histogram(int code, const char* key, std::size_t field, std::size_t width)
{
    // Stored like any text, so only the kind differs; it marks the line for the special treatment
    // of the empty value.
    FilterAttribute line = text(code, key, field, width);
    line.kind = V::Histogram;
    return line;
}

// Codes are unique but keys are not: 2100 and 2106 both pass perc, yet store into perc and perc2,
// so a value set through one code does not overwrite the other's. Look lines up by code, never by
// key. When adding a line, give it an unused code, as a repeated one would be hidden by the
// earlier line.
const FilterAttribute kTable[] = {
    text(2000, "op", FILTER_FIELD(op)),
    text(2001, "file", FILTER_FIELD(file)),
    text(2002, "field", FILTER_FIELD(field)),
    text(2003, "outcol", FILTER_FIELD(outcol)),
    text(2004, "out", FILTER_FIELD(out)),
    flagOnly(2005, "append"),
    list(2006, "limits", FILTER_FIELD(limitsListFile), "_limitsList.txt", 3),
    reset(2007, 2006, FILTER_FIELD(limitsListFile)),
    flagOnly(2008, "operator", "AND"),
    flagOnly(2009, "operator", "OR"),
    text(2010, "resolution", FILTER_FIELD(resolution)),
    text(2011, "points", FILTER_FIELD(points)),
    flagOnly(2012, "tsc"),
    flagOnly(2013, "ngp"),
    flagOnly(2014, "cic"),
    text(2015, "gridOrigin", FILTER_FIELD(gridOrigin)),
    text(2016, "gridSpacing", FILTER_FIELD(gridSpacing)),
    text(2017, "box", FILTER_FIELD(box)),
    flagOnly(2018, "periodic"),
    reset(2019, 2018),
    reset(2020, 2005),
    text(2100, "perc", FILTER_FIELD(perc)),
    text(2101, "iseed", FILTER_FIELD(iseed)),
    text(2102, "start", FILTER_FIELD(start)),
    list(2103, "filelist", FILTER_FIELD(appendListFile), "_appendList.txt", 1),
    reset(2104, 2103, FILTER_FIELD(appendListFile)),
    text(2105, "newnames", FILTER_FIELD(newnames)),
    text(2106, "perc", FILTER_FIELD(perc2)),
    text(2107, "newres", FILTER_FIELD(newres)),
    text(2108, "threshold", FILTER_FIELD(threshold)),
    text(2109, "skip", FILTER_FIELD(skip)),
    list(2110, "geometry", FILTER_FIELD(geometryListFile), "_geometry.txt", 2),
    reset(2111, 2110, FILTER_FIELD(geometryListFile)),
    text(2112, "startingcell", FILTER_FIELD(startingcell)),
    flagOnly(2113, "density"),
    text(2114, "volume", FILTER_FIELD(volume)),
    text(2115, "numbin", FILTER_FIELD(numbin)),
    pair(2116, "numbin", FILTER_FIELD(numbinA), FILTER_FIELD(numbinB)),
    pair(2117, "infiles", FILTER_FIELD(infilesA), FILTER_FIELD(infilesB)),
    text(2118, "center", FILTER_FIELD(center)),
    text(2119, "radius", FILTER_FIELD(radius)),
    text(2120, "outvalue", FILTER_FIELD(outvalue)),
    text(2121, "invalue", FILTER_FIELD(invalue)),
    text(2122, "compute", FILTER_FIELD(compute)),
    flagOnly(2123, "size", "HUGE"),
    flagOnly(2124, "size", "SMALLEST"),
    text(2125, "size", FILTER_FIELD(size)),
    list(2126, "filelist", FILTER_FIELD(mergeListFile), "_merge.txt", 2),
    flagOnly(2127, "nodensity"),
    flagOnly(2128, "avg"),
    flagOnly(2129, "delete"),
    text(2130, "numrows", FILTER_FIELD(numrows)),
    pair(2131, "rangerows", FILTER_FIELD(rangerowsA), FILTER_FIELD(rangerowsB)),
    text(2132, "rangerows", FILTER_FIELD(rangerows2)),
    text(2133, "rangerows", FILTER_FIELD(rangerows3)),
    text(2134, "out", FILTER_FIELD(out2)),
    text(2135, "numcells", FILTER_FIELD(numcells)),
    text(2136, "nsigma", FILTER_FIELD(nsigma)),
    flagOnly(2137, "allcolumns"),
    text(2138, "volumesplit", FILTER_FIELD(volumesplit)),
    text(2139, "numoftables", FILTER_FIELD(numoftables)),
    text(2140, "numoftables", FILTER_FIELD(numoftables2)),
    flagOnly(2141, "hugesplit"),
    flagOnly(2142, "override"),
    text(2143, "size", FILTER_FIELD(size2)),
    flagOnly(2144, "force"),
    histogram(2145, "histogram", FILTER_FIELD(histogram)),
    reset(2146, 2126, FILTER_FIELD(mergeListFile)),
    list(2147, "filelist", FILTER_FIELD(visualListFile), "_visual.txt", 2),
    reset(2148, 2147, FILTER_FIELD(visualListFile)),
    text(2149, "lfnout", FILTER_FIELD(lfnout)),
    text(2150, "VO", FILTER_FIELD(VO)),
    text(2151, "se", FILTER_FIELD(se)),
    text(2152, "pos", FILTER_FIELD(pos)),
    list(2153, "geometry", FILTER_FIELD(mrGeometryListFile), "_mrgeometry.txt", 2),
    reset(2154, 2153, FILTER_FIELD(mrGeometryListFile)),
    text(2155, "geometry", FILTER_FIELD(geometry)),
    text(2156, "dimvox", FILTER_FIELD(dimvox)),
    text(2157, "trackplanedist", FILTER_FIELD(trackplanedist)),
    text(2158, "innerdist", FILTER_FIELD(innerdist)),
    text(2159, "outpoints", FILTER_FIELD(outpoints)),
    text(2160, "outvol", FILTER_FIELD(outvol)),
};

// One offset for each of the table's six list lines. A new list line with its own slot needs an
// entry here as well, or code that walks the slots will miss it.
const std::size_t kListSlots[] = {
    offsetof(FilterEnv, appendListFile), offsetof(FilterEnv, limitsListFile),
    offsetof(FilterEnv, geometryListFile), offsetof(FilterEnv, mergeListFile),
    offsetof(FilterEnv, visualListFile), offsetof(FilterEnv, mrGeometryListFile),
};

} // namespace

// A linear search, so the table's order does not matter to it. The pointer leads into the constant
// table: it stays valid until the program ends and is not the caller's to free. Codes in the gap
// from 2021 to 2099 give null.
const FilterAttribute* findFilterAttribute(int code)
{
    for (const FilterAttribute& attribute : kTable)
        if (attribute.code == code)
            return &attribute;
    return nullptr;
}

const std::size_t* filterListSlots() { return kListSlots; }

// Counted here, where the array's size is still known; filterListSlots hands out a bare pointer,
// so callers need this count to bound their loop.
std::size_t filterListSlotCount() { return std::size(kListSlots); }

} // namespace quarno
