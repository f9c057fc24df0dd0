#ifndef QUARNO_GADGETSOURCE_H
#define QUARNO_GADGETSOURCE_H

#include <cstdint>

#include "AbstractSource.h"
#include "GadgetBlocks.h"

namespace quarno {

// Reader of one file of a Gadget snapshot, format 1 (untagged blocks) or
// format 2 (each block behind a four-character tag), in either byte order.
// Writes one table per particle type that has particles: the output path
// without its ".bin", then the type name ("GAS", "HALO", "DISK", "BULGE",
// "STARS", "BNDRY") and ".bin". Leaves nRows, nCols and fieldNames alone.
class GadgetSource : public AbstractSource {
public:
    // Reads the header and checks every block's length marker against the
    // particle counts; 1 after one line on stderr.
    int readHeader() override;
    // Copies the blocks into the per-type tables, then writes their
    // headers; on failure removes every table of this run and returns 1.
    int readData() override;

    // 1 or 2 once readHeader recognised the layout, else 0.
    int32_t format() const { return layout.format; }
    // Format 2: the complete tagged blocks after the header.
    int32_t blockCount() const { return layout.taggedBlocks; }

private:
    // The snapshot is big-endian when the endianity word is exactly "b" or
    // "big" (letter case counts).
    bool swapBytes() const;
    // The output path with its extension cut off (see the .cpp).
    std::string outputBase() const;

    gadget::SnapshotLayout layout; // filled by readHeader, read by readData
};

} // namespace quarno

#endif
