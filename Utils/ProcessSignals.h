#ifndef QUARNO_PROCESSSIGNALS_H
#define QUARNO_PROCESSSIGNALS_H

namespace quarno {

// For a program's main, before anything is written: a write past the file
// size limit then fails with EFBIG, so the run reports it and removes what
// it wrote, instead of the signal ending the process with a partial output
// and its temporary files left behind.
void ignoreFileSizeSignal();

} // namespace quarno

#endif
