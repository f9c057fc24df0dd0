// Writes the seed corpus of every fuzz target: make_fuzz_seeds <dir> creates
// <dir>/<target>/<seed> for each seed below. Every seed is a small valid (or
// nearly valid) input built here; the fuzzers start from them.

#include <cstdint>
#include <string>
#include <vector>

#include "SeedWriter.h"

namespace quarno {}
using namespace quarno;

namespace {

using namespace seedwriter;

// Packs count float32 values in the host's byte order: floats(3) holds 0.5, 1.75 and 3. Each value
// is computed from its index, not from the one before, so rounding errors do not add up. A count
// of 0 gives an empty string, which block() can still wrap as an empty record.
std::string floats(int count, float start = 0.5f, float step = 1.25f)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.f32(start + step * static_cast<float>(i));
    return b.data;
}

// The float64 counterpart of floats, 8 bytes a value: doubles(3) holds -2, -1.25 and -0.5.
std::string doubles(int count, double start = -2.0, double step = 0.75)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.f64(start + step * i);
    return b.data;
}

// Gadget snapshot: header counts per type, table masses, then the blocks.
std::string gadgetSnapshot(bool format2, const int32_t (&npart)[6], const double (&mass)[6],
                           bool withGasBlocks)
{
    // massInFile counts the particles whose type has a zero in the mass table; those need a mass
    // of their own in the MASS block. With counts {0, 2, 0, 0, 1, 0} and a table mass of 0.5 for
    // type 1, total is 3 and massInFile is 1.
    int32_t total = 0, massInFile = 0;
    for (int t = 0; t < 6; ++t) {
        total += npart[t];
        if (mass[t] == 0)
            massInFile += npart[t];
    }
    // Format 2 puts a labelled record before each block.
    Bytes out;
    // Appends to out, so the order of the calls below is the order of the blocks in the file.
    // Format 1 has no labels and name is dropped; there a block can be told only by its position
    // and size.
    const auto block = [&](const char* name, const std::string& payload) {
        if (format2)
            labelledBlock(out, name, payload);
        else
            out.record(payload);
    };
    Bytes header;
    for (int32_t n : npart)
        header.i32(n);
    for (double m : mass)
        header.f64(m);
    // Six int32 counts and six float64 masses take 24 + 48 = 72 bytes, and padTo adds 184 zeros to
    // reach 256. The counts must come before the masses.
    block("HEAD", header.padTo(256).data);
    // Three coordinates a particle, so 3 particles give 9 floats, or 36 bytes between the record
    // markers. VEL has the same size.
    block("POS", floats(3 * total, 0.1f, 0.5f));
    block("VEL", floats(3 * total, -1.0f, 0.25f));
    Bytes ids;
    // Ids run from 1 to total without gaps or repeats.
    for (int32_t i = 0; i < total; ++i)
        ids.i32(i + 1);
    block("ID", ids.data);
    // The block is left out altogether when the table gives the mass of each particle present,
    // instead of being written as an empty record.
    if (massInFile > 0)
        block("MASS", floats(massInFile, 2.0f, 0.5f));
    // These blocks cover type 0 only, so they hold npart[0] values and not total.
    if (withGasBlocks && npart[0] > 0) {
        block("U", floats(npart[0], 10.0f, 1.0f));
        block("RHO", floats(npart[0], 0.01f, 0.01f));
        block("HSML", floats(npart[0], 0.3f, 0.1f));
    }
    return out.data;
}

// Builds the whole corpus in memory, each entry being target, seed name and file content. The
// leading option bytes are part of the content, so a change in how a target reads its options
// changes what its seeds mean.
std::vector<Seed> allSeeds()
{
    // Built by count because a zero byte in a plain literal would end the string when it is
    // converted to std::string.
    const std::string opt0(1, '\0');
    // Sizes are matched by hand: a header of 2 columns and 3 rows goes with floats(6), a 2 x 2 x 2
    // grid with floats(8). When a header or descriptor here changes, its data must change with it.
    // Bytes(true) reverses the host's order, so the binary_header seeds marked big hold big-endian
    // values when built on a little-endian host.
    std::vector<Seed> seeds = {
        // QBT headers.
        {"qbt_header", "table", "float\n3\n10\nlittle\nx\ny\nz\n"},
        {"qbt_header", "volume", "float\n1\n8 2 2 2 0.5 0.5 0.5\nlittle\nrho\n"},
        {"qbt_header", "short_words", "f 2\n5\nb\nmass id\n"},
        {"qbt_header", "empty_table", "float\n0\n0\nlittle\n"},
        {"qbt_header", "volume_blank", "float\n2\n27 \nlittle\nvx\nvy\n"},

        // Importer parameter files.
        {"importer_parameter_file", "ascii",
         "# import\nfformat = ascii\nout = result.bin\nvolume=true\ncompx = 2\ncompy = 2\n"
         "compz = 2\nfile = .\n"},
        {"importer_parameter_file", "binary",
         "fformat=binary\nbinaryheader=./given.head\nbigendian=true\nhistory=true\n"
         "historyfile=h.xml\nfile=/\n"},
        {"importer_parameter_file", "hdf5",
         "fformat=hdf5\ndatasetlist=/a /b /c\nhyperslab=0 1 2 3 4 5\nmissingvalue=-1\n"
         "textvalue=nan\nfile=.\n"},

        // Importer command lines, one word a line.
        {"importer_options", "ascii", "--fformat\nascii\n--out\nres.bin\n."},
        {"importer_options", "volume",
         "--fformat\nrawgrids\n--volume\n--sizex\n0.5\n--compx\n2\n--compy\n2\n--compz\n2\n"
         "--npoints\n8\n--double\n--bigendian\n."},
        {"importer_options", "fits",
         "--fformat\nfitstable\n--out\n./a_rather_long_output_table_name.bin\n--fitshdunum\n2\n"
         "input.fits"},
        {"importer_options", "hdf5",
         "--fformat\nhdf5\n--datasetlist\n/a\n/b\n--hyperslab\n0\n1\n2\n3\n--missingvalue\n-9\n"
         "--textvalue\n7\n--history\n--historyfile\nh.xml\n/"},

        // ASCII tables (option byte first).
        {"ascii_reader", "plain", opt0 + "x y z\n1 2 3\n4.5 -6e3 .25\n7 8 9\n"},
        {"ascii_reader", "comments_text",
         std::string(1, '\x0b') + "# a comment\n# another\nx x y\n1 abc 3\n\n-0 1e-40 1e39\n"
                                   "+4 5. -.5\n"},
        {"ascii_reader", "ragged", std::string(1, '\x66') + "a\tb\n1\t2\t3\n4\n  5 6  \r\n7 8"},
        {"ascii_reader", "cube", std::string(1, '\x80') + "v\n1\n2\n3\n4\n5\n6\n7\n8\n"},

        // CSV tables.
        {"csv_reader", "plain", opt0 + "a,b,c\n1,2,3\n4.5,-6,.25\n"},
        {"csv_reader", "gaps", std::string(1, '\x0a') + "#a, b ,,c\n1,,x\n#\n2,3,4,5\n,\n1.2.3,+7,-\n"},
        {"csv_reader", "long_numbers",
         std::string(1, '\x3d') + "p,q\n12345678901234567890,0.000000000000000000001\n"
                                   "9007199254740993,3.4028236e38\n"},

        // Typed binary header and data.
        {"binary_header", "float", opt0 + "float\n2\n3\nlittle\nx\ny\n" + kSep + floats(6)},
        {"binary_header", "double_volume",
         std::string(1, '\x02') + "d 1\n8 2 2 2 0.5 0.5 0.5\nbig\nrho\n" + kSep +
             Bytes(true).f64(1.0).f64(2.0).f64(3.0).f64(4.0).f64(5.0).f64(6.0).f64(7.0)
                 .f64(8.0).data},
        {"binary_header", "int_given", std::string(1, '\x05') + "int 2\n2\nl\nn\nm\n" + kSep +
                                           Bytes().i32(1).i32(-2).i32(3).i32(4).data},
        {"binary_header", "long_double", opt0 + "ld 1\n1\nlittle\nq\n" + kSep +
                                             Bytes().put<long double>(1.5L).data},
        {"binary_header", "int64", std::string(1, '\x0c') + "lli 1\n2\nbig\nid\n" + kSep +
                                       Bytes(true).put<int64_t>(5).put<int64_t>(-6).data},

        // Raw points descriptors with their data files f1, f2.
        {"rawpoints_descriptor", "float",
         opt0 + "rawPointsDesc points float N 2 0 0 0 little 1 f1\n" + kSep +
             floats(6) + floats(2, 9.0f)},
        {"rawpoints_descriptor", "double_two",
         std::string(1, '\x01') + "rawPointsDesc points double N 3 1 1 1 big 1 f1 2 f2\n" +
             kSep + doubles(9) + kSep + doubles(12)},
        {"rawpoints_descriptor", "not_descriptor", opt0 + "rawPoints\n"},

        // Raw grid descriptors.
        {"rawgrids_descriptor", "cube",
         opt0 + "rawGridsDesc rho 3 float 2 2 2 x little 1 f1\n" + kSep + floats(8)},
        {"rawgrids_descriptor", "plane_double",
         std::string(1, '\x02') + "rawGridsDesc temp 2 double 3 2 x big 1 f1 2 f2\n" + kSep +
             doubles(6) + kSep + doubles(6, 1.0)},
        {"rawgrids_descriptor", "line", opt0 + "rawGridsDesc v 1 f 4 x l 1 f1\n" + kSep + floats(4)},

        // Qoz descriptors and bare data files.
        {"qoz_descriptor", "descriptor",
         opt0 + "qozDesc x float x 2 0 0 0 little 1 f1\n" + kSep + floats(12)},
        {"qoz_descriptor", "descriptor_two",
         std::string(1, '\x40') + "qozDesc x double x 1 0.5 1e3 -2 big 1 f1 2 f2\n" + kSep +
             doubles(6) + kSep + doubles(6, 3.0)},
        {"qoz_descriptor", "bare", std::string(1, '\x02') + floats(12)},
        {"qoz_descriptor", "bare_double_big", std::string(1, '\x31') + doubles(6)},

        // VOTables.
        {"votable_scanner", "plain",
         opt0 + "<?xml version=\"1.0\"?>\n<VOTABLE version=\"1.3\">\n<RESOURCE>\n<TABLE>\n"
                "<FIELD name=\"x\" datatype=\"float\"/>\n<FIELD name=\"y\" datatype=\"double\"/>\n"
                "<DATA>\n<TABLEDATA>\n<TR><TD>1</TD><TD>2</TD></TR>\n"
                "<TR><TD>3.5</TD><TD>abc</TD></TR>\n<TR><TD></TD><TD>-1e5</TD></TR>\n"
                "</TABLEDATA>\n</DATA>\n</TABLE>\n</RESOURCE>\n</VOTABLE>\n"},
        {"votable_scanner", "small_blocks",
         std::string(1, '\x0b') +
             "<VOTABLE><RESOURCE><TABLE><FIELD ID=\"a\" name=\"a\"/><FIELD name='b'/>"
             "<FIELD name=\"c\"></FIELD><DATA><TABLEDATA><TR><TD>1</TD><TD>2</TD><TD>3</TD></TR>"
             "<TR><TD>4</TD><TD>5</TD></TR><TR><TD>6</TD><TD>7</TD><TD>8</TD><TD>9</TD></TR>"
             "</TABLEDATA></DATA></TABLE></RESOURCE></VOTABLE>"},
        {"votable_scanner", "two_tables",
         std::string(1, '\x1a') +
             "<VOTABLE>\n<RESOURCE><TABLE><FIELD name=\"m\"/><DATA><TABLEDATA>\n"
             "<TR><TD>1</TD></TR><TR>\n<TD> 2 </TD></TR></TABLEDATA></DATA></TABLE>\n"
             "<TABLE><FIELD name=\"n\"/><DATA><TABLEDATA><TR><TD>3</TD></TR></TABLEDATA></DATA>"
             "</TABLE></RESOURCE></VOTABLE>\n"},

        // RAMSES CPU files (option byte, then the files).
        {"ramses_cpu_files", "one_cpu", opt0 + ramsesCpuFile(1, 3, 3, true)},
        {"ramses_cpu_files", "two_cpus_single",
         std::string(1, '\x01') + ramsesCpuFile(2, 3, 2, false) + kSep +
             ramsesCpuFile(2, 3, 3, false)},
        {"ramses_cpu_files", "two_dims", std::string(1, '\x02') + ramsesCpuFile(1, 2, 4, true)},

        // Filter parameters.
        {"filter_parameters", "file",
         "# filters\nop = selfield\ninfile = in.bin\nout=out.bin\nfield = x y z\nlimits=lim.txt\n"},
        {"filter_parameters", "words",
         "--op randomizer --infile a.bin --perc 10 -5 --out <<my out>> --verbose"},
        {"filter_parameters", "mixed", "-op math -field <<x+y>> --append\n-expression x*2 -1.5e3\n"},

        // Limits files with column values (4 columns, column after column).
        {"limits_file", "bounds",
         "x 0 10\ny unlimited 5.5\nmass -1e3 unlimited\n" + kSep + floats(4 * 9, -3.0f, 0.7f)},
        {"limits_file", "odd_words", "z +.5e1 7e\nnone 1 2\nx unlimited unlimited\ny 1.2.3\n" + kSep +
                                         floats(4 * 5, 0.0f, 1.5f)},
    };

    // Row-id lists: option byte (encoding, layout), row count, list count
    // and list length options, then the file.
    const auto listOptions = [](uint8_t encoding, uint8_t layout, uint8_t rows, uint8_t lists,
                                uint8_t length) {
        // Encoding takes the low two bits and layout the bits above, so encoding 2 with layout 3
        // gives 2 | 12 = 14. An encoding above 3 would spill into the layout. The lambda returns a
        // copy, which matters because byte() hands back a reference to a temporary.
        return Bytes().byte(static_cast<uint8_t>(encoding | layout << 2)).byte(rows).byte(lists)
            .byte(length);
    };
    // The element type of the list fixes the width: each literal becomes a uint64_t and put writes
    // 8 bytes. Passing a bare 1 to put would write the 4 bytes of an int.
    const auto u64s = [](std::initializer_list<uint64_t> values) {
        Bytes b;
        for (uint64_t v : values)
            b.put(v);
        return b.data;
    };
    const auto i32s = [](std::initializer_list<int32_t> values) {
        Bytes b;
        for (int32_t v : values)
            b.i32(v);
        return b.data;
    };
    // The explicit length 2 keeps the zero byte of the tail. The ids take 32 bytes, so 34 bytes
    // follow the four option bytes.
    seeds.push_back({"row_id_list", "u64_one_list", // a partial id at the end
                     listOptions(0, 0, 10, 0, 0).data + u64s({1, 5, 9, 0}) +
                         std::string("\x03\x00", 2)});
    // Read as a number of lists and then a length before each list, this is 2 lists, {39} and {0,
    // 0, 7}, with 12 left over. Id 39 is the last row of 40.
    seeds.push_back({"row_id_list", "u64_multi_list",
                     listOptions(0, 1, 40, 0, 0).data + u64s({2, 1, 39, 3, 0, 0, 7, 12})});
    // The same layout in 4-byte values: 2 lists, {1, 2, 3} and {19}, with nothing left over.
    seeds.push_back({"row_id_list", "int32_multi_list",
                     listOptions(1, 1, 20, 0, 0).data + i32s({2, 3, 1, 2, 3, 1, 19})});
    // No number of lists in the data this time: the option byte says 2, and the values give {15}
    // and {0, 4}.
    seeds.push_back({"row_id_list", "int32_counted_by_option",
                     listOptions(1, 2, 16, 2, 0).data + i32s({1, 15, 2, 0, 4})});
    // Mixes the ways a number may be written and separated: leading zeros, a plus sign, a tab and
    // a "\r\n" line end.
    seeds.push_back({"row_id_list", "text_one_list",
                     listOptions(2, 0, 10, 0, 0).data + "3 0007\t9\r\n+4 1\n"});
    // Three lists, {4, 7}, an empty one and {49}, followed by a stray 8.
    seeds.push_back({"row_id_list", "text_multi_list",
                     listOptions(2, 1, 50, 0, 0).data + "3\n2 4 7\n0\n1 49\n8\n"});
    // The options give 3 lists of 2 ids, which uses up 0 to 5; "6 7" is surplus, and the last line
    // has no line end.
    seeds.push_back({"row_id_list", "text_fixed_length",
                     listOptions(2, 3, 8, 3, 2).data + "0 1\n2 3\n4 5\n6 7"});
    // Two lists of 3 ids fit the six values exactly. The first id, 2^32 - 1, is the largest that
    // 32 unsigned bits hold and lies far beyond the 254 given as the row option.
    seeds.push_back({"row_id_list", "u64_fixed_length",
                     listOptions(0, 3, 0xfe, 2, 3).data + u64s({4294967295u, 0, 1, 2, 3, 4})});

    // Extraction geometry files (option byte: chunk budget, table rows,
    // fifth column BOX).
    seeds.push_back({"geometry_file", "sphere", opt0 + "X 0.5\nY 1\nZ 0\nRADIUS 1.5\n"});
    // The option byte can sit in the literal because X is no hex digit and ends the escape.
    seeds.push_back({"geometry_file", "box_small_chunks", "\x01X 0 Y 1 Z 0.5 BOX 1"});
    // Here the option byte is a string of its own: C is a hex digit, so "\x02CORNER" would begin
    // with the single byte 0x2C and lose the C.
    seeds.push_back(
        {"geometry_file", "corner_spilled", std::string(1, '\x02') + "CORNER 1\nX -1\nY 0\nZ 0\n"});
    // BOX stands between two coordinates, and Y is not given at all.
    seeds.push_back({"geometry_file", "box_column_and_mode", "\x13X 0 BOX 2 Z 0\n"});
    seeds.push_back({"geometry_file", "two_coordinates", opt0 + "X 1 Y 2 RADIUS 3"});
    // Ends right after the key, without a value or a line end.
    seeds.push_back({"geometry_file", "key_without_value", "\x11X 1 Y 2 Z 3 RADIUS"});

    // Multi-resolution layer files (option byte: chunk budget, table rows,
    // camera, background, table specials).
    seeds.push_back({"layer_file", "layers", opt0 + "1 1\n2 0.5\n3 0.1\n"});
    // The literal is split after the escape because the 0 of "0.5" would otherwise be read as a
    // further hex digit. The lines mix tab, blank and exponent notation.
    seeds.push_back(
        {"layer_file", "camera_small_chunks", "\x31" "0.5\t1.0\n1.5 0.25\n1e1 0.05\n"});
    // Taken in pairs, the numbers are (2, 1), (2, 0.5) and a lone 4: a repeated first value and a
    // pair cut short.
    seeds.push_back({"layer_file", "repeated_and_dangling", "\xd2" "2 1 2 0.5 4"});
    seeds.push_back({"layer_file", "fraction_above_one", "\x03" "1 1.5\n"});

    // Gadget snapshots (option byte, then the snapshot).
    const int32_t gas[6] = {2, 1, 0, 0, 0, 0};
    // With no table masses, all 3 particles of gas count towards massInFile and MASS holds 3
    // floats.
    const double noMass[6] = {0, 0, 0, 0, 0, 0};
    const int32_t mixed[6] = {0, 2, 0, 0, 1, 0};
    const double someMass[6] = {0, 0.5, 0, 0, 0, 0};
    seeds.push_back({"gadget_snapshot", "format1_gas", opt0 + gadgetSnapshot(false, gas, noMass, true)});
    // Only the one particle of type 4 lacks a table mass, so MASS holds a single float. There are
    // no gas particles, and so no U, RHO or HSML.
    seeds.push_back(
        {"gadget_snapshot", "format1_ic", opt0 + gadgetSnapshot(false, mixed, someMass, false)});
    // Type 1 takes its mass from the table, which leaves the 2 gas particles for MASS. All eight
    // blocks appear, each with a 16-byte label record in front.
    seeds.push_back(
        {"gadget_snapshot", "format2_gas", opt0 + gadgetSnapshot(true, gas, someMass, true)});
    seeds.push_back(
        {"gadget_snapshot", "format2_mass", std::string(1, '\x02') +
                                                 gadgetSnapshot(true, mixed, someMass, false)});
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    // The seeds are all built before writeSeeds sees the command line, and its result becomes the
    // exit status.
    return seedwriter::writeSeeds(argc, argv, "make_fuzz_seeds", allSeeds());
}
