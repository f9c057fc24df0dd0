/*
 * Joins the system time's whole seconds and microseconds into one double.
 */
#include "support/walltime_c.h"

#include <stddef.h>
#include <sys/time.h>

double wallTime(void)
{
    struct timeval t;
    gettimeofday(&t, NULL);
    return (double)t.tv_sec + 1e-6 * (double)t.tv_usec;
}
