#ifndef QUARNO_GRIDOPTIONS_H
#define QUARNO_GRIDOPTIONS_H

// Internal to the point-to-grid filters: reading the option texts they share
// (coordinate columns, cell counts, numbers per axis).

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

class QSTable;
class QSTableOp;

// The first three words of text that name columns of table (exact,
// case-sensitive), in the order given; words that name no column are
// skipped. Returns how many were found (0 to 3).
int readPointColumns(QSTable& table, const std::string& text, uint32_t columns[3]);

// The three cell counts of option key, three whole numbers; false when the
// option holds no value or a count is below 1 or above the 32-bit range.
// Words that are no whole numbers, and any count of words but three, are
// refused by the option reader (OptionValueError) with refusal as its line.
bool readCellCounts(const QSTableOp& op, const std::string& key, const std::string& refusal,
                    uint32_t counts[3]);

// The grid origin from the gridOrigin option, three numbers (refused by the
// option reader otherwise, led by the same line); false after one line when
// the option holds no value.
bool readGridOrigin(const QSTableOp& op, float origin[3]);

// The three numbers of the gridSpacing option, or none when it holds no
// value (refused by the option reader for other counts or words, with
// refusal as its line).
std::vector<float> readGridSpacingValues(const QSTableOp& op, const std::string& refusal);

} // namespace quarno

#endif
