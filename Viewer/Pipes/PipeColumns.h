#ifndef QUARNO_PIPECOLUMNS_H
#define QUARNO_PIPECOLUMNS_H

// Where a pipe takes the table's columns for its view. When the run holds
// them in memory (preloadData and dataInMemory after the preload, or a table
// handed over by a host program, which has no file at all) a column is found by its name in
// memoryColumnIndex and shared, not copied. Otherwise it is read from the
// data file with one positioned bulk read per column, value i of column c
// at byte (c * nRows + i) * 4, bytes reversed when needSwap is set: the same
// values the preload holds.
//
// Every failure (the data file does not open, a column is shorter than the
// header says, a name is not in memory) is one line naming the file or the
// column; the view then fails.

#include <vtkSmartPointer.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "Record/QuarnoServerOptions.h"

class vtkFloatArray;

namespace quarno {

class PipeColumns {
public:
    PipeColumns(const QuarnoServerOptions& options, std::ostream& errors);
    ~PipeColumns();
    PipeColumns(const PipeColumns&) = delete;
    PipeColumns& operator=(const PipeColumns&) = delete;

    // Opens the data file on the file road; false after one line.
    bool open();
    // The column of that name (data file column `column` on the file road)
    // as an array of nRows values named name; nullptr after one line.
    vtkSmartPointer<vtkFloatArray> read(const std::string& name, int column);
    void close();

    bool inMemory() const { return inMemory_; }

private:
    const QuarnoServerOptions& options_;
    std::ostream& errors_;
    bool inMemory_;
    int fd_ = -1;
};

// The largest coordinate a view draws. The renderer transforms the scene in
// single precision: beyond this the products of a corner of the scene's box
// overflow, and the whole image comes out black.
inline constexpr float kLargestDrawnCoordinate = 1.0e37f;

// Leaves out the rows that a view cannot draw: those where any of `checked`
// (coordinates, vector components) is not finite or beyond
// kLargestDrawnCoordinate. Every array of `checked` and of `carried` (the
// per-row scalars) is replaced by one of the rows kept; arrays shared with
// the run's memory are never written. The first view of a run that leaves
// rows out warns once, naming the count and what was checked (`what`);
// with no row left the view fails: false after one line.
bool keepDrawableRows(const QuarnoServerOptions& options, const char* what,
                      const std::vector<vtkSmartPointer<vtkFloatArray>*>& checked,
                      const std::vector<vtkSmartPointer<vtkFloatArray>*>& carried,
                      std::ostream& errors);

} // namespace quarno

#endif
