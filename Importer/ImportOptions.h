#ifndef QUARNO_IMPORTOPTIONS_H
#define QUARNO_IMPORTOPTIONS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarno {

// What the loader hands a reader: the parsed options of one import, with the
// input and output paths as the reader opens them. A value the user did not
// give is an empty optional; the reader then uses its own default.
struct ImportOptions {
    std::string input;  // the input as the reader opens it (a download's local copy)
    std::string output; // the output data file; its header lies beside it
    bool volume = false;                      // --volume (always for rawgrids)
    std::array<double, 3> cellSize{1, 1, 1};  // --sizex, --sizey, --sizez
    std::array<double, 3> cellComp{0, 0, 0};  // --compx, --compy, --compz
    std::string endianity = "little";         // "big" with --bigendian
    std::string dataType = "float";           // "double" with --double
    uint64_t nRows = 0;                       // --npoints, 0 when not given
    std::optional<std::string> userPwd;       // --userpwd "user:password"
    std::optional<std::string> binaryHeader;  // --binaryheader
    std::optional<float> missingValue;        // --missingvalue
    std::optional<float> textValue;           // --textvalue
    std::string datasetList;                  // --datasetlist, names separated by blanks
    std::vector<std::string> hyperslab;       // --hyperslab, groups of three words
    std::optional<int32_t> fitsHdu;           // --fitshdunum
};

} // namespace quarno

#endif
