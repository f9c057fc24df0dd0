#ifndef QUARNO_SMOOTHEDPOINTSPIPE_H
#define QUARNO_SMOOTHEDPOINTSPIPE_H

// A point table as a smooth density cloud: the points Gaussian-splatted
// into 256^3 samples, ray-cast through a black-red-yellow-white ramp and a
// sigmoid opacity (tanh(a x - b) + 1) / c with a, b, c from opacityTF, with
// the points drawn over it as faint red dots. No box and no colour bar.
//
// The splat is the costly step: it is computed by the first view of a run
// and kept in memory (the record's runResults) for the later views of the
// same table. It is never written to disk nor read back from a file, so no
// earlier run or stray file can stand in for the table's own volume.
//
// Fails (-1 after one line) when a column cannot be read.

#include <vtkSmartPointer.h>

#include <array>

#include "Pipes/Pipe.h"

class vtkActor;
class vtkImageData;
class vtkPolyData;
class vtkPolyDataMapper;

namespace quarno {

class SmoothedPointsPipe : public Pipe {
public:
    SmoothedPointsPipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~SmoothedPointsPipe() override;

    int createPipe() override;
    void destroyAll() override;

    // The splat volume of this run's table: the one kept by an earlier view
    // or a new one, kept for the views after.
    vtkImageData* splatVolume();
    // How many times this run's volume was splatted (0 or 1).
    static int splatsOfRun(const QuarnoServerOptions& options);

private:
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkPolyData> polyData;
    std::array<double, 2> xRange = {0.0, 0.0};
    std::array<double, 2> yRange = {0.0, 0.0};
    std::array<double, 2> zRange = {0.0, 0.0};
};

} // namespace quarno

#endif
