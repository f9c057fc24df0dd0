#ifndef QUARNO_KALEIRO_MILLENIUM_READER_H
#define QUARNO_KALEIRO_MILLENIUM_READER_H

// The header read and the record locators of the plain snapshot reader
// (gadget_millenium_reader, reader.h). A plain snapshot file holds, as
// Fortran records without labels and in this order: the 256-byte header,
// positions, velocities, particle IDs (4 or 8 bytes each), smoothing
// lengths, densities and velocity dispersions.

#include "readers/bifstream.h"

namespace quarno {

// Reads the header record from byte 0: the six per-type counts (int32) and
// the time. Refused: markers that differ ("Header is not matched ! (a,b)")
// or are not 256 ("Header length is not 256 ! (a,b)"), a file shorter than
// the record, a negative count. Leaves the stream at byte 264.
void gadget_plain_read_header(bifstream& file, int* npart, double* time);

// Each reads the header (into npart) and steps over the records before its
// target, checking that both length words of every record stepped over hold
// exactly the file's particles; leaves the stream on the target record's
// leading length word. The layout has no mass record: gadget_find_mass
// stands where one would be, which is the smoothing lengths.
void gadget_find_pos(bifstream& file, int* npart);
void gadget_find_vel(bifstream& file, int* npart);
void gadget_find_id(bifstream& file, int* npart);
void gadget_find_mass(bifstream& file, int* npart);
void gadget_find_hsml(bifstream& file, int* npart);
void gadget_find_density(bifstream& file, int* npart);
void gadget_find_veldisp(bifstream& file, int* npart);

} // namespace quarno

#endif
