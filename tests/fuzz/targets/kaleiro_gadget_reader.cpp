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
#include "reader/reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t option = fuzz::takeOptionByte(data, size);
    const int mode = (option & 3) == 3 ? 0 : option & 3;
    fuzz::resetScratch();
    const std::string base = fuzz::scratchPath("snap_000");
    fuzz::kaleiro::ReaderInput in =
        fuzz::kaleiro::takeReaderInput(data, size, {base, base + ".1", base + ".2", base + ".3"});
    const std::vector<std::string_view> parts = fuzz::splitParts(data, size, 5);
    if (parts.size() > 1)
        fuzz::writeFile(base + ".0", parts[1]);
    in.params.setParamString("infile", fuzz::scratchPath("snap_"));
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
    // Both forms of one file can be read, so a particle may come from any of
    // the numbered files and the first one once more.
    fuzz::kaleiro::checkParticles(points, in.fileBytes + (parts.size() > 1 ? parts[1].size() : 0),
                                  top + 1, top, "gadget_reader");
    if ((mode >= 1 && id.size() != points.size()) || (mode >= 2 && vel.size() != points.size()))
        fuzz::fail("gadget_reader gave " + std::to_string(id.size()) + " identifiers and " +
                   std::to_string(vel.size()) + " velocities for " +
                   std::to_string(points.size()) + " particles");
    return 0;
}
