/*
 * Condenses a table into at most 1000 points. fillMirror clears the mirror, takes the memory road
 * or the file road, and last turns points with an undrawn value into NaN. The file road, and the
 * memory road for large tables, scan each column in full, because sampled rows alone could miss an
 * outlier that must be in the frame. Only the memory road for a large table advances the caller's
 * generator, by 998 draws.
 */
#include "Pipes/CameraMirror.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "FileIO.h"
#include "Pipes/PipeColumns.h"

namespace quarno {

namespace {

// Values per bulk read of a column on the file road.
constexpr std::size_t kChunkValues = std::size_t(1) << 16;

float* axisOf(CameraMirror& mirror, int axis)
{
    return axis == 0 ? mirror.x.data() : (axis == 1 ? mirror.y.data() : mirror.z.data());
}

// Values the views leave out (not finite, or beyond what the renderer can
// transform) take no part in the framing: they widen no corner, and a mirror
// point holding one becomes NaN on every axis, which bounds skip.
bool drawn(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kLargestDrawnCoordinate;
}

// The smallest and largest drawn value so far; `seen` tells whether there
// was one.
struct Extremes {
    // Both stay 0 when no drawn value is met, so a column of nothing but NaN gives corners at 0 on
    // its axis.
    float lo = 0, hi = 0;
    bool seen = false;
    void take(float v)
    {
        if (!drawn(v))
            return;
        lo = seen ? std::min(lo, v) : v;
        hi = seen ? std::max(hi, v) : v;
        seen = true;
    }
};

void hideUndrawnPoints(CameraMirror& mirror)
{
    // One undrawn value hides the whole point: (1, NaN, 3) becomes NaN on x, y and z, so its good
    // values cannot widen the frame either.
    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < mirror.count; ++k) {
        if (!drawn(mirror.x[k]) || !drawn(mirror.y[k]) || !drawn(mirror.z[k]))
            mirror.x[k] = mirror.y[k] = mirror.z[k] = none;
    }
}

bool mirrorFromMemory(const QuarnoServerOptions& o, MirrorRandom& random, CameraMirror& mirror,
                      std::ostream& errors)
{
    const std::string* names[3] = {&o.xField, &o.yField, &o.zField};
    const float* columns[3];
    for (int axis = 0; axis < 3; ++axis) {
        const auto slot = o.memoryColumnIndex.find(*names[axis]);
        columns[axis] = (slot == o.memoryColumnIndex.end() || !o.memoryColumns)
                            ? nullptr
                            : o.memoryColumns->slot(slot->second);
        // This check comes before the count is set, so a failure here leaves the mirror empty.
        if (!columns[axis]) {
            errors << "The column " << *names[axis] << " is not among the columns in memory"
                   << std::endl;
            return false;
        }
    }
    const std::int64_t rows = o.nRows < 0 ? 0 : o.nRows;
    if (rows <= CameraMirror::kMaxPoints) {
        mirror.count = int(rows);
        for (int axis = 0; axis < 3; ++axis)
            std::copy(columns[axis], columns[axis] + rows, axisOf(mirror, axis));
        return true;
    }
    mirror.count = CameraMirror::kMaxPoints;
    // The corners combine the extremes of separate columns, so they need not be rows of the table.
    for (int axis = 0; axis < 3; ++axis) {
        Extremes range;
        for (std::int64_t row = 0; row < rows; ++row)
            range.take(columns[axis][row]);
        axisOf(mirror, axis)[0] = range.lo;
        axisOf(mirror, axis)[CameraMirror::kMaxPoints - 1] = range.hi;
    }
    for (int k = 1; k < CameraMirror::kMaxPoints - 1; ++k) {
        // One draw serves all three axes; a draw per axis would mix coordinates of different rows
        // into points that the table does not hold.
        const std::int64_t row = mirrorRow(random.draw(), rows);
        for (int axis = 0; axis < 3; ++axis)
            axisOf(mirror, axis)[k] = columns[axis][row];
    }
    return true;
}

bool mirrorFromFile(const QuarnoServerOptions& o, CameraMirror& mirror, std::ostream& errors)
{
    const int fd = ::open(o.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errors << "Unable to open " << o.inputFile << std::endl;
        return false;
    }
    const std::int64_t rows = o.nRows < 0 ? 0 : o.nRows;
    const int count = int(std::min<std::int64_t>(rows, CameraMirror::kMaxPoints));
    // The division rounds down: 2500 rows give a stride of 2, so rows 2, 4 to 1996 fill slots 1 to
    // 998, and the rows after them count only towards the extremes.
    const std::int64_t stride = count > 0 ? rows / count : 1;
    const int columns[3] = {o.xColumn, o.yColumn, o.zColumn};
    std::vector<float> chunk(std::size_t(std::min<std::int64_t>(rows, kChunkValues)));
    // A failed read clears this flag and ends both loops, so that the descriptor is still closed
    // below.
    bool ok = true;
    for (int axis = 0; axis < 3 && ok && count > 0; ++axis) {
        float* out = axisOf(mirror, axis);
        Extremes range;
        int slot = 1;
        for (std::int64_t first = 0; first < rows && ok; first += std::int64_t(chunk.size())) {
            const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(chunk.size()),
                                                                     rows - first));
            // Columns lie one after another, 4 bytes per value: with 100000 rows, column 2 from
            // row 65536 starts at (200000 + 65536) * 4 = 1062144.
            const off_t offset = off_t((std::int64_t(columns[axis]) * rows + first) * 4);
            // A negative column is refused before any read is tried; a short read counts as a
            // failure too.
            if (columns[axis] < 0 ||
                readFloatsAt(fd, chunk.data(), n, offset, o.needSwap) != ssize_t(n)) {
                errors << "Cannot read the column of axis " << "xyz"[axis] << " of "
                       << o.inputFile << ": the file is shorter than its header says"
                       << std::endl;
                ok = false;
                break;
            }
            for (std::size_t k = 0; k < n; ++k) {
                const std::int64_t row = first + std::int64_t(k);
                const float v = chunk[k];
                range.take(v);
                // Row 0 is passed over because slot 0 belongs to the minimum, and the bound on
                // slot keeps the last place free for the maximum.
                if (row != 0 && row % stride == 0 && slot < CameraMirror::kMaxPoints - 1)
                    out[slot++] = v;
            }
        }
        // The corners take the first and last slots; with fewer than 1000
        // rows the last slot lies past the mirror and only the minimum shows.
        out[0] = range.lo;
        out[CameraMirror::kMaxPoints - 1] = range.hi;
    }
    ::close(fd);
    // Axes read before a failure keep their values in the arrays; the count of 0 is what makes the
    // mirror empty.
    mirror.count = ok ? count : 0;
    return ok;
}

} // namespace

std::int64_t mirrorRow(std::uint32_t r, std::int64_t rows)
{
    if (rows <= 1)
        return 0;
    // For 2001 rows, r = 2^30 gives (2^30 * 2000) >> 31 = 1000. The 64-bit product is needed
    // because it soon passes 32 bits, and the min below holds back an r above 2^31.
    const std::int64_t row = (std::int64_t(r) * (rows - 1)) >> 31;
    return std::min(row, rows - 1);
}

bool fillMirror(const QuarnoServerOptions& options, MirrorRandom& random, CameraMirror& mirror,
                std::ostream& errors)
{
    mirror = CameraMirror();
    // Without memoryColumns the file is read, even when the options say that the table is in
    // memory.
    const bool inMemory =
        (options.inMemoryTable || options.dataInMemory) && options.memoryColumns;
    const bool filled = inMemory ? mirrorFromMemory(options, random, mirror, errors)
                                 : mirrorFromFile(options, mirror, errors);
    hideUndrawnPoints(mirror);
    return filled;
}

} // namespace quarno
