#ifndef QUARNO_QSRANDOMIZERTABLEOP_H
#define QUARNO_QSRANDOMIZERTABLEOP_H

#include <cstdint>
#include <string>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"
#include "RandomGenerator.h"

namespace quarno {

class QSTable;

// randomizer: a new table of perc percent of the input rows, drawn chunk by
// chunk: each chunk gives its share of the rows, in the order drawn. The
// first chunk is seeded with iseed, every later one with the last number
// drawn before it, so the sample depends on the seed and on the chunk size.
class QSRandomizerTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;

private:
    bool allocatefArray(uint32_t columns);
    // Rows the chunk first..last gives: its share, the remainder for the
    // last chunk.
    uint64_t rowsToDraw(uint64_t first, uint64_t last) const;
    // false (after one message) when the last chunk holds fewer rows than
    // the remainder it must give.
    bool lastChunkSuffices();
    // Draws this chunk's rows into the front of the buffers; false (after
    // one message) when the chunk holds fewer rows than it must give.
    bool subset(uint64_t first, uint64_t last);

    ChunkBuffers fArray;          // one buffer of chunkRows values per selected column
    RandomGenerator generator;
    bool firstChunk = true;
    int32_t nextSeed = 0;         // last number drawn in the previous chunk
    uint32_t seed = 0;            // iseed
    uint64_t inputRows = 0;
    uint64_t chunkRows = 0;
    uint64_t rowsOfChunk = 0;     // drawn from the current chunk
    uint64_t rowsDrawn = 0;       // drawn from all earlier chunks
    uint64_t targetRows = 0;
};

// The frame the random subset shares with the decimation: which columns are
// kept, the output's name, and its header.

// The input columns named in the text (blank separated; names that are no
// column are skipped with a warning naming role, the option that gave them),
// ascending and without repeats; every column when the text is empty or
// "unknown".
std::vector<uint32_t> chooseSampleColumns(QSTable& input, const std::string& names,
                                          const std::string& role);

// The out option unchanged (also "unknown") when not empty, else the input
// path without its last four characters, "_samp_", the perc text and ".bin";
// ".bin" appended when the name holds it nowhere.
std::string sampleOutputName(const QSTableOp& op, QSTable& input);

// Writes the header of a plain float table of the chosen input columns
// (and, when it holds no value, its empty data file). false after one
// message.
bool startSampleTable(QSTable& output, const std::string& path, uint64_t rows, QSTable& input,
                      const std::vector<uint32_t>& columns);

// Reads rows from..to of the columns into the buffers; false after one
// message when the store failed or gave fewer rows.
bool readSampleChunk(QSTable& input, const std::vector<uint32_t>& columns, uint64_t from,
                     uint64_t to, float** buffers);

// Writes the buffers' first to - from + 1 values to rows from..to of output
// columns 0 to columns - 1; false after one message.
bool writeSampleRows(QSTable& output, const std::vector<uint32_t>& outputColumns, uint64_t from,
                     uint64_t to, float** buffers);

} // namespace quarno

#endif
