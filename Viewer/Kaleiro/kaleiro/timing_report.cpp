/*
 * Reports the timers under kTimerRoot, on the MPI master rank alone.
 */
#include "kaleiro/timing_report.h"

#include "cxxsupport/mpi_support.h"
#include "cxxsupport/walltimer.h"

namespace quarno {

void timeReport()
{
    if (mpiMgr.master())
        tstack_report(kTimerRoot);
}

} // namespace quarno
