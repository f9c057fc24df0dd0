#ifndef QUARNO_QSSTATISTICOP_H
#define QUARNO_QSSTATISTICOP_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"

namespace quarno {

class ColumnBlockReader;

// statistic: maximum, minimum, average and sum of chosen columns of the input
// table (optionally only over the values inside a closed interval) and, on
// request, a histogram with bins common to all chosen columns, written as a
// text file. Other operations run it in process for column ranges
// (getRange) and histograms (getHisto).
//
// Result position k belongs to the k-th smallest selected column index,
// whatever order the names were given in. Sums are accumulated in double
// precision with 64-bit counts; results are reported as float32. Columns
// are read in blocks on several threads (the run's thread setting); the
// results do not depend on the thread count or the chunk size.
class QSStatisticOp : public QSTableOp {
public:
    QSStatisticOp() = default;
    QSStatisticOp(const QSStatisticOp&) = delete;
    QSStatisticOp& operator=(const QSStatisticOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // Copies the results of position k; false (references untouched) before
    // a successful execute or when k is not below the number of results.
    bool getRange(uint32_t k, float& max, float& min, float& average, float& sum) const;
    // One array per result position of (bins + 1) counts, the last entry the
    // overflow already added into bin (bins - 1). Null when no histogram was
    // computed or execute failed. Owned by the operation; callers may change
    // the counts in place.
    uint64_t** getHisto();
    // Number of bins of the histogram of the last successful run (0: none).
    uint32_t getHistoBins() const { return succeeded && !histoPointers.empty() ? bins : 0; }

    // The one chunk buffer of chunkRows values, chunkRows lowered after a
    // refused request.
    bool allocateArray();

private:
    struct FreeDeleter {
        void operator()(uint64_t* counts) const { std::free(counts); }
    };

    bool computeResults(const std::vector<uint32_t>& selection, ColumnBlockReader& reader);
    bool countHistogram(const std::vector<uint32_t>& selection, ColumnBlockReader& reader);
    // The file named path, written at writeTo (where the run keeps it until
    // it is complete).
    bool writeHistogramFile(const std::string& path, const std::string& writeTo) const;
    void printResults(QSTable& input, const std::vector<uint32_t>& selection) const;

    ChunkBuffers fArray;
    std::vector<float> maxValues, minValues, sumValues, averageValues;
    std::vector<std::unique_ptr<uint64_t[], FreeDeleter>> histoCounts;
    std::vector<uint64_t*> histoPointers;
    uint32_t selectedCount = 0;
    uint32_t columnCount = 0;
    uint64_t chunkRows = 0;
    int32_t resultCount = -100;
    bool succeeded = false;

    // Counting: the interval, and the bins.
    bool hasInterval = false;
    float low = 0, high = 0;
    uint32_t bins = 0;
    float histoStart = 0, histoWidth = 0;
};

} // namespace quarno

#endif
