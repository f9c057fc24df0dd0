/* The Quarno programming interface: imports, filters and table reads inside
 * a host program's own process, on the calling thread or as background jobs.
 *
 * Every record below belongs to the host: it declares it (static, automatic
 * or heap storage), the interface fills it and never keeps a pointer to it
 * after a call returns, except a started job, which uses its records until
 * the job is collected (QA_Wait, or QA_GetState reporting QA_FINISHED).
 *
 * Results are int, 0 for success; every failure of the interface's own is
 * one line on the standard error stream. A null record, job or buffer
 * pointer is such a failure: the call does nothing and returns the failure
 * result given beside its declaration (functions returning nothing just
 * write the line). Attribute values travel as
 * zero-terminated text, numbers included ("32 32 32"), and are copied at
 * once: the host may reuse its buffer when the call returns. A text field of
 * width w holds at most w - 1 characters; a longer value is refused (result
 * 1, the attribute's flag cleared), never cut.
 *
 * Link the static library quarnoLight and the libraries it names (the
 * importer, the filters and the table store) into the host; the library
 * quarno (quarnoview.h) adds the views. */
#ifndef QUARNO_API_H
#define QUARNO_API_H

#include <pthread.h>
#include <stdint.h>
#include <sys/types.h>

#if defined(__GNUC__)
#define QUARNO_API __attribute__((visibility("default")))
#else
#define QUARNO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Import family (QI_): attribute codes 0 to 999, flag index = code ---- */

enum {
    QI_SET_FFORMAT = 0,      /* format word: ascii csv binary qoz fitstable gadget hdf5
                                rawpoints rawgrids xml votable zeltra ramses */
    QI_SET_OUT = 1,          /* output table (data file path, ".bin" added when absent) */
    QI_SET_VOLUME = 2,       /* "nx ny nz sx sy sz": mesh points (>= 1), cell sizes (> 0) */
    QI_SET_USERPWD = 3,      /* user:password of a remote download; wiped by QI_Clean */
    QI_SET_BINARYHEADER = 4, /* header file of a binary input */
    QI_SET_MISSINGVALUE = 5, /* one number */
    QI_SET_TEXTVALUE = 6,    /* one number */
    QI_SET_BIGENDIAN = 7,    /* switch: the value is not read */
    QI_SET_DOUBLE = 8,       /* switch: the value is not read */
    QI_SET_NPOINTS = 9,      /* one unsigned integer */
    QI_SET_DATASETLIST = 10, /* HDF5 dataset names; a name holding blanks in double quotes */
    QI_SET_HYPERSLAB = 11,   /* HDF5 "dataset starts counts" groups, quoted as above */
    QI_SET_VO = 12,
    QI_SET_LFNOUT = 13,
    QI_SET_SE = 14,
    QI_SET_FILEPATH = 999    /* input path or http/ftp URL */
};

typedef struct ImporterEnv {
    int flags[1000]; /* flags[c] is 1 while attribute c is set */
    char fformat[64];
    char filepath[256];
    char out[256];
    char userpwd[256];
    char binaryheader[256];
    char datasetlist[512];
    char hyperslab[512];
    char VO[512];
    char lfnout[512];
    char se[512];
    int comp[3];        /* mesh points along x, y, z */
    float size[3];      /* cell sizes along x, y, z */
    float missingvalue;
    float textvalue;
    uint64_t npoints;
} ImporterEnv;

/* Results of QI_Import. */
enum {
    QI_NO_FORMAT = 2,     /* QI_SET_FFORMAT not set */
    QI_REFUSED = 9,       /* the importer refused the options */
    QI_LOAD_FAILED = 10,  /* the importer ran and failed (no table written) */
    QI_NO_INPUT = 16      /* QI_SET_FILEPATH not set */
};

/* A null record: 1 from QI_Init, QI_SetAtt and QI_Clean, QI_LOAD_FAILED
 * from QI_Import. A null value of QI_SetAtt counts as the empty text. */
QUARNO_API int QI_Init(ImporterEnv* env);
QUARNO_API int QI_SetAtt(ImporterEnv* env, int code, const char* value);
/* Clears the flags, wipes the credentials and removes the tables that the
 * imports of this record wrote (data file and header). */
QUARNO_API int QI_Clean(ImporterEnv* env);
QUARNO_API int QI_Import(ImporterEnv* env);

/* ---- Filter family (QF_): attribute codes 2000 to 3999, flag index = code - 2000 ---- */

enum {
    QF_SET_OP = 2000,
    QF_SET_FILE = 2001,
    QF_SET_FIELD = 2002,
    QF_SET_OUTCOL = 2003,
    QF_SET_OUT = 2004,            /* the table written under it is removed by QF_Init/QF_Clean */
    QF_SET_APPEND = 2005,
    QF_SET_LIMITS = 2006,         /* list: "column low high" groups */
    QF_RESET_LIMITS = 2007,
    QF_SET_OPERATOR_AND = 2008,
    QF_SET_OPERATOR_OR = 2009,
    QF_SET_RESOLUTION = 2010,
    QF_SET_POINTS = 2011,
    QF_SET_TSC = 2012,
    QF_SET_NGP = 2013,
    QF_SET_CIC = 2014,
    QF_SET_GRIDORIGIN = 2015,
    QF_SET_GRIDSPACING = 2016,
    QF_SET_BOX = 2017,
    QF_SET_PERIODIC = 2018,
    QF_RESET_PERIODIC = 2019,
    QF_RESET_APPEND = 2020,
    QF_SET_PERC = 2100,
    QF_SET_ISEED = 2101,
    QF_SET_START = 2102,
    QF_SET_APPENDLIST = 2103,     /* list: one table per line */
    QF_RESET_APPENDLIST = 2104,
    QF_SET_NEWNAMES = 2105,
    QF_SET_PERC2 = 2106,
    QF_SET_NEWRES = 2107,
    QF_SET_THRESHOLD = 2108,
    QF_SET_SKIP = 2109,
    QF_SET_GEOMETRYLIST = 2110,   /* list: two words per line */
    QF_RESET_GEOMETRYLIST = 2111,
    QF_SET_STARTINGCELL = 2112,
    QF_SET_DENSITY = 2113,
    QF_SET_VOLUMETABLE = 2114,
    QF_SET_NUMBIN = 2115,
    QF_SET_NUMBIN_PAIR = 2116,
    QF_SET_INFILES = 2117,
    QF_SET_CENTER = 2118,
    QF_SET_RADIUS = 2119,
    QF_SET_OUTVALUE = 2120,
    QF_SET_INVALUE = 2121,
    QF_SET_COMPUTE = 2122,
    QF_SET_SIZE_HUGE = 2123,
    QF_SET_SIZE_SMALLEST = 2124,
    QF_SET_SIZE = 2125,
    QF_SET_MERGELIST = 2126,      /* list: two words per line */
    QF_SET_NODENSITY = 2127,
    QF_SET_AVG = 2128,
    QF_SET_DELETE = 2129,
    QF_SET_NUMROWS = 2130,
    QF_SET_RANGEROWS_PAIR = 2131,
    QF_SET_RANGEROWS2 = 2132,
    QF_SET_RANGEROWS3 = 2133,
    QF_SET_OUT2 = 2134,
    QF_SET_NUMCELLS = 2135,
    QF_SET_NSIGMA = 2136,
    QF_SET_ALLCOLUMNS = 2137,
    QF_SET_VOLUMESPLIT = 2138,
    QF_SET_NUMOFTABLES = 2139,
    QF_SET_NUMOFTABLES2 = 2140,
    QF_SET_HUGESPLIT = 2141,
    QF_SET_OVERRIDE = 2142,
    QF_SET_SIZE2 = 2143,
    QF_SET_FORCE = 2144,
    QF_SET_HISTOGRAM = 2145,      /* bin count, or "" for the default */
    QF_RESET_MERGELIST = 2146,
    QF_SET_VISUALLIST = 2147,     /* list: two words per line */
    QF_RESET_VISUALLIST = 2148,
    QF_SET_LFNOUT = 2149,
    QF_SET_VO = 2150,
    QF_SET_SE = 2151,
    QF_SET_POS = 2152,
    QF_SET_MRGEOMETRYLIST = 2153, /* list: two words per line */
    QF_RESET_MRGEOMETRYLIST = 2154,
    QF_SET_GEOMETRY = 2155,
    QF_SET_DIMVOX = 2156,
    QF_SET_TRACKPLANEDIST = 2157,
    QF_SET_INNERDIST = 2158,
    QF_SET_OUTPOINTS = 2159,
    QF_SET_OUTVOL = 2160
};

typedef struct FilterEnv {
    int flags[1000]; /* flags[code - 2000] is 1 while attribute code is set */
    char op[64];
    char file[256];
    char field[256];
    char outcol[256];
    char start[256];
    char out[256];
    char newnames[256];
    char out2[256];
    char points[256];
    char volume[256];
    char infilesA[256];
    char infilesB[256];
    char numbinA[20];
    char numbinB[256];
    char center[256];
    char radius[256];
    char VO[512];
    char lfnout[512];
    char se[512];
    char newres[256];
    char perc[20];
    char perc2[20];
    char threshold[64];
    char startingcell[64];
    char resolution[64];
    char gridOrigin[64];
    char gridSpacing[64];
    char iseed[20];
    char skip[20];
    char box[20];
    char numbin[20];
    char outvalue[20];
    char invalue[20];
    char size[20];
    char numrows[20];
    char rangerowsA[64];
    char rangerowsB[64];
    char rangerows2[20];
    char rangerows3[20];
    char numcells[20];
    char nsigma[20];
    char volumesplit[20];
    char numoftables[20];
    char numoftables2[20];
    char size2[20];
    char histogram[20];
    /* List-file slots: "NoFile", or the absolute path of the list file that
     * QF_SetAtt wrote for the attribute. */
    char appendListFile[256];
    char limitsListFile[256];
    char geometryListFile[256];
    char mrGeometryListFile[256];
    char pos[256];
    char mergeListFile[256];
    char visualListFile[256];
    char compute[512];
    char geometry[64];
    char dimvox[256];
    char trackplanedist[64];
    char innerdist[64];
    char outpoints[256];
    char outvol[256];
} FilterEnv;

/* Clears the flags, empties the list-file slots and removes the list files
 * of this record and the tables that its runs wrote under QF_SET_OUT.
 * A null record: 1 from all four; a null value of QF_SetAtt counts as the
 * empty text. */
QUARNO_API int QF_Init(FilterEnv* env);
QUARNO_API int QF_Clean(FilterEnv* env);
QUARNO_API int QF_SetAtt(FilterEnv* env, int code, const char* value);
/* 0 when the operation succeeded (or printed its help), 1 when it failed. */
QUARNO_API int QF_Filter(FilterEnv* env);

/* ---- Background jobs (QA_) ---- */

enum {
    QA_RUNNING = 13,  /* started; in process mode until QA_Wait collects the child */
    QA_FAILED = 14,   /* the child process could not be created */
    QA_FINISHED = 15, /* the work ended and error holds its result */
    QA_IDLE = 17      /* after QA_Init, or when the worker thread could not be created */
};

enum { QA_MODE_PROCESS = 0, QA_MODE_THREAD = 1 };

typedef struct AsyncJob {
    pthread_t thread; /* worker of a thread-mode job; 0 once joined */
    int32_t pid;      /* child of a process-mode job */
    int state;        /* QA_RUNNING, QA_FAILED, QA_FINISHED or QA_IDLE */
    int error;        /* the work's result (its exit status in process mode) */
    void* env;        /* the job's settings record */
    void* env2;       /* second record (direct image only) */
    float perc;       /* rows kept by a direct image, in percent */
    int mode;         /* > 0: thread, otherwise forked child */
} AsyncJob;

QUARNO_API void QA_Init(AsyncJob* job);
QUARNO_API void QA_SetMultiThread(AsyncJob* job);
QUARNO_API void QA_SetMultiProc(AsyncJob* job);
QUARNO_API int QA_GetState(AsyncJob* job);
/* QA_IDLE while the job runs, otherwise its result: QA_FAILED for a child
 * that a signal ended. */
QUARNO_API int QA_GetError(AsyncJob* job);
/* Thread mode: 0 once the worker is joined (or had finished), 14 when there
 * is no worker to wait for. Process mode: the child's raw wait status, or 17
 * when there is no child to collect; the temporary tables of a direct image
 * whose child was killed are removed. QA_GetState, QA_GetError and QA_Wait
 * return QA_FAILED for a null job. */
QUARNO_API int QA_Wait(AsyncJob* job);

/* Imports and filters always run in a thread (mode becomes QA_MODE_THREAD).
 * 0 when started; 14 when no thread could be created (state QA_IDLE), the
 * job is still running, or a record or the job is null (nothing changed).
 * A thread body or process function given a null job does nothing. */
QUARNO_API int QA_Import(ImporterEnv* env, AsyncJob* job);
QUARNO_API int QA_Filter(FilterEnv* env, AsyncJob* job);
QUARNO_API void* QI_Import_Thread(void* job);
QUARNO_API void* QF_Filter_Thread(void* job);

/* ---- Table access (QS_) ---- */

#define QS_FILENAME_WIDTH 4096

typedef struct TableMetaData {
    char type[20];
    int nCols;
    uint64_t nRows;
    unsigned int cellNumber[3];
    float cellSize[3];
    char endianity[24];
    /* nCols arrays of 50 characters; allocated with malloc, released by the
     * host with free() (each name, then the array). */
    char** colNames;
    /* nCols arrays of 4 floats: maximum, minimum, average, sum; released
     * like colNames. Filled only when the statistics were asked for. */
    float** ranges;
    char fileName[QS_FILENAME_WIDTH]; /* the data file the readers open */
} TableMetaData;

/* Results of the QS_ functions. QS_QBTMetaData gives QS_NO_TABLE for a null
 * record or name; the readers give QS_READ_REFUSED for a null record,
 * column list or buffer, a column the table does not have and a first row
 * below 0, and then read nothing. */
enum { QS_NO_TABLE = 3, QS_NO_STATISTICS = 5, QS_READ_REFUSED = 6 };

QUARNO_API int QS_QBTMetaData(TableMetaData* meta, int withRanges, const char* name);
QUARNO_API int QS_QBTPointers(TableMetaData* meta, unsigned* columns, int count,
                              uint64_t fromRow, uint64_t toRow, float** buffers);
QUARNO_API int QS_QBTAllColumn(TableMetaData* meta, int column, float* buffer);
QUARNO_API int QS_QBTPartialColumn(TableMetaData* meta, int column, float* buffer,
                                   int fromRow, int toRow);

/* ---- Direct image (QS_, and its QA_ starter) ---- */

/* The view family's record (quarnoview.h). The light build accepts it and
 * does not use it; NULL makes the full build do the same (no image). */
struct QuarnoViewer;

/* Imports the importer record's input into a temporary table (the record's
 * QI_SET_OUT names it afterwards), keeps perc percent of its rows, drawn at
 * random, when perc is below 100, renders the result with the viewer record
 * in the full build (quarno) - the light build (quarnoLight) makes no
 * image - and removes the temporary tables. 0, or the code of the first
 * step that failed (import, filter, then view); no later step runs. A null
 * importer record fails the import step: QI_LOAD_FAILED. */
QUARNO_API int QS_DirectImage(struct QuarnoViewer* viewer, ImporterEnv* importer, float perc);
/* Runs QS_DirectImage by the job's mode: in a thread, or in a forked child
 * (the default). 0 when started, 14 as for the other starters (a null
 * viewer record is allowed). */
QUARNO_API int QA_DirectImage(struct QuarnoViewer* viewer, ImporterEnv* importer, float perc,
                              AsyncJob* job);
QUARNO_API void* QS_DirectImage_Thread(void* job);
QUARNO_API int createProcessDirectImage(AsyncJob* job);
QUARNO_API void* QS_DirectImage_Process(void* job);

#ifdef __cplusplus
}
#endif

#endif
