#ifndef QUARNO_KALEIRO_GADGET_READER_H
#define QUARNO_KALEIRO_GADGET_READER_H

// The block search and header read of the labelled-block snapshot reader
// (gadget_reader, reader.h). A snapshot file is a chain of Fortran records
// in pairs: a label record (marker 8, four label characters padded with
// blanks, the size of the following data record with both its markers,
// marker 8) and the data record it names.

#include <string>

#include "readers/bifstream.h"
#include "support/paramfile.h"

namespace quarno {

// Searches the file from its first byte for the block labelled name
// (trailing blanks of the label ignored) and returns its payload length,
// with the stream on the data record's leading marker; -8 when the file has
// no such block (stream state cleared). The first label marker tells the
// byte order: one that reads 8 only with the swap state flipped flips it
// for the rest of the file. Refused: a label marker that is not 8 either
// way ("wrong structure in GADGET file: <value>"), a label record whose
// size is below 8 (it would not move the search on), and a block that runs
// past the end of the file.
int gadget_find_block(bifstream& file, const std::string& name);

// Reads the "HEAD" block: the per-type counts of this file (npart) and of
// the snapshot (nall), divided by d when the key sampler is true, the time
// and the box size, and stores Omega0, OmegaLambda and HubbleParam under
// omega, lambda and hubble. Returns the header's payload length. Refused:
// no header or an empty one ("Header block not found"), record markers that
// disagree with the label, a header too short for the fields read.
int gadget_read_header(bifstream& file, unsigned int npart[6], double& time, unsigned int nall[6],
                       double& boxsize, paramfile& params, int d);

} // namespace quarno

#endif
