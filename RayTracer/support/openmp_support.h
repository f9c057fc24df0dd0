#ifndef QUARNO_KALEIRO_OPENMP_SUPPORT_H
#define QUARNO_KALEIRO_OPENMP_SUPPORT_H

// The renderer is laid out for several worker threads but this build runs it
// on the calling thread alone.

namespace quarno {

inline int openmp_num_threads() { return 1; }
inline int openmp_thread_num() { return 0; }

} // namespace quarno

#endif
