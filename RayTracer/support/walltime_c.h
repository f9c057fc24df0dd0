#ifndef QUARNO_KALEIRO_WALLTIME_C_H
#define QUARNO_KALEIRO_WALLTIME_C_H

/* The time of day in seconds (microsecond resolution): the clock of every
   timer of the renderer. C linkage, so that C and CUDA code read the same
   clock. */

#ifdef __cplusplus
extern "C" {
#endif

double wallTime(void);

#ifdef __cplusplus
}
#endif

#endif
