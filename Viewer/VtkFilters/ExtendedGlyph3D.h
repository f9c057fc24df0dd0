#ifndef QUARNO_EXTENDEDGLYPH3D_H
#define QUARNO_EXTENDEDGLYPH3D_H

// A glyph filter whose glyphs can be scaled along their own axes by two
// separate point arrays: the XZ scalar sets the factor of all three axes and
// the Y scalar then replaces the factor along Y (a cylinder's radius and
// height following two table columns). Each scaling array is normalised by
// its own data range. A named array may stand in for the active scalars, and
// points whose first scalar is exactly 0 can be left without a glyph.
//
// Port 0 takes the data set whose points receive glyphs; port 1 takes any
// number of glyph sources (source i is connection i). Without a source every
// point gets a unit line along X. The working ranges of a run are kept in
// the object, so one instance serves one pipeline update at a time.

#include <vtkPolyDataAlgorithm.h>

class vtkPolyData;

namespace quarno {

class ExtendedGlyph3D : public vtkPolyDataAlgorithm {
public:
    static ExtendedGlyph3D* New();
    vtkTypeMacro(ExtendedGlyph3D, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    // Source 0, or source id; a negative id is refused with an error.
    void SetSource(vtkPolyData* source) { SetSource(0, source); }
    void SetSource(int id, vtkPolyData* source);
    // The source set as id, or nullptr.
    vtkPolyData* GetSource(int id);
    int GetNumberOfSources();
    void SetNumberOfSources(int count);

    vtkSetMacro(Scaling, int);
    vtkGetMacro(Scaling, int);
    vtkBooleanMacro(Scaling, int);
    // 0 scalar, 1 vector magnitude, 2 vector components, 3 data scaling off.
    vtkSetMacro(ScaleMode, int);
    vtkGetMacro(ScaleMode, int);
    void SetScaleModeToScaleByScalar() { SetScaleMode(0); }
    // 0 scale factor, 1 first scalars, 2 vector magnitude.
    vtkSetMacro(ColorMode, int);
    vtkGetMacro(ColorMode, int);
    vtkSetMacro(ScaleFactor, float);
    vtkGetMacro(ScaleFactor, float);
    vtkSetVector2Macro(Range, float);
    vtkGetVector2Macro(Range, float);
    vtkSetMacro(Orient, int);
    vtkGetMacro(Orient, int);
    vtkBooleanMacro(Orient, int);
    vtkSetMacro(Clamping, int);
    vtkGetMacro(Clamping, int);
    vtkBooleanMacro(Clamping, int);
    // 0 vectors, 1 normals, 2 none.
    vtkSetMacro(VectorMode, int);
    vtkGetMacro(VectorMode, int);
    // 0 off, 1 by scalar, 2 by vector magnitude.
    vtkSetMacro(IndexMode, int);
    vtkGetMacro(IndexMode, int);
    vtkSetMacro(GeneratePointIds, int);
    vtkGetMacro(GeneratePointIds, int);
    vtkBooleanMacro(GeneratePointIds, int);
    vtkSetStringMacro(PointIdsName);
    vtkGetStringMacro(PointIdsName);
    vtkSetMacro(ScalarVisibility, int);
    vtkGetMacro(ScalarVisibility, int);
    vtkBooleanMacro(ScalarVisibility, int);
    vtkSetStringMacro(InputScalarsSelectionXZ);
    vtkSetStringMacro(InputScalarsSelectionY);
    vtkSetMacro(UseSecondScalar, bool);
    vtkSetMacro(UseThirdScalar, bool);
    vtkSetMacro(UseCustomVectorScalar, bool);
    vtkSetStringMacro(CustomVectorScalar);
    vtkSetStringMacro(InputVectorsSelection);
    vtkSetStringMacro(InputNormalsSelection);

protected:
    ExtendedGlyph3D();
    ~ExtendedGlyph3D() override;

    int FillInputPortInformation(int port, vtkInformation* info) override;
    int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    int Scaling = 0;
    int ScaleMode = 0;
    int ColorMode = 0;
    float ScaleFactor = 1.0f;
    float Range[2] = {0.0f, 1.0f};
    int Orient = 1;
    int VectorMode = 0;
    int Clamping = 0;
    int IndexMode = 0;
    int GeneratePointIds = 0;
    char* PointIdsName = nullptr;
    int ScalarVisibility = 0;
    bool UseSecondScalar = false;
    bool UseThirdScalar = false;
    char* InputScalarsSelectionXZ = nullptr;
    char* InputScalarsSelectionY = nullptr;
    char* InputVectorsSelection = nullptr;
    char* InputNormalsSelection = nullptr;
    bool UseCustomVectorScalar = false;
    char* CustomVectorScalar = nullptr;

private:
    ExtendedGlyph3D(const ExtendedGlyph3D&) = delete;
    void operator=(const ExtendedGlyph3D&) = delete;

    int glyph(vtkDataSet* input, vtkInformationVector* sourceVector, vtkPolyData* output,
              int requestedGhostLevel);

    // Working values of the latest run.
    double ScalarRangeXZ[2] = {0.0, 0.0};
    double ScalarRangeY[2] = {0.0, 0.0};
    float NormFactorXZ = 1.0f;
    float NormFactorY = 1.0f;
};

} // namespace quarno

#endif
