/* The view family of the Quarno programming interface (full build): the
 * settings record QuarnoViewer, its attribute codes, tables handed over in
 * memory, camera paths and slice scans, the ray-tracer hand-over, and views
 * run in the host's process, in a thread or in a forked child. Link the
 * static library quarno (the light library quarnoLight plus the viewer).
 *
 * Views in one process run one after another; a view renders in the user's
 * X display, or in a private Xvfb that the view starts and stops itself
 * when DISPLAY is unset. */
#ifndef QUARNO_API_VIEW_H
#define QUARNO_API_VIEW_H

#include "quarno.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- View family (QV_): attribute codes 1000 to 1999, flag index = code - 1000 ---- */

enum {
    QV_SET_CLEAN = 1000,
    QV_SET_XYZ = 1003,
    QV_SET_COLOR = 1004,
    QV_SET_COLORSCALAR = 1005,
    QV_SET_SHOWBOX = 1006,
    QV_SET_SHOWLUT = 1007,
    QV_SET_SHOWAXES = 1008,
    QV_SET_DEFAULTIMAGES = 1009,
    QV_SET_VOLUME = 1020,
    QV_SET_SLICE = 1021,
    QV_SET_ISOSURFACE = 1022,
    QV_SET_COLORTABLE = 1023,
    QV_SET_VRENDERINGFIELD = 1024,
    QV_SET_SLICEFIELD = 1025,
    QV_SET_ISOSURFACEFIELD = 1026,
    QV_SET_SLICEPLANE = 1027,
    QV_SET_SLICEPOSITION = 1028,
    QV_SET_VECTOR = 1029,
    QV_SET_VXYZ = 1030,
    QV_SET_OUT = 1031,
    QV_SET_CAMAZIM = 1032,
    QV_SET_CAMELEV = 1033,
    QV_SET_ZOOM = 1034,
    QV_SET_CAMERA = 1035,
    QV_SET_IMAGESIZE = 1036,
    QV_SET_BACKCOLOR = 1037,
    QV_SET_ONECOLOR = 1038,
    QV_SET_COLORRANGE = 1039,
    QV_SET_COLORRANGEFROM = 1040,
    QV_SET_COLORRANGETO = 1041,
    QV_SET_STEREO = 1042,
    QV_SET_ANAGLYPHMASK = 1043,
    QV_SET_ANAGLYPHSAT = 1044,
    QV_SET_CYCLE = 1045,
    QV_SET_CYCLEOFFSET = 1046,
    QV_SET_SCALE = 1047,
    QV_SET_LOGSCALE = 1048,
    QV_SET_GLYPHS = 1049,
    QV_SET_RADIUS = 1050,
    QV_SET_HEIGHT = 1051,
    QV_SET_SCALEGLYPHS = 1052,
    QV_SET_RADIUSSCALAR = 1053,
    QV_SET_HEIGHTSCALAR = 1054,
    QV_SET_OPACITY = 1057,
    QV_SET_OPACITYTF = 1058,
    QV_SET_SHADOW = 1059,
    QV_SET_ISOSURFACEVALUE = 1060,
    QV_SET_WIREFRAME = 1061,
    QV_SET_ISOSMOOTH = 1062,
    QV_SET_SLICEPLANEPOINT = 1063,
    QV_SET_SLICEPLANENORMAL = 1064,
    QV_SET_VECTORLINE = 1065,
    QV_SET_VECTORSCALEFACTOR = 1066,
    QV_SET_VECTORSCALE = 1067,
    QV_SET_VRENDERING = 1068,
    QV_SET_CLEARINTERNAL = 1069,
    QV_SET_KALEIRO = 1100,
    QV_SET_INTENSITYLOG = 1104,
    QV_SET_INTENSITYMIN = 1105,
    QV_SET_INTENSITYMAX = 1106,
    QV_SET_SIZEFIX = 1107,
    QV_SET_SIZEFAC = 1108,
    QV_SET_COLORISVECTOR = 1109,
    QV_SET_XRES = 1110,
    QV_SET_YRES = 1111,
    QV_SET_FOV = 1112,
    QV_SET_GRAYABSORPTION = 1114,
    QV_SET_BRIGHTNESS = 1115,
    QV_SET_COLORLOG = 1120,
    QV_SET_SKYX = 1121,
    QV_SET_SKYY = 1122,
    QV_SET_SKYZ = 1123,
    QV_SET_VO = 1124,
    QV_SET_LFNOUT = 1125,
    QV_SET_SE = 1126,
    QV_SET_PATH = 1499,
    QV_SET_INTERNAL = 1500,
    QV_SET_INTERNALXYZ = 1503,
    QV_SET_INTERNALVECT = 1504,
    QV_SET_INTERNALCOLORSCALAR = 1505,
    QV_SET_INTERNALRADIUSSCALAR = 1506,
    QV_SET_INTERNALHEIGHTSCALAR = 1507,
    QV_SET_CAMPOS = 1511,
    QV_SET_CAMFP = 1512,
    QV_SET_CLIPLARGE = 1513,
    QV_SET_CLIPRANGE = 1514,
    QV_SET_INTERNALVOLUME = 1524
};

/* Results of QV_View besides 0. */
enum {
    QV_NO_TABLE = 3,        /* neither a table path nor an in-memory table */
    QV_PARSE_FAILED = 10,   /* the viewer refused the options the record makes */
    QV_MEMORY_REFUSED = 11, /* the in-memory table was refused */
    QV_IMAGES_FAILED = 12   /* an image of the run was not made */
};

#define QV_MAX_COLUMNS 20

typedef struct QuarnoViewer {
    /* In-memory table: the host's arrays, kept by address. */
    float* columnData[QV_MAX_COLUMNS];
    char columnNames[QV_MAX_COLUMNS][256];
    int flags[1000]; /* flags[c - 1000] is 1 while attribute c is set */
    char tablePath[256];
    char xField[256];
    char yField[256];
    char zField[256];
    char vxField[256];
    char vyField[256];
    char vzField[256];
    char colorScalar[256];
    char vRenderingField[256];
    char isosurfaceField[256];
    char vo[512];
    char lfnOut[512];
    char se[512];
    char sliceField[256];
    char radiusScalar[256];
    char heightScalar[256];
    char slicePlane[10];
    char outputName[256];
    char imageSize[20];
    char backColor[20];
    char oneColor[20];
    char colorTable[256];
    char stereoMode[20];
    char anaglyphMask[20];
    char isoSmooth[20];
    char slicePlanePoint[64];
    char slicePlaneNormal[64];
    float colorRangeTo;
    float colorRangeFrom;
    float anaglyphSaturation;
    int nRows;
    int nCols;
    double camElevation;
    double zoom;
    double camAzimuth;
    double camPos[3];
    double camFocalPoint[3];
    char cycleFile[256];
    int cycleOffset;
    char glyphs[20];
    double opacity;
    float opacityTF[3];
    double radius;
    double height;
    double cellSize[3];
    double compSize[3];
    char slicePosition[16];
    double isosurfaceValue;
    double vectorScaleFactor;
    int vectorScale;
    char kaleiroParameterFile[1024];
    double clipRange[2];
} QuarnoViewer;

/* QV_Init zero-fills the record and names a fresh cycle file (not created).
 * QV_Clean clears the flags and removes the files this record's set-up
 * functions created (cycle files, the ray-tracer parameter file). Each
 * function of this family returns 1 for a null record, except
 * QV_SetGSliceScan (4) and QV_View (QV_IMAGES_FAILED). */
QUARNO_API int QV_Init(QuarnoViewer* viewer);
QUARNO_API int QV_Clean(QuarnoViewer* viewer);
/* 1 for a code outside 1000 to 1999; otherwise 0, also when the value was
 * refused (one line, the code's flag cleared). A null value counts as the
 * empty text. */
QUARNO_API int QV_SetAtt(QuarnoViewer* viewer, int code, const char* value);

/* Tables in memory: 0 when registered; 1 (one line, record unchanged) for a
 * 21st column, a name longer than 255 characters, a row count that differs
 * from the columns already registered, or a null array or text. The arrays
 * stay the host's. */
QUARNO_API int QV_SetXYZ(QuarnoViewer* viewer, float* x, float* y, float* z, const char* names,
                         int nPoints);
QUARNO_API int QV_SetVect(QuarnoViewer* viewer, float* vx, float* vy, float* vz,
                          const char* names, int nPoints);
QUARNO_API int QV_SetColorScalar(QuarnoViewer* viewer, float* values, const char* name,
                                 int nPoints);
QUARNO_API int QV_SetRadiusScalar(QuarnoViewer* viewer, float* values, const char* name,
                                  int nPoints);
QUARNO_API int QV_SetHeightScalar(QuarnoViewer* viewer, float* values, const char* name,
                                  int nPoints);
QUARNO_API int QV_SetVolume(QuarnoViewer* viewer, float* values, const char* name,
                            const char* cellCounts, const char* cellSizes);

/* Camera paths and slice scans written as cycle files. 0 when written (or
 * the cycle switched off), 1 for a refused type or mode, 4 when the file
 * could not be made. A null array that the call reads is refused: 1 from
 * QV_SetCameraPath (which leaves unread the camera positions of types 0
 * and 1, the focal points of type 0 and the zoom step without a zoom at
 * the end), 4 from QV_SetGSliceScan. */
QUARNO_API int QV_SetCameraPath(QuarnoViewer* viewer, int type, float* pathValues, int zoomAtEnd,
                                float* zoomStep, int framesPerSecond, int lengthSeconds,
                                float* camPos, float* camFocalPoint, float* roll, int mode);
QUARNO_API int QV_SetGSliceScan(QuarnoViewer* viewer, float* planeValues, int* steps);

/* Switches the record to the particle ray-tracer and creates an empty
 * parameter file for the renderer keys (codes 1104 to 1123). 0, or 1 when
 * the file cannot be created. */
QUARNO_API int QV_EnableKaleiro(QuarnoViewer* viewer);

/* Renders the record's view: 0 when every image was written, otherwise one
 * of the QV_ results above. */
QUARNO_API int QV_View(QuarnoViewer* viewer);
/* 0 when started; 14 as for the other starters, a null record included. */
QUARNO_API int QA_View(QuarnoViewer* viewer, AsyncJob* job);
QUARNO_API void* QV_View_Thread(void* job);
QUARNO_API int createProcessView(AsyncJob* job);
QUARNO_API void* QV_View_Process(void* job);

/* QS_DirectImage and QA_DirectImage (quarno.h) render with this family's
 * record in the full build. */

/* The lock that keeps views of one process one after another. A host may
 * hold it to keep views from starting; a view forked as a process-mode job
 * does not wait for it. */
extern QUARNO_API pthread_mutex_t QV_ViewMutex;

#ifdef __cplusplus
}
#endif

#endif
