#ifndef QUARNO_QUARNOSERVEROPTIONS_H
#define QUARNO_QUARNOSERVEROPTIONS_H

// The one description of a viewer run: what table to read, which columns
// play which role, how to colour, which technique renders it, where the
// camera stands and what the images are called. The option setter fills it;
// the image series, every pipeline and the ray-tracer get copies.
//
// Conventions: a switch that the user turns on is a text holding "yes", off
// is "none" (any text other than "yes" counts as off); an optional name is
// "none" when not given. Column roles come in pairs: a name chosen by the
// user and the index that column resolution finds for it.
//
// Every field starts at the run's default, so no record, however it was made,
// holds an unset value. Fields that a later step always writes before use
// (counts, indices, the per-view camera) start at 0.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Record/ColumnMemory.h"

namespace quarno {

// A camera value that nobody supplied.
inline constexpr double kInvalidCam = -123456789.31;
// A double option that was not given.
inline constexpr double kInvalidDouble = -1.0e8;
// An angle or zoom of a cycle frame that was not given.
inline constexpr float kInvalidRead = -1.0e8f;

// Camera-output arrays, filled with kInvalidCam. Shared by every copy of a
// record: a pipeline writes the camera it used through its copy, and the
// option setter and later copies see it. The last holder releases them.
std::shared_ptr<double[]> makeUnsetCameraArray(int length);

// A result that a pipeline computes once for a run and its later views
// reuse (the smoothed points' splat volume).
class RunResult {
public:
    virtual ~RunResult() = default;
};
struct RunResults {
    std::shared_ptr<const RunResult> smoothedVolume;
    // Rows left out of the views have been reported: the warning comes once
    // per run, not once per view.
    bool leftOutRowsReported = false;
};

struct QuarnoServerOptions {
    int xColumn = 0;
    int yColumn = 1;
    int zColumn = 2;
    int viewIndex = 0;  // 0 to 3 the default views, 4 the user's camera
    int imageCount = 0; // bound of the image series' view loop
    int vxColumn = 0;
    int vyColumn = 0;
    int vzColumn = 0;
    int kaleiroSmoothColumn = -1;
    int kaleiroIColumn = -1;
    int kaleiroC1Column = -1;
    int kaleiroC2Column = -1;
    int kaleiroC3Column = -1;
    int kaleiroHsmlColumn = -1;
    int kaleiroColorColumn = -1;
    int kaleiroIntensityColumn = -1;
    int nRows = 0; // for a volume, the number of cells
    int nCols = 0;
    int radiusScalarColumn = 0;
    int heightScalarColumn = 0;
    int colorScalarColumn = 0;
    int vRenderingFieldColumn = 0;
    int slicePlaneAxis = -1; // 0 x, 1 y, 2 z; -1 no axis-aligned slice
    int isosurfaceFieldColumn = 0;
    int glyphShape = 0;      // 0 pixel, 1 sphere, 2 cone, 3 cylinder, 4 cube
    int colorTableIndex = 0; // 0 to 26 the named tables, -1 the palette lists
    int sliceFieldColumn = 0;
    double camElevation = 0.0; // degrees
    double zoom = 1.0;
    double camAzimuth = 0.0; // degrees
    bool camPosSet = false;
    bool camFocalPointSet = false;
    bool camRollSet = false;
    std::array<double, 3> camPos = {0.0, 0.0, 0.0};
    std::array<double, 3> camFocalPoint = {0.0, 0.0, 0.0};
    double camRoll = 0.0; // degrees
    // What a pipeline's camera actually used: three, three and one values.
    std::shared_ptr<double[]> camPosUsed = makeUnsetCameraArray(3);
    std::shared_ptr<double[]> camFocalPointUsed = makeUnsetCameraArray(3);
    std::shared_ptr<double[]> camRollUsed = makeUnsetCameraArray(1);
    bool cycle = false;
    std::string cycleFile = "none";
    int cycleOffset = 0; // first number in the names of a cycle series
    int cycleSkipFrom = -100000010;
    int cycleSkipTo = -100000010;
    double opacity = 0.666;
    double radius = 1.0;
    double height = 1.0;
    std::array<double, 3> cellSize = {0.0, 0.0, 0.0}; // volume cell size along x, y, z
    std::array<double, 3> compSize = {0.0, 0.0, 0.0}; // volume size in cells
    int slicePosition = 0;
    double isosurfaceValue = 0.11; // on the 0 to 255 scale of the field's range
    bool needSwap = false;
    bool kaleiroMode = false;
    std::string machineEndianity = "little";
    std::string inputFile = "none";
    std::string kaleiroParameterFile;
    std::string xField = "none";
    std::string yField = "none";
    std::string zField = "none";
    std::string kaleiroSmoothField = "none";
    std::string kaleiroIField = "none";
    std::string kaleiroC1Field = "none";
    std::string kaleiroC2Field = "none";
    std::string kaleiroC3Field = "none";
    std::string colorScalar = "none";
    float colorRangeFrom = -1.0f;
    float colorRangeTo = -1.0f;
    bool colorRangeFromSet = false;
    bool colorRangeToSet = false;
    bool stereo = false;
    std::string stereoMode = "none"; // "RedBlue", "CrystalEyes" or "Anaglyph"
    int stereoEye = 0;               // 0 right, 1 left
    float anaglyphSaturation = 0.65f;
    std::string anaglyphMask = "4 3";
    std::string outputName = "QuarnoServerImage"; // directory and base name of the images
    std::string vxField = "none";
    std::string vyField = "none";
    std::string vzField = "none";
    std::string kaleiroHsmlField = "none";
    std::string kaleiroColorField = "none";
    std::string kaleiroIntensityField = "none";
    std::string scale = "none";
    std::string noDefault = "none";
    std::string scaleGlyphs = "none";
    std::string vector = "none";
    std::string color = "none";
    std::string oneColor = "white";
    std::string logScale = "none";
    std::string volume = "none";
    std::string vRendering = "none";
    bool shadow = false;
    bool showBox = false;
    bool showLut = false;
    bool showAxes = false;
    bool wireframe = false;
    bool vectorLine = false;
    double vectorScaleFactor = kInvalidDouble; // negative: no factor given
    int vectorScale = -1;                      // 0 or 1; -1 not given
    std::string backColor = "black";
    std::string imageSize = "medium";
    std::string isoSmooth = "none";
    std::string slice = "none";
    std::string isosurface = "none";
    std::string radiusScalar = "none";
    std::string heightScalar = "none";
    std::string glyphs = "pixel";
    std::string colorTable = "none"; // a named table or a palette file path
    bool paletteFileUsed = false;
    std::string fileEndianity = "little";
    std::string dataType = "float";
    std::string vRenderingField = "none";
    std::string sliceField = "none";
    std::string isosurfaceField = "none";
    std::string slicePlane = "none"; // "x", "y" or "z"
    bool orthoSlice = false;
    std::string slicePlaneNormal = "none"; // three numbers as text
    std::string slicePlanePoint = "none";  // three numbers as text
    std::array<double, 3> slicePlaneNormalXyz = {1.0, 1.0, 1.0};
    std::array<double, 3> slicePlanePointXyz = {0.0, 0.0, 0.0};
    std::vector<std::string> columnNames; // in table order
    bool preloadData = true;
    bool dataInMemory = false;
    std::map<std::string, int> memoryColumnIndex; // column name to slot
    // The columns in memory; shared by every copy, released by the last one.
    std::shared_ptr<ColumnMemory> memoryColumns;
    // What the views of this run share; every copy holds the same one.
    std::shared_ptr<RunResults> runResults = std::make_shared<RunResults>();
    std::vector<int> paletteIds; // strictly increasing
    std::vector<double> paletteR;
    std::vector<double> paletteG;
    std::vector<double> paletteB;
    std::vector<double> paletteA;
    std::array<double, 3> kaleiroCamPosition = {0.0, 0.0, 0.0};
    std::array<double, 3> kaleiroCamLookAt = {0.0, 0.0, 0.0};
    std::array<double, 3> kaleiroCamSky = {0.0, 0.0, 0.0};
    double camFov = 45.0; // degrees
    bool camFovSet = false;
    std::array<double, 2> kaleiroCamClip = {0.0, 0.0};
    std::string vtkImage = "none";
    std::string vtkImSize = "none"; // three blank-separated integers
    std::array<int, 3> vtkImDims = {128, 128, 128};
    float vtkGausExp = -1.0f;
    float vtkSpacingFact = 1.0f;
    float vtkScale = 1.0f;
    float vtkEcc = 1.0f;
    bool inMemoryTable = false;
    std::string mode = "none"; // "smooth" selects the smoothed points
    std::string scenario = "etna";
    std::array<float, 3> opacityTF = {5.0f, 3.0f, 2.5f};
    std::string vo = "none";
    std::string lfnOut = "none";
    std::string se;
    bool clipSet = false;
    std::array<double, 2> clipRange = {0.0, 1000.0};
    bool history = false;
    std::string historyFile;
    bool autocalcCam = false;
};

} // namespace quarno

#endif
