#ifndef QUARNO_HDF5SOURCE_H
#define QUARNO_HDF5SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractSource.h"
#include "HDF5Selection.h"

namespace quarno {

// Reader for the format word "hdf5": datasets of one HDF5 file, named by
// --datasetlist or found by visiting the file, each narrowed by --hyperslab,
// become one table (a column per index combination of dimensions 1 and up)
// or, with --volume, one volume (a column per rank-3 dataset). A table has
// the rows of its longest column; shorter columns end with the missing
// value. Datasets whose elements are not integers or floats are refused.
// readHeader settles the datasets and writes the header; readData writes the
// data and removes both files again when it fails.
class HDF5Source : public AbstractSource {
public:
    HDF5Source() = default;
    ~HDF5Source() override;
    HDF5Source(const HDF5Source&) = delete;
    HDF5Source& operator=(const HDF5Source&) = delete;

    // 0: header written; 1: a dataset or selection refused; 2: the file
    // cannot be opened or no dataset is left; 3: HDF5 failed on a listed path.
    int readHeader() override;
    // 0: the data file is complete; 1 otherwise, with the outputs removed.
    int readData() override;

private:
    struct BlockBuffers;

    int settleImport();
    bool settleDatasets(int& result);
    bool checkhyperslab();
    bool checkDataset(const std::string& path, bool volume);
    bool readTable(int fd);
    bool readVolume(int fd);
    bool readTableDataset(int fd, const Hdf5Selection& selection, uint64_t firstColumn,
                          BlockBuffers& buffers);
    bool closeFile();

    std::vector<std::string> datasets; // paths to import, in import order
    int64_t fileId = -1;               // HDF5 identifier of the open input file
    int32_t nDatasets = 0;
    uint64_t rows = 0;                 // rows of every output column
    bool headerFailed = false;         // the selection checks refused the import
    std::vector<Hdf5Selection> hyperdefs; // one per entry of datasets
    // Datasets found by the visit of this reader's file; the visit callback
    // gets this list, not the reader, so imports in threads stay apart.
    std::vector<std::string> commonString;
};

} // namespace quarno

#endif
