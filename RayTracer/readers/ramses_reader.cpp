/*
 * Gathers the particles of one output, split over several per-CPU files, into a single vector. A
 * first pass over the headers yields the number of files and the total count; a second pass opens
 * each file again, checks its six data records and appends its particles. currentCpu is shared by
 * both passes: getCurrentFilename builds the name from it, so it must be set before that call.
 * Within a file reads are positioned, and the place reached travels as an explicit offset from
 * ReadHeader to ReadData.
 */
#include "readers/ramses_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "FileIO.h"
#include "support/error_handling.h"
#include "support/input_files.h"
#include "readers/reader.h"
#include "readers/reader_support.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "reader/ramses_reader";

// A CPU file open for positioned reads, closed when it goes.
class CpuFile {
public:
    explicit CpuFile(const std::string& name)
    {
        // An empty kind lets the open go ahead. The open alone would not be test enough, since
        // O_RDONLY also succeeds on a directory.
        const std::string kind = unreadableInputKind(name);
        if (!kind.empty())
            VELMAR_FAIL(kUnit, "Cannot read '" + name + "': it is " + kind);
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            VELMAR_FAIL(kUnit, "File not found: " + name);
        ReadFiles::note(name);
    }
    // Runs only for a fully constructed object: a refused or failed open throws out of the
    // constructor, so fd_ is never -1 here.
    ~CpuFile() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    CpuFile(const CpuFile&) = delete;
    CpuFile& operator=(const CpuFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Exactly size bytes at offset, refused when the file ends first.
void readExactly(int fd, const std::string& name, void* buffer, std::size_t size,
                 uint64_t offset, const char* what)
{
    // A negative result is a failed read, explained by errno; a short count means that the file
    // ended first. The two get different messages.
    const ssize_t got = readAt(fd, buffer, size, off_t(offset));
    if (got < 0)
        VELMAR_FAIL(kUnit, "Cannot read " + std::string(what) + " of '" + name +
                               "': " + std::strerror(errno));
    if (std::size_t(got) != size)
        VELMAR_FAIL(kUnit, "'" + name + "' ends before the end of " + what);
}

// Reads one of the 4-byte length words that stand before and after each record.
int32_t readMarker(int fd, const std::string& name, uint64_t offset, const char* what)
{
    int32_t value = 0;
    readExactly(fd, name, &value, 4, offset, what);
    return value;
}

// The stored type: truncated toward zero and kept in 16 bits, clamped in
// floating point first so that no value is out of range for the integer.
std::uint16_t typeFromFloat(float value)
{
    // NaN compares false with both bounds, so it would pass through the clamp, and its conversion
    // to int is undefined.
    if (std::isnan(value))
        return 0;
    // For example 3.9 gives 3, -1.5 gives -1 and is stored as 65535, and 1e20 is clamped to
    // INT_MAX, whose low 16 bits are also 65535.
    const double t = std::min(std::max(std::trunc(double(value)), double(INT_MIN)), double(INT_MAX));
    return std::uint16_t(static_cast<unsigned>(static_cast<int>(t)));
}

// In file order: the index is the record number r of ReadData, which also selects the scale and
// the target field.
const char* const kRecords[6] = {"the x positions",  "the y positions",  "the z positions",
                                 "the x velocities", "the y velocities", "the z velocities"};

} // namespace

std::string RamsesReader::getCurrentFilename() const
{
    char output[32], cpu[32];
    // Five digits is a minimum width: prefix part_, fidx 12 and CPU 3 give part_00012.out00003,
    // while 123456 keeps its six digits.
    std::snprintf(output, sizeof output, "%05d", fidx);
    std::snprintf(cpu, sizeof cpu, "%05d", currentCpu);
    return prefix + output + ".out" + cpu;
}

ramsesHeader RamsesReader::ReadHeader(int fd, const std::string& filename, uint64_t& dataOffset)
{
    ramsesHeader header;
    std::string why;
    if (!readRamsesHeader(fd, filename, header, dataOffset, why))
        VELMAR_FAIL(kUnit, why);
    // The count is later cast to unsigned types for sizes, where a negative value would turn into
    // a huge one.
    if (header.npart < 0)
        VELMAR_FAIL(kUnit, "'" + filename + "' gives the negative particle count " +
                               std::to_string(header.npart));
    return header;
}

// Must run before the reading loop of Read, which depends on the ncpu set here. It also refuses a
// missing file or damaged header before any particle is stored.
int64_t RamsesReader::calculateTotalParticles()
{
    currentCpu = 1;
    std::string name = getCurrentFilename();
    std::cout << "filename: " << name << std::endl;
    int64_t total = 0;
    {
        CpuFile file(name);
        uint64_t offset = 0;
        const ramsesHeader header = ReadHeader(file.fd(), name, offset);
        ncpu = header.ncpu;
        total = header.npart;
    }
    for (currentCpu = 2; currentCpu <= ncpu; ++currentCpu) {
        name = getCurrentFilename();
        CpuFile file(name);
        uint64_t offset = 0;
        total += ReadHeader(file.fd(), name, offset).npart;
    }
    currentCpu = 1;
    return total;
}

// Expects particles already sized to the header's count and offset at the leading marker of the
// first position record. Real is the precision in the file; the particles hold float either way.
template <typename Real>
void RamsesReader::ReadData(int fd, const std::string& filename, uint64_t offset,
                            std::vector<particle_sim>& particles)
{
    const uint64_t npart = particles.size();
    const uint64_t bytes = npart * sizeof(Real);
    const uint64_t chunk = std::max<uint64_t>(1, reader_detail::kChunkBytes / sizeof(Real));
    // At least one element is allocated, so a file without particles still has its six empty
    // records checked.
    std::unique_ptr<Real[]> buffer(new Real[std::min<uint64_t>(std::max<uint64_t>(npart, 1), chunk)]);
    for (int r = 0; r < 6; ++r) {
        // Every record must hold exactly one real per particle.
        const int32_t lead = readMarker(fd, filename, offset, kRecords[r]);
        if (lead < 0 || uint64_t(lead) != bytes)
            VELMAR_FAIL(kUnit, "The record of " + std::string(kRecords[r]) + " in '" + filename +
                                   "' holds " + std::to_string(lead) + " bytes, not " +
                                   std::to_string(bytes) + " for " + std::to_string(npart) +
                                   " particles");
        // Checked before the values are read, so a file that ends inside the record is refused
        // here. For 1000 floats, lead and trail must both be 4000.
        const int32_t trail = readMarker(fd, filename, offset + 4 + bytes, kRecords[r]);
        if (trail != lead)
            VELMAR_FAIL(kUnit, "The record markers of " + std::string(kRecords[r]) + " in '" +
                                   filename + "' differ (" + std::to_string(lead) + "," +
                                   std::to_string(trail) + ")");
        const Real scale = Real(r < 3 ? scale3d : scaleRGB);
        for (uint64_t first = 0; first < npart; first += chunk) {
            const uint64_t n = std::min(chunk, npart - first);
            readExactly(fd, filename, buffer.get(), n * sizeof(Real),
                        offset + 4 + first * sizeof(Real), kRecords[r]);
            for (uint64_t k = 0; k < n; ++k) {
                // The product is formed in the file's precision and narrowed only afterwards.
                const float v = float(buffer[k] * scale);
                particle_sim& p = particles[first + k];
                switch (r) {
                case 0: p.x = v; break;
                case 1: p.y = v; break;
                case 2: p.z = v; break;
                case 3: p.e.r = v; break;
                case 4: p.e.g = v; break;
                default: p.e.b = v; break;
                }
            }
        }
        // The extra 8 bytes are the two markers: 1000 floats advance the offset by 4008.
        offset += 8 + bytes;
    }
    const bool isActive = active != 0.f;
    // These fields have no record in the file and the default constructor leaves them unset, so
    // they must be written here.
    for (particle_sim& p : particles) {
        p.r = radius;
        p.I = intensity;
        p.type = type;
        p.active = isActive;
    }
}

std::vector<particle_sim> RamsesReader::ReadIndividual(std::string filename)
{
    CpuFile file(filename);
    uint64_t offset = 0;
    const ramsesHeader header = ReadHeader(file.fd(), filename, offset);
    // Six records of at least four bytes a particle follow the header: a
    // count beyond the file is refused before the particles are allocated.
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        VELMAR_FAIL(kUnit, "Cannot find the size of '" + filename + "': " + std::strerror(errno));
    const uint64_t size = uint64_t(info.st_size);
    const uint64_t room = size > offset ? size - offset : 0;
    // Dividing avoids overflow: 1000 particles need at least 24000 bytes. Markers and double
    // precision are not counted, so ReadData still checks each record.
    if (uint64_t(header.npart) > room / 24)
        VELMAR_FAIL(kUnit, "'" + filename + "' ends before the end of " + kRecords[0]);
    std::vector<particle_sim> particles;
    reader_detail::resizeFresh(particles, tsize(header.npart));
    // The first position record's length tells the precision: 8 bytes per
    // particle is double, anything else single (and then checked).
    const int32_t m = readMarker(file.fd(), filename, offset, kRecords[0]);
    // With 1000 particles a marker of 8000 selects double and 4000 float. The first test avoids
    // dividing by zero when the file has no particles.
    if (header.npart > 0 && double(m) / double(header.npart) == 8.0)
        ReadData<double>(file.fd(), filename, offset, particles);
    else
        ReadData<float>(file.fd(), filename, offset, particles);
    return particles;
}

void RamsesReader::Read(paramfile& params, std::vector<particle_sim>& points)
{
    std::cout << "Reading Ramses file" << std::endl;
    prefix = params.find<std::string>("infile", "part_");
    fidx = params.find<int>("fidx", 1);
    scale3d = params.find<float>("ramses_scale3d", 10000.f);
    scaleRGB = params.find<float>("ramses_scaleRGB", 500.f);
    type = typeFromFloat(params.find<float>("ramses_type", 0.f));
    radius = params.find<float>("ramses_radius", 100.f);
    intensity = params.find<float>("ramses_intensity", 1.f);
    active = params.find<float>("ramses_active", 1.f);
    releaseMemory(points);

    currentCpu = 1;
    const int64_t total = calculateTotalParticles();
    std::cout << "Total particles in Ramses files: " << total << std::endl;
    for (currentCpu = 1; currentCpu <= ncpu; ++currentCpu) {
        std::vector<particle_sim> part = ReadIndividual(getCurrentFilename());
        // The first particles are taken over by swapping, which saves copying them.
        if (points.empty())
            points.swap(part);
        else
            points.insert(points.end(), part.begin(), part.end());
    }
    std::cout << "Total particles read in: " << points.size() << std::endl;
    std::cout << "Read complete" << std::endl;
}

void ramses_reader(paramfile& params, std::vector<particle_sim>& points)
{
    // A new reader for each call, so no CPU count or key value carries over from an earlier scene.
    reader_detail::replaceParticles(points, [&](std::vector<particle_sim>& out) {
        RamsesReader reader;
        reader.Read(params, out);
    });
}

} // namespace quarno
