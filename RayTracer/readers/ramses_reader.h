#ifndef QUARNO_KALEIRO_RAMSES_READER_H
#define QUARNO_KALEIRO_RAMSES_READER_H

// The RAMSES reader behind ramses_reader (reader.h): the particle files of
// one output, one per CPU, named <infile><fidx, 5 digits>.out<cpu, 5 digits>.
// Positions become the particle coordinates and velocities the colour, each
// times its scale; radius, intensity, type and the active flag are the same
// for every particle. Values and record markers are in the host's byte
// order; the positions and velocities are all single or all double
// precision, as the first position record's length says.

#include <cstdint>
#include <string>
#include <vector>

#include "RamsesHeader.h"
#include "support/paramfile.h"
#include "readers/particle_sim.h"

namespace quarno {

class RamsesReader {
public:
    RamsesReader() = default;

    // Reads the keys, counts the particles of every CPU file (the counting
    // pass sets the CPU count from CPU file 1), then appends each file's
    // particles to points in CPU order. points is emptied first.
    void Read(paramfile& params, std::vector<particle_sim>& points);

    // The counting pass: the sum of the CPU files' particle counts; leaves
    // the current CPU at 1.
    int64_t calculateTotalParticles();
    std::string getCurrentFilename() const;
    // One CPU file's particles, in file order.
    std::vector<particle_sim> ReadIndividual(std::string filename);

private:
    // The header records of the file open at fd; dataOffset receives the
    // place of the first position record. Refused: a damaged header or a
    // negative particle count.
    ramsesHeader ReadHeader(int fd, const std::string& filename, uint64_t& dataOffset);
    // Rows 9 to 14 (x, y, z, vx, vy, vz) as Real values into particles.
    template <typename Real>
    void ReadData(int fd, const std::string& filename, uint64_t offset,
                  std::vector<particle_sim>& particles);

    std::string prefix;      // infile
    int ncpu = 0;            // from CPU file 1
    int fidx = 1;            // output number
    int currentCpu = 1;      // 1-based
    float scale3d = 10000.f; // factor on positions
    float scaleRGB = 500.f;  // factor on velocities, giving the colour
    std::uint16_t type = 0;
    float radius = 100.f;
    float intensity = 1.f;
    float active = 1.f;      // active when not 0 (a NaN counts as active)
};

} // namespace quarno

#endif
