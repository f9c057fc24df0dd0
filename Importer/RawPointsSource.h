#ifndef QUARNO_RAWPOINTSSOURCE_H
#define QUARNO_RAWPOINTSSOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractSource.h"

namespace quarno {

class InputFile;

// Reader of the format word "rawpoints". Its input is a descriptor naming
// point data files, each holding N interleaved x, y, z records of 4- or
// 8-byte floats followed by any number of scalar fields of N values. Every
// data file becomes one table (X, Y, Z, scalar0, ...) named from the output
// path without its extension, the data file's name and ".bin"; remote data
// files are downloaded beside the output and removed again.
class RawPointsSource : public AbstractSource {
public:
    RawPointsSource() = default;

    // Reads the descriptor. 1 when it cannot be read or is malformed beyond
    // what the format allows (an over-long word); a file that is not a
    // descriptor, or one naming no data file, gives 0 and no table.
    int readHeader() override;
    // One table per data file. 0 when all were written; 1 after one line on
    // failure, -1 after a failed download. On failure no table of the run is
    // left behind.
    int readData() override;

    // Number of whole scalar fields in the point data file at path, from its
    // size; 0 or negative means none.
    int32_t getNumberOfScalars(std::string path);

    const std::vector<std::string>& getDataFiles() const { return dataFiles; }
    const std::string& getRawDataType() const { return rawDataType; }
    const std::string& getRawEndianity() const { return rawEndianity; }
    int32_t getRawValueSize() const { return rawValueSize; }

private:
    struct Buffers;
    int32_t scalarsInSize(uint64_t bytes) const;
    int importFile(const std::string& table, InputFile& input, Buffers& buffers);

    int32_t rawValueSize = 0;            // bytes per stored value, 4 or 8
    std::vector<std::string> dataFiles;  // local names joined to the descriptor's directory
    std::string rawDataType;             // "float" or "double"
    std::string rawEndianity;            // as written; "b" or "big": stored big-endian
};

} // namespace quarno

#endif
