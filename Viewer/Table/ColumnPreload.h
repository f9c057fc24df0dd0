#ifndef QUARNO_COLUMNPRELOAD_H
#define QUARNO_COLUMNPRELOAD_H

// Loads the columns that a finished record names (the axes, vector
// components, scalars, volume fields and renderer columns: every name field
// that is not "none", whatever the switches say) from the data file into
// the record's column memory, so that the pipelines need not seek in the
// file for every view. Each name is loaded from the column that column
// resolution gave it (its index field when that column carries the name,
// else the first column of that name, ASCII case ignored), so the memory
// and the indices never disagree; a column named twice is loaded once.
//
// Returns 0 with dataInMemory true when every named column is held (also
// when none is named), -1 with dataInMemory false when nothing is: the run
// preloads nothing (preloadData false), the data file does not open, more
// than kMaxPreloadValues values would be held, a name is no column, one
// name stands for two columns or memory runs out. The pipelines then read
// the file. kDataFileShort (after one line) when the file is shorter than
// its header says: no pipe can read it either. Values are held in the
// machine's byte order.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

constexpr int kDataFileShort = -2;
// The most values the preload holds (slots times rows).
constexpr int kMaxPreloadValues = 400000000;

int preloadColumns(QuarnoServerOptions& options, std::ostream& errors);

} // namespace quarno

#endif
