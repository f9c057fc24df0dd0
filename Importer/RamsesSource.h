#ifndef QUARNO_RAMSESSOURCE_H
#define QUARNO_RAMSESSOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractSource.h"

// Header records of one RAMSES particle file, as stored (native byte order).
// localseed holds the seed bytes uninterpreted: 16 bytes, or 8 and a zero
// second slot when the seed record is 8 bytes long.
struct ramsesHeader {
    int32_t ncpu = 0;
    int32_t ndim = 0;
    int32_t npart = 0;
    int64_t localseed[2] = {0, 0};
    int32_t nstar_tot = 0;
    double mstar_tot = 0;
    double mstar_lost = 0;
    int32_t nsink = 0;
};

// A RAMSES particle file is a chain of Fortran unformatted records (4-byte
// length, payload, the same length again): eight header records (ncpu, ndim,
// npart, seed, nstar_tot, mstar_tot, mstar_lost, nsink), then ndim position
// records, ndim velocity records, mass, identity and level, npart values
// each. Reads the header records of the file open at fd; dataOffset is where
// the first position record begins. False after one line on stderr when the
// file ends early or a record marker is not the record's length.
bool readRamsesHeader(int fd, const std::string& path, ramsesHeader& header,
                      uint64_t& dataOffset);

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

#endif
