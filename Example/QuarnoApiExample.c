/* QuarnoApiExample: imports the ASCII table mrqbt16.ascii of the working
 * directory into the QBT table mrqbt16.bin, then computes the density of its
 * X, Y, Z points on a 32x32x32 grid and appends it to the table as the
 * column "density". Each step runs as a background job on a thread of this
 * process: the host starts it, could do other work meanwhile, then waits for
 * it and reads its result. The build puts a small mrqbt16.ascii beside the
 * program; run it in that directory.
 *
 * The tables stay in the working directory: the example calls no Clean,
 * which would remove them. Arguments are ignored. The first step that fails
 * ends the program with one line naming it and exit status 1; "End" is
 * printed when both steps succeeded. */
#include <stdio.h>
#include <string.h>

#include "quarno.h"

/* 0 when the step succeeded; otherwise the line naming it is written. */
static int checkStep(int result, const char* step)
{
    if (result != 0)
        fprintf(stderr, "QuarnoApiExample: %s failed (result %d)\n", step, result);
    return result;
}

/* Waits for a started job and gives its result. In thread mode QA_Wait
 * tells only whether the worker could be joined; the job's own result is
 * read after it. */
static int finishJob(AsyncJob* job)
{
    const int waited = QA_Wait(job);
    return waited != 0 ? waited : QA_GetError(job);
}

int main(int argc, char** argv)
{
    ImporterEnv importer;
    FilterEnv filter;
    AsyncJob job;
    char operation[256];
    int settings;

    (void)argc;
    (void)argv;

    QI_Init(&importer);
    settings = QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
    settings |= QI_SetAtt(&importer, QI_SET_FILEPATH, "mrqbt16.ascii");
    settings |= QI_SetAtt(&importer, QI_SET_OUT, "mrqbt16.bin");
    if (checkStep(settings, "the import settings"))
        return 1;
    QA_Init(&job);
    if (checkStep(QA_Import(&importer, &job), "starting the import")
        || checkStep(finishJob(&job), "the import of mrqbt16.ascii"))
        return 1;

    strcpy(operation, "pointproperty");
    QF_Init(&filter);
    settings = QF_SetAtt(&filter, QF_SET_OP, operation);
    settings |= QF_SetAtt(&filter, QF_SET_FILE, "mrqbt16.bin");
    settings |= QF_SetAtt(&filter, QF_SET_RESOLUTION, "32 32 32");
    settings |= QF_SetAtt(&filter, QF_SET_POINTS, "X Y Z");
    settings |= QF_SetAtt(&filter, QF_SET_APPEND, "");
    settings |= QF_SetAtt(&filter, QF_SET_OUTCOL, "density");
    if (checkStep(settings, "the filter settings"))
        return 1;
    QA_Init(&job);
    if (checkStep(QA_Filter(&filter, &job), "starting the filter")
        || checkStep(finishJob(&job), "the filter pointproperty"))
        return 1;

    printf("End\n");
    return 0;
}
