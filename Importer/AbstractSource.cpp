/*
 * Keeps the settings an import source works from and the small decisions based on them.
 * setImportOptions copies one set of options into the members, and an option left out gets the
 * same marker the constructor uses, so no value from an earlier call lingers. credentialsFor and
 * chunkRows then answer from this state, so the options must be set before they are asked.
 */
#include "AbstractSource.h"

#include <algorithm>
#include <utility>

#include "UnsetMarkers.h"

namespace quarno {

namespace {

// "scheme://host:port" of a URL, lower-cased scheme and host; "" when the
// text is no URL. User information is not part of the origin.
std::string urlOrigin(const std::string& url)
{
    const std::string::size_type scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string();
    // The search starts past the three characters of the separator, whose own slashes would
    // otherwise end the authority at once.
    std::string::size_type end = url.find_first_of("/?#", scheme + 3);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(scheme + 3, end - scheme - 3);
    // The last at sign counts, so user information that itself contains one is dropped whole:
    // a@b@Host:80 leaves Host:80.
    const std::string::size_type at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string origin = url.substr(0, scheme) + "://" + authority;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

} // namespace

AbstractSource::AbstractSource()
    : missingValue(unsetMissingValue()), textValue(unsetTextValue()),
      headerTableOrVolume("table"), dataType("float"), tableOrVolume("table"),
      endianity("little"), userPwd("nouser"), binaryHeader("noheader")
{
}

AbstractSource::~AbstractSource() = default;

void AbstractSource::setImportOptions(const ImportOptions& options)
{
    pointsFileName = options.input;
    pointsBinaryName = options.output;
    tableOrVolume = options.volume ? "volume" : "table";
    headerTableOrVolume = tableOrVolume;
    // The member arrays need room for every element of the option's arrays.
    std::copy(options.cellSize.begin(), options.cellSize.end(), cellSize);
    std::copy(options.cellComp.begin(), options.cellComp.end(), cellComp);
    endianity = options.endianity;
    dataType = options.dataType;
    nRows = options.nRows;
    userPwd = options.userPwd.value_or("nouser");
    binaryHeader = options.binaryHeader.value_or("noheader");
    missingValue = options.missingValue.value_or(unsetMissingValue());
    textValue = options.textValue.value_or(unsetTextValue());
    datasetList = options.datasetList;
    hyperslab = options.hyperslab;
    fitsHdu = options.fitsHdu.value_or(-1);
}

void AbstractSource::setPointsFileName(std::string input, std::string output)
{
    pointsFileName = std::move(input);
    pointsBinaryName = std::move(output);
}

int AbstractSource::writeHistory(const ImportHistoryRecord& record)
{
    // 1 means the record was written and 0 that it was not, the reverse of an exit status.
    return writeImportHistory(record) ? 1 : 0;
}

std::string AbstractSource::credentialsFor(const std::string& url) const
{
    // A descriptor the user fetched from one host may name files on any
    // other: the credentials were given for the first host only.
    if (sourceUrl.empty() || urlOrigin(url) == urlOrigin(sourceUrl))
        return userPwd;
    // The same word userPwd holds when no login was given.
    return "nouser";
}

uint64_t AbstractSource::chunkRows(uint64_t preferred) const
{
    // An override of 0 counts as not set, and the floor of 1 keeps a preferred size of 0 from
    // giving an empty chunk.
    return std::max<uint64_t>(1, chunkRowsOverride ? chunkRowsOverride : preferred);
}

} // namespace quarno
