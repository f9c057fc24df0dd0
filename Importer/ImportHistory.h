#ifndef QUARNO_IMPORTHISTORY_H
#define QUARNO_IMPORTHISTORY_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quarno {

// The history record of one import: the options as the user gave them (an
// empty optional for one not given). The credentials of a download are never
// part of it.
struct ImportHistoryRecord {
    std::string historyFile = "hist.xml";    // the file the record is appended to
    std::string fformat;                     // format word
    std::optional<std::string> out;          // --out as given
    bool volume = false;                     // --volume (always for rawgrids)
    std::array<double, 3> cellComp{0, 0, 0}; // recorded for a volume only
    std::array<double, 3> cellSize{1, 1, 1}; // recorded for a volume only
    std::optional<std::string> binaryHeader; // --binaryheader as given
    std::optional<float> missingValue;
    std::optional<float> textValue;
    std::string endianity = "little";
    std::string dataType = "float";
    uint64_t nPoints = 0; // 0: not given
    std::string vo;       // grid options, "" when not given
    std::string se;
    std::string lfnOut;
    std::string inputFile; // the input (the local copy of a downloaded one)
};

// Appends the record to its history file; false (after one error line) when
// it was not written, which fails the run.
bool writeImportHistory(const ImportHistoryRecord& run);

} // namespace quarno

#endif
