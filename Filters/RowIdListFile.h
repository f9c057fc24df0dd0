#ifndef QUARNO_ROWIDLISTFILE_H
#define QUARNO_ROWIDLISTFILE_H

// Row-id list files: 0-based input row numbers, read by the row-list
// extraction (the field selection writes the one-list layout).
//
// Layouts: a multi-list (NL, then NL times N0 followed by N0 ids), lists
// counted by an option (no NL in the file), lists of a fixed length given by
// options (ids only), or one list (every number an id). Every number of a
// file uses one encoding: unsigned 64-bit binary, 32-bit binary (counts
// signed, ids unsigned) or decimal text, binary numbers in the machine's
// byte order.

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

enum class RowIdEncoding { Unsigned64, Int32, Text };

struct RowIdListLayout {
    bool oneList = false;   // every number of the file is an id
    int32_t listCount = 0;  // above 0: NL given by an option, none in the file
    int32_t listLength = 0; // above 0 (with listCount): N0 of every list, none in the file
};

// Reads every id of the file at path, in file order, into ids (cleared
// first), reading the file once. Refused after one message on standard
// error: a file that cannot be opened or read, a word that is no number, a
// negative or oversized count, a file that ends before the ids its counts
// announce, an id not below rowCount. A binary one-list file ignores a
// trailing partial id; numbers after the announced lists are not read.
// Throws std::bad_alloc when the ids do not fit in memory.
bool readRowIdList(const std::string& path, RowIdEncoding encoding, const RowIdListLayout& layout,
                   uint64_t rowCount, std::vector<uint64_t>& ids);

} // namespace quarno

#endif
