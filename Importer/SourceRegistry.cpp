#include "SourceRegistry.h"

#include "AbstractSource.h"
#include "FitsImageSource.h"
#include "FitsTableSource.h"
#include "GadgetSource.h"
#include "HDF5Source.h"
#include "QozSource.h"
#include "RamsesSource.h"
#include "VOSourcenew.h"
#include "ZeltraSource.h"
#include "AsciiSource.h"
#include "BinSource.h"
#include "CSVSource.h"
#include "RawGridSource.h"
#include "RawPointsSource.h"

namespace quarno {

namespace {

template <typename Reader>
AbstractSource* make()
{
    return new Reader();
}

struct SourceEntry {
    const char* word;
    AbstractSource* (*create)(); // nullptr: the reader is not in this build
};

// One line per format word. The usage text and the C interface name the
// words in lists of their own, which tests hold to this one.
const SourceEntry kSources[] = {
    {"ascii", make<AsciiSource>},
    {"binary", make<BinSource>},
    {"fitstable", make<FitsTableSource>},
    {"fitsimage", make<FitsImageSource>},
    {"csv", make<CSVSource>},
    {"qoz", make<QozSource>},
    {"votablefast", make<VOSourcenew>},
    {"votable", make<VOSourcenew>},
    {"gadget", make<GadgetSource>},
    {"hdf5", make<HDF5Source>},
    {"rawgrids", make<RawGridSource>},
    {"rawpoints", make<RawPointsSource>},
    {"zeltra", make<ZeltraSource>},
    {"ramses", make<RamsesSource>},
};

} // namespace

AbstractSource* createSource(const std::string& formatWord, SourceLookup& lookup)
{
    for (const SourceEntry& entry : kSources) {
        if (formatWord == entry.word) {
            lookup = entry.create ? SourceLookup::Created : SourceLookup::Unavailable;
            return entry.create ? entry.create() : nullptr;
        }
    }
    lookup = SourceLookup::Unknown;
    return nullptr;
}

std::vector<std::string> formatWords()
{
    std::vector<std::string> words;
    for (const SourceEntry& entry : kSources)
        words.emplace_back(entry.word);
    return words;
}

} // namespace quarno
