#ifndef QUARNO_QSSIGMACONTOURSOP_H
#define QUARNO_QSSIGMACONTOURSOP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

// sigmacontours: a new table of the input rows in which every chosen column
// lies inside mean +- nsigma * sigma (or, with exclude, every chosen column
// lies outside it), holding the chosen columns or, with allcolumns, all of
// them. The input is read four times, chunk by chunk: means, sigmas, the
// count of passing rows, and the copy of those rows. Sums are accumulated in
// double precision; means and sigmas are float32, and so is the band test.
class QSSigmaContoursOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

    // fArray (max(selectedCount, storedCount) buffers) and rowList of
    // chunkRows entries, chunkRows lowered after a refused request (never
    // below 10000).
    bool allocateArray();

private:
    // Row r of the current chunk passes the band test of every selected
    // column (buffers 0 .. selectedCount - 1 hold the chunk).
    bool rowPasses(uint64_t r) const;

    std::vector<ValueArray> fArray;
    std::vector<float*> fPointers;
    uint32_t selectedCount = 0;
    uint32_t storedCount = 0;
    // Rows of the current chunk that pass, relative to the chunk's first row.
    std::unique_ptr<uint64_t[]> rowList;
    float nOfSigma = 1.0f;
    uint64_t rowCount = 0;
    uint64_t chunkRows = 0;
    bool outsideBand = false;

    // Per selected column, for the band test.
    std::vector<float> means, sigmas;
};

} // namespace quarno

#endif
