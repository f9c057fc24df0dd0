#ifndef QUARNO_CAMERAMIRROR_H
#define QUARNO_CAMERAMIRROR_H

// The mirror of a table: at most 1000 of its points, from which the
// ray-tracer's camera is framed as VTK would frame the whole table. A table
// of up to 1000 rows is its own mirror. A larger one gives its minimum
// corner (point 0), its maximum corner (point 999) and 998 rows between:
// drawn at random with replacement when the columns are in memory, every
// (rows / 1000)-th row from the data file. Values that the views leave out
// (not finite, or beyond kLargestDrawnCoordinate) frame nothing: the corners
// are those of the other values, and a point holding one is NaN.
//
// Reads the axis columns (xField, yField, zField) from memory, or from the
// QBT data file (xColumn, yColumn, zColumn; bytes reversed when needSwap is
// set) with bulk reads that keep no copy of a column.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <random>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

struct CameraMirror {
    static constexpr int kMaxPoints = 1000;
    int count = 0; // 0 to kMaxPoints
    std::array<float, kMaxPoints> x{}, y{}, z{};
};

// The run's generator of the sample rows: integers 0 to 2^31 - 1, as the C
// library's generator gives them, from a state of its own that starts from
// the same seed in every run, so that a table is always sampled alike.
class MirrorRandom {
public:
    MirrorRandom() : gen_(1u) {}
    std::uint32_t draw() { return std::uint32_t(gen_() >> 1); }

private:
    std::mt19937 gen_;
};

// Row r / 2^31 of the rows 0 .. rows - 1, in integer arithmetic: the
// single-precision form reaches past the last row above 2^24 rows.
std::int64_t mirrorRow(std::uint32_t r, std::int64_t rows);

// Fills mirror; false after one line on errors when the columns cannot be
// read (the mirror is then empty).
bool fillMirror(const QuarnoServerOptions& options, MirrorRandom& random, CameraMirror& mirror,
                std::ostream& errors);

} // namespace quarno

#endif
