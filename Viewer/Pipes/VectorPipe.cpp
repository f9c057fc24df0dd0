/*
 * Draws a line or an arrow at the points of a table, oriented by three vector columns and coloured
 * by a scalar column or by the vector's length. createPipe reads the columns, removes rows that
 * cannot be drawn, packs the rest into one vtkPolyData and feeds it through the glyph filter to
 * the mapper. It fills colorRange before it calls setLookupTable, which derives the table's range
 * from it and switches scalar colouring on. destroyAll lets go of the filter, mapper and actor
 * made by the constructor, so createPipe cannot run after it.
 */
#include "Pipes/VectorPipe.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGlyph3D.h>
#include <vtkLineSource.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <utility>

#include "Colour/LookTables.h"
#include "Pipes/PipeColumns.h"

namespace quarno {

VectorPipe::VectorPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    glyph = vtkSmartPointer<vtkGlyph3D>::New();
    mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    actor = vtkSmartPointer<vtkActor>::New();
}

VectorPipe::~VectorPipe() = default;

vtkGlyph3D* VectorPipe::glyphFilter() const
{
    return glyph;
}

void VectorPipe::destroyAll()
{
    glyph = nullptr;
    mapper = nullptr;
    actor = nullptr;
}

int VectorPipe::createPipe()
{
    PipeColumns columns(options, errors);
    // The order matters: entries 0 to 2 become the point coordinates and 3 to 5 the vector
    // components, and the code below picks them by index.
    const std::pair<const std::string*, int> wanted[6] = {
        {&options.xField, options.xColumn},   {&options.yField, options.yColumn},
        {&options.zField, options.zColumn},   {&options.vxField, options.vxColumn},
        {&options.vyField, options.vyColumn}, {&options.vzField, options.vzColumn},
    };
    vtkSmartPointer<vtkFloatArray> read[6];
    for (int c = 0; c < 6; ++c) {
        read[c] = columns.read(*wanted[c].first, wanted[c].second);
        if (!read[c])
            return -1;
    }

    // The colour value of each row: the colour scalar, or the magnitude
    // formed from float squares and rooted in double.
    vtkSmartPointer<vtkFloatArray> named;
    if (options.colorScalar != "none") {
        named = columns.read(options.colorScalar, options.colorScalarColumn);
        if (!named)
            return -1;
    }
    columns.close();
    // named is passed even when it is null, which is the case when the magnitude gives the colour.
    // The loops below take the row count from read[0] and index the other arrays with it, so the
    // arrays have to keep equal lengths.
    if (!keepDrawableRows(options, "coordinates or vector components",
                          {&read[0], &read[1], &read[2], &read[3], &read[4], &read[5]}, {&named},
                          errors))
        return -1;
    const vtkIdType rows = read[0]->GetNumberOfTuples();

    auto colours = vtkSmartPointer<vtkFloatArray>::New();
    if (named) {
        // The values are copied because the array's name is cleared below, and named keeps its
        // own.
        colours->DeepCopy(named);
    } else {
        colours->SetNumberOfTuples(rows);
        const float* vx = read[3]->GetPointer(0);
        const float* vy = read[4]->GetPointer(0);
        const float* vz = read[5]->GetPointer(0);
        for (vtkIdType i = 0; i < rows; ++i) {
            // A vector (3, 4, 0) gives sum 25 and the colour value 5.
            const float sum = vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i];
            colours->SetValue(i, static_cast<float>(std::sqrt(static_cast<double>(sum))));
        }
    }
    colours->SetName(nullptr);
    double range[2] = {0.0, 0.0};
    colours->GetRange(range, 0);
    colorRange = {static_cast<float>(range[0]), static_cast<float>(range[1])};

    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(rows);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    auto vectors = vtkSmartPointer<vtkFloatArray>::New();
    vectors->SetNumberOfComponents(3);
    vectors->SetNumberOfTuples(rows);
    for (vtkIdType i = 0; i < rows; ++i) {
        points->SetPoint(i, read[0]->GetValue(i), read[1]->GetValue(i), read[2]->GetValue(i));
        cells->InsertNextCell(1, &i);
        vectors->SetTuple3(i, read[3]->GetValue(i), read[4]->GetValue(i), read[5]->GetValue(i));
    }
    data->SetPoints(points);
    data->SetVerts(cells);
    data->GetPointData()->SetVectors(vectors);
    data->GetPointData()->SetScalars(colours);

    auto line = vtkSmartPointer<vtkLineSource>::New();
    // The glyph filter turns the source's x axis along the vector, so the line has to lie on x.
    // Its length of 1 makes the scale applied by the filter the drawn length.
    line->SetPoint1(0, 0, 0);
    line->SetPoint2(1, 0, 0);
    auto arrow = vtkSmartPointer<vtkArrowSource>::New();
    glyph->SetInputData(data);
    glyph->SetSourceConnection(options.vectorLine ? line->GetOutputPort() : arrow->GetOutputPort());

    // With scaling off the filter ignores the scale factor, so the negative value set below does
    // not mirror the glyphs; they keep the size of their source.
    if (options.vectorScaleFactor < 0)
        glyph->ScalingOff();
    glyph->SetScaleFactor(options.vectorScaleFactor);
    glyph->SetColorMode(VTK_COLOR_BY_SCALAR);
    // For a scale factor of 2 and a vector (3, 4, 0), mode 1 draws a line of length 10 and mode -1
    // one of length 2, while mode 0 multiplies 2 by the row's colour value. Another number leaves
    // the filter's default, which is scaling by scalar.
    if (options.vectorScale == 0)
        glyph->SetScaleMode(VTK_SCALE_BY_SCALAR);
    else if (options.vectorScale == 1)
        glyph->SetScaleMode(VTK_SCALE_BY_VECTOR);
    else if (options.vectorScale == -1)
        glyph->SetScaleMode(VTK_DATA_SCALING_OFF);

    mapper->SetInputConnection(glyph->GetOutputPort());
    mapper->SetNumberOfPieces(1);
    mapper->SetScalarRange(0.0, 0.1);
    mapper->SetColorModeToMapScalars();
    mapper->SetScalarModeToDefault();
    // Scalar colouring starts switched off, so the glyphs keep the actor's plain colour when
    // options.color is "none". Otherwise setLookupTable turns it on and makes the mapper use the
    // table's range in place of the 0 to 0.1 set here.
    mapper->SetScalarVisibility(0);
    mapper->SetUseLookupTableScalarRange(0);
    actor->SetMapper(mapper);
    actor->SetVisibility(1);
    actor->GetProperty()->SetOpacity(1.0);

    setBoundingBox(data);
    renderer->AddActor(actor);
    if (options.color != "none")
        setLookupTable();

    // This view has one size: the large window.
    options.imageSize = "large";
    if (!setUpScene())
        return -1;
    read[0]->GetRange(xRange.data(), 0);
    read[1]->GetRange(yRange.data(), 0);
    read[2]->GetRange(zRange.data(), 0);
    const double bounds[6] = {xRange[0], xRange[1], yRange[0], yRange[1], zRange[0], zRange[1]};
    finishScene(data, bounds);
    return 0;
}

void VectorPipe::setLookupTable()
{
    double r0 = colorRange[0];
    double r1 = colorRange[1];
    if (options.colorRangeFromSet)
        r0 = options.colorRangeFrom;
    if (options.colorRangeToSet)
        r1 = options.colorRangeTo;
    // The table needs a range with some width. Limits of 5 and 5 become 5 to 5.0001, and reversed
    // limits 8 and 2 become 8 to 8.0001. The negated test also catches a NaN limit.
    if (!(r0 < r1))
        r1 = r0 + 0.0001;
    lookupTable->SetTableRange(r0, r1);
    if (options.logScale == "yes")
        lookupTable->SetScaleToLog10();
    else
        lookupTable->SetScaleToLinear();
    lookupTable->Build();
    SelectLookTable(&options, lookupTable.GetPointer());
    mapper->SetLookupTable(lookupTable);
    mapper->SetScalarVisibility(1);
    mapper->UseLookupTableScalarRangeOn();
    // This name can replace "none" only now, after createPipe has tested for "none" to choose the
    // magnitude, and it has to be in place before the colour bar is made.
    if (options.colorScalar == "none")
        options.colorScalar = "Vector magnitude";
    if (options.showLut)
        colorBar();
}

} // namespace quarno
