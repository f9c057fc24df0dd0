/*
 * Places a transformed copy of a source polydata at each input point that is not skipped, with
 * size, direction, colour and choice of source driven by the point's scalars, vectors or normals.
 * Input port 0 brings the points and port 1 the sources. The pipeline first asks for the update
 * extent, which passes the requested piece upstream, then for the data, where RequestData guards
 * glyph against memory failure. In glyph the arrays and value ranges are fixed first, and one loop
 * then appends cells, attributes and points for each point. A running point offset keeps these
 * appended parts aligned.
 */
#include "VtkFilters/ExtendedGlyph3D.h"

#include <vtkAlgorithmOutput.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkTransform.h>
#include <vtkTrivialProducer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <new>
#include <vector>

namespace quarno {

vtkStandardNewMacro(ExtendedGlyph3D);

namespace {

// The glyph used when no source is connected: a unit line along X.
vtkSmartPointer<vtkPolyData> defaultLine()
{
    // Two points and one cell joining them; without normals, so output drawn from this line has no
    // normals array either.
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0.0, 0.0, 0.0);
    points->InsertNextPoint(1.0, 0.0, 0.0);
    vtkNew<vtkCellArray> lines;
    const vtkIdType ends[2] = {0, 1};
    lines->InsertNextCell(2, ends);
    auto line = vtkSmartPointer<vtkPolyData>::New();
    line->SetPoints(points);
    line->SetLines(lines);
    return line;
}

// Gives null for an index outside the list, for a slot without information and for data that is
// not polydata, so callers have one test for an unusable source.
vtkPolyData* sourceAt(vtkInformationVector* sources, int index)
{
    if (!sources || index < 0 || index >= sources->GetNumberOfInformationObjects())
        return nullptr;
    vtkInformation* info = sources->GetInformationObject(index);
    return info ? vtkPolyData::SafeDownCast(info->Get(vtkDataObject::DATA_OBJECT())) : nullptr;
}

} // namespace

// Port 0 takes the points and port 1 the sources. The name given here labels the array of
// originating point ids when GeneratePointIds is on.
ExtendedGlyph3D::ExtendedGlyph3D()
{
    SetNumberOfInputPorts(2);
    SetPointIdsName("InputPointIds");
}

// Each setter gets null so that the filter gives up the strings it holds; a further string member
// needs its own line here.
ExtendedGlyph3D::~ExtendedGlyph3D()
{
    SetPointIdsName(nullptr);
    SetInputScalarsSelectionXZ(nullptr);
    SetInputScalarsSelectionY(nullptr);
    SetInputVectorsSelection(nullptr);
    SetInputNormalsSelection(nullptr);
    SetCustomVectorScalar(nullptr);
}

void ExtendedGlyph3D::PrintSelf(ostream& os, vtkIndent indent)
{
    Superclass::PrintSelf(os, indent);
    os << indent << "Scaling: " << Scaling << "\n"
       << indent << "ScaleMode: " << ScaleMode << "\n"
       << indent << "ColorMode: " << ColorMode << "\n"
       << indent << "ScaleFactor: " << ScaleFactor << "\n"
       << indent << "Range: " << Range[0] << " " << Range[1] << "\n"
       << indent << "Orient: " << Orient << "\n"
       << indent << "VectorMode: " << VectorMode << "\n"
       << indent << "Clamping: " << Clamping << "\n"
       << indent << "IndexMode: " << IndexMode << "\n"
       << indent << "GeneratePointIds: " << GeneratePointIds << "\n"
       << indent << "ScalarVisibility: " << ScalarVisibility << "\n";
}

// Port 0 takes one dataset of whatever kind. Port 1 is repeatable, one connection per source, and
// optional, because glyph falls back on a line when nothing is connected.
int ExtendedGlyph3D::FillInputPortInformation(int port, vtkInformation* info)
{
    if (port == 0) {
        info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
        return 1;
    }
    info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkPolyData");
    info->Set(vtkAlgorithm::INPUT_IS_REPEATABLE(), 1);
    info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
    return 1;
}

// Wraps a bare polydata in a trivial producer, since a pipeline connection needs an output port
// and not a data object. The connection holds its own reference to the producer, which therefore
// outlives the local vtkNew.
void ExtendedGlyph3D::SetSource(int id, vtkPolyData* source)
{
    if (id < 0) {
        vtkErrorMacro("Bad index " << id << " for source.");
        return;
    }
    // The list grows to reach the id: with one connection, id 2 makes three, and slot 1 has no
    // source until it is set. Readers of the list must expect such gaps.
    const int connections = GetNumberOfInputConnections(1);
    if (id >= connections)
        SetNumberOfInputConnections(1, id + 1);
    // Stays null for a null source, which takes the previous source out of the slot.
    vtkAlgorithmOutput* port = nullptr;
    vtkNew<vtkTrivialProducer> producer;
    if (source) {
        producer->SetOutput(source);
        port = producer->GetOutputPort();
    }
    SetNthInputConnection(1, id, port);
}

// Null for an id out of range as well as for a slot that holds no polydata.
vtkPolyData* ExtendedGlyph3D::GetSource(int id)
{
    if (id < 0 || id >= GetNumberOfSources())
        return nullptr;
    return vtkPolyData::SafeDownCast(GetInputDataObject(1, id));
}

int ExtendedGlyph3D::GetNumberOfSources()
{
    return GetNumberOfInputConnections(1);
}

// A negative count is taken as 0, which disconnects the sources.
void ExtendedGlyph3D::SetNumberOfSources(int count)
{
    SetNumberOfInputConnections(1, count < 0 ? 0 : count);
}

// Nothing is announced for the output: it is polydata, which has no structured extent to pass on
// from the input.
int ExtendedGlyph3D::RequestInformation(vtkInformation*, vtkInformationVector**,
                                        vtkInformationVector*)
{
    return 1;
}

// Translates the request for the output into requests for both inputs. The points are asked for in
// the same piece as the output, while a missing point input fails the request with 0.
int ExtendedGlyph3D::RequestUpdateExtent(vtkInformation*, vtkInformationVector** inputVector,
                                         vtkInformationVector* outputVector)
{
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
    if (!inInfo) {
        vtkErrorMacro("Missing input");
        return 0;
    }
    // A glyph needs the whole of its source, whatever piece is drawn.
    for (int i = 0; i < inputVector[1]->GetNumberOfInformationObjects(); ++i) {
        vtkInformation* sourceInfo = inputVector[1]->GetInformationObject(i);
        if (!sourceInfo)
            continue;
        sourceInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER(), 0);
        sourceInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES(), 1);
        sourceInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(), 0);
    }
    inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER(),
                outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()));
    inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES(),
                outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()));
    inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(),
                outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS()));
    // A structured input must deliver just the extent asked for; extra points at piece borders
    // would get glyphs in more than one piece.
    inInfo->Set(vtkStreamingDemandDrivenPipeline::EXACT_EXTENT(), 1);
    return 1;
}

// Fetches the data objects and leaves the work to glyph. A missing input is reported through the
// error macro, yet the return value stays 1.
int ExtendedGlyph3D::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                 vtkInformationVector* outputVector)
{
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    vtkPolyData* output = vtkPolyData::GetData(outInfo);
    vtkDataSet* input = vtkDataSet::GetData(inputVector[0], 0);
    if (!input) {
        vtkErrorMacro("No input");
        return 1;
    }
    // Decides in glyph whether duplicated points are drawn: at level 0 they are skipped.
    const int ghostLevel =
        outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS());
    try {
        return glyph(input, inputVector[1], output, ghostLevel);
    } catch (const std::bad_alloc&) {
        // An input too large for memory leaves an empty output.
        output->Initialize();
        // Returning 1 lets the pipeline go on with the emptied output instead of a half-filled
        // one.
        return 1;
    }
}

// Works in three stages: choose arrays and sources, allocate the output, then loop over the
// points. Cells refer to output points by number, so whatever is appended per glyph must cover
// exactly numSourcePts points.
int ExtendedGlyph3D::glyph(vtkDataSet* input, vtkInformationVector* sourceVector,
                           vtkPolyData* output, int requestedGhostLevel)
{
    vtkPointData* outputPD = output->GetPointData();
    int numberOfSources = sourceVector ? sourceVector->GetNumberOfInformationObjects() : 0;
    vtkDebugMacro(<< "Generating glyphs");
    vtkNew<vtkTransform> trans;
    vtkNew<vtkIdList> cellPointIds;
    cellPointIds->Allocate(512);

    vtkPointData* pd = input->GetPointData();
    // These arrays may be null, and the steps below test for that. inScalars also drives
    // ScalarVisibility and the colours, even when a second or third scalar drives the scale.
    vtkDataArray* inScalars =
        UseCustomVectorScalar ? pd->GetScalars(CustomVectorScalar) : pd->GetScalars();
    vtkDataArray* inScalarsXZ = UseSecondScalar ? pd->GetScalars(InputScalarsSelectionXZ) : nullptr;
    vtkDataArray* inScalarsY = UseThirdScalar ? pd->GetScalars(InputScalarsSelectionY) : nullptr;
    vtkDataArray* inVectors = pd->GetVectors(InputVectorsSelection);
    vtkDataArray* inNormals = pd->GetNormals(InputNormalsSelection);

    // Points flagged hidden are never glyphed; duplicated (ghost) points only
    // when the request asks for ghost levels.
    vtkUnsignedCharArray* ghosts = vtkUnsignedCharArray::SafeDownCast(
        pd->GetArray(vtkDataSetAttributes::GhostArrayName()));
    // The flags are read as one byte per point, so an array with more components cannot be used
    // and the points count as unflagged.
    if (ghosts && ghosts->GetNumberOfComponents() != 1)
        ghosts = nullptr;
    if (!ghosts)
        vtkDebugMacro(<< "No appropriate ghost levels field available.");

    const vtkIdType numPts = input->GetNumberOfPoints();
    // Leaves before any allocation; the output stays without points and cells.
    if (numPts < 1) {
        vtkDebugMacro(<< "No points to glyph!");
        return 1;
    }

    // Divisor for clamping and for the choice of a source. An empty range such as 3 to 3 would
    // divide by zero, so it becomes 1.
    float den = Range[1] - Range[0];
    if (den == 0.0f)
        den = 1.0f;

    // From here on "vectors" means the input's vectors in VectorMode 0 and its normals in
    // VectorMode 1. Other modes use neither, so orientation and magnitude colours are then off.
    const bool haveVectors =
        (VectorMode == 0 && inVectors) || (VectorMode == 1 && inNormals);

    // A default glyph stands in for a missing source 0 during this run only:
    // connecting it as an input would modify the filter while it executes.
    vtkSmartPointer<vtkPolyData> fallback;
    std::vector<vtkPolyData*> sources(static_cast<std::size_t>(numberOfSources));
    for (int i = 0; i < numberOfSources; ++i)
        sources[static_cast<std::size_t>(i)] = sourceAt(sourceVector, i);
    const bool haveSource0 = numberOfSources > 0 && sources[0];

    // Indexing needs the array that supplies its value. Without it the run goes on unindexed with
    // source 0, or gives up when that source is missing too.
    if ((IndexMode == 1 && !inScalars) || (IndexMode == 2 && VectorMode == 0 && !inVectors) ||
        (IndexMode == 2 && VectorMode == 1 && !inNormals)) {
        if (!haveSource0) {
            vtkErrorMacro(<< "Indexing on but don't have data to index with");
            return 1;
        }
        vtkWarningMacro(<< "Turning indexing off: no data to index with");
        IndexMode = 0;
    }

    // The filter builds its own scalars, vectors and normals, so the source's must not be copied.
    // These flags have to be set before CopyAllocate, which sets up the arrays to copy.
    outputPD->CopyScalarsOff();
    outputPD->CopyVectorsOff();
    outputPD->CopyNormalsOff();

    // Slot 0 gets the line even when later slots are filled. An empty list grows to one entry and
    // the count follows, since the index computation clamps to numberOfSources - 1.
    if (!haveSource0) {
        fallback = defaultLine();
        if (sources.empty())
            sources.push_back(nullptr);
        sources[0] = fallback;
        numberOfSources = static_cast<int>(sources.size());
    }

    vtkPolyData* source = nullptr;
    vtkPoints* sourcePts = nullptr;
    vtkDataArray* sourceNormals = nullptr;
    vtkIdType numSourcePts = 0;
    vtkIdType numSourceCells = 0;
    bool haveNormals = true;
    // The source is not known until each point is read, so the counts are summed over the sources
    // as an upper bound for allocation. One source without normals turns normals off for the whole
    // output; otherwise the normals would fall behind the points.
    if (IndexMode != 0) {
        for (vtkPolyData* s : sources) {
            if (!s)
                continue;
            numSourcePts += s->GetNumberOfPoints();
            numSourceCells += s->GetNumberOfCells();
            if (!s->GetPointData()->GetNormals())
                haveNormals = false;
        }
    } else {
        source = sources[0];
        sourcePts = source->GetPoints();
        numSourcePts = source->GetNumberOfPoints();
        numSourceCells = source->GetNumberOfCells();
        sourceNormals = source->GetPointData()->GetNormals();
        haveNormals = sourceNormals != nullptr;
        // Other point arrays of the source are carried over only without indexing, where one
        // source, and so one set of arrays, serves the whole output.
        outputPD->CopyAllocate(source->GetPointData(), numPts * numSourcePts, 1000);
    }

    vtkNew<vtkPoints> newPts;
    newPts->Allocate(numPts * numSourcePts, 1000);
    vtkSmartPointer<vtkIdTypeArray> pointIds;
    if (GeneratePointIds) {
        // One id per output point tells which input point it came from. The array joins after
        // CopyAllocate, so it is not among the arrays copied from the source.
        pointIds = vtkSmartPointer<vtkIdTypeArray>::New();
        pointIds->SetName(PointIdsName);
        pointIds->Allocate(numPts * numSourcePts, 1000);
        outputPD->AddArray(pointIds);
    }

    vtkSmartPointer<vtkDataArray> newScalars;
    // Copied scalars keep the input's type and component count. NewInstance returns an owned
    // reference, which TakeReference adopts without counting it twice.
    if (ColorMode == 1 && inScalars) {
        newScalars.TakeReference(inScalars->NewInstance());
        newScalars->SetNumberOfComponents(inScalars->GetNumberOfComponents());
        newScalars->Allocate(inScalars->GetNumberOfComponents() * numPts * numSourcePts, 1000);
        newScalars->SetName(inScalars->GetName());
    } else if (ColorMode == 0 && inScalars) {
        // One float per output point, holding the scale factor and not the raw scalar, although
        // ScaleMode 0 keeps the input's array name.
        newScalars = vtkSmartPointer<vtkFloatArray>::New();
        newScalars->Allocate(numPts * numSourcePts, 1000);
        newScalars->SetName(ScaleMode == 0 ? inScalars->GetName() : "GlyphScale");
    } else if (ColorMode == 2 && haveVectors) {
        newScalars = vtkSmartPointer<vtkFloatArray>::New();
        newScalars->Allocate(numPts * numSourcePts, 1000);
        newScalars->SetName("VectorMagnitude");
    }
    vtkSmartPointer<vtkFloatArray> newVectors;
    if (haveVectors) {
        newVectors = vtkSmartPointer<vtkFloatArray>::New();
        newVectors->SetNumberOfComponents(3);
        newVectors->Allocate(3 * numPts * numSourcePts, 1000);
        newVectors->SetName("GlyphVector");
    }
    vtkSmartPointer<vtkFloatArray> newNormals;
    if (haveNormals) {
        newNormals = vtkSmartPointer<vtkFloatArray>::New();
        newNormals->SetNumberOfComponents(3);
        newNormals->Allocate(3 * numPts * numSourcePts, 1000);
        newNormals->SetName("Normals");
    }

    // Cell storage must exist before the loop inserts cells. With indexing it is estimated from
    // the summed counts; otherwise it is laid out after the single source.
    if (IndexMode != 0)
        output->AllocateEstimate(3 * numPts * numSourceCells, 1);
    else
        output->AllocateCopy(source);

    // The range that normalises the scale comes from the second scalar if that is in use, else
    // from the first.
    if (inScalars && !UseSecondScalar) {
        inScalars->GetRange(ScalarRangeXZ, 0);
    } else if (inScalarsXZ && UseSecondScalar) {
        inScalarsXZ->GetRange(ScalarRangeXZ, 0);
    }
    if ((inScalars && !UseSecondScalar) || (inScalarsXZ && UseSecondScalar)) {
        // Scalars from 2 to 6 give the factor 0.25, so 3 scales to (3 - 2) * 0.25 = 0.25. When all
        // values are equal the factor is 1 and the minimum 0, so the value itself becomes the
        // scale: 5 gives 5.
        const float width = static_cast<float>(ScalarRangeXZ[1] - ScalarRangeXZ[0]);
        if (width != 0.0f) {
            NormFactorXZ = 1.0f / width;
        } else {
            NormFactorXZ = 1.0f;
            ScalarRangeXZ[0] = 0.0;
        }
    }
    if (inScalarsY && UseThirdScalar) {
        inScalarsY->GetRange(ScalarRangeY, 0);
        const float width = static_cast<float>(ScalarRangeY[1] - ScalarRangeY[0]);
        if (width != 0.0f) {
            NormFactorY = 1.0f / width;
        } else {
            NormFactorY = 1.0f;
            ScalarRangeY[0] = 0.0;
        }
    }

    float s = 0.0f;
    float m = 0.0f;
    double v[3] = {0.0, 0.0, 0.0};
    double x[3];
    // Number of output points so far, and so the number of the next glyph's first point. Points
    // skipped below leave it unchanged.
    vtkIdType ptIncr = 0;
    for (vtkIdType inPtId = 0; inPtId < numPts; ++inPtId) {
        // The skips in this loop come before anything is appended for the point, so a skipped
        // point leaves no partial glyph behind.
        if (ScalarVisibility && inScalars && inScalars->GetComponent(inPtId, 0) == 0.0)
            continue;
        float scalex = 1.0f;
        float scaley = 1.0f;
        float scalez = 1.0f;
        // Progress and abort are looked at only for ids that are multiples of 10000. On an abort
        // the glyphs made so far are still assembled into the output.
        if (inPtId % 10000 == 0) {
            UpdateProgress(static_cast<double>(static_cast<float>(inPtId) / numPts));
            if (GetAbortExecute())
                break;
        }
        if (inScalars && !UseSecondScalar) {
            // Besides the scale, s keeps the last scalar read, and IndexMode 1 picks the source by
            // it. The second and third scalar below overwrite it when they are in use.
            s = static_cast<float>(inScalars->GetComponent(inPtId, 0));
            if (ScaleMode == 0 || ScaleMode == 3)
                scalex = scaley = scalez =
                    static_cast<float>((s - ScalarRangeXZ[0]) * NormFactorXZ);
        }
        if (inScalarsXZ && UseSecondScalar) {
            s = static_cast<float>(inScalarsXZ->GetComponent(inPtId, 0));
            // The 0.1 added to the value keeps the smallest one above zero: with the range 2 to 6
            // the minimum scales to 0.1 * 0.25 = 0.025.
            if (ScaleMode == 0 || ScaleMode == 3)
                scalex = scaley = scalez =
                    static_cast<float>((s + 0.1 - ScalarRangeXZ[0]) * NormFactorXZ);
        }
        // Replaces only the Y factor, so a glyph's height can follow another column than its width
        // and depth.
        if (inScalarsY && UseThirdScalar) {
            s = static_cast<float>(inScalarsY->GetComponent(inPtId, 0));
            if (ScaleMode == 0 || ScaleMode == 3)
                scaley = static_cast<float>((s - ScalarRangeY[0]) * NormFactorY);
        }
        if (haveVectors) {
            (VectorMode == 1 ? inNormals : inVectors)->GetTuple(inPtId, v);
            // The length m serves as scale in ScaleMode 1, as index value in IndexMode 2, as
            // colour in ColorMode 2 and in the rotation. ScaleMode 2 stretches each axis by its
            // own component, sign included.
            m = static_cast<float>(vtkMath::Norm(v));
            if (ScaleMode == 2) {
                scalex = static_cast<float>(v[0]);
                scaley = static_cast<float>(v[1]);
                scalez = static_cast<float>(v[2]);
            } else if (ScaleMode == 1) {
                scalex = scaley = scalez = m;
            }
        }
        // Limits each factor to Range and maps it to 0 to 1: with Range 2 to 6, 5 gives (5 - 2) /
        // 4 = 0.75 and 8 gives 1.
        if (Clamping) {
            for (float* factor : {&scalex, &scaley, &scalez}) {
                if (*factor < Range[0])
                    *factor = Range[0];
                if (*factor > Range[1])
                    *factor = Range[1];
                *factor = (*factor - Range[0]) / den;
            }
        }
        if (IndexMode != 0) {
            const float value = IndexMode == 1 ? s : m;
            // Splits Range evenly among the sources: with 0 to 10 and four sources, 5 gives 5 * 4
            // / 10 = 2. The upper end gives 4, one past the last, hence the limits below.
            int index = static_cast<int>((value - Range[0]) * numberOfSources / den);
            if (index < 0)
                index = 0;
            if (index >= numberOfSources)
                index = numberOfSources - 1;
            vtkPolyData* chosen = sources[static_cast<std::size_t>(index)];
            // A point that falls on an empty slot gets no glyph.
            if (!chosen)
                continue;
            source = chosen;
            sourcePts = source->GetPoints();
            sourceNormals = source->GetPointData()->GetNormals();
            // Replaces the summed counts with those of the chosen source; the copies below and the
            // advance of ptIncr rely on that.
            numSourcePts = source->GetNumberOfPoints();
            numSourceCells = source->GetNumberOfCells();
        }
        if (ghosts) {
            const unsigned char flags = ghosts->GetValue(inPtId);
            if ((flags & vtkDataSetAttributes::HIDDENPOINT) ||
                (requestedGhostLevel == 0 && (flags & vtkDataSetAttributes::DUPLICATEPOINT)))
                continue;
        }

        trans->Identity();
        // Source point ids are shifted to this glyph's place in the output: for a second two-point
        // line ptIncr is 2, and ids 0 and 1 become 2 and 3. The points themselves follow further
        // down.
        for (vtkIdType cellId = 0; cellId < numSourceCells; ++cellId) {
            source->GetCellPoints(cellId, cellPointIds);
            const vtkIdType npts = cellPointIds->GetNumberOfIds();
            for (vtkIdType i = 0; i < npts; ++i)
                cellPointIds->SetId(i, cellPointIds->GetId(i) + ptIncr);
            output->InsertNextCell(source->GetCellType(cellId), cellPointIds);
        }

        input->GetPoint(inPtId, x);
        // vtkTransform premultiplies by default, so the operation added last acts first: source
        // points are scaled, then rotated, then moved to x. Changing the order of these calls
        // would scale or turn the position as well.
        trans->Translate(x[0], x[1], x[2]);

        if (haveVectors) {
            for (vtkIdType i = 0; i < numSourcePts; ++i)
                newVectors->InsertTuple(i + ptIncr, v);
            // Turns the glyph's X axis onto v; a zero vector has no direction and is left out.
            if (Orient && m > 0.0f) {
                // A vector along +X needs no turn. Along -X the half-way axis used below would be
                // zero, so the glyph is turned about Y instead.
                if (v[1] == 0.0 && v[2] == 0.0) {
                    if (v[0] < 0.0)
                        trans->RotateWXYZ(180.0, 0.0, 1.0, 0.0);
                } else {
                    // Half a turn about the bisector of X and v carries X onto v. For v = (0, 2,
                    // 0), m is 2 and the axis (1, 1, 0), which swaps X and Y.
                    const float axis0 = static_cast<float>((v[0] + m) / 2.0);
                    const float axis1 = static_cast<float>(v[1] / 2.0);
                    const float axis2 = static_cast<float>(v[2] / 2.0);
                    trans->RotateWXYZ(180.0, axis0, axis1, axis2);
                }
            }
        }

        if (inScalars && newScalars) {
            // Written before ScaleFactor is applied, so the colour shows the normalised or clamped
            // factor and does not change with the glyph size.
            if (ColorMode == 0) {
                for (vtkIdType i = 0; i < numSourcePts; ++i)
                    newScalars->InsertTuple1(i + ptIncr, scalex);
            } else if (ColorMode == 1) {
                for (vtkIdType i = 0; i < numSourcePts; ++i)
                    newScalars->InsertTuple(i + ptIncr, inPtId, inScalars);
            }
        }
        if (haveVectors && ColorMode == 2 && newScalars) {
            for (vtkIdType i = 0; i < numSourcePts; ++i)
                newScalars->InsertTuple1(i + ptIncr, m);
        }

        if (Scaling) {
            // ScaleMode 3 gives all glyphs the same size; the scalar factor computed earlier
            // served only for colour.
            if (ScaleMode == 3) {
                scalex = scaley = scalez = ScaleFactor;
            } else {
                scalex *= ScaleFactor;
                scaley *= ScaleFactor;
                scalez *= ScaleFactor;
            }
            // A zero factor would collapse the glyph into a singular matrix.
            if (scalex == 0.0f)
                scalex = 1.0e-10f;
            if (scaley == 0.0f)
                scaley = 1.0e-10f;
            if (scalez == 0.0f)
                scalez = 1.0e-10f;
            trans->Scale(scalex, scaley, scalez);
        }

        // Appends the transformed points, which must land at ptIncr and onwards, where the cells
        // and attributes above expect them.
        trans->TransformPoints(sourcePts, newPts);
        if (newNormals && sourceNormals)
            trans->TransformNormals(sourceNormals, newNormals);

        if (IndexMode == 0) {
            vtkPointData* sourcePD = source->GetPointData();
            for (vtkIdType i = 0; i < numSourcePts; ++i)
                outputPD->CopyData(sourcePD, i, ptIncr + i);
        }
        // Plain appending stays aligned because each glyph adds exactly numSourcePts ids.
        if (pointIds) {
            for (vtkIdType i = 0; i < numSourcePts; ++i)
                pointIds->InsertNextValue(inPtId);
        }
        ptIncr += numSourcePts;
    }

    output->SetPoints(newPts);
    if (newScalars) {
        // Adding the array does not make it the active scalars, so that is done separately.
        const int index = outputPD->AddArray(newScalars);
        outputPD->SetActiveAttribute(index, vtkDataSetAttributes::SCALARS);
    }
    if (newVectors)
        outputPD->SetVectors(newVectors);
    if (newNormals)
        outputPD->SetNormals(newNormals);
    // Gives back the room reserved for skipped points and for the larger sources of an indexed
    // run.
    output->Squeeze();
    return 1;
}

} // namespace quarno
