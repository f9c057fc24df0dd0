#ifndef QUARNO_GRIDOPTIONS_H
#define QUARNO_GRIDOPTIONS_H

// Internal to the point-to-grid filters: reading the option texts they share
// (coordinate columns, cell counts, numbers per axis).

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

class QSTable;

// The number at the start of word as stream extraction reads it; false (and
// value 0) when the word does not begin with a finite number.
bool leadingFloat(const std::string& word, float& value);

// true when the first three words of text begin with finite numbers.
bool hasThreeNumbers(const std::string& text);

// The first three words of text that name columns of table (exact,
// case-sensitive), in the order given; words that name no column are
// skipped. Returns how many were found (0 to 3).
int readPointColumns(QSTable& table, const std::string& text, uint32_t columns[3]);

// Three cell counts, each word read from its leading digits (a word without
// them reads 0); false at the first count below 1 or above the 32-bit range,
// or when fewer than three words are given. Words after the third are
// ignored.
bool readCellCounts(const std::string& text, uint32_t counts[3]);

// The grid origin from the gridOrigin option text, whose first three words
// hasThreeNumbers has accepted; false after one line when the option is
// missing.
bool readGridOrigin(const std::string& text, float origin[3]);

} // namespace quarno

#endif
