#include <stdio.h>
#include "quarno.h"

/* job_host <ascii table> <output.bin>: imports the table in a background job. */
int main(int argc, char** argv)
{
    ImporterEnv importer;
    AsyncJob job;
    if (argc != 3)
        return 2;
    QI_Init(&importer);
    QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
    QI_SetAtt(&importer, QI_SET_FILEPATH, argv[1]);
    QI_SetAtt(&importer, QI_SET_OUT, argv[2]);
    QA_Init(&job);
    /* QA_Import returns at once; QA_Wait joins the worker, QA_GetError gives the import's result. */
    if (QA_Import(&importer, &job) != 0 || QA_Wait(&job) != 0 || QA_GetError(&job) != 0) {
        fprintf(stderr, "the import of %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
