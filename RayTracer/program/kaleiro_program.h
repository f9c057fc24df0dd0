#ifndef QUARNO_KALEIRO_KALEIRO_PROGRAM_H
#define QUARNO_KALEIRO_KALEIRO_PROGRAM_H

// The stand-alone ray-tracer program: kaleiro <parameter file>. It reads
// simulation files with the particle readers and renders every scene of the
// parameter file, on a CUDA device when the process has one and this build
// holds the device path, otherwise on the host, one image file per scene.
//
// Keys of its own: geometry_file (refused: animations come from scene_file),
// cores_number (12; device = rank modulo it), gpu_info (T: print the chosen
// device). outfile is required (the base of the image names); the palette
// of every type (palette<t>) must be given.

#include <iosfwd>

namespace quarno {

// The device the task renders on; -1 for the host. deviceCount is what the
// CUDA runtime reports (0 or less: no device). Prints the configuration
// line, and the reason when a task with devices gets none.
int chooseDevice(int rank, int deviceCount, int coresNumber);

// The number of usable CUDA devices: 0 in a build without the device path.
int check_device(int rank);
// The properties of a device on the standard output.
void print_device_info(int rank, int device);

// The whole program: 0 when the scenes are done or a stop file ended them.
// Failures are thrown (VelmarError) after their report.
int kaleiroProgram(int argc, const char** argv);

} // namespace quarno

#endif
