/*
 * Registers owned and borrowed columns alike as plain pointers in slots_, numbered in the order
 * they are added, so that lookup need not tell them apart.
 */
#include "Record/ColumnMemory.h"

#include <utility>

namespace quarno {

int ColumnMemory::addOwned(std::vector<float> values)
{
    owned_.push_back(std::move(values));
    slots_.push_back(owned_.back().data());
    return slotCount() - 1;
}

int ColumnMemory::addBorrowed(const float* values)
{
    slots_.push_back(values);
    return slotCount() - 1;
}

const float* ColumnMemory::slot(int index) const
{
    if (index < 0 || index >= slotCount())
        return nullptr;
    return slots_[static_cast<std::size_t>(index)];
}

} // namespace quarno
