// The ray-tracer's labelled-block snapshot reader (gadget_reader), Gadget
// format 1 or 2. Input: option byte, parameter text, then up to four
// snapshot files, each after "@@FILE@@": the first is the snapshot and its
// file 0, the others its files 1 to 3 (numfiles picks). Option byte:
//   bits 0-1  interpolation mode: 0, 1 (identifiers), 2 (and velocities), 0
// Checks: see KaleiroTarget.h (types by entry); after a success the
// identifier and velocity lists the mode asks for cover every particle,
// after a refusal those lists are empty too.

#include <cstdint>
#include <vector>

#include "KaleiroTarget.h"
#include "readers/reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::kaleiro::ReaderInput in =
        fuzz::kaleiro::startSnapshotReader(data, size, "snap_000", "snap_");
    const int mode = (in.option & 3) == 3 ? 0 : in.option & 3;
    in.params.setParamString("snapdir", "");
    in.params.setParamString("datadir", "");

    std::vector<quarno::particle_sim> points;
    std::vector<quarno::uint32> id(2);
    std::vector<quarno::vec3f> vel(2);
    double time = 0, boxsize = 0;
    const long long top = fuzz::kaleiro::highestEntryType(in.params);
    const bool read = fuzz::kaleiro::runReader(
        [&] { quarno::gadget_reader(in.params, mode, points, id, vel, 0, time, boxsize); },
        points, "gadget_reader");
    if (!read) {
        if ((mode >= 1 && !id.empty()) || (mode >= 2 && !vel.empty()))
            fuzz::fail("gadget_reader refused the input but left identifiers or velocities");
        return 0;
    }
    fuzz::kaleiro::checkParticles(points, in.fileBytes, top + 1, top, "gadget_reader");
    if ((mode >= 1 && id.size() != points.size()) || (mode >= 2 && vel.size() != points.size()))
        fuzz::fail("gadget_reader gave " + std::to_string(id.size()) + " identifiers and " +
                   std::to_string(vel.size()) + " velocities for " +
                   std::to_string(points.size()) + " particles");
    return 0;
}
