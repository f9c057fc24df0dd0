/*
 * Fills the renderer's particles one quantity at a time rather than one particle at a time.
 * sourcesOf lists the eight quantities with their columns, and for each one isGiven decides
 * between a column and a constant. The column comes from memory or from the data file, but both
 * paths end in store, so the radius rule is applied in one place. The particle vector is sized
 * before either path runs, and its size then serves as the row count everywhere.
 */
#include "RayTracerLink/quarno_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "support/error_handling.h"
#include "support/input_files.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "reader/quarno_reader";

// Values per bulk read of a column.
constexpr tsize kChunkValues = tsize(1) << 16;

// One particle quantity: the column that fills it (when given) and what the
// value becomes.
enum class Quantity { X, Y, Z, R, I, Red, Green, Blue };

// The name points into the options record, so a Source must not outlive that record.
struct Source {
    Quantity quantity;
    const std::string* name;
    int column;
    bool position;
};

std::vector<Source> sourcesOf(const QuarnoServerOptions& o)
{
    return {{Quantity::X, &o.xField, o.xColumn, true},
            {Quantity::Y, &o.yField, o.yColumn, true},
            {Quantity::Z, &o.zField, o.zColumn, true},
            {Quantity::R, &o.kaleiroSmoothField, o.kaleiroSmoothColumn, false},
            {Quantity::I, &o.kaleiroIField, o.kaleiroIColumn, false},
            {Quantity::Red, &o.kaleiroC1Field, o.kaleiroC1Column, false},
            {Quantity::Green, &o.kaleiroC2Field, o.kaleiroC2Column, false},
            {Quantity::Blue, &o.kaleiroC3Field, o.kaleiroC3Column, false}};
}

// A renderer column counts as given when the viewer loaded it.
bool isGiven(const Source& s, const QuarnoServerOptions& o)
{
    // A position counts as given even when its column is not loaded, so a missing axis ends in an
    // error and not in a default.
    return s.position || o.memoryColumnIndex.count(*s.name) != 0;
}

// A fix other than 0 overrides the column. The fac scales the column and is also the radius when
// there is no column.
struct RadiusRule {
    float32 fix, fac;
};

// Stores value (a column's) into the quantity of q.
void store(particle_sim& q, Quantity quantity, float32 value, const RadiusRule& radius)
{
    switch (quantity) {
    case Quantity::X: q.x = value; break;
    case Quantity::Y: q.y = value; break;
    case Quantity::Z: q.z = value; break;
    // With fix 0 and fac 2, a column value of 0.5 gives radius 1; with fix 3 it gives 3 whatever
    // the column holds.
    case Quantity::R: q.r = (radius.fix != 0.0f) ? radius.fix : radius.fac * value; break;
    case Quantity::I: q.I = value; break;
    case Quantity::Red: q.e.r = value; break;
    case Quantity::Green: q.e.g = value; break;
    case Quantity::Blue: q.e.b = value; break;
    }
}

// The value of a quantity whose column is not given.
void storeDefault(std::vector<particle_sim>& points, Quantity quantity, const RadiusRule& radius)
{
    for (particle_sim& q : points) {
        switch (quantity) {
        // The fix is not consulted here: fix 3 and fac 2 without a column give radius 2.
        case Quantity::R: q.r = radius.fac; break;
        case Quantity::I: q.I = 0.5f; break;
        case Quantity::Red: q.e.r = 1.0f; break;
        case Quantity::Green: q.e.g = 0.0f; break;
        case Quantity::Blue: q.e.b = 0.0f; break;
        // Positions do not get here, because isGiven accepts them unconditionally.
        default: break;
        }
    }
}

const float* loadedColumn(const Source& s, const QuarnoServerOptions& o)
{
    const auto slot = o.memoryColumnIndex.find(*s.name);
    // An unknown name, a record without column memory and a slot number out of range all become
    // nullptr, so one message covers the three.
    const float* values = (slot != o.memoryColumnIndex.end() && o.memoryColumns)
                              ? o.memoryColumns->slot(slot->second)
                              : nullptr;
    if (!values)
        VELMAR_FAIL(kUnit, "the column '" + *s.name + "' is not among the viewer's loaded columns");
    return values;
}

void readFromMemory(std::vector<particle_sim>& points, const QuarnoServerOptions& o,
                    const RadiusRule& radius)
{
    for (const Source& s : sourcesOf(o)) {
        if (!isGiven(s, o)) {
            storeDefault(points, s.quantity, radius);
            continue;
        }
        const float* values = loadedColumn(s, o);
        // A slot carries no length, so it must hold at least one value per particle.
        for (tsize i = 0; i < points.size(); ++i)
            store(points[i], s.quantity, values[i], radius);
    }
}

float32 swapped(float32 v)
{
    // The bytes are turned around in a separate array, since a float32 has no byte access of its
    // own: 00 00 80 3F becomes 3F 80 00 00.
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    std::reverse(b, b + 4);
    std::memcpy(&v, b, 4);
    return v;
}

void readColumn(std::ifstream& file, const Source& s, const QuarnoServerOptions& o,
                std::vector<particle_sim>& points, const RadiusRule& radius)
{
    const tsize rows = points.size();
    // The renderer columns start at -1 in the record, which would otherwise give a seek before the
    // start of the file.
    if (s.column < 0)
        VELMAR_FAIL(kUnit, "no column number for '" + *s.name + "' in " + o.inputFile);
    // Widened before multiplying: column 3 of a table with 200,000,000 rows starts at byte
    // 2,400,000,000, beyond a 32-bit int.
    const int64 offset = int64(s.column) * int64(rows) * 4;
    file.seekg(offset);
    std::vector<float32> buffer(std::min(rows, kChunkValues));
    // For 150,000 rows the reads take 65,536, 65,536 and 18,928 values. With no rows the buffer is
    // empty, but the loop does not start, so the zero step does no harm.
    for (tsize first = 0; first < rows; first += buffer.size()) {
        const tsize n = std::min(buffer.size(), rows - first);
        file.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(n * 4));
        if (!file || tsize(file.gcount()) != n * 4)
            VELMAR_FAIL(kUnit, "'" + o.inputFile + "' ends before the end of column '" + *s.name +
                                   "' (" + dataToString(rows) + " rows)");
        for (tsize k = 0; k < n; ++k)
            store(points[first + k], s.quantity, o.needSwap ? swapped(buffer[k]) : buffer[k],
                  radius);
    }
}

} // namespace

bool quarno_reader(paramfile& params, std::vector<particle_sim>& points,
                   const QuarnoServerOptions& options)
{
    if (mpiMgr.master())
        std::cout << "QUARNO BINARY FILE" << std::endl;
    if (options.nRows < 0)
        VELMAR_FAIL(kUnit, "the table's row count is negative (" + dataToString(options.nRows) +
                               ")");
    releaseMemory(points);
    const RadiusRule radius{params.find<float32>("size_fix0", 1.0f),
                            params.find<float32>("size_fac0", 1.0f)};
    try {
        // Inside the try block, so that a failed allocation is also cleaned up.
        points.resize(tsize(options.nRows));
        if (options.dataInMemory) {
            readFromMemory(points, options, radius);
        } else {
            std::ifstream file(options.inputFile.c_str(), std::ios::binary);
            // A file that cannot be opened is reported by the return value, not by an exception as
            // the failures inside readColumn are.
            if (!file) {
                std::cerr << "Could not open input file " << options.inputFile << std::endl;
                releaseMemory(points);
                return false;
            }
            ReadFiles::note(options.inputFile);
            // One open stream serves all the columns. readColumn seeks from the start of the file,
            // so the order of the list does not matter.
            for (const Source& s : sourcesOf(options)) {
                if (isGiven(s, options))
                    readColumn(file, s, options, points, radius);
                else
                    storeDefault(points, s.quantity, radius);
            }
        }
    } catch (...) {
        // A failure in a later column leaves particles with only some quantities filled, so they
        // are dropped before the error goes on.
        releaseMemory(points);
        throw;
    }
    for (particle_sim& q : points)
        q.type = 0;
    return true;
}

} // namespace quarno
