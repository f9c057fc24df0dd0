#ifndef QUARNO_RAWGRIDSOURCE_H
#define QUARNO_RAWGRIDSOURCE_H

#include <string>
#include <vector>

#include "AbstractSource.h"

namespace quarno {

// Reader of the format word "rawgrids". Its input is a descriptor naming one
// field of a regular grid of one to three axes, its cell counts, the type and
// byte order of the stored values and the grid data files. Every data file
// becomes one volume of one float32 column, named from the output path
// without its extension, the data file's name and ".bin"; remote data files
// are downloaded beside the output and removed again.
class RawGridSource : public AbstractSource {
public:
    RawGridSource() = default;

    // Reads the descriptor: the field name, the cell counts (replacing the
    // first N of the run's), the cell count as row count and the data files.
    // 1 when it cannot be read or is malformed beyond what the format allows
    // (an over-long word, an axis count outside 1 to 3, a cell count that is
    // no count); a file that is not a descriptor, or one naming no data file,
    // gives 0 and no volume.
    int readHeader() override;
    // One volume per data file. 0 when all were written; 1 after one line on
    // failure, -1 after a failed download. On failure no volume of the run is
    // left behind.
    int readData() override;

    const std::vector<std::string>& getDataFiles() const { return dataFiles; }
    const std::string& getRawDataType() const { return rawDataType; }
    const std::string& getRawEndianity() const { return rawEndianity; }
    const double* getCellComp() const { return cellComp; }

private:
    std::vector<std::string> dataFiles;  // local names joined to the descriptor's directory
    std::string rawDataType;             // "float" or "double"
    std::string rawEndianity;            // as written; "b" or "big": stored big-endian
};

} // namespace quarno

#endif
