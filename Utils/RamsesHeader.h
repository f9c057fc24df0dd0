#ifndef QUARNO_RAMSESHEADER_H
#define QUARNO_RAMSESHEADER_H

// The header of a RAMSES particle file, read by the importer and by the
// ray-tracer. A RAMSES particle file is a chain of Fortran unformatted
// records (4-byte length, payload, the same length again): eight header
// records (ncpu, ndim, npart, seed, nstar_tot, mstar_tot, mstar_lost, nsink),
// then ndim position records, ndim velocity records, mass, identity and
// level, npart values each.

#include <cstdint>
#include <string>

namespace quarno {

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

// Reads the header records of the file open at fd; dataOffset is where the
// first position record begins. False when the file ends early or a record
// marker is not one of the record's lengths; why then holds one line that
// names the file.
bool readRamsesHeader(int fd, const std::string& path, ramsesHeader& header,
                      uint64_t& dataOffset, std::string& why);
// The same, writing the line to stderr.
bool readRamsesHeader(int fd, const std::string& path, ramsesHeader& header,
                      uint64_t& dataOffset);

} // namespace quarno

#endif
