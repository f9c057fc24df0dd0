#include <stdio.h>
#include "quarnoview.h"

/* view_host <table.bin> <image name>: draws the table's X, Y, Z points in a
 * background job on a thread. */
int main(int argc, char** argv)
{
    QuarnoViewer viewer;
    AsyncJob job;
    int failed;
    if (argc != 3)
        return 2;
    QV_Init(&viewer);
    QV_SetAtt(&viewer, QV_SET_PATH, argv[1]);
    QV_SetAtt(&viewer, QV_SET_XYZ, "X Y Z");
    QV_SetAtt(&viewer, QV_SET_OUT, argv[2]);
    QA_Init(&job);
    QA_SetMultiThread(&job);
    failed = QA_View(&viewer, &job) != 0 || QA_Wait(&job) != 0 || QA_GetError(&job) != 0;
    if (failed)
        fprintf(stderr, "the view of %s failed\n", argv[1]);
    QV_Clean(&viewer);
    return failed;
}
