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
#include "StringUtils.h"

#include <algorithm>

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
    // The options, blank-separated, that this reader reads of those that not
    // every reader reads. Options missing from every line (--out, --volume,
    // --userpwd, --history, ...) are read by all readers or by the importer
    // itself.
    const char* options;
};

// One line per format word. The usage text and the C interface name the
// words in lists of their own, which tests hold to this one; the usage lines
// of the options below name the readers that read them, as these lines say.
const SourceEntry kSources[] = {
    {"ascii", make<AsciiSource>, "--missingvalue --textvalue"},
    {"binary", make<BinSource>, "--binaryheader"},
    {"fitstable", make<FitsTableSource>, "--fitshdunum --missingvalue --textvalue"},
    {"fitsimage", make<FitsImageSource>, "--fitshdunum --missingvalue"},
    {"csv", make<CSVSource>, "--missingvalue --textvalue"},
    {"qoz", make<QozSource>, "--bigendian --double --npoints"},
    {"votablefast", make<VOSourcenew>, "--missingvalue --textvalue"},
    {"votable", make<VOSourcenew>, "--missingvalue --textvalue"},
    {"gadget", make<GadgetSource>, "--bigendian"},
    {"hdf5", make<HDF5Source>, "--datasetlist --hyperslab --missingvalue"},
    {"rawgrids", make<RawGridSource>, ""},
    {"rawpoints", make<RawPointsSource>, ""},
    {"zeltra", make<ZeltraSource>, "--missingvalue --textvalue"},
    {"ramses", make<RamsesSource>, "--missingvalue"},
};

std::vector<std::string> optionsOf(const SourceEntry& entry)
{
    return splitWords(entry.options);
}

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

std::vector<std::string> readerSpecificOptions()
{
    std::vector<std::string> options;
    for (const SourceEntry& entry : kSources)
        for (const std::string& option : optionsOf(entry))
            if (std::find(options.begin(), options.end(), option) == options.end())
                options.push_back(option);
    return options;
}

bool readerReadsOption(const std::string& formatWord, const std::string& option)
{
    const std::vector<std::string> specific = readerSpecificOptions();
    if (std::find(specific.begin(), specific.end(), option) == specific.end())
        return true;
    for (const SourceEntry& entry : kSources) {
        if (formatWord == entry.word) {
            const std::vector<std::string> read = optionsOf(entry);
            return std::find(read.begin(), read.end(), option) != read.end();
        }
    }
    return true;
}

} // namespace quarno
