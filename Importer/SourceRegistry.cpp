#include "SourceRegistry.h"

#include "AbstractSource.h"
#include "AsciiSource.h"
#include "BinSource.h"
#include "CSVSource.h"
#include "RawGridSource.h"
#include "RawPointsSource.h"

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

// One line per format word.
const SourceEntry kSources[] = {
    {"ascii", make<AsciiSource>},
    {"binary", make<BinSource>},
    {"fitstable", nullptr},
    {"fitsimage", nullptr},
    {"csv", make<CSVSource>},
    {"qoz", nullptr},
    {"votablefast", nullptr},
    {"votable", nullptr},
    {"gadget", nullptr},
    {"hdf5", nullptr},
    {"rawgrids", make<RawGridSource>},
    {"rawpoints", make<RawPointsSource>},
    {"zeltra", nullptr},
    {"ramses", nullptr},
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
