#include "Pipes/PointsPipe.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkConeSource.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkGlyph3D.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTypeInt32Array.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "Colour/LookTables.h"
#include "Pipes/PipeColumns.h"

namespace quarno {

namespace {

// Glyphs are drawn for tables below this many rows; larger ones stay
// one-pixel vertices, which is what a dense cloud needs anyway.
constexpr int kGlyphRowLimit = 1000;

// oneColor on the glyph road (a radius column sizes the glyphs and a colour
// table of one colour paints them) and on the plain road (the actor's
// colour). The two roads spell blue and cyan differently: a word that a
// road does not list takes that road's white.
struct OneColourTable {
    const char* word;
    int tableIndex;
};
constexpr OneColourTable kGlyphColourTables[] = {
    {"white", 22}, {"yellow", 19}, {"red", 24},    {"green", 25},
    {"blue", 26},  {"cyan", 20},   {"violet", 21}, {"black", 23},
};
constexpr int kAllWhiteTable = 22;

struct OneColour {
    const char* word;
    double red, green, blue;
};
constexpr OneColour kPlainColours[] = {
    {"white", 1, 1, 1}, {"yellow", 1, 1, 0}, {"red", 1, 0, 0},    {"green", 0, 1, 0},
    {"blu", 0, 0, 1},   {"cyane", 0, 1, 1},  {"violet", 1, 0, 1}, {"black", 0, 0, 0},
};

int glyphColourTable(const std::string& word)
{
    for (const OneColourTable& entry : kGlyphColourTables) {
        if (word == entry.word)
            return entry.tableIndex;
    }
    return kAllWhiteTable;
}

// Step 1/10 of the axis' extent, or 0 when the axis has no extent at all:
// the factor that makes the axis span 10 units.
double normalisingFactor(const std::array<double, 2>& range)
{
    double extent = range[1] - range[0];
    if (extent == 0.0)
        extent = range[1];
    const double step = 0.1 * extent;
    return step == 0.0 ? 0.0 : 1.0 / step;
}

// One vertex cell per point, stored as 32-bit offsets and ids: half the
// memory of the default 64-bit cells for the same drawing.
vtkSmartPointer<vtkCellArray> vertexCells(vtkIdType count)
{
    auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
    auto ids = vtkSmartPointer<vtkTypeInt32Array>::New();
    offsets->SetNumberOfValues(count + 1);
    ids->SetNumberOfValues(count);
    std::int32_t* offset = offsets->GetPointer(0);
    std::int32_t* id = ids->GetPointer(0);
    for (vtkIdType i = 0; i < count; ++i) {
        offset[i] = static_cast<std::int32_t>(i);
        id[i] = static_cast<std::int32_t>(i);
    }
    offset[count] = static_cast<std::int32_t>(count);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, ids);
    return cells;
}

} // namespace

PointsPipe::PointsPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    glyph = vtkSmartPointer<vtkGlyph3D>::New();
    actor = vtkSmartPointer<vtkActor>::New();
    polyData = vtkSmartPointer<vtkPolyData>::New();
    mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
}

PointsPipe::~PointsPipe() = default;

void PointsPipe::destroyAll()
{
    glyph = nullptr;
    mapper = nullptr;
    actor = nullptr;
    polyData = nullptr;
}

int PointsPipe::createPipe()
{
    PipeColumns columns(options, errors);

    // Coordinates.
    vtkSmartPointer<vtkFloatArray> x = columns.read(options.xField, options.xColumn);
    vtkSmartPointer<vtkFloatArray> y = x ? columns.read(options.yField, options.yColumn) : nullptr;
    vtkSmartPointer<vtkFloatArray> z = y ? columns.read(options.zField, options.zColumn) : nullptr;
    if (!z)
        return -1;

    // Scalars, read before any row is left out so that they keep step with
    // the coordinates.
    const bool glyphsScaled = options.scaleGlyphs != "none" && options.glyphShape != 0;
    vtkSmartPointer<vtkFloatArray> radii, heights, colours;
    if (options.radiusScalar != "none" && glyphsScaled) {
        if (options.color == "none") {
            // Sizes from the radius column, all glyphs in oneColor.
            options.color = "yes";
            options.colorTableIndex = glyphColourTable(options.oneColor);
            options.colorScalar = options.radiusScalar;
            options.showLut = false;
        }
        radii = columns.read(options.radiusScalar, options.radiusScalarColumn);
        if (!radii)
            return -1;
    }
    if (options.heightScalar != "none" && glyphsScaled && options.glyphShape != 1) {
        heights = columns.read(options.heightScalar, options.heightScalarColumn);
        if (!heights)
            return -1;
    }
    if (options.colorScalar != "none") {
        // The radius column made colour scalar is read under its own name.
        const bool radiusColours = options.colorScalar == options.radiusScalar && glyphsScaled;
        colours = radiusColours ? columns.read(options.radiusScalar, options.radiusScalarColumn)
                                : columns.read(options.colorScalar, options.colorScalarColumn);
        if (!colours)
            return -1;
    }
    columns.close();
    if (!keepDrawableRows(options, "coordinates", {&x, &y, &z}, {&radii, &heights, &colours},
                          errors))
        return -1;

    // Ranges of the rows drawn, before any scaling.
    x->GetRange(xRange.data(), 0);
    y->GetRange(yRange.data(), 0);
    z->GetRange(zRange.data(), 0);
    SetXYZ(x, y, z);
    polyData->SetPoints(points);
    points = nullptr;
    renderWindow->AddRenderer(renderer);
    polyData->SetVerts(vertexCells(polyData->GetNumberOfPoints()));
    x = y = z = nullptr;

    // Each SetScalars makes its array the active scalars in place of the one
    // before, so the glyph filter and the mapper see the colour array when
    // there is one, else the height array, else the radius.
    if (radii)
        polyData->GetPointData()->SetScalars(radii);
    if (heights)
        polyData->GetPointData()->SetScalars(heights);
    if (colours) {
        colours->SetName(options.colorScalar.c_str());
        polyData->GetPointData()->SetScalars(colours);
        double range[2];
        colours->GetRange(range, 0);
        // A logarithmic table needs positive values.
        if (!(range[0] > 0.0))
            options.logScale = "none";
    }

    setBoundingBox(polyData);
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
    if (options.color == "none") {
        vtkNew<vtkProperty> property;
        property->SetColor(1, 1, 1);
        for (const OneColour& colour : kPlainColours) {
            if (options.oneColor == colour.word)
                property->SetColor(colour.red, colour.green, colour.blue);
        }
        actor->SetProperty(property);
    }
    renderer->AddActor(actor);
    if (options.opacity < 0.0)
        options.opacity = 0.0;
    if (options.opacity > 1.0)
        options.opacity = 1.0;
    actor->GetProperty()->SetOpacity(options.opacity);

    if (options.glyphShape != 0)
        setGlyphs();
    if (options.colorScalar != "none" && options.color != "none")
        setLookupTable();
    const bool scaling = glyphsScaled || options.heightScalar != "none" ||
                         (options.radiusScalar != "none" && options.glyphShape != 1);
    glyph->SetScaling(scaling ? 1 : 0);

    if (!setUpScene())
        return -1;
    // The axes show the column ranges as read, also when the points were
    // normalised.
    const double bounds[6] = {xRange[0], xRange[1], yRange[0], yRange[1], zRange[0], zRange[1]};
    finishScene(polyData, bounds);
    return 0;
}

bool PointsPipe::SetXYZ(vtkFloatArray* x, vtkFloatArray* y, vtkFloatArray* z)
{
    points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    const vtkIdType count = x->GetNumberOfTuples();
    points->SetNumberOfPoints(count);
    float* xyz = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
    const float* xs = x->GetPointer(0);
    const float* ys = y->GetPointer(0);
    const float* zs = z->GetPointer(0);
    if (options.scale == "yes") {
        const double xFactor = normalisingFactor(xRange);
        const double yFactor = normalisingFactor(yRange);
        const double zFactor = normalisingFactor(zRange);
        for (vtkIdType i = 0; i < count; ++i) {
            xyz[3 * i] = static_cast<float>(static_cast<double>(xs[i]) * xFactor);
            xyz[3 * i + 1] = static_cast<float>(static_cast<double>(ys[i]) * yFactor);
            xyz[3 * i + 2] = static_cast<float>(static_cast<double>(zs[i]) * zFactor);
        }
    } else {
        for (vtkIdType i = 0; i < count; ++i) {
            xyz[3 * i] = xs[i];
            xyz[3 * i + 1] = ys[i];
            xyz[3 * i + 2] = zs[i];
        }
    }
    points->Modified();
    return true;
}

void PointsPipe::setGlyphs()
{
    if (options.nRows >= kGlyphRowLimit)
        return;
    glyph->SetInputData(polyData);
    glyph->SetScaleFactor(options.scale == "yes" ? 0.04 : 2.5);
    mapper->SetInputConnection(glyph->GetOutputPort());
    switch (options.glyphShape) {
    case 1:
        sphereSource = vtkSmartPointer<vtkSphereSource>::New();
        setResolution();
        setRadius();
        glyph->SetSourceConnection(sphereSource->GetOutputPort());
        sphereSource = nullptr;
        break;
    case 2:
        coneSource = vtkSmartPointer<vtkConeSource>::New();
        setResolution();
        setRadius();
        glyph->SetSourceConnection(coneSource->GetOutputPort());
        coneSource = nullptr;
        break;
    case 3:
        cylinderSource = vtkSmartPointer<vtkCylinderSource>::New();
        setResolution();
        setRadius();
        glyph->SetSourceConnection(cylinderSource->GetOutputPort());
        cylinderSource = nullptr;
        break;
    case 4:
        cubeSource = vtkSmartPointer<vtkCubeSource>::New();
        setRadius();
        glyph->SetSourceConnection(cubeSource->GetOutputPort());
        cubeSource = nullptr;
        break;
    default:
        break;
    }
}

void PointsPipe::setResolution()
{
    if (options.glyphShape == 1 && sphereSource) {
        sphereSource->SetPhiResolution(10);
        sphereSource->SetThetaResolution(20);
    } else if (options.glyphShape == 2 && coneSource) {
        coneSource->SetResolution(10);
    } else if (options.glyphShape == 3 && cylinderSource) {
        cylinderSource->SetResolution(10);
    }
}

void PointsPipe::setRadius()
{
    if (options.glyphShape == 1 && sphereSource) {
        sphereSource->SetRadius(options.radius);
    } else if (options.glyphShape == 2 && coneSource) {
        coneSource->SetRadius(options.radius);
        coneSource->SetHeight(options.height);
    } else if (options.glyphShape == 3 && cylinderSource) {
        cylinderSource->SetRadius(options.radius);
        cylinderSource->SetHeight(options.height);
    } else if (options.glyphShape == 4 && cubeSource) {
        cubeSource->SetXLength(options.radius);
        cubeSource->SetYLength(options.height);
        cubeSource->SetZLength(1.0);
    }
}

void PointsPipe::setLookupTable()
{
    vtkPointData* pointData = polyData->GetPointData();
    pointData->SetActiveScalars(options.colorScalar.c_str());
    double range[2] = {0.0, 1.0};
    if (vtkDataArray* scalars = pointData->GetScalars())
        scalars->GetRange(range, 0);
    if (options.colorRangeFromSet)
        range[0] = options.colorRangeFrom;
    if (options.colorRangeToSet)
        range[1] = options.colorRangeTo;
    // An empty or inverted range still needs a table of some width.
    if (!(range[0] < range[1]))
        range[1] = range[0] + 0.0001;
    lookupTable->SetTableRange(range[0], range[1]);
    if (options.logScale == "yes")
        lookupTable->SetScaleToLog10();
    else
        lookupTable->SetScaleToLinear();
    lookupTable->Build();
    SelectLookTable(&options, lookupTable.Get());

    mapper->SetLookupTable(lookupTable);
    mapper->SetScalarVisibility(1);
    mapper->UseLookupTableScalarRangeOn();
    actor->SetMapper(mapper);
    if (options.showLut)
        colorBar();
}

} // namespace quarno
