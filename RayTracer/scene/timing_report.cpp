/*
 * Prints the job's timer tree, from the master task alone.
 */
#include "scene/timing_report.h"

#include "support/mpi_support.h"
#include "support/walltimer.h"

namespace quarno {

void timeReport()
{
    if (mpiMgr.master())
        tstack_report(kTimerRoot);
}

} // namespace quarno
