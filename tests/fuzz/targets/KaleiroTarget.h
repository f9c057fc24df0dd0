#ifndef QUARNO_FUZZ_KALEIROTARGET_H
#define QUARNO_FUZZ_KALEIROTARGET_H

// What the ray-tracer's targets share. A reader target's input is a
// parameter text (key = value lines, read by the ray-tracer's own parameter
// file reader), then "@@FILE@@" and the files the reader is to read. The
// harness names the files itself (keys that name files or directories are
// replaced) and keeps the keys that size loops within a few entries, so
// that a run reads only the scratch directory and stays small: what is
// fuzzed is the files and the settings that decide how they are read.
//
// The readers' promises checked here: a refusal is a VelmarError (any other
// exception escapes and ends the run), after which no particle is left; a
// success holds no more particles than the files have room for (a particle
// takes at least one 4-byte value of each entry's kind), each of a type below ptypes where the
// reader gives types by entry.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "support/error_handling.h"
#include "support/paramfile.h"
#include "support/string_utils.h"
#include "readers/particle_sim.h"

namespace fuzz {
namespace kaleiro {

using quarno::paramfile;
using quarno::particle_sim;

inline std::string bytes(std::string_view part) { return std::string(part); }

// The parameter text through the ray-tracer's file reader (parse_file).
inline paramfile readParameterText(std::string_view text)
{
    const std::string path = scratchPath("params.txt");
    writeFile(path, text);
    return paramfile(path, false);
}

// The key as a whole number when it is one (nothing else in the value).
inline bool integerValue(const paramfile& params, const std::string& key, long long& value)
{
    const auto it = params.getParams().find(key);
    if (it == params.getParams().end())
        return false;
    std::istringstream in(it->second);
    std::string rest;
    return static_cast<bool>(in >> value) && !(in >> rest);
}

// A key that sizes a loop or a list: a number outside [lo, hi] is replaced
// by the nearest bound; text that is no number is left for the reader to
// refuse.
inline void clampKey(paramfile& params, const std::string& key, long long lo, long long hi)
{
    long long value = 0;
    if (integerValue(params, key, value) && (value < lo || value > hi))
        params.setParamString(key, std::to_string(value < lo ? lo : hi));
}

// The keys every reader shares: ptypes (and so the per-entry keys) stays
// small, the task-sharing keys stay in range.
inline void clampCommonKeys(paramfile& params)
{
    clampKey(params, "ptypes", -1, 8);
    clampKey(params, "numfiles", -1, 4);
    clampKey(params, "readparallel", -1, 4);
}

// A reader input cut into its parameter text and up to maxFiles files;
// files[k] is written to names[k] (scratch paths), and a name whose part is
// missing gets no file.
struct ReaderInput {
    paramfile params;
    std::size_t fileBytes = 0;
    std::size_t files = 0;
    uint8_t option = 0;
};

inline ReaderInput takeReaderInput(const uint8_t* data, std::size_t size,
                                   const std::vector<std::string>& names)
{
    const std::vector<std::string_view> parts = splitParts(data, size, names.size() + 1);
    ReaderInput in;
    in.params = readParameterText(parts[0]);
    for (std::size_t k = 1; k < parts.size(); ++k) {
        writeFile(names[k - 1], parts[k]);
        in.fileBytes += parts[k].size();
        ++in.files;
    }
    clampCommonKeys(in.params);
    return in;
}

// The start of every reader run: the option byte taken off, a fresh scratch
// directory, the files written to the scratch names, and infile naming the
// scratch path of infile.
inline ReaderInput startReader(const uint8_t* data, std::size_t size,
                               const std::vector<std::string>& names, const std::string& infile)
{
    const uint8_t option = takeOptionByte(data, size);
    resetScratch();
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(scratchPath(name));
    ReaderInput in = takeReaderInput(data, size, paths);
    in.option = option;
    in.params.setParamString("infile", scratchPath(infile));
    return in;
}

// A snapshot in up to four files <base>, <base>.1 to .3; the first is also
// written as <base>.0, since the readers take either form of file 0, so a
// particle may come from it twice and its bytes count twice.
inline ReaderInput startSnapshotReader(const uint8_t* data, std::size_t size,
                                       const std::string& base, const std::string& infile)
{
    ReaderInput in = startReader(data, size, {base, base + ".1", base + ".2", base + ".3"}, infile);
    takeOptionByte(data, size);
    const std::vector<std::string_view> parts = splitParts(data, size, 5);
    if (parts.size() > 1) {
        writeFile(scratchPath(base + ".0"), parts[1]);
        in.fileBytes += parts[1].size();
    }
    return in;
}

// Runs the reader; true when it accepted the input. A refusal must leave no
// particle behind.
template <typename Read>
bool runReader(Read read, std::vector<particle_sim>& points, const char* reader)
{
    points.assign(3, particle_sim()); // a previous scene's particles
    try {
        read();
    } catch (const quarno::VelmarError& e) {
        trace(std::string(reader) + " refused: " + e.what());
        if (!points.empty())
            fail(std::string(reader) + " refused the input but left " +
                 std::to_string(points.size()) + " particles");
        return false;
    }
    trace(std::string(reader) + " read " + std::to_string(points.size()) + " particles");
    return true;
}

// After a success: at most one particle per 4 bytes of input files for
// each entry (entries may read one kind of particle twice), and
// (maxType >= 0) every type at most maxType.
inline void checkParticles(const std::vector<particle_sim>& points, std::size_t fileBytes,
                           long long entries, long long maxType, const char* reader)
{
    if (points.size() > fileBytes / 4 * std::size_t(entries > 1 ? entries : 1))
        fail(std::string(reader) + " made " + std::to_string(points.size()) +
             " particles from " + std::to_string(fileBytes) + " bytes");
    if (maxType < 0)
        return;
    for (const particle_sim& p : points)
        if (p.type > maxType)
            fail(std::string(reader) + " gave a particle the type " + std::to_string(p.type) +
                 " above " + std::to_string(maxType));
}

// The highest type a reader that types its particles by entry can give.
inline long long highestEntryType(const paramfile& params)
{
    long long ptypes = 1;
    if (!integerValue(params, "ptypes", ptypes))
        ptypes = 1;
    return ptypes > 0 ? ptypes - 1 : 0;
}

} // namespace kaleiro
} // namespace fuzz

#endif
