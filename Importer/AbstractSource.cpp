#include "AbstractSource.h"

#include <algorithm>
#include <utility>

#include "HistoryXmlWriter.h"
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
    std::string::size_type end = url.find_first_of("/?#", scheme + 3);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(scheme + 3, end - scheme - 3);
    const std::string::size_type at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string origin = url.substr(0, scheme) + "://" + authority;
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

void AbstractSource::setPointsFileName(std::string input, std::string output,
                                       std::string tableOrVolume_, const double* cellSize_,
                                       const double* cellComp_,
                                       std::string headerTableOrVolume_,
                                       std::string endianity_, std::string dataType_,
                                       uint64_t nRows_, std::string userPwd_,
                                       std::string binaryHeader_, float missingValue_,
                                       float textValue_, std::string datasetList_,
                                       std::vector<std::string> hyperslab_, int32_t fitsHdu_)
{
    pointsFileName = std::move(input);
    pointsBinaryName = std::move(output);
    tableOrVolume = std::move(tableOrVolume_);
    std::copy(cellSize_, cellSize_ + 3, cellSize);
    std::copy(cellComp_, cellComp_ + 3, cellComp);
    headerTableOrVolume = std::move(headerTableOrVolume_);
    endianity = std::move(endianity_);
    dataType = std::move(dataType_);
    nRows = nRows_;
    userPwd = std::move(userPwd_);
    binaryHeader = std::move(binaryHeader_);
    missingValue = missingValue_;
    textValue = textValue_;
    datasetList = std::move(datasetList_);
    hyperslab = std::move(hyperslab_);
    fitsHdu = fitsHdu_;
}

void AbstractSource::setPointsFileName(std::string input, std::string output)
{
    pointsFileName = std::move(input);
    pointsBinaryName = std::move(output);
}

int AbstractSource::writeHistory(const char* historyFile, const char* fformat, const char* out,
                                 const char* tableOrVolume_, double* cellComp_,
                                 double* cellSize_, const char* userPwd_,
                                 const char* binaryHeader_, float missingValue_,
                                 float textValue_, const char* endianity_,
                                 const char* dataType_, uint64_t nPoints, const char* vo,
                                 const char* se, const char* lfnOut, const char* inputFile)
{
    // The writer records the run while it is constructed.
    const HistoryXmlWriter writer(historyFile, fformat, out, tableOrVolume_, cellComp_, cellSize_, userPwd_,
                     binaryHeader_, missingValue_, textValue_, endianity_, dataType_, nPoints,
                     vo, se, lfnOut, inputFile);
    return 1;
}

std::string AbstractSource::credentialsFor(const std::string& url) const
{
    // A descriptor the user fetched from one host may name files on any
    // other: the credentials were given for the first host only.
    if (sourceUrl.empty() || urlOrigin(url) == urlOrigin(sourceUrl))
        return userPwd;
    return "nouser";
}

uint64_t AbstractSource::chunkRows(uint64_t preferred) const
{
    return std::max<uint64_t>(1, chunkRowsOverride ? chunkRowsOverride : preferred);
}

} // namespace quarno
