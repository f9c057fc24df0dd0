#ifndef QUARNO_VALUECONVERSION_H
#define QUARNO_VALUECONVERSION_H

// Conversion of the stored values of the binary and raw inputs to the
// float32 values of a QBT table. Internal to the importer's raw readers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "BlockMemory.h"
#include "ImportFiles.h"

namespace quarno {

// How the values of an input are stored.
enum class StoredType {
    Float32,
    Float64,
    Extended80, // x86 extended precision in a 16-byte slot, value in the low 10 bytes
    Int32,      // two's complement
    Int64,      // two's complement
};

// Bytes per stored value: 4, 8, 16, 4, 8.
std::size_t storedWidth(StoredType type);

// True for the byte-order words that name big-endian storage, "b" and "big":
// the machine is taken to be little-endian, so their values are reversed.
bool namesBigEndian(const std::string& word);

// Reverses the bytes of each of count 4-byte words in place.
void reverseBytes32(uint32_t* words, std::size_t count);

// The count values stored at raw as float32, each rounded to nearest with ties
// to even; with swap, all bytes of each value's slot are reversed first.
// Float32 values are converted in place and raw itself is returned; other
// types are written to out (room for count floats), which is returned. raw
// must be aligned for float.
const float* convertToFloats(StoredType type, void* raw, std::size_t count, bool swap,
                             float* out);

// Copies the values at the start of an input data file to the start of a
// table's data file, converted to float32 a block at a time: reader threads
// read and convert the blocks of a regular input ahead, while the calling
// thread writes them in order (runOrderedBlocks). Its blocks are allocated
// once, so that one copier serves every data file of a run.
class ValueCopier {
public:
    ValueCopier(StoredType type, bool swap) : type_(type), swap_(swap) {}

    // Blocks of blockValues values (at least 1); false, without a message,
    // when there is no memory for them.
    bool allocate(uint64_t blockValues);
    // The first count values of input to output, after allocate; false after
    // the failing file's line.
    bool copy(const InputFile& input, PendingDataFile& output, uint64_t count);

private:
    StoredType type_;
    bool swap_;
    uint64_t blockValues_ = 0;
    // The stored bytes of each slot's block, then its converted values
    // (Float32 values are converted in the stored bytes themselves).
    BlockMemory raw_;
    BlockMemory converted_;
};

} // namespace quarno

#endif
