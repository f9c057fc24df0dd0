#include "RamsesSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "FileIO.h"
#include "ImportFiles.h"
#include "ValueConversion.h"

namespace quarno {

namespace {

// Bytes of input per read: large enough that system calls do not count,
// small enough for the buffers to stay in cache.
const uint64_t kBlockBytes = 1 << 20;

// Position, velocity and mass records hold reals; identity and level follow.
int recordsAfterPositions(int32_t ndim) { return ndim + 3; }

void reportEnd(const std::string& path, uint64_t reached, uint64_t expected)
{
    std::cerr << "Unexpected end of " << path << " at byte " << reached << " (" << expected
              << " bytes expected)" << std::endl;
}

// size bytes at offset, or false after one line.
bool readBytes(int fd, const std::string& path, void* buffer, std::size_t size, uint64_t offset)
{
    const ssize_t got = readAt(fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
        std::cerr << "Cannot read " << path << ": " << std::strerror(errno) << std::endl;
        return false;
    }
    if (static_cast<std::size_t>(got) < size) {
        reportEnd(path, offset + static_cast<uint64_t>(got), offset + size);
        return false;
    }
    return true;
}

// A CPU file open for positioned reads, closed when it goes.
class CpuFileReader {
public:
    ~CpuFileReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // Quiet: the caller reports a file that cannot be opened.
    bool open(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace

std::string RamsesSource::cpuFileName(const std::string& stem, int cpu)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", cpu);
    return stem + ".out" + digits;
}

int RamsesSource::readHeader() { return 0; }

// The table being written and the buffers of its chunks.
struct RamsesSource::Output {
    PendingDataFile data;
    uint64_t totalRows = 0;
    int32_t dimensions = 0; // columns filled from the files; the rest are missing values
    uint64_t chunkRows = 1;
    std::vector<double> raw; // 8-byte reals as read
    std::vector<float> values;
};

int RamsesSource::readData()
{
    fieldNames.clear();
    fileStem = pointsFileName;
    std::vector<CpuFile> files;
    uint64_t total = 0;
    const int counted = computeTotalParticles(files, total);
    if (counted != 0)
        return counted;

    fieldNames = {"X", "Y", "Z"};
    nCols = static_cast<int32_t>(fieldNames.size());

    Output output;
    output.totalRows = total;
    output.dimensions = std::min<int32_t>(ndim, 3);
    output.chunkRows = chunkRows(kBlockBytes / 8);
    try {
        output.raw.resize(output.chunkRows);
        output.values.resize(output.chunkRows);
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory to import " << fileStem << std::endl;
        return 1;
    }
    if (!output.data.create(pointsBinaryName))
        return 1;
    for (const CpuFile& file : files) {
        const int written = writeParticles(file, output);
        if (written != 0)
            return written;
    }
    if (!output.data.commit(fieldNames))
        return 1;

    // The header promises the data: it is written once they are complete,
    // and the data go again when it cannot be.
    return writeHeaderOrRemove(total, pointsBinaryName, fieldNames, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

int RamsesSource::computeTotalParticles(std::vector<CpuFile>& files, uint64_t& total)
{
    files.clear();
    total = 0;
    ramsesHeader header;
    CpuFile first;
    int result = inspectCpuFile(1, first, header);
    if (result != 0)
        return result;
    ncpu = header.ncpu;
    files.push_back(first);
    total = static_cast<uint64_t>(first.npart);
    // The list grows as files are found: a corrupt ncpu ends at the first
    // missing file instead of reserving room for it.
    for (int cpu = 2; cpu <= ncpu; ++cpu) {
        CpuFile file;
        result = inspectCpuFile(cpu, file, header);
        if (result != 0)
            return result;
        file.firstRow = total;
        total += static_cast<uint64_t>(file.npart);
        files.push_back(file);
    }
    ndim = files.back().ndim;
    return 0;
}

int RamsesSource::inspectCpuFile(int cpu, CpuFile& file, ramsesHeader& header)
{
    file.path = cpuFileName(fileStem, cpu);
    CpuFileReader in;
    if (!in.open(file.path)) {
        std::cerr << "Invalid filename: " << file.path << std::endl;
        return -1;
    }
    // Writing the table would replace this file before it is read again.
    if (sameFile(file.path, pointsBinaryName)) {
        std::cerr << "The output " << pointsBinaryName << " would replace the input "
                  << file.path << std::endl;
        return 1;
    }
    if (!readRamsesHeader(in.fd(), file.path, header, file.dataOffset))
        return 1;
    if (cpu == 1) {
        if (header.ncpu <= 0) {
            std::cerr << "Invalid cpu number: " << header.ncpu << std::endl;
            return -1;
        }
        // An output whose first file holds no particles is refused, even
        // when later files hold some.
        if (header.npart <= 0) {
            std::cerr << "Invalid total particles number: " << header.npart << std::endl;
            return -1;
        }
    } else if (header.npart < 0) {
        std::cerr << "Invalid particles number: " << header.npart << " in " << file.path
                  << std::endl;
        return 1;
    }
    if (header.ndim < 1 || header.ndim > 3) {
        std::cerr << "Invalid number of dimensions: " << header.ndim << " in " << file.path
                  << std::endl;
        return header.ndim < 1 ? -1 : 1;
    }
    file.ndim = header.ndim;
    file.npart = header.npart;

    // The first position record's length tells single from double precision.
    const uint64_t npart = static_cast<uint64_t>(header.npart);
    int32_t lead = 0;
    if (!readBytes(in.fd(), file.path, &lead, 4, file.dataOffset))
        return 1;
    file.realWidth = npart > 0 && static_cast<double>(lead) / static_cast<double>(npart) == 8.0
                         ? 8
                         : 4;
    const uint64_t realRecord = npart * static_cast<uint64_t>(file.realWidth);

    // Walk the whole record chain, so that a short or misaligned file is
    // refused before anything is written. Positions, velocities and mass
    // hold npart reals; identity and level are only checked for their
    // markers (later RAMSES versions store 8-byte identities).
    const int reals = 2 * header.ndim + 1;
    const int records = header.ndim + recordsAfterPositions(header.ndim);
    uint64_t offset = file.dataOffset;
    for (int r = 0; r < records; ++r) {
        if (r > 0 && !readBytes(in.fd(), file.path, &lead, 4, offset))
            return 1;
        if (r < reals ? static_cast<uint64_t>(static_cast<int64_t>(lead)) != realRecord
                      : lead < 0) {
            std::cerr << "Wrong record marker " << lead << " at byte " << offset << " of "
                      << file.path << ": data record " << r + 1 << " of " << npart
                      << " particles" << std::endl;
            return 1;
        }
        const uint64_t trailAt = offset + 4 + static_cast<uint64_t>(lead);
        int32_t trail = 0;
        if (!readBytes(in.fd(), file.path, &trail, 4, trailAt))
            return 1;
        if (trail != lead) {
            std::cerr << "Wrong record marker " << trail << " at byte " << trailAt << " of "
                      << file.path << ": data record " << r + 1 << " began with " << lead
                      << std::endl;
            return 1;
        }
        offset = trailAt + 4;
    }
    return 0;
}

int RamsesSource::writeParticles(const CpuFile& file, Output& output)
{
    CpuFileReader in;
    if (!in.open(file.path)) {
        std::cerr << "Invalid filename: " << file.path << std::endl;
        return -1;
    }
    const uint64_t npart = static_cast<uint64_t>(file.npart);
    const uint64_t width = static_cast<uint64_t>(file.realWidth);
    for (int column = 0; column < 3; ++column) {
        const uint64_t columnStart = (column * output.totalRows + file.firstRow) * 4;
        // A column beyond the output's dimensions holds missing values; so
        // does one beyond this file's, whose record holds other quantities.
        const bool fromFile = column < output.dimensions && column < file.ndim;
        const uint64_t payload = file.dataOffset + column * (8 + npart * width) + 4;
        for (uint64_t done = 0; done < npart;) {
            const uint64_t rows = std::min(output.chunkRows, npart - done);
            float* values = output.values.data();
            if (!fromFile) {
                std::fill(values, values + rows, missingValue);
            } else if (width == 4) {
                if (!readBytes(in.fd(), file.path, values, rows * 4, payload + done * 4))
                    return 1;
            } else {
                if (!readBytes(in.fd(), file.path, output.raw.data(), rows * 8,
                               payload + done * 8))
                    return 1;
                convertToFloats(StoredType::Float64, output.raw.data(), rows, false, values);
            }
            if (!output.data.writeAt(values, rows * 4, columnStart + done * 4))
                return 1;
            done += rows;
        }
    }
    return 0;
}

} // namespace quarno
