#ifndef QUARNO_KALEIRO_READER_H
#define QUARNO_KALEIRO_READER_H

// The particle readers. Each one replaces the contents of the particle
// vector with this task's particles from one kind of input, as the parameter
// set directs, and sets x, y, z, r, I, the colour e and type of every
// particle (the RAMSES reader sets active as well; for the others the
// projection does). The scene maker picks one by the key simtype:
//
//   0  bin_reader_tab           row-wise binary particle file
//   1  bin_reader_block         column-wise binary particle file
//   2  gadget_reader            labelled-block snapshot
//   4  gadget_millenium_reader  plain snapshot in the fixed block order
//   6  mesh_reader              mesh block file
//  11  tipsy_reader             TIPSY snapshot
//  13  ramses_reader            RAMSES particle files
//
// Every failure is reported (velmar_failure__) and thrown as VelmarError; a
// reader that fails leaves the particle vector (and the identifier and
// velocity vectors it was asked to fill) empty. README.md beside this file
// lists the keys of each reader.

#include <vector>

#include "support/datatypes.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "readers/particle_sim.h"

namespace quarno {

void bin_reader_tab(paramfile& params, std::vector<particle_sim>& points);
void bin_reader_block(paramfile& params, std::vector<particle_sim>& points);

// interpol_mode 1 or more also fills id, 2 or more vel (both indexed like
// p); any non-zero mode switches sampling off. snr is the snapshot number of
// the file names. time and boxsize receive the values of the last header
// read. Writes the keys omega, lambda and hubble from the header.
void gadget_reader(paramfile& params, int interpol_mode, std::vector<particle_sim>& p,
                   std::vector<uint32>& id, std::vector<vec3f>& vel, int snr, double& time,
                   double& boxsize);

// The integer is ignored; time receives the time of the last header read.
void gadget_millenium_reader(paramfile& params, std::vector<particle_sim>& p, int, double* time);

void mesh_reader(paramfile& params, std::vector<particle_sim>& points);
void tipsy_reader(paramfile& params, std::vector<particle_sim>& points);
void ramses_reader(paramfile& params, std::vector<particle_sim>& points);

} // namespace quarno

#endif
