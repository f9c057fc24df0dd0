#ifndef QUARNO_KALEIRO_QUARNO_READER_H
#define QUARNO_KALEIRO_QUARNO_READER_H

// The viewer's table as the renderer's particles (simtype 10): row i gives
// particle i. Positions come from the columns the record names for the
// axes; radius, intensity and the three colour channels from the renderer
// columns (kaleiroSmoothField, kaleiroIField, kaleiroC1Field to
// kaleiroC3Field) when the column is among the viewer's loaded columns
// (memoryColumnIndex), else from fixed values:
//
//   r      size_fix0 (1.0) when not 0, else size_fac0 (1.0) x column;
//          size_fac0 without a column
//   I      column, else 0.5
//   e      columns, else red 1, green 0, blue 0 (each channel on its own)
//   type   0
//
// Values come from the loaded columns when dataInMemory is set (already in
// host byte order), otherwise from the QBT data file (inputFile, column c
// at byte c x nRows x 4, byte-reversed when needSwap is set).
//
// Returns false, after "Could not open input file <name>" on the standard
// error stream, when the data file cannot be opened. A record that names a
// column the source lacks, or a data file shorter than the table, is
// refused (velmar_failure__, VelmarError). A refused read leaves no
// particles.

#include <vector>

#include "Record/QuarnoServerOptions.h"
#include "support/paramfile.h"
#include "readers/particle_sim.h"

namespace quarno {

bool quarno_reader(paramfile& params, std::vector<particle_sim>& points,
                   const QuarnoServerOptions& options);

} // namespace quarno

#endif
