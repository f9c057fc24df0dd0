/* QuarnoApiExample: imports the ASCII table mrqbt16.ascii of the working
 * directory into the QBT table mrqbt16.bin, then computes the density of its
 * X, Y, Z points on a 32x32x32 grid and appends it to the table as the
 * column "density" - both in this process, through the programming
 * interface. The tables stay in the working directory: the example calls no
 * Clean, which would remove them. Arguments are ignored. Exit status 0 when
 * both steps succeeded, 1 otherwise. */
#include <stdio.h>
#include <string.h>

#include "quarno.h"

int main(int argc, char** argv)
{
    ImporterEnv importer;
    FilterEnv filter;
    char operation[256];
    int imported, filtered;

    (void)argc;
    (void)argv;

    QI_Init(&importer);
    QI_SetAtt(&importer, QI_SET_FFORMAT, "ascii");
    QI_SetAtt(&importer, QI_SET_FILEPATH, "mrqbt16.ascii");
    QI_SetAtt(&importer, QI_SET_OUT, "mrqbt16.bin");
    imported = QI_Import(&importer);
    if (imported != 0)
        fprintf(stderr, "QuarnoApiExample: the import failed (result %d)\n", imported);

    strcpy(operation, "pointproperty");
    QF_Init(&filter);
    QF_SetAtt(&filter, QF_SET_OP, operation);
    QF_SetAtt(&filter, QF_SET_FILE, "mrqbt16.bin");
    QF_SetAtt(&filter, QF_SET_RESOLUTION, "32 32 32");
    QF_SetAtt(&filter, QF_SET_POINTS, "X Y Z");
    QF_SetAtt(&filter, QF_SET_APPEND, "");
    QF_SetAtt(&filter, QF_SET_OUTCOL, "density");
    filtered = QF_Filter(&filter);
    if (filtered != 0)
        fprintf(stderr, "QuarnoApiExample: the filter failed (result %d)\n", filtered);

    printf("End\n");
    return imported == 0 && filtered == 0 ? 0 : 1;
}
