#include "GadgetBlocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>

#include "FileIO.h"
#include "ImportFiles.h"
#include "OrderedBlocks.h"
#include "OutputWrites.h"
#include "StringUtils.h"
#include "ValueConversion.h"

namespace quarno {

namespace gadget {

const char* const kTypeNames[kTypeCount] = {"GAS", "HALO", "DISK", "BULGE", "STARS", "BNDRY"};

namespace {

// Every failure that comes from the snapshot's sizes or length markers
// starts with this text, so that scripts that look for it keep working.
const char* const kSizeText = "The size File is not than expected";

// Format 1: the 4-byte record length, the 256-byte header and its closing
// length; format 2 has a 16-byte tag record ("HEAD") in front of that.
const uint64_t kHeaderBytes = 256;
const uint64_t kFormat1HeaderEnd = 264;
const uint64_t kFormat2HeaderEnd = 280;
const uint64_t kTagRecordBytes = 16;

struct KnownBlock {
    const char* name;
    BlockGroup group;
};

// Format 1 has no block names: its blocks follow the header in this order.
const KnownBlock kFormat1Order[] = {
    {"POS", BlockGroup::Vector}, {"VEL", BlockGroup::Vector}, {"ID", BlockGroup::Scalar},
    {"MASS", BlockGroup::Scalar}, {"U", BlockGroup::GasOnly}, {"RHO", BlockGroup::GasOnly},
    {"HSML", BlockGroup::GasOnly},
};

const KnownBlock kFormat2Names[] = {
    {"POS", BlockGroup::Vector},   {"VEL", BlockGroup::Vector},   {"ACCE", BlockGroup::Vector},
    {"ID", BlockGroup::Scalar},    {"MASS", BlockGroup::Scalar},  {"POT", BlockGroup::Scalar},
    {"TSTP", BlockGroup::Scalar},  {"U", BlockGroup::GasOnly},    {"RHO", BlockGroup::GasOnly},
    {"HSML", BlockGroup::GasOnly}, {"ENDT", BlockGroup::GasOnly},
};

uint32_t load32(const unsigned char* bytes, bool swap)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return swap ? __builtin_bswap32(value) : value;
}

int32_t loadInt(const unsigned char* bytes, bool swap)
{
    return static_cast<int32_t>(load32(bytes, swap));
}

double loadDouble(const unsigned char* bytes, bool swap)
{
    uint64_t bits;
    std::memcpy(&bits, bytes, 8);
    if (swap)
        bits = __builtin_bswap64(bits);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Exactly size bytes at offset, or false with the line in failure.
bool readExactly(FileRef file, void* buffer, uint64_t size, uint64_t offset,
                 std::string& failure)
{
    const ssize_t got = readAt(file.fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
        failure = "Cannot read " + file.path + " at byte " + std::to_string(offset) + ": " +
                  std::strerror(errno);
        return false;
    }
    if (static_cast<uint64_t>(got) < size) {
        failure = std::string(kSizeText) + ": " + file.path + " ends at byte " +
                  std::to_string(offset + static_cast<uint64_t>(got)) + ", " +
                  std::to_string(size) + " bytes from byte " + std::to_string(offset) +
                  " needed";
        return false;
    }
    return true;
}

// Exactly size bytes at offset, or false after one line.
bool readExactly(FileRef file, void* buffer, uint64_t size, uint64_t offset)
{
    std::string failure;
    if (readExactly(file, buffer, size, offset, failure))
        return true;
    std::cerr << failure << std::endl;
    return false;
}

bool writeExactly(FileRef file, const void* buffer, uint64_t size, uint64_t offset,
                  std::string& failure)
{
    errno = 0;
    if (writeAt(file.fd, buffer, size, static_cast<off_t>(offset)))
        return true;
    failure = "Cannot write " + file.path + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

bool writeExactly(FileRef file, const void* buffer, uint64_t size, uint64_t offset)
{
    std::string failure;
    if (writeExactly(file, buffer, size, offset, failure))
        return true;
    std::cerr << failure << std::endl;
    return false;
}

// Splits n particles of three values into the columns x, y and z, four
// particles per step: three loads hold x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3
// z3, and float shuffles move bits without looking at them (NaN payloads
// stay), so integer blocks pass as well.
void splitTriples(const uint32_t* packed, uint64_t n, uint32_t* x, uint32_t* y, uint32_t* z)
{
    uint64_t i = 0;
#if defined(__SSE2__)
    const float* in = reinterpret_cast<const float*>(packed);
    for (; i + 4 <= n; i += 4) {
        const __m128 a0 = _mm_loadu_ps(in + 3 * i);
        const __m128 a1 = _mm_loadu_ps(in + 3 * i + 4);
        const __m128 a2 = _mm_loadu_ps(in + 3 * i + 8);
        // x: a0[0] a0[3] a1[2] a2[1]; y: a0[1] a1[0] a1[3] a2[2]; z: a0[2] a1[1] a2[0] a2[3].
        const __m128 x23 = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(1, 1, 2, 2));
        const __m128 y01 = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(0, 0, 1, 1));
        const __m128 y23 = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(2, 2, 3, 3));
        const __m128 z01 = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(1, 1, 2, 2));
        _mm_storeu_ps(reinterpret_cast<float*>(x + i),
                      _mm_shuffle_ps(a0, x23, _MM_SHUFFLE(2, 0, 3, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(y + i),
                      _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(z + i),
                      _mm_shuffle_ps(z01, a2, _MM_SHUFFLE(3, 0, 2, 0)));
    }
#endif
    for (; i < n; ++i) {
        x[i] = packed[3 * i];
        y[i] = packed[3 * i + 1];
        z[i] = packed[3 * i + 2];
    }
}

// A marker that reads right with its bytes reversed means the byte order
// option does not match the snapshot; say so, since that is the usual cause.
std::string byteOrderHint(int32_t value, int64_t expected, bool swap)
{
    if (static_cast<int64_t>(static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)))) !=
        expected)
        return std::string();
    return swap ? " (the snapshot is little-endian: leave out --bigendian)"
                : " (the snapshot is big-endian: add --bigendian)";
}

bool checkMarker(const std::string& path, const char* what, uint64_t offset, int32_t value,
                 int64_t expected, bool swap)
{
    if (value == expected)
        return true;
    std::cerr << kSizeText << ": " << path << ": " << what << " at byte " << offset << " is "
              << value << ", expected " << expected << byteOrderHint(value, expected, swap)
              << std::endl;
    return false;
}

// Particles whose values a block holds.
uint64_t particlesInBlock(const Block& block, const SnapshotHeader& header)
{
    uint64_t particles = 0;
    for (int type = 0; type < kTypeCount; ++type) {
        if (typeReadsFromFile(block, header, type))
            particles += static_cast<uint64_t>(header.npart[type]);
    }
    return particles;
}

uint64_t expectedBytes(const Block& block, const SnapshotHeader& header)
{
    return 4 * static_cast<uint64_t>(valuesPerParticle(block)) * particlesInBlock(block, header);
}

bool checkBlockLength(const std::string& path, const Block& block, const SnapshotHeader& header,
                      uint64_t markerOffset, int32_t length, bool swap)
{
    const uint64_t expected = expectedBytes(block, header);
    if (length >= 0 && static_cast<uint64_t>(length) == expected)
        return true;
    std::cerr << kSizeText << ": " << path << ": block " << block.name << " holds " << length
              << " bytes by its length marker at byte " << markerOffset << ", expected "
              << expected << " (" << 4 * valuesPerParticle(block) << " bytes for each of "
              << particlesInBlock(block, header) << " particles)"
              << byteOrderHint(length, static_cast<int64_t>(expected), swap) << std::endl;
    return false;
}

bool reportEndInside(const std::string& path, uint64_t size, const std::string& what,
                     uint64_t start)
{
    std::cerr << kSizeText << ": " << path << " ends at byte " << size << ", inside " << what
              << " that starts at byte " << start << std::endl;
    return false;
}

// One framed record at pos: length, payload, the same length. On success
// block gets the payload's place and pos moves past the record.
bool readFramedRecord(FileRef snapshot, uint64_t size, bool swap, const SnapshotHeader& header,
                      Block& block, bool checkLength, uint64_t& pos)
{
    const std::string what = "block " + block.name;
    unsigned char marker[4];
    if (size - pos < 4)
        return reportEndInside(snapshot.path, size, what, pos);
    if (!readExactly(snapshot, marker, 4, pos))
        return false;
    const int32_t length = loadInt(marker, swap);
    if (checkLength && !checkBlockLength(snapshot.path, block, header, pos, length, swap))
        return false;
    if (length < 0) {
        std::cerr << kSizeText << ": " << snapshot.path << ": " << what
                  << " has the negative length " << length << " at byte " << pos << std::endl;
        return false;
    }
    const uint64_t end = pos + 8 + static_cast<uint64_t>(length);
    if (end > size)
        return reportEndInside(snapshot.path, size, what, pos);
    if (!readExactly(snapshot, marker, 4, end - 4))
        return false;
    if (!checkMarker(snapshot.path, ("closing length marker of " + what).c_str(), end - 4,
                     loadInt(marker, swap), length, swap))
        return false;
    block.dataOffset = pos + 4;
    block.dataBytes = static_cast<uint64_t>(length);
    pos = end;
    return true;
}

bool anyTypeReceives(const Block& block, const SnapshotHeader& header)
{
    for (int type = 0; type < kTypeCount; ++type) {
        if (typeReceives(block, header, type))
            return true;
    }
    return false;
}

// Format 1 blocks by position. POS, VEL and ID are always there; MASS only
// when some type keeps its masses in it; the gas blocks only with gas, and
// a snapshot may end cleanly before any of them (initial conditions hold
// fewer blocks than snapshots). Whatever follows HSML is not read.
bool walkFormat1(FileRef snapshot, uint64_t size, bool swap, SnapshotLayout& layout)
{
    uint64_t pos = kFormat1HeaderEnd;
    for (const KnownBlock& known : kFormat1Order) {
        Block block;
        block.name = known.name;
        block.group = known.group;
        block.isMass = block.name == "MASS";
        if (block.group == BlockGroup::GasOnly && (layout.header.npart[0] == 0 || pos == size))
            break;
        if (block.isMass && particlesInBlock(block, layout.header) == 0) {
            block.inFile = false;
        } else if (!readFramedRecord(snapshot, size, swap, layout.header, block, true, pos)) {
            return false;
        }
        layout.blocks.push_back(block);
    }
    return true;
}

BlockGroup groupOfName(const std::string& name, bool& isMass)
{
    isMass = false;
    for (const KnownBlock& known : kFormat2Names) {
        if (iCompare(name, known.name) == 0) {
            isMass = iCompare(name, "MASS") == 0;
            return known.group;
        }
    }
    return BlockGroup::Unknown;
}

// The first blank-delimited word of a 4-character tag.
std::string tagWord(const unsigned char* tag)
{
    std::string word;
    int i = 0;
    while (i < 4 && tag[i] == ' ')
        ++i;
    for (; i < 4 && tag[i] != ' ' && tag[i] != '\0'; ++i)
        word += static_cast<char>(tag[i]);
    return word;
}

// Format 2: a tag record (8, four characters, data length + 8, 8) before
// every data record. Each record advances by at least 24 bytes, so the walk
// ends on any file; it must end exactly at the end of the file.
bool walkFormat2(FileRef snapshot, uint64_t size, bool swap, SnapshotLayout& layout)
{
    uint64_t pos = kFormat2HeaderEnd;
    int32_t lastLength = 0;
    while (pos < size) {
        const std::string what = "the tag record of block " + std::to_string(layout.taggedBlocks + 1);
        unsigned char record[kTagRecordBytes + 4];
        if (size - pos < sizeof record)
            return reportEndInside(snapshot.path, size, what, pos);
        if (!readExactly(snapshot, record, sizeof record, pos))
            return false;
        Block block;
        block.name = tagWord(record + 4);
        block.group = groupOfName(block.name, block.isMass);
        const int32_t next = loadInt(record + 8, swap);
        if (!checkMarker(snapshot.path, ("leading marker of " + what).c_str(), pos,
                         loadInt(record, swap), 8, swap) ||
            !checkMarker(snapshot.path, ("closing marker of " + what).c_str(), pos + 12,
                         loadInt(record + 12, swap), 8, swap))
            return false;
        uint64_t dataPos = pos + kTagRecordBytes;
        if (!readFramedRecord(snapshot, size, swap, layout.header, block,
                              block.group != BlockGroup::Unknown, dataPos))
            return false;
        if (!checkMarker(snapshot.path, ("block length + 8 in " + what).c_str(), pos + 8, next,
                         static_cast<int64_t>(block.dataBytes) + 8, swap))
            return false;
        std::cerr << "m_sizeBlock:" << next << '\n'
                  << "m_sizeBlock_END:" << block.dataBytes << '\n';
        lastLength = static_cast<int32_t>(block.dataBytes);
        layout.blocks.push_back(block);
        ++layout.taggedBlocks;
        pos = dataPos;
    }
    // The walk of the established reader tries one block past the end and
    // logs the stale length it still holds; kept so that logs compare.
    if (layout.taggedBlocks > 0) {
        const uint32_t stale = static_cast<uint32_t>(lastLength);
        std::cerr << "m_sizeBlock:" << static_cast<int32_t>(swap ? __builtin_bswap32(stale) : stale)
                  << '\n'
                  << "m_sizeBlock_END:" << lastLength << std::endl;
    }

    // Without a MASS block, the types with a table mass still get a column.
    Block mass;
    mass.name = "MASS";
    mass.group = BlockGroup::Scalar;
    mass.isMass = true;
    mass.inFile = false;
    const bool hasMass = std::any_of(layout.blocks.begin(), layout.blocks.end(),
                                     [](const Block& block) { return block.isMass; });
    if (!hasMass && anyTypeReceives(mass, layout.header))
        layout.blocks.push_back(mass);
    return true;
}

} // namespace

bool typeReceives(const Block& block, const SnapshotHeader& header, int type)
{
    if (header.npart[type] == 0)
        return false;
    switch (block.group) {
    case BlockGroup::Vector:
        return true;
    case BlockGroup::Scalar:
        return !block.isMass || block.inFile || header.massarr[type] != 0;
    case BlockGroup::GasOnly:
        return type == 0;
    case BlockGroup::Unknown:
        break;
    }
    return false;
}

bool typeReadsFromFile(const Block& block, const SnapshotHeader& header, int type)
{
    if (!typeReceives(block, header, type) || !block.inFile)
        return false;
    return !block.isMass || header.massarr[type] == 0;
}

int valuesPerParticle(const Block& block) { return block.group == BlockGroup::Vector ? 3 : 1; }

bool readLayout(int fd, const std::string& path, uint64_t size, bool swap, SnapshotLayout& layout)
{
    const FileRef snapshot{fd, path};
    layout = SnapshotLayout();

    // The format: a tag "HEAD" (any letter case) at byte 4 marks format 2.
    unsigned char head[kFormat2HeaderEnd + kTagRecordBytes + 4] = {};
    const uint64_t available = std::min<uint64_t>(size, sizeof head);
    if (!readExactly(snapshot, head, available, 0))
        return false;
    const char tag[5] = {static_cast<char>(head[4]), static_cast<char>(head[5]),
                         static_cast<char>(head[6]), static_cast<char>(head[7]), '\0'};
    layout.firstTag = tag;
    layout.format = iCompare(layout.firstTag, "HEAD") == 0 ? 2 : 1;
    const uint64_t headerEnd = layout.format == 2 ? kFormat2HeaderEnd : kFormat1HeaderEnd;
    if (size < headerEnd) {
        std::cerr << kSizeText << ": " << path << " holds " << size
                  << " bytes, fewer than the " << headerEnd << " of a Gadget format "
                  << layout.format << " header" << std::endl;
        return false;
    }

    // The framing of the header record.
    const uint64_t headerStart = headerEnd - kHeaderBytes - 4;
    if (layout.format == 2 &&
        (!checkMarker(path, "leading marker of the HEAD tag record", 0, loadInt(head, swap), 8,
                      swap) ||
         !checkMarker(path, "header length + 8 in the HEAD tag record", 8,
                      loadInt(head + 8, swap), kHeaderBytes + 8, swap) ||
         !checkMarker(path, "closing marker of the HEAD tag record", 12, loadInt(head + 12, swap),
                      8, swap)))
        return false;
    if (!checkMarker(path, "leading length marker of the header", headerStart - 4,
                     loadInt(head + headerStart - 4, swap), kHeaderBytes, swap) ||
        !checkMarker(path, "closing length marker of the header", headerEnd - 4,
                     loadInt(head + headerEnd - 4, swap), kHeaderBytes, swap))
        return false;

    // The counts and masses.
    uint64_t particles = 0;
    for (int type = 0; type < kTypeCount; ++type) {
        const int32_t count = loadInt(head + headerStart + 4 * type, swap);
        if (count < 0) {
            std::cerr << path << ": the Gadget header gives type " << kTypeNames[type]
                      << " the negative particle count " << count << std::endl;
            return false;
        }
        layout.header.npart[type] = count;
        layout.header.massarr[type] = loadDouble(head + headerStart + 24 + 8 * type, swap);
        particles += static_cast<uint64_t>(count);
    }

    // The position block must hold three float32 values for each particle.
    const uint64_t posMarker = headerEnd + (layout.format == 2 ? kTagRecordBytes : 0);
    if (particles > 0) {
        if (size < posMarker + 4)
            return reportEndInside(path, size, "the position block", headerEnd);
        const int32_t posBegin = loadInt(head + posMarker, swap);
        if (posBegin < 0 || static_cast<uint64_t>(posBegin) != 12 * particles) {
            std::cerr << kSizeText << ": " << path << ": the position block holds " << posBegin
                      << " bytes by its length marker at byte " << posMarker << ", expected "
                      << 12 * particles << " (12 bytes for each of " << particles
                      << " particles)" << byteOrderHint(posBegin, 12 * particles, swap)
                      << std::endl;
            return false;
        }
    }

    if (layout.format == 2)
        return walkFormat2(snapshot, size, swap, layout);
    return particles == 0 || walkFormat1(snapshot, size, swap, layout);
}

CopyBuffers::CopyBuffers(uint64_t chunkRows, unsigned readers)
    : rows_(std::max<uint64_t>(1, chunkRows)), readers_(readers),
      slots_(writerPlan(0, 4 * rows_, readers).slots)
{
    const uint64_t buffers = readBuffers() + slots_;
    if (blockValues() > UINT64_MAX / 4 / buffers)
        throw std::bad_alloc();
    memory_.resize(static_cast<std::size_t>(4 * blockValues() * buffers));
    placed_.assign(buffers, 0);
}

void CopyBuffers::populateFor(uint64_t block, unsigned slot, unsigned reader)
{
    // Only the first blocks meet fresh buffers; each buffer is flagged by
    // the one thread that uses it at that time.
    if (block >= slots_ + readBuffers())
        return;
    const uint64_t bytes = 4 * blockValues();
    if (reader < readBuffers() && !placed_[reader]) {
        placed_[reader] = 1;
        memory_.populate(reader * bytes, bytes);
    }
    const unsigned held = readBuffers() + slot;
    if (block < slots_ && !placed_[held]) {
        placed_[held] = 1;
        memory_.populate(held * bytes, bytes);
    }
}

namespace {

// A segment copied in the kernel, on the calling thread, then what the
// kernel left through memory. False after one line.
bool copyInKernelAlone(FileRef snapshot, const CopySegment& segment, uint32_t* buffer,
                       uint64_t chunk)
{
    const FileRef table{segment.tableFd, *segment.tablePath};
    const uint64_t to = 4 * segment.firstColumn * segment.tableRows;
    uint64_t done =
        copyInKernel(snapshot.fd, segment.from, table.fd, to, 4 * segment.rows) / 4;
    while (done < segment.rows) {
        const uint64_t n = std::min(chunk, segment.rows - done);
        if (!readExactly(snapshot, buffer, 4 * n, segment.from + 4 * done) ||
            !writeExactly(table, buffer, 4 * n, to + 4 * done))
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool copySegments(FileRef snapshot, bool swap, const std::vector<CopySegment>& segments,
                  CopyBuffers& buffers)
{
    const uint64_t chunk = buffers.chunkRows();
    // A thread of its own moves a block through memory twice (read, then
    // write), the kernel once.
    const auto inKernel = [&](const CopySegment& segment) {
        return buffers.readers() == 0 && !segment.fill && segment.width == 1 && !swap;
    };
    // The first block of each segment, and one past the last.
    std::vector<uint64_t> firstBlock(1, 0);
    for (const CopySegment& segment : segments) {
        const uint64_t blocks = inKernel(segment) ? 1 : (segment.rows + chunk - 1) / chunk;
        firstBlock.push_back(firstBlock.back() + blocks);
    }
    const auto segmentOf = [&](uint64_t block) {
        return static_cast<std::size_t>(
            std::upper_bound(firstBlock.begin(), firstBlock.end(), block) - firstBlock.begin() -
            1);
    };
    const BlockPlan plan = writerPlan(firstBlock.back(), 4 * chunk, buffers.readers());

    const auto readBlock = [&](uint64_t block, unsigned slot, unsigned reader,
                               std::string& failure) {
        const CopySegment& segment = segments[segmentOf(block)];
        if (inKernel(segment))
            return true;
        buffers.populateFor(block, slot, reader);
        const uint64_t first = (block - firstBlock[segmentOf(block)]) * chunk;
        const uint64_t n = std::min(chunk, segment.rows - first);
        uint32_t* const column = buffers.column(slot, 0);
        if (segment.fill) {
            std::fill(column, column + n, segment.fillBits);
            return true;
        }
        const uint64_t values = n * static_cast<uint64_t>(segment.width);
        uint32_t* target = segment.width == 1 ? column : buffers.packed(reader);
        if (!readExactly(snapshot, target, 4 * values, segment.from + 4 * first * segment.width,
                         failure))
            return false;
        if (swap)
            reverseBytes32(target, values);
        if (segment.width == 3)
            splitTriples(target, n, column, buffers.column(slot, 1), buffers.column(slot, 2));
        return true;
    };

    std::vector<iovec> pieces;
    const auto writeBlocks = [&](uint64_t first, uint64_t count) {
        // The blocks of one segment at a time, each column in one call.
        for (uint64_t block = first; block < first + count;) {
            const std::size_t s = segmentOf(block);
            const CopySegment& segment = segments[s];
            const uint64_t last = std::min(first + count, firstBlock[s + 1]);
            if (inKernel(segment)) {
                if (!copyInKernelAlone(snapshot, segment,
                                       buffers.column(static_cast<unsigned>(block % plan.slots), 0),
                                       chunk))
                    return false;
                block = last;
                continue;
            }
            const uint64_t row = (block - firstBlock[s]) * chunk;
            for (int component = 0; component < segment.width; ++component) {
                pieces.clear();
                for (uint64_t b = block; b < last; ++b) {
                    const uint64_t n = std::min(chunk, segment.rows - (b - firstBlock[s]) * chunk);
                    const unsigned slot = static_cast<unsigned>(b % plan.slots);
                    pieces.push_back({buffers.column(slot, component), 4 * n});
                }
                const uint64_t column = segment.firstColumn + static_cast<uint64_t>(component);
                errno = 0;
                if (!writePiecesAt(segment.tableFd, pieces,
                                   static_cast<off_t>(4 * (column * segment.tableRows + row)))) {
                    std::cerr << "Cannot write " << *segment.tablePath << ": "
                              << std::strerror(errno ? errno : EIO) << std::endl;
                    return false;
                }
            }
            block = last;
        }
        return true;
    };
    return runOrderedBlocks(plan, readBlock, writeBlocks) == 0;
}

} // namespace gadget

} // namespace quarno
