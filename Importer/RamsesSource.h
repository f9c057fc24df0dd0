#ifndef QUARNO_RAMSESSOURCE_H
#define QUARNO_RAMSESSOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractSource.h"
#include "RamsesHeader.h"

namespace quarno {

// Reader of the format word "ramses": the particle positions of all CPU
// files of one output, CPU 1's particles first, as one table of the columns
// X, Y and Z. The input name is the stem of the CPU file names.
class RamsesSource : public AbstractSource {
public:
    // Reads nothing: the CPU files are found and checked by readData.
    int readHeader() override;
    // 0 when the table was written; -1 when a CPU file is missing, CPU 1's
    // counts are invalid or the positions have no dimension; 1 for other
    // failures (short files, wrong record markers, write errors). A failed
    // import leaves no table behind.
    int readData() override;

    // stem, ".out" and cpu in decimal, zero-padded to at least 5 digits.
    static std::string cpuFileName(const std::string& stem, int cpu);

private:
    // What the table needs of one CPU file.
    struct CpuFile {
        std::string path;
        int32_t ndim = 0;
        int32_t npart = 0;
        int realWidth = 4;        // bytes per position value: 4 or 8
        uint64_t dataOffset = 0;  // leading marker of the first position record
        uint64_t firstRow = 0;    // table row of the file's first particle
    };
    struct Output;

    // Reads and checks every CPU file; total is the sum of their counts.
    int computeTotalParticles(std::vector<CpuFile>& files, uint64_t& total);
    // Checks one file's header and record chain into file; 0, 1 or -1.
    int inspectCpuFile(int cpu, CpuFile& file, ramsesHeader& header);
    // Writes the X, Y and Z rows of one file's particles.
    int writeParticles(const CpuFile& file, Output& output);

    std::string fileStem; // stem of the CPU file names
    int32_t ncpu = 0;     // CPU count, from CPU 1's header
    int32_t ndim = 0;     // dimension count, from the file read last
};

} // namespace quarno

#endif
