#ifndef QUARNO_GADGETBLOCKS_H
#define QUARNO_GADGETBLOCKS_H

// Internal to GadgetSource: the layout of one Gadget snapshot file, checked
// marker by marker, and the copy of its blocks into the per-type tables.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BlockMemory.h"
#include "ImportFiles.h"

namespace quarno {

namespace gadget {

const int kTypeCount = 6;
// Table names of the particle types, in the order of the header's counts.
extern const char* const kTypeNames[kTypeCount];

// Which tables receive a block: vector blocks (three values per particle)
// and scalar blocks every type with particles, gas-only blocks the gas.
enum class BlockGroup { Vector, Scalar, GasOnly, Unknown };

// The part of the 256-byte header that the import uses, in machine order.
struct SnapshotHeader {
    int32_t npart[kTypeCount] = {};   // particles of each type in this file
    double massarr[kTypeCount] = {};  // table mass; 0: masses are in the MASS block
};

struct Block {
    std::string name;                 // tag word as written (format 2) or fixed name
    BlockGroup group = BlockGroup::Unknown;
    // A MASS block holds values only for the types whose table mass is 0;
    // the other types get their table mass in every row.
    bool isMass = false;
    // false for a MASS block the snapshot leaves out: then every type that
    // gets the column has a table mass.
    bool inFile = true;
    uint64_t dataOffset = 0;          // first data byte in the snapshot
    uint64_t dataBytes = 0;
};

// What readLayout establishes about a snapshot.
struct SnapshotLayout {
    int32_t format = 0;               // 1: untagged blocks, 2: tagged blocks
    std::string firstTag;             // four bytes at offset 4, up to a NUL
    int32_t taggedBlocks = 0;         // format 2: complete blocks after HEAD
    SnapshotHeader header;
    std::vector<Block> blocks;        // the blocks to copy, in file order
};

// Reads the header and walks the blocks of the snapshot open at fd (size
// bytes long), checking every length marker against the counts. Format 2
// blocks are logged on stderr as "m_sizeBlock:" / "m_sizeBlock_END:" pairs.
// False after one line on stderr.
bool readLayout(int fd, const std::string& path, uint64_t size, bool swap,
                SnapshotLayout& layout);

// Whether type receives a column (or three) from block.
bool typeReceives(const Block& block, const SnapshotHeader& header, int type);
// Whether type's values of block lie in the snapshot (else: the table mass).
bool typeReadsFromFile(const Block& block, const SnapshotHeader& header, int type);
// 4-byte values per particle: 3 for a vector block, else 1.
int valuesPerParticle(const Block& block);

// The 4-byte buffers reused by every copy of one import: for each reading
// thread one block of particles as read, and slots blocks split into
// columns that wait for their writing (see runOrderedBlocks). One piece of
// memory in 2 MiB pages (BlockMemory), each part put in place by the
// thread that first uses it.
class CopyBuffers {
public:
    // Blocks of chunkRows particles of a vector block, for readers threads
    // (0: the calling thread reads) and the blocks that wait for their
    // writing in writerPlan's slots; throws std::bad_alloc.
    CopyBuffers(uint64_t chunkRows, unsigned readers);
    uint64_t chunkRows() const { return rows_; }
    unsigned readers() const { return readers_; }
    unsigned slots() const { return slots_; }
    uint32_t* packed(unsigned reader) { return base() + reader * blockValues(); }
    uint32_t* column(unsigned slot, int component)
    {
        return base() + (readBuffers() + slot) * blockValues() + component * rows_;
    }
    // The pages of the buffers a block uses, put in place on first use.
    void populateFor(uint64_t block, unsigned slot, unsigned reader);

private:
    uint64_t blockValues() const { return 3 * rows_; }
    unsigned readBuffers() const { return std::max(readers_, 1u); }
    uint32_t* base() const { return reinterpret_cast<uint32_t*>(memory_.bytes()); }
    uint64_t rows_;
    unsigned readers_;
    unsigned slots_;
    // Read buffers, then slots; bytes, since threads set different ones at
    // once.
    std::vector<unsigned char> placed_;
    BlockMemory memory_;
};

// A file and the name to report it by.
struct FileRef {
    int fd;
    const std::string& path;
};

// One part of an import: rows particles of width values each (1 or 3)
// from byte from of the snapshot, or the value fillBits in every row (a
// table mass), into columns firstColumn .. firstColumn + width - 1 of a
// table of tableRows rows.
struct CopySegment {
    int tableFd = -1;
    const std::string* tablePath = nullptr;
    uint64_t tableRows = 0;
    uint64_t firstColumn = 0;
    uint64_t rows = 0;
    int width = 1;
    uint64_t from = 0;
    bool fill = false;
    uint32_t fillBits = 0;
};

// Copies the segments, bytes reversed when swap is set, in blocks of the
// buffers' chunkRows particles: the buffers' readers read and split the
// blocks of all segments in turn while the calling thread writes each
// column's pieces of several blocks in one call. Without readers a column
// stored as the table stores it is copied in the kernel. False after one
// line on stderr (a read failure after every block before it is written).
bool copySegments(FileRef snapshot, bool swap, const std::vector<CopySegment>& segments,
                  CopyBuffers& buffers);

} // namespace gadget

} // namespace quarno

#endif
