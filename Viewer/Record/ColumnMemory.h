#ifndef QUARNO_COLUMNMEMORY_H
#define QUARNO_COLUMNMEMORY_H

// Table columns held in memory for the pipelines, one slot per column the run
// uses, each slot nRows float32 values in machine byte order. A slot either
// owns its values (the preload read them from the data file) or borrows an
// array of a host program that handed its table over in memory; a borrowed
// array must outlive every record that shares this object.

#include <cstddef>
#include <vector>

namespace quarno {

class ColumnMemory {
public:
    // Each returns the new slot's number.
    int addOwned(std::vector<float> values);
    int addBorrowed(const float* values);

    int slotCount() const { return static_cast<int>(slots_.size()); }
    // The values of a slot; nullptr for a slot number out of range.
    const float* slot(int index) const;

private:
    // Moving a vector keeps its buffer, so the pointers in slots_ stay valid
    // while owned_ grows.
    std::vector<std::vector<float>> owned_;
    std::vector<const float*> slots_;
};

} // namespace quarno

#endif
