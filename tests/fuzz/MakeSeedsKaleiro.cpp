// Writes the seeds of the ray-tracer's fuzz targets (kaleiro_*):
// make_fuzz_seeds_kaleiro <dir> creates <dir>/<target>/<seed>. Every seed is
// a small valid input built here from the published layouts; a reader seed
// is its option byte, its parameter text, then "@@FILE@@" before each file.

#include <cstdint>
#include <string>
#include <vector>

#include "SeedWriter.h"

namespace {

using namespace seedwriter;

// The cast to char keeps the bit pattern, so opt(16 | 32 | 128) is the single byte 176. It must
// come first in a reader seed, since startReader takes it off before cutting the rest at the
// separators.
std::string opt(uint8_t b) { return std::string(1, char(b)); }

// The value at index i is start + step * i, so floats(3, 0.5f, 1.5f) gives 0.5, 2 and 3.5; a count
// of zero gives an empty string. Pass the flag used for the rest of the file, or its byte orders
// would mix.
std::string floats(int count, float start, float step, bool reversed = false)
{
    Bytes b(reversed);
    for (int i = 0; i < count; ++i)
        b.put(start + step * float(i));
    return b.data;
}

// A labelled-block snapshot: HEAD, POS, VEL, ID and HSML (gas), each after
// its label record.
std::string labelledSnapshot(const std::uint32_t (&npart)[6], bool reversed, double time)
{
    // The fields land at fixed offsets: six counts up to byte 24, six doubles up to 72, time at 72
    // and the counts again from 96 to 120. Those written before the padding end at byte 160.
    Bytes head(reversed);
    for (auto n : npart)
        head.put(n);
    for (int t = 0; t < 6; ++t)
        head.put(0.0);
    head.put(time).put(0.0).put(std::int32_t(0)).put(std::int32_t(0));
    for (auto n : npart)
        head.put(n);
    head.put(std::int32_t(0)).put(std::int32_t(1));
    head.put(50.0).put(0.3).put(0.7).put(0.7);
    head.padTo(256);
    std::uint32_t total = 0;
    for (auto n : npart)
        total += n;
    Bytes file(reversed), ids(reversed);
    // Identifiers start at 7, so they differ from the particle's index: four particles get 7, 8, 9
    // and 10.
    for (std::uint32_t i = 0; i < total; ++i)
        ids.put(i + 7);
    const auto block = [&](const char* label, const std::string& payload) {
        labelledBlock(file, label, payload);
    };
    block("HEAD", head.data);
    block("POS", floats(3 * int(total), 0.5f, 1.5f, reversed));
    block("VEL", floats(3 * int(total), -2.0f, 0.5f, reversed));
    block("ID", ids.data);
    // Sized by npart[0] alone: counts {2, 1, 0, 0, 1, 0} give two values, 0.25 and 0.375, while
    // the position, velocity and identifier blocks cover all four particles.
    block("HSML", floats(int(npart[0]), 0.25f, 0.125f, reversed));
    return file.data;
}

// A plain snapshot: header, positions, velocities, identifiers (4 bytes),
// smoothing lengths, densities, velocity dispersions, each one record.
std::string plainSnapshot(const std::int32_t (&npart)[6], bool reversed)
{
    Bytes header(reversed), ids(reversed);
    for (auto n : npart)
        header.put(n);
    // Skips from byte 24, after the six counts, to byte 72, so that the double 0.5 lies where
    // labelledSnapshot puts its time.
    header.padTo(72);
    header.put(0.5);
    header.padTo(256);
    int total = 0;
    for (auto n : npart)
        total += n;
    for (int i = 0; i < total; ++i)
        ids.put(std::int32_t(i + 1));
    Bytes file(reversed);
    // These records carry no labels, so only their order says what they hold.
    file.record(header.data);
    file.record(floats(3 * total, 1.0f, 0.75f, reversed));
    file.record(floats(3 * total, -1.0f, 0.25f, reversed));
    file.record(ids.data);
    // Unlike HSML in the labelled form, this record and the next two have a value for every
    // particle, whatever its type: counts {2, 3, 0, 0, 0, 0} give five.
    file.record(floats(total, 0.5f, 0.5f, reversed));
    file.record(floats(total, 0.01f, 0.02f, reversed));
    file.record(floats(total, 3.0f, 1.0f, reversed));
    return file.data;
}

// A TIPSY file: header, then gas (12 fields), dark-matter (9) and star (11)
// records.
std::string tipsyFile(int gas, int dark, int stars, bool reversed)
{
    Bytes b(reversed);
    // One double and six 4-byte integers, the last a zero, make a header of 32 bytes.
    b.put(1.5).put(std::int32_t(gas + dark + stars)).put(std::int32_t(3));
    b.put(std::int32_t(gas)).put(std::int32_t(dark)).put(std::int32_t(stars)).put(std::int32_t(0));
    const int counts[3] = {gas, dark, stars}, fields[3] = {12, 9, 11};
    // A value shows its place: field 3 of star 1 is 200 + 10 + 3 + 0.5 = 213.5. It is not unique,
    // since gas has 12 fields and field 10 of one gas particle equals field 0 of the next.
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < counts[t]; ++k)
            for (int j = 0; j < fields[t]; ++j)
                b.put(float(100 * t + 10 * k + j) + 0.5f);
    return b.data;
}

// writeSeeds truncates the file it opens, so a pair of target and name may appear only once; the
// same name under two targets is fine.
std::vector<Seed> allSeeds()
{
    std::vector<Seed> seeds;

    seeds.push_back({"kaleiro_paramfile", "renderer",
                     "# a run\nsimtype = 2\ninfile=snap_\t# base\nxres=800\nyres = 600\n"
                     "ptypes=2\nptype0=0\ncolor_is_vector1=T\nfov=45.5\npalette0=a b.pal\n"
                     "AnalyzeSimulationOnly=.false.\r\n"});
    // Holds a key given twice, a value with a second equal sign, an integer beyond 64 bits and
    // 1e-40, which is below the smallest normal float.
    seeds.push_back({"kaleiro_paramfile", "odd_lines",
                     "no equal sign\n = empty key\nkey = first\nkey = second = third\n"
                     "big=99999999999999999999\nneg=-12\nhex=0x1F\nf=1e-40\nb=y\n\tpad\t=\t\t\n"});

    seeds.push_back({"kaleiro_palette", "three_entries",
                     opt(0) + "Old palette\n3\n0 0 0\n128 64 255\n255 255 255\n"});
    seeds.push_back({"kaleiro_palette", "one_entry_floats",
                     opt(4) + "x y 1 12.5 1e2 -3\n"});
    // Announces four entries but holds one whole triple and two numbers of the next.
    seeds.push_back({"kaleiro_palette", "short", opt(3) + "a b 4\n1 2 3\n4 5\n"});

    const std::string header = "camera_x camera_y camera_z lookat_x lookat_y lookat_z fidx\n";
    seeds.push_back({"kaleiro_scene_file", "header_three_scenes",
                     opt(32) + header + "0 -10 0 0 0 0 1\n0 -12 0 0 0 0 1\n1 -10 2 0 0 0 2\n"});
    seeds.push_back({"kaleiro_scene_file", "headerless_start_incr",
                     opt(1 | 4 | 32 | 64) +
                         "0 -10 0 0 0 0 0 0 1 3\n0 -9 0 0 0 0 0 0 1 3\n"
                         "0 -8 0 0 0 0 0 0 1 4\n0 -7 0 0 0 0 0 0 1 5\n"});
    seeds.push_back({"kaleiro_scene_file", "stereo_overrides",
                     opt(16 | 32 | 128) +
                         "camera_x camera_y EyeSeparation color_min0 intensity_log0 fidx\n"
                         "1 -10 2 0.5 T 0\n2 -10 0 -1 F 0\n"});

    const std::string bin = "num_blocks=4\nx=1\ny=2\nz=3\nC1=4\nswap_endian=F\n";
    seeds.push_back({"kaleiro_bin_reader", "tab", opt(0) + bin + kSep + floats(32, -1.0f, 0.5f)});
    // 40 floats over 8 blocks make 5 for each block.
    seeds.push_back({"kaleiro_bin_reader", "block_all_columns_swapped",
                     opt(1) + "num_blocks=8\nx=1\ny=2\nz=3\nr=4\nI=5\nC1=6\nC2=7\nC3=8\n"
                              "smooth_factor=2\n" +
                         kSep + floats(40, 0.5f, 0.25f, true)});

    seeds.push_back({"kaleiro_mesh_reader", "cube",
                     opt(0) + "num_blocks=2\nx=2\ny=2\nz=2\nC1=1\nI=2\nswap_endian=F\n" + kSep +
                         floats(16, 0.0f, 1.0f)});
    // The grid has 3 * 1 * 2 = 6 cells, and three blocks of them need 18 floats; a changed size
    // needs a new count.
    seeds.push_back({"kaleiro_mesh_reader", "z_fastest_swapped",
                     opt(0) + "num_blocks=3\nx=3\ny=1\nz=2\nC1=1\nC2=2\nC3=3\norder=1\nr=0.5\n" +
                         kSep + floats(18, 2.0f, -0.5f, true)});

    // The one dark record lies between gas and stars, while the text asks for types 0 and 2 only.
    seeds.push_back({"kaleiro_tipsy_reader", "gas_and_stars",
                     opt(0) + "ptypes=2\nptype0=0\nr_0=10\nI_0=9\nC1_0=8\nptype1=2\nC1_1=4\n"
                              "C2_1=5\nC3_1=6\nsize_fac1=2\n" +
                         kSep + tipsyFile(2, 1, 2, true)});
    seeds.push_back({"kaleiro_tipsy_reader", "dark_host_order",
                     opt(0) + "ptype0=1\nswap_endian=F\nsmooth_factor=0.5\n" + kSep +
                         tipsyFile(0, 3, 0, false)});

    seeds.push_back({"kaleiro_ramses_reader", "one_cpu_doubles",
                     opt(0) + "ramses_type=1\n" + kSep + ramsesCpuFile(1, 3, 3, true)});
    // Both files state two CPUs but hold different numbers of particles, 2 and 1.
    seeds.push_back({"kaleiro_ramses_reader", "two_cpus_singles",
                     opt(0) + "ramses_active=0\nramses_scale3d=1\n" + kSep +
                         ramsesCpuFile(2, 3, 2, false) + kSep + ramsesCpuFile(2, 3, 1, false)});

    const std::uint32_t gas[6] = {2, 1, 0, 0, 1, 0};
    const std::string labelled = "AnalyzeSimulationOnly=F\nptypes=2\nptype0=0\nsize_fix0=0\n"
                                 "size_label0=HSML\ncolor_label0=VEL\ncolor_is_vector0=T\n"
                                 "ptype1=4\ncolor_label1=POS\nintensity_label1=ID\n";
    seeds.push_back({"kaleiro_gadget_reader", "gas_and_stars",
                     opt(0) + labelled + kSep + labelledSnapshot(gas, false, 0.25)});
    // swap_endian=T has to agree with the reversed flag given to both snapshots.
    seeds.push_back({"kaleiro_gadget_reader", "two_files_swapped_with_ids",
                     opt(2) + labelled + "numfiles=2\nswap_endian=T\n" + kSep +
                         labelledSnapshot(gas, true, 0.5) + kSep +
                         labelledSnapshot(gas, true, 0.5)});
    seeds.push_back({"kaleiro_gadget_reader", "analysis_sampled",
                     opt(1) + "AnalyzeSimulationOnly=T\nsampler=T\nsample_factor=50\n" + kSep +
                         labelledSnapshot(gas, false, 1.0)});

    const std::int32_t plain[6] = {2, 3, 0, 0, 0, 0};
    seeds.push_back({"kaleiro_millenium_reader", "gas_density",
                     opt(0) + "ptypes=2\nptype0=0\ncolor_field0=1\nintensity_field0=2\n"
                              "size_fix0=0\nsize_present0=1\ncolor_present0=1\n"
                              "intensity_present0=1\nptype1=1\ncolor_is_vector1=T\n" +
                         kSep + plainSnapshot(plain, true)});
    seeds.push_back({"kaleiro_millenium_reader", "two_files_host_order",
                     opt(0) + "numfiles=2\nswap_endian=F\nptype0=1\ncolor_is_vector0=T\n" + kSep +
                         plainSnapshot(plain, false) + kSep + plainSnapshot(plain, false)});
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    // allSeeds() runs before writeSeeds checks argc, so a wrong call still builds the seeds but
    // writes nothing.
    return seedwriter::writeSeeds(argc, argv, "make_fuzz_seeds_kaleiro", allSeeds());
}
