/*
 * Decodes the leading records of a RAMSES particle file from one block read at offset 0 and finds
 * where the particle data begins. HeaderCursor steps through that block, and readRamsesHeader
 * calls it in file order, since a record's position depends on the lengths of those before it. The
 * first failure ends the chain and leaves one line in the caller's why; the overload without why
 * prints that line to stderr.
 */
#include "RamsesHeader.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "FileIO.h"

namespace quarno {

namespace {

// The longest header (seed of 16 bytes, masses of 8) and the leading marker
// of the first data record.
const std::size_t kLongestHeader = 120;

std::string endMessage(const std::string& path, uint64_t reached, uint64_t expected)
{
    std::ostringstream text;
    text << "Unexpected end of " << path << " at byte " << reached << " (" << expected
         << " bytes expected)";
    return text.str();
}

// Walks the header records held in memory. Every record's leading marker
// must be one of the lengths the format allows and its trailing marker the
// same: a file that is not laid out so is refused, not read out of step.
class HeaderCursor {
public:
    HeaderCursor(const unsigned char* data, std::size_t size, const std::string& path,
                 std::string& why)
        : data_(data), size_(size), path_(path), why_(why)
    {
    }

    // One record of length first or second; its payload is copied to out.
    bool record(const char* what, int32_t first, int32_t second, void* out, int32_t& length)
    {
        const std::size_t start = pos_;
        int32_t lead = 0, trail = 0;
        if (!take(&lead, 4))
            return false;
        // Checked before the payload is copied, because lead then sets how many bytes go to out:
        // out must hold the larger of first and second, and a negative marker must not reach the
        // cast to size_t.
        if (lead != first && lead != second) {
            std::ostringstream text;
            text << "Wrong record marker " << lead << " at byte " << start << " of " << path_
                 << ": the " << what << " record holds " << first
                 << (first != second ? " or " + std::to_string(second) : std::string())
                 << " bytes";
            why_ = text.str();
            return false;
        }
        if (!take(out, static_cast<std::size_t>(lead)) || !take(&trail, 4))
            return false;
        if (trail != lead) {
            std::ostringstream text;
            // take has already moved past the trailing marker, so the marker began at pos_ - 4:
            // for the first record, 4 + 4 + 4 = 12 gives byte 8.
            text << "Wrong record marker " << trail << " at byte " << pos_ - 4 << " of " << path_
                 << ": the " << what << " record began with " << lead;
            why_ = text.str();
            return false;
        }
        length = lead;
        return true;
    }

    std::size_t position() const { return pos_; }

private:
    bool take(void* out, std::size_t n)
    {
        // Copies all n bytes or none. With 10 bytes read, the first record's trailing marker fails
        // here, reported as end 10 with 12 expected.
        if (pos_ + n > size_) {
            why_ = endMessage(path_, size_, pos_ + n);
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    const std::string& path_;
    std::string& why_;
    std::size_t pos_ = 0;
};

} // namespace

// On false, header may already hold earlier records, even the payload of one whose trailing marker
// is wrong; dataOffset is set only on success.
bool readRamsesHeader(int fd, const std::string& path, ramsesHeader& header,
                      uint64_t& dataOffset, std::string& why)
{
    unsigned char block[kLongestHeader];
    const ssize_t got = readAt(fd, block, sizeof block, 0);
    if (got < 0) {
        why = "Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    HeaderCursor cursor(block, static_cast<std::size_t>(got), path, why);
    int32_t length = 0;
    unsigned char seed[16] = {};
    unsigned char mass[8] = {};
    const auto readMass = [&](const char* what, double& value) {
        if (!cursor.record(what, 4, 8, mass, length))
            return false;
        if (length == 8) {
            std::memcpy(&value, mass, 8);
        } else {
            // A 4-byte mass must pass through a float to be widened; its bytes copied straight
            // into the double would give another value.
            float single;
            std::memcpy(&single, mass, 4);
            value = single;
        }
        return true;
    };
    if (!cursor.record("ncpu", 4, 4, &header.ncpu, length) ||
        !cursor.record("ndim", 4, 4, &header.ndim, length) ||
        !cursor.record("npart", 4, 4, &header.npart, length) ||
        !cursor.record("localseed", 8, 16, seed, length))
        return false;
    std::memcpy(&header.localseed[0], seed, 8);
    header.localseed[1] = 0;
    // length still belongs to the seed record here; the next record call overwrites it.
    if (length == 16)
        std::memcpy(&header.localseed[1], seed + 8, 8);
    if (!cursor.record("nstar_tot", 4, 4, &header.nstar_tot, length) ||
        !readMass("mstar_tot", header.mstar_tot) || !readMass("mstar_lost", header.mstar_lost) ||
        !cursor.record("nsink", 4, 4, &header.nsink, length))
        return false;
    // With the longest seed and masses this is 36 + 24 + 12 + 32 + 12 = 116, with the shortest
    // 100, so the header fits in block.
    dataOffset = cursor.position();
    return true;
}

bool readRamsesHeader(int fd, const std::string& path, ramsesHeader& header,
                      uint64_t& dataOffset)
{
    std::string why;
    if (readRamsesHeader(fd, path, header, dataOffset, why))
        return true;
    std::cerr << why << std::endl;
    return false;
}

} // namespace quarno
