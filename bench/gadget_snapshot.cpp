// Writes a Gadget format 2 snapshot of halo particles with the blocks POS,
// VEL, ID and MASS, for the import benchmark.
// Usage: bench_gadget_snapshot <output path> <particles>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace {

void put32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// Writes the 16-byte tag record and then the opening length marker of the data record, so the
// caller must follow with exactly that many bytes and the closing marker.
void putTag(std::FILE* file, const char* tag, uint64_t bytes)
{
    std::string record;
    put32(record, 8);
    record.append(tag, 4);
    // The distance to the next tag: the data plus its two 4-byte length markers, so 264 for the
    // 256-byte header.
    put32(record, static_cast<uint32_t>(bytes + 8));
    put32(record, 8);
    put32(record, static_cast<uint32_t>(bytes));
    std::fwrite(record.data(), 1, record.size(), file);
}

// Writes one block of width 4-byte values per particle, in slices.
template <typename Fill>
bool putBlock(std::FILE* file, const char* tag, uint64_t particles, int width, Fill fill)
{
    const uint64_t bytes = 4 * particles * static_cast<uint64_t>(width);
    putTag(file, tag, bytes);
    const uint64_t slice = 1 << 20;
    std::vector<uint32_t> values(slice * static_cast<uint64_t>(width));
    // With 2500000 particles the slices hold 1048576, 1048576 and 402848, so memory stays bounded
    // by one slice.
    for (uint64_t first = 0; first < particles; first += slice) {
        const uint64_t n = std::min(slice, particles - first);
        for (uint64_t i = 0; i < n; ++i)
            for (int c = 0; c < width; ++c)
                values[i * width + c] = fill(first + i, c);
        // One element is a whole particle of 4 * width bytes, so the returned count compares
        // directly with n.
        if (std::fwrite(values.data(), 4 * width, n, file) != n)
            return false;
    }
    // The closing marker repeats the length that putTag wrote before the data.
    std::string end;
    put32(end, static_cast<uint32_t>(bytes));
    return std::fwrite(end.data(), 1, 4, file) == 4;
}

// Carries a float's bit pattern unchanged, so that float blocks and the integer IDs can share
// putBlock's uint32_t buffer.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output path> <particles>\n", argv[0]);
        return 2;
    }
    const uint64_t particles = std::strtoull(argv[2], nullptr, 10);
    // Text without a leading number parses as 0 and is refused too; 12 bytes per particle is the
    // size of POS and VEL, the largest blocks.
    if (particles == 0 || 12 * particles > 0x7fffffffu) {
        std::fprintf(stderr, "particles must be between 1 and %u\n", 0x7fffffffu / 12);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    // Header: every particle is a halo particle, masses in the MASS block.
    std::string header(256, '\0');
    const uint32_t count = static_cast<uint32_t>(particles);
    // Offset 4 is the second entry of the per-type counts, and offset 100 the same entry of the
    // totals. The mass table stays zero, which sends readers to the MASS block.
    std::memcpy(&header[4], &count, 4);
    std::memcpy(&header[100], &count, 4);
    const int32_t files = 1;
    std::memcpy(&header[124], &files, 4);
    putTag(file, "HEAD", 256);
    std::fwrite(header.data(), 1, 256, file);
    std::string end;
    put32(end, 256);
    std::fwrite(end.data(), 1, 4, file);

    // Positions repeat every 100000 particles: particle 250 lies at about (2.5, 3.5, 4.5).
    bool ok = putBlock(file, "POS ", particles, 3, [](uint64_t p, int c) {
        return bitsOf(static_cast<float>(p % 100000) * 0.01f + static_cast<float>(c));
    });
    ok = ok && putBlock(file, "VEL ", particles, 3, [](uint64_t p, int c) {
        return bitsOf(static_cast<float>(p % 977) - 100.0f * static_cast<float>(c));
    });
    ok = ok && putBlock(file, "ID  ", particles, 1,
                        [](uint64_t p, int) { return static_cast<uint32_t>(p + 1); });
    ok = ok && putBlock(file, "MASS", particles, 1, [](uint64_t p, int) {
        return bitsOf(1.0f + static_cast<float>(p % 7) * 0.001f);
    });
    // The file is closed first, even after a failed block, because buffered data may only fail to
    // reach the disk here.
    if (std::fclose(file) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
