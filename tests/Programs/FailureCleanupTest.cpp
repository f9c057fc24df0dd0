// What failed runs of the importer and the filters leave behind: inputs
// missing, malformed or cut short, outputs that cannot be placed or
// completed. The harness (FailureCases.h) runs each case in a directory of
// its own and checks the exit status, the report, the files and the
// processes left.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FailureCases.h"

namespace quarno {}
using namespace quarno;

using quarno_test::FailureCase;
using quarno_test::Inputs;
using quarno_test::namedPipe;
using quarno_test::Report;
using quarno_test::table;
using quarno_test::tableHeader;
using quarno_test::tableValues;
using quarno_test::volume;

namespace {

// ---- Fixture bytes ----

std::string le32(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// le32 copies the integer's own memory, which is little-endian on a little-endian machine, so
// swapping first puts the high byte in front. For 1 the swapped value is 0x01000000, whose bytes
// in memory are 00 00 00 01. On a big-endian host both helpers would give the opposite order, and
// the fixtures built on them would no longer match their formats.
std::string be32(uint32_t value) { return le32(__builtin_bswap32(value)); }

// The result is the vector's memory as it lies, four bytes a value in host order, with no count
// and no separator; the caller adds whatever framing its format needs. Two values give 8 bytes, an
// empty vector gives an empty string.
std::string floatBytes(const std::vector<float>& values)
{
    // The length is passed explicitly because float bytes contain zeros: 1.5f is 00 00 C0 3F in
    // little-endian order, and a constructor that stops at the first zero byte would return an
    // empty string.
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

// The columns hold r, 2r and 3r, so a value tells both its row and its column. asciiTable(2) is
// the three lines "X Y Z", "0 0 0" and "1 2 3". With no rows just the header line remains, an
// input that the importer is expected to refuse.
std::string asciiTable(int rows)
{
    std::string text = "X Y Z\n";
    for (int r = 0; r < rows; ++r)
        text += std::to_string(r) + " " + std::to_string(2 * r) + " " + std::to_string(3 * r) +
                "\n";
    return text;
}

// A line has ten fields: the event number, then nine values that rise from it in steps of 0.5.
// Event 2 reads 2 2.500000 3.000000 and so on up to 6.500000, as std::to_string prints a double
// with six decimals. There is no header line, and zero events give an empty text.
std::string zeltraEvents(int events)
{
    std::string text;
    for (int e = 0; e < events; ++e) {
        text += std::to_string(e);
        // Counting from 1 leaves the first of the ten fields to the event number appended above.
        // The factor 0.5 also makes the sum a double, so these fields are printed with decimals
        // while the event number is not.
        for (int v = 1; v < 10; ++v)
            text += " " + std::to_string(v * 0.5 + e);
        text += "\n";
    }
    return text;
}

// A VOTable of one float column a holding 0 .. rows - 1.
std::string voTable(int rows)
{
    // One FIELD is declared, so a TR below must hold exactly one TD; a second column means
    // changing both places. The number of rows is written nowhere, so a reader learns that the
    // data are complete only from the closing tags.
    std::string text = "<VOTABLE>\n<RESOURCE>\n<TABLE>\n<FIELD name=\"a\" datatype=\"float\"/>\n"
                       "<DATA><TABLEDATA>\n";
    for (int r = 0; r < rows; ++r)
        text += "<TR><TD>" + std::to_string(r) + "</TD></TR>\n";
    // These closing tags take 52 bytes. The case that cuts 60 bytes off voTable(3) therefore loses
    // all of them and the last 8 bytes of the final row, which breaks off inside its closing TD
    // tag. Changing this tail moves the point of the cut.
    return text + "</TABLEDATA></DATA>\n</TABLE>\n</RESOURCE>\n</VOTABLE>\n";
}

// A Gadget format 1 snapshot, little-endian, of n halo particles whose
// masses are in the MASS block: header, POS, VEL, ID and MASS.
std::string gadgetSnapshot(uint32_t n)
{
    // A Fortran unformatted record: the payload between two equal 4-byte lengths that count the
    // payload alone. The 256-byte header thus takes 264 bytes in the file. A reader can compare
    // the two lengths, so both must come from the same payload.
    const auto framed = [](const std::string& payload) {
        const std::string marker = le32(static_cast<uint32_t>(payload.size()));
        return marker + payload + marker;
    };
    // Fields not set below stay zero, and that matters for the mass table of the header: a zero
    // there for a particle type that is present tells a reader to take the masses from the MASS
    // block. Without that block the snapshot would be incomplete.
    std::string header(256, '\0');
    std::memcpy(&header[4], &n, 4);       // npart[1]
    std::memcpy(&header[100], &n, 4);     // npartTotal[1]
    // The snapshot is one file, which is why the count for this file and the total count above are
    // both n. With more files the total would have to be the sum over all of them.
    const uint32_t files = 1;
    std::memcpy(&header[124], &files, 4); // num_files
    std::vector<float> positions, velocities, masses;
    std::string ids;
    // The blocks are filled side by side but written one after another, so entry i of each block
    // belongs to the same particle. Within POS and VEL the three components of a particle stay
    // together. Particle 1 has position 1 2 3, velocity -1 0 1, id 2 and mass 1.5.
    for (uint32_t i = 0; i < n; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            positions.push_back(static_cast<float>(i + axis));
            // The factor 1.0 moves the subtraction into double. With i unsigned, axis - i would
            // wrap round: for axis 0 and i 1 it would give 4294967295 instead of -1. The sum in
            // the line above cannot go below zero and needs no such care.
            velocities.push_back(static_cast<float>(axis - 1.0 * i));
        }
        // Ids start at 1, one more than the index, and are written as 4-byte integers. The block
        // is therefore as long as the MASS block, 4n bytes of payload.
        ids += le32(i + 1);
        masses.push_back(1.5f);
    }
    // Format 1 blocks carry no names, so a reader knows them by their order alone and this order
    // must not change. For n particles the file has 264 + 2 * (12n + 8) + 2 * (4n + 8) bytes,
    // which is 360 for two.
    return framed(header) + framed(floatBytes(positions)) + framed(floatBytes(velocities)) +
           framed(ids) + framed(floatBytes(masses));
}

// One FITS header card; a string value (given with its quotes) starts in
// column 11, any other value ends in column 30.
std::string fitsCard(const std::string& keyword, std::string value = "")
{
    // A card is built from left to right: keyword in columns 1 to 8, "= " in columns 9 and 10,
    // then the value. The value parameter is taken by copy because blanks are put in front of it
    // below.
    std::string text = keyword;
    // Short keywords are filled with blanks, as the value indicator has to stand in columns 9 and
    // 10. A keyword of more than 8 characters would be cut here without notice.
    text.resize(8, ' ');
    // Without a value the card gets no "= " either, which is the form END must have: the three
    // letters and 77 blanks.
    if (!value.empty()) {
        // Anything that does not begin with a quote counts as a number or a logical value and is
        // moved right to fill 20 columns. "-32" gets 17 blanks and ends in column 30. The test for
        // a size under 20 keeps the unsigned difference from wrapping round to a huge number of
        // blanks.
        if (value[0] != '\'')
            value.insert(0, value.size() < 20 ? 20 - value.size() : 0, ' ');
        text += "= " + value;
    }
    // Cards have no line ends; a reader finds the next one by counting 80 bytes. A text longer
    // than that would be cut here, so quoted values must be short enough to leave room for their
    // closing quote.
    text.resize(80, ' ');
    return text;
}

// Header cards, then END, padded to whole 2880-byte blocks.
std::string fitsHeader(const std::string& cards)
{
    // END is added before the rounding, so it is counted in the block size and callers must not
    // pass it themselves. If the cards already filled a block exactly, END would open another one.
    std::string bytes = cards + fitsCard("END");
    // Rounds up to the next multiple of 2880 by integer division. Five cards of 80 bytes are 400
    // bytes, and (400 + 2879) / 2880 is 1, so the header takes one block; a length that is already
    // a multiple stays. Headers are padded with blanks, data with zeros.
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
    return bytes;
}

// count big-endian float32 values 0, 1, 2 ..., padded to a whole block.
std::string fitsData(int count)
{
    // FITS stores numbers with the high byte first, so the values cannot be copied as they lie in
    // memory the way floatBytes does it.
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const float value = static_cast<float>(i);
        uint32_t bits;
        // The bit pattern is copied into an integer, since be32 reverses integers; a plain
        // conversion would turn the number itself into an integer and lose its floating-point
        // form. The value 1 has the bits 0x3F800000 and is written as 3F 80 00 00.
        std::memcpy(&bits, &value, 4);
        bytes += be32(bits);
    }
    // With a count of 0 the rounding gives 0 blocks and the result is empty, as FITS wants for a
    // unit without data.
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, '\0');
    return bytes;
}

// A FITS file whose primary HDU is an n x n image of float32.
std::string fitsImage(int n)
{
    // BITPIX -32 stands for 32-bit floats and has to agree with what fitsData writes. For n = 16
    // the header is one block, and the data are 1024 bytes padded to another. The cases that cut
    // 2880 - 200 bytes thus leave 200 bytes of data, 50 of the 256 values: the cut goes past the
    // padding into the image itself.
    return fitsHeader(fitsCard("SIMPLE", "T") + fitsCard("BITPIX", "-32") +
                      fitsCard("NAXIS", "2") + fitsCard("NAXIS1", std::to_string(n)) +
                      fitsCard("NAXIS2", std::to_string(n))) +
           fitsData(n * n);
}

// A FITS file with an empty primary HDU and a binary table of one float32
// column a of the given rows.
std::string fitsTable(int rows)
{
    // NAXIS1 is the width of a row in bytes and must equal the sum of the column sizes, here the 4
    // bytes of the single E column; NAXIS2 is the number of rows. Both headers take one block
    // each. fitsTable(100) has 400 bytes of rows, so cutting 2880 - 300 bytes leaves 75 rows of
    // the 100 announced.
    return fitsHeader(fitsCard("SIMPLE", "T") + fitsCard("BITPIX", "8") + fitsCard("NAXIS", "0") +
                      fitsCard("EXTEND", "T")) +
           fitsHeader(fitsCard("XTENSION", "'BINTABLE'") + fitsCard("BITPIX", "8") +
                      fitsCard("NAXIS", "2") + fitsCard("NAXIS1", "4") +
                      fitsCard("NAXIS2", std::to_string(rows)) + fitsCard("PCOUNT", "0") +
                      fitsCard("GCOUNT", "1") + fitsCard("TFIELDS", "1") +
                      fitsCard("TTYPE1", "'a       '") + fitsCard("TFORM1", "'E       '")) +
           fitsData(rows);
}

// One CPU file of a RAMSES particle output with n particles in three
// dimensions, reals as doubles: Fortran records of a length, the payload
// and the length again.
std::string ramsesCpuFile(int32_t cpus, int32_t n)
{
    // The length in front and behind counts the payload only, so a record is 8 bytes longer than
    // its payload. A 4-byte integer takes 12 bytes in the file.
    const auto record = [](const std::string& payload) {
        const std::string length = le32(static_cast<uint32_t>(payload.size()));
        return length + payload + length;
    };
    // Gives n doubles, base, base + 1 and so on, as raw bytes in host order. The count comes from
    // the captured n, so a record made from it always fits the particle number written in the
    // header.
    const auto reals = [n](double base) {
        std::string bytes;
        for (int32_t i = 0; i < n; ++i) {
            const double value = base + i;
            bytes += std::string(reinterpret_cast<const char*>(&value), 8);
        }
        return bytes;
    };
    // The two header records that hold a real number are 8 bytes each, like the other reals of the
    // file; writing them as 4-byte floats would change their record lengths.
    const double mass = 1.5;
    const std::string massBytes(reinterpret_cast<const char*>(&mass), 8);
    // Eight header records come before the particle data, and a reader tells them apart by
    // position only. The 16 bytes of z are filler with the length of four integers. The number of
    // cpus is the same in each file of a set: the importer learns from it that part.out00002 has
    // to exist.
    std::string file = record(le32(static_cast<uint32_t>(cpus))) + record(le32(3)) +
                       record(le32(static_cast<uint32_t>(n))) + record(std::string(16, 'z')) +
                       record(le32(0)) + record(massBytes) + record(massBytes) + record(le32(0));
    // One record per axis, unlike the Gadget blocks, which keep the components of a particle
    // together. The bases lie 100 apart, so for up to 100 particles a value shows its axis: three
    // particles have 0 1 2, then 100 101 102, then 200 201 202.
    for (int axis = 0; axis < 3; ++axis)
        file += record(reals(axis * 100.0));
    // The velocity records are the same for the three axes: -1000, -999 and so on, one value per
    // particle.
    for (int axis = 0; axis < 3; ++axis)
        file += record(reals(-1000.0));
    // The masses follow the same rule as the other reals, so only the first is tiny: 1e-10, then
    // just over 1, just over 2 and so on.
    file += record(reals(1e-10));
    // Ids run from 1 in each file, so two files made with the same arguments are identical, ids
    // included. The levels are 7 throughout.
    std::string ids, levels;
    for (int32_t i = 0; i < n; ++i) {
        ids += le32(static_cast<uint32_t>(i + 1));
        levels += le32(7);
    }
    // With three particles these last two records are 20 bytes each. The case that cuts 30 bytes
    // off the second file loses the whole record of levels and half of the one of ids: the
    // positions, velocities and masses are still complete, and the failure comes late in the read.
    return file + record(ids) + record(levels);
}

// Drops bytes from the end, so headers and earlier blocks stay intact. removed must not be greater
// than the size: the unsigned difference would wrap to a huge count, substr would return the whole
// string, and the case would run on an input that is not short. For padded files the padding
// counts among the removed bytes.
std::string cut(const std::string& bytes, std::size_t removed)
{
    return bytes.substr(0, bytes.size() - removed);
}

// ---- The cases ----

const std::vector<std::string> kXYZ = {"X", "Y", "Z"};

// A row gives, in order, its name, the files present before the run, the program, the arguments,
// then optionally a number that is 1 in the cases for lack of space, a text expected in the
// report, and the form of the report. Fields at the end may be left out, but a row that expects a
// text must first write the 0. The table is built anew at each call, and two tests call it.
std::vector<FailureCase> importerCases()
{
    // The same path that the test below checks with access before it runs the rows.
    const std::string I = QUARNO_IMPORTER_PATH;
    // Two particles give 264 bytes of header, 32 of POS and 32 of VEL. The first 320 bytes
    // therefore end 24 bytes into VEL: its leading length and 20 of its 24 payload bytes are
    // there, the rest is not. Another case takes the first 100 bytes, which end inside the header
    // but still hold the particle count.
    const std::string snapshot = gadgetSnapshot(2);
    // Header 268 bytes, then POS (8 + 24), VEL (8 + 24): cut inside VEL.
    const std::string snapshotCutInVel = snapshot.substr(0, 268 + 32 + 20);
    // Announces two points of three floats in each of two files, so p0.dat and p1.dat need 24
    // bytes each. The rows that use it supply a whole p0.dat and a p1.dat that is missing, a pipe
    // or 20 bytes long, so the first file gives no reason to fail.
    const std::string rawPoints = "rawPointsDesc set float xyz 2 0 0 0 little 0 p0.dat 1 p1.dat\n";
    // A complete input: two columns of four values and a header that says the same. It is joined
    // to a directory named t.bin, so the only obstacle in that run is where the output should go.
    const Inputs binary = {{"in.dat", tableValues(2, 4)},
                           {"in.dat.head", tableHeader({"A", "B"}, 4)}};
    // 36 characters with its extension. Three FITS rows use it: one with a short image, one with a
    // directory in the way, and one that runs out of space.
    const std::string longName = "a_long_output_name_over_28_chars.bin";
    // The rows follow the course of a run: reading the input, running out of data, placing the
    // output, running out of space. An input name that ends in a slash stands for a directory.
    // Short inputs often miss by very little: 31 bytes where two columns of four floats need 32,
    // 95 where six columns need 96. In the rows that end in 1 the inputs must stay large enough:
    // shrink one, and the output may fit and the run succeed.
    return {
        // Inputs missing, malformed, or not of the format named.
        {"input missing", {}, I, {"--fformat", "ascii", "--out", "t.bin", "none.txt"}, 0,
         "the path is incorrect, please try again  or --help for help : none.txt",
         Report::OneLine},
        // Inputs that are no files: refused at once, never waited on.
        {"input is a directory", {{"in.txt/", ""}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, 0, "in.txt is a directory",
         Report::OneLine},
        {"input is a named pipe", {namedPipe("in.txt")}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, 0, "in.txt is a named pipe",
         Report::OneLine},
        {"fits input is a named pipe", {namedPipe("in.fits")}, I,
         {"--fformat", "fitstable", "--out", "t.bin", "in.fits"}, 0, "in.fits is a named pipe",
         Report::OneLine},
        {"rawpoints data file is a named pipe",
         {{"in.desc", rawPoints}, {"p0.dat", tableValues(3, 2)}, namedPipe("p1.dat")}, I,
         {"--fformat", "rawpoints", "--out", "t.bin", "in.desc"}, 0, "p1.dat: it is a named pipe"},
        {"unknown format word", {{"in.txt", asciiTable(2)}}, I,
         {"--fformat", "nosuch", "--out", "t.bin", "in.txt"}},
        {"ascii header without rows", {{"in.txt", "X Y Z\n"}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}},
        {"csv header without rows", {{"in.csv", "X,Y,Z\n"}}, I,
         {"--fformat", "csv", "--out", "t.bin", "in.csv"}},
        {"binary header malformed",
         {{"in.dat", tableValues(2, 4)}, {"in.dat.head", "float\ntwo\n4\nlittle\nA\nB\n"}}, I,
         {"--fformat", "binary", "--out", "t.bin", "in.dat"}},
        {"binary header missing", {{"in.dat", tableValues(2, 4)}}, I,
         {"--fformat", "binary", "--out", "t.bin", "in.dat"}},
        {"qoz descriptor with a point count that is no number",
         {{"in.desc", "qozDesc a f b many 0 0 0 little 0 d0.raw\n"}}, I,
         {"--fformat", "qoz", "--out", "t.bin", "in.desc"}},
        {"rawpoints descriptor word too long",
         {{"in.desc", "rawPointsDesc " + std::string(300, 'w') + " float xyz 2 0 0 0 l 0 p0.dat\n"},
          {"p0.dat", tableValues(3, 2)}},
         I, {"--fformat", "rawpoints", "--out", "t.bin", "in.desc"}},
        {"rawgrids descriptor with four axes",
         {{"in.desc", "rawGridsDesc rho 4 float 2 2 2 2 w little 0 g0.raw\n"},
          {"g0.raw", tableValues(1, 16)}},
         I, {"--fformat", "rawgrids", "--out", "t.bin", "in.desc"}},
        {"fitsimage input that is no fits file", {{"in.fits", "just text\n"}}, I,
         {"--fformat", "fitsimage", "--out", "t.bin", "in.fits"}},
        {"fitstable input that is no fits file", {{"in.fits", "just text\n"}}, I,
         {"--fformat", "fitstable", "--out", "t.bin", "in.fits"}},
        {"fits input missing", {}, I, {"--fformat", "fitstable", "--out", "t.bin", "none.fits"}},
        // Numbers that are no numbers, or too large for their option.
        {"hdu number that is a word", {{"in.fits", fitsTable(3)}}, I,
         {"--fformat", "fitstable", "--fitshdunum", "two", "--out", "t.bin", "in.fits"}, 0,
         "Invalid value \"two\" of option --fitshdunum"},
        {"point count beyond 64 bits", {{"in.qoz", tableValues(6, 4)}}, I,
         {"--fformat", "qoz", "--npoints", "99999999999999999999999999", "--out", "t.bin",
          "in.qoz"},
         0, "Invalid value \"99999999999999999999999999\" of option --npoints"},
        // A binary file read as text: its control bytes must not reach a header.
        {"ascii column name holding a control byte", {{"in.txt", "X\x01 Y Z\n1 2 3\n"}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, 0,
         "it holds the control byte 0x01"},
        {"hdf5 input that is no hdf5 file", {{"in.h5", "just text\n"}}, I,
         {"--fformat", "hdf5", "--out", "t.bin", "in.h5"}},
        {"zeltra file without events", {{"in.txt", "# nothing\n"}}, I,
         {"--fformat", "zeltra", "--out", "t.bin", "in.txt"}},
        {"ramses input missing", {}, I, {"--fformat", "ramses", "--out", "t.bin", "none"}},
        {"ramses second cpu file missing", {{"part.out00001", ramsesCpuFile(2, 3)}}, I,
         {"--fformat", "ramses", "--out", "t.bin", "part"}, 0, "part.out00002"},
        {"rawpoints second data file missing",
         {{"in.desc", rawPoints}, {"p0.dat", tableValues(3, 2)}}, I,
         {"--fformat", "rawpoints", "--out", "t.bin", "in.desc"}, 0, "p1.dat"},

        // Inputs shorter than they announce. Where several data files make
        // several tables, the failure comes at the second one, after the
        // first table was finished.
        {"binary data shorter than its header says",
         {{"in.dat", tableValues(2, 4).substr(0, 31)}, {"in.dat.head", tableHeader({"A", "B"}, 4)}},
         I, {"--fformat", "binary", "--out", "t.bin", "in.dat"}, 0, "Unexpected end of in.dat"},
        {"qoz data shorter than its point count", {{"in.qoz", tableValues(6, 4).substr(0, 95)}}, I,
         {"--fformat", "qoz", "--npoints", "4", "--out", "t.bin", "in.qoz"}, 0,
         "Unexpected end of in.qoz"},
        {"qoz second data file cut short",
         {{"in.desc", "qozDesc a f b 2 0 0 0 little 0 d0.raw 1 d1.raw\n"},
          {"d0.raw", tableValues(6, 2)},
          {"d1.raw", tableValues(6, 2).substr(0, 40)}},
         I, {"--fformat", "qoz", "--out", "t.bin", "in.desc"}, 0, "Unexpected end of d1.raw"},
        {"rawpoints second data file cut short",
         {{"in.desc", rawPoints}, {"p0.dat", tableValues(3, 2)}, {"p1.dat", std::string(20, '\1')}},
         I, {"--fformat", "rawpoints", "--out", "t.bin", "in.desc"}, 0, "Unexpected end of p1.dat"},
        {"rawgrids second data file shorter than the grid",
         {{"in.desc", "rawGridsDesc rho 3 float 2 2 2 w little 0 g0.raw 1 g1.raw\n"},
          {"g0.raw", tableValues(1, 8)},
          {"g1.raw", tableValues(1, 8).substr(0, 30)}},
         I, {"--fformat", "rawgrids", "--out", "t.bin", "in.desc"}, 0, "Unexpected end of g1.raw"},
        {"gadget snapshot cut inside a block", {{"snap", snapshotCutInVel}}, I,
         {"--fformat", "gadget", "--out", "t.bin", "snap"}},
        {"gadget snapshot cut in its header", {{"snap", snapshot.substr(0, 100)}}, I,
         {"--fformat", "gadget", "--out", "t.bin", "snap"}},
        {"fits image whose data are cut short", {{"in.fits", cut(fitsImage(16), 2880 - 200)}}, I,
         {"--fformat", "fitsimage", "--out", "t.bin", "in.fits"}},
        {"fits image cut short under a long output name",
         {{"in.fits", cut(fitsImage(16), 2880 - 200)}}, I,
         {"--fformat", "fitsimage", "--out", longName, "in.fits"}},
        {"fits table whose rows are cut short", {{"in.fits", cut(fitsTable(100), 2880 - 300)}}, I,
         {"--fformat", "fitstable", "--out", "t.bin", "in.fits"}},
        {"votable cut short", {{"in.xml", cut(voTable(3), 60)}}, I,
         {"--fformat", "votable", "--out", "t.bin", "in.xml"}},
        {"ramses second cpu file cut short",
         {{"part.out00001", ramsesCpuFile(2, 3)}, {"part.out00002", cut(ramsesCpuFile(2, 3), 30)}},
         I, {"--fformat", "ramses", "--out", "t.bin", "part"}, 0, "part.out00002"},

        // Outputs that would replace an input, or that cannot be placed.
        {"output is the input",
         {{"in.bin", tableValues(2, 4)}, {"in.bin.head", tableHeader({"A", "B"}, 4)}}, I,
         {"--out", "in.bin", "--fformat", "binary", "in.bin"}},
        {"output header is the input", {{"t.bin.head", asciiTable(3)}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "t.bin.head"}, 0,
         "Output file and input file cannot be have the same filename"},
        {"output header is the binary header",
         {{"in.dat", tableValues(2, 4)}, {"t.bin.head", tableHeader({"A", "B"}, 4)}}, I,
         {"--fformat", "binary", "--binaryheader", "t.bin.head", "--out", "t.bin", "in.dat"}, 0,
         "Output file and input file cannot be have the same filename"},
        {"ascii output name is a directory", {{"in.txt", asciiTable(2)}, {"t.bin/", ""}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}},
        {"binary output name is a directory", binary + Inputs{{"t.bin/", ""}}, I,
         {"--fformat", "binary", "--out", "t.bin", "in.dat"}},
        {"output header name is a directory", {{"in.txt", asciiTable(2)}, {"t.bin.head/", ""}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}},
        {"long fits output name is a directory",
         {{"in.fits", fitsImage(4)}, {longName + "/", ""}}, I,
         {"--fformat", "fitsimage", "--out", longName, "in.fits"}, 0, "Cannot move"},
        {"output directory missing", {{"in.txt", asciiTable(2)}}, I,
         {"--fformat", "ascii", "--out", "nodir/t.bin", "in.txt"}},
        {"output directory is a file", {{"in.txt", asciiTable(2)}, {"file.txt", "x"}}, I,
         {"--fformat", "ascii", "--out", "file.txt/t.bin", "in.txt"}},

        // Data files that cannot be completed for lack of space.
        {"ascii data file cannot be completed", {{"in.txt", asciiTable(100)}}, I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, 1},
        {"binary data file cannot be completed",
         {{"in.dat", tableValues(2, 100)}, {"in.dat.head", tableHeader({"A", "B"}, 100)}}, I,
         {"--fformat", "binary", "--out", "t.bin", "in.dat"}, 1},
        {"qoz data file cannot be completed", {{"in.qoz", tableValues(6, 40)}}, I,
         {"--fformat", "qoz", "--npoints", "40", "--out", "t.bin", "in.qoz"}, 1},
        {"rawpoints second table cannot be completed",
         {{"in.desc", "rawPointsDesc set float xyz 30 0 0 0 little 0 p0.dat 1 p1.dat\n"},
          {"p0.dat", tableValues(3, 30)},
          {"p1.dat", tableValues(6, 30)}},
         I, {"--fformat", "rawpoints", "--out", "t.bin", "in.desc"}, 1, "tp1.dat.bin"},
        {"rawgrids volume cannot be completed",
         {{"in.desc", "rawGridsDesc rho 3 float 8 8 8 w little 0 g0.raw\n"},
          {"g0.raw", tableValues(1, 512)}},
         I, {"--fformat", "rawgrids", "--out", "t.bin", "in.desc"}, 1},
        {"gadget table cannot be completed", {{"snap", gadgetSnapshot(40)}}, I,
         {"--fformat", "gadget", "--out", "t.bin", "snap"}, 1},
        {"fits image table cannot be completed", {{"in.fits", fitsImage(16)}}, I,
         {"--fformat", "fitsimage", "--out", "t.bin", "in.fits"}, 1},
        {"fits table cannot be completed", {{"in.fits", fitsTable(300)}}, I,
         {"--fformat", "fitstable", "--out", "t.bin", "in.fits"}, 1},
        {"fits table under a long output name cannot be completed", {{"in.fits", fitsTable(300)}},
         I, {"--fformat", "fitstable", "--out", longName, "in.fits"}, 1},
        {"ramses table cannot be completed",
         {{"part.out00001", ramsesCpuFile(2, 30)}, {"part.out00002", ramsesCpuFile(2, 30)}}, I,
         {"--fformat", "ramses", "--out", "t.bin", "part"}, 1},
        {"zeltra table cannot be completed", {{"in.txt", zeltraEvents(40)}}, I,
         {"--fformat", "zeltra", "--out", "t.bin", "in.txt"}, 1},
        {"votable table cannot be completed", {{"in.xml", voTable(300)}}, I,
         {"--fformat", "votable", "--out", "t.bin", "in.xml"}, 1},
        // An older table of the output's name stays whole.
        {"ascii data file cannot be completed over an older table",
         Inputs{{"in.txt", asciiTable(100)}} + table("t", {"old"}, 2), I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, 1},
        {"ascii column name holding a control byte over an older table",
         Inputs{{"in.txt", "X\x01 Y Z\n1 2 3\n"}} + table("t", {"old"}, 2), I,
         {"--fformat", "ascii", "--out", "t.bin", "in.txt"}, 0,
         "it holds the control byte 0x01"},
        {"binary data short over an older table",
         Inputs{{"in.dat", tableValues(2, 4).substr(0, 31)},
                {"in.dat.head", tableHeader({"A", "B"}, 4)}} +
             table("t", {"old"}, 2),
         I, {"--fformat", "binary", "--out", "t.bin", "in.dat"}, 0, "Unexpected end of in.dat"},
        // The history is an output of the run: a table without its record
        // goes.
        {"history file that is no history", {{"in.txt", asciiTable(2)}, {"hist.xml", "no\n"}}, I,
         {"--fformat", "ascii", "--history", "--out", "t.bin", "in.txt"}, 0,
         "Invalid history file hist.xml"},
    };
}

// The rows have the layout described at importerCases. Most are put together with + from the few
// inputs below and one more file that causes the failure. Operations that write a table are given
// a name such as o and produce o.bin and o.bin.head, which is why the directories that stand in
// the way carry those endings.
std::vector<FailureCase> filterCases()
{
    // The filters are one program; the word after --op selects the operation, so the rows differ
    // in arguments and inputs but not in the path.
    const std::string F = QUARNO_FILTERS_PATH;
    // 200 rows of X, Y and Z are 600 floats, 2400 bytes. The file holds all of X, then Y, then Z:
    // X is values 0 to 199, Y 200 to 399 and Z 400 to 599. The numbers in the two shorter variants
    // rest on this layout.
    const Inputs t = table("t", kXYZ, 200);
    // 2390 of the 2400 bytes: value 597 is cut in half and the last two are gone, so X and Y are
    // whole and the gap is in Z for rows 197 to 199. An operation meets it only if it reads that
    // far, hence the choice of Z for selcolumns, mathop, sigmacontours and statistic, and of row
    // 199 in the extractlist list.
    const Inputs shortT = table("t", kXYZ, 200, 200 * 4 * 3 - 10);
    // Holds what the first of three row blocks needs (its Z values end at
    // value 466), not what the second needs.
    const Inputs thirdT = table("t", kXYZ, 200, 500 * 4);
    // A grid of 8 * 8 * 8 = 512 cells with the one column rho, 2048 bytes of floats. It is also a
    // table, so splittable accepts it, with --volumesplit naming the axis.
    const Inputs v = volume("v", 8);
    // Lacks exactly the last cell, 4 bytes of 2048. The header still announces the full grid, so
    // the shortage shows only when the end of the data is read.
    const Inputs shortV = volume("v", 8, 512 * 4 - 4);
    // One centre coordinate for each column and a radius. The include rows give the same sphere
    // through --center and --radius, so both operations work on the same region.
    const Inputs sphere = {{"g.txt", "X 0\nY 0\nZ 0\nRADIUS 5000\n"}};
    // One record: a column and its lower and upper bound. The broken variants are spelled out in
    // their rows. In the row with the bound 1O the second character is the letter O, not a zero,
    // and it must stay so for the report to quote it.
    const Inputs limits = {{"lim.txt", "X 0 1000\n"}};
    // Takes the name that the rows give as --out. Its one column has a name the new tables do not
    // use and just two rows, so a file replaced by a new one, even in part, differs from it. Data
    // file and header are both inputs of the row and have to be found unchanged.
    const Inputs old = table("o", {"old"}, 2);
    // The two tables differ in their row counts, so one cannot pass for the other. A split into
    // three also has an output without an older file of that name; that one must be gone after the
    // run, while these two must still be there.
    const Inputs oldSplit = table("r_split_0", {"old"}, 2) + table("r_split_1", {"old"}, 3);
    // thirdT holds 500 values. A split into three needs Z up to value 466 for its first table, but
    // the second block's Z starts there and runs past 500, so exactly one table is finished before
    // the failure. The two pointproperty rows for lack of space differ in the grid: 8 * 8 * 8
    // cells are 2048 bytes and fail as the temporary grid, 4 * 4 * 4 are 256 bytes and fit, so the
    // table of 200 rows fails instead. Rows with --append or --override have the input itself as
    // the output.
    return {
        {"history file that is no history", t + Inputs{{"hist.xml", "no\n"}}, F,
         {"--op", "selcolumns", "--field", "X", "--history", "--out", "o", "t.bin"}, 0,
         "Invalid history file hist.xml"},
        // Inputs, options and the files they name.
        {"input table missing", {}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "o", "none.bin"}},
        {"input data file missing", {{"t.bin.head", tableHeader(kXYZ, 200)}}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "o", "t.bin"}},
        {"input header malformed",
         {{"t.bin", tableValues(3, 4)}, {"t.bin.head", "float\nthree\n4\nlittle\nX\nY\nZ\n"}}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "o", "t.bin"}},
        {"input header names fewer columns than it counts",
         {{"t.bin", tableValues(3, 4)}, {"t.bin.head", "float\n3\n4\nlittle\nX\nY\n"}}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "o", "t.bin"}},
        {"unknown operation", t, F, {"--op", "nosuch", "--out", "o", "t.bin"}},
        {"required option missing", t, F, {"--op", "selcolumns", "--out", "o", "t.bin"}},
        {"unknown column", t, F,
         {"--op", "module", "--field", "X", "Y", "Q", "--out", "o", "t.bin"}},
        {"unknown column to split by", t, F,
         {"--op", "splittable", "--numoftables", "2", "--field", "Q", "--out", "r", "t.bin"}},
        {"unknown column to distribute", t, F,
         {"--op", "pointdistribute", "--resolution", "4", "4", "4", "--points", "X", "Y", "Q",
          "--out", "o", "t.bin"}},
        {"expression names an unknown column", t, F,
         {"--op", "mathop", "--compute", "<<", "X", "*", "Q", ">>", "--out", "o", "t.bin"}},
        {"limits file names an unknown column", t + Inputs{{"lim.txt", "Q 0 10\n"}}, F,
         {"--op", "selfield", "--limits", "lim.txt", "--out", "o", "t.bin"}},
        {"limits file malformed", t + Inputs{{"lim.txt", "X zero\n"}}, F,
         {"--op", "selfield", "--limits", "lim.txt", "--out", "o", "t.bin"}},
        {"limits file missing", t, F,
         {"--op", "cut", "--limits", "none.txt", "--field", "Y", "--out", "o", "t.bin"}},
        {"limits file naming no column", t + Inputs{{"lim.txt", "Q 0 10\nx 1 2\n"}}, F,
         {"--op", "selfield", "--limits", "lim.txt", "--out", "o", "t.bin"}, 0,
         "No record of the limits file lim.txt names a column of the table t.bin"},
        {"limits bound that is no number", t + Inputs{{"lim.txt", "X 0 1O\n"}}, F,
         {"--op", "selfield", "--limits", "lim.txt", "--out", "o", "t.bin"}, 0,
         "Invalid bound \"1O\" of column X"},
        {"histogram bin count that is no number", t, F,
         {"--op", "statistic", "--histogram", "many", "--out", "h.txt", "t.bin"}, 0,
         "Invalid value \"many\" of option --histogram"},
        {"row count beyond the integer range", t, F,
         {"--op", "showtable", "--numrows", "99999999999", "--out", "o.txt", "t.bin"}, 0,
         "Invalid value \"99999999999\" of option --numrows"},
        {"new column name holding a control byte", t, F,
         {"--op", "changecolname", "--field", "X", "--newnames", "A\x01", "t.bin"}, 0,
         "it holds the control byte 0x01"},
        {"row id beyond the table", t + Inputs{{"list.txt", "1 2 7 500"}}, F,
         {"--op", "extractlist", "--multilist", "list.txt", "--asciilist", "--out", "o", "t.bin"}},
        {"row id list malformed", t + Inputs{{"list.txt", "1 two"}}, F,
         {"--op", "extractlist", "--multilist", "list.txt", "--asciilist", "--out", "o", "t.bin"}},
        {"geometry file malformed", t + Inputs{{"g.txt", "X zero\nY\n"}}, F,
         {"--op", "extraction", "--geometry", "g.txt", "--out", "o", "t.bin"}},
        {"camera geometry file malformed", t + Inputs{{"g.txt", "1 two\n"}}, F,
         {"--op", "mres", "--points", "X", "Y", "Z", "--geometry", "g.txt", "--out", "o", "t.bin"}},
        {"volume to sample missing", t, F,
         {"--op", "grid2point", "--volume", "none", "--points", "X", "Y", "Z", "--out", "o",
          "t.bin"}},

        // Outputs that would replace an input, or that cannot be placed.
        {"output is the input", t, F,
         {"--op", "selcolumns", "--field", "X", "--out", "t.bin", "t.bin"}},
        {"text output is the input header", t, F,
         {"--op", "showtable", "--out", "t.bin.head", "t.bin"}},
        // Option files are read before the outputs are written, so an
        // output of the same name would destroy them after their use.
        {"output is the limits file", t + Inputs{{"lim.bin", "X 0 1000\n"}}, F,
         {"--op", "selfield", "--limits", "lim.bin", "--out", "lim.bin", "t.bin"}, 0,
         "is the limits file"},
        {"row id list is the limits file", t + limits, F,
         {"--op", "selfield", "--limits", "lim.txt", "--outlist", "lim.txt", "--out", "o", "t.bin"},
         0, "is the limits file"},
        {"cut output is the limits file", t + Inputs{{"lim.bin", "X 0 1000\n"}}, F,
         {"--op", "cut", "--limits", "lim.bin", "--field", "Y", "--out", "lim.bin", "t.bin"}, 0,
         "is the limits file"},
        {"cell listing is the limits file", v + Inputs{{"lim.txt", "rho 0 1000\n"}}, F,
         {"--op", "showvol", "--limits", "lim.txt", "--out", "lim.txt", "v.bin"}, 0,
         "is the limits file"},
        {"extraction output is the geometry file",
         t + Inputs{{"g.bin", "X 0\nY 0\nZ 0\nRADIUS 5000\n"}}, F,
         {"--op", "extraction", "--geometry", "g.bin", "--out", "g.bin", "t.bin"}, 0,
         "is the geometry file"},
        {"mres output is the geometry file", t + Inputs{{"g.bin", "5 1\n10 0.1\n"}}, F,
         {"--op", "mres", "--points", "X", "Y", "Z", "--geometry", "g.bin", "--out", "g.bin",
          "t.bin"},
         0, "is the geometry file"},
        {"expression output is the expression file", t + Inputs{{"e.bin", "X * 2\n"}}, F,
         {"--op", "mathop", "--expression", "e.bin", "--out", "e.bin", "t.bin"}, 0,
         "is the expression file"},
        {"output name is a directory", t + Inputs{{"o.bin/", ""}}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "o", "t.bin"}},
        {"output header name is a directory", t + Inputs{{"o.bin.head/", ""}}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "o", "t.bin"}, 0, "o.bin.head"},
        {"row id list path is a directory", t + limits + Inputs{{"ids/", ""}}, F,
         {"--op", "selfield", "--limits", "lim.txt", "--outlist", "ids", "--out", "o", "t.bin"}, 0,
         "The output ids is a directory"},
        {"output directory missing", t, F,
         {"--op", "selcolumns", "--field", "X", "--out", "nodir/o.bin", "t.bin"}},
        {"output directory is a file", t + Inputs{{"file.txt", "x"}}, F,
         {"--op", "selcolumns", "--field", "X", "--out", "file.txt/o.bin", "t.bin"}},
        {"histogram file in a directory that is a file", t + Inputs{{"file.txt", "x"}}, F,
         {"--op", "statistic", "--list", "X", "--histogram", "10", "--out", "file.txt/h.txt",
          "t.bin"}},

        // Inputs whose data files are shorter than their headers say: one
        // row per operation, each failing in its own read loop.
        {"selcolumns on a short data file", shortT, F,
         {"--op", "selcolumns", "--field", "X", "Z", "--out", "o", "t.bin"}},
        {"selfield on a short data file", shortT + limits, F,
         {"--op", "selfield", "--limits", "lim.txt", "--out", "o", "t.bin"}},
        {"cut on a short data file", shortT + limits, F,
         {"--op", "cut", "--limits", "lim.txt", "--field", "Y", "--out", "o", "t.bin"}},
        {"mathop on a short data file", shortT, F,
         {"--op", "mathop", "--compute", "<<", "Z", "*", "2", ">>", "--out", "o", "t.bin"}},
        {"module on a short data file", shortT, F,
         {"--op", "module", "--field", "X", "Y", "Z", "--out", "o", "t.bin"}},
        {"addId on a short data file", shortT, F, {"--op", "addId", "t.bin"}},
        {"randomizer on a short data file", shortT, F,
         {"--op", "randomizer", "--perc", "50", "--out", "o", "t.bin"}},
        {"decimator on a short data file", shortT, F,
         {"--op", "decimator", "--skip", "2", "--out", "o", "t.bin"}},
        {"swap on a short data file", shortT, F, {"--op", "swap", "--out", "o", "t.bin"}},
        {"showtable on a short data file", shortT, F,
         {"--op", "showtable", "--out", "o.txt", "t.bin"}},
        {"wrvotable on a short data file", shortT, F,
         {"--op", "wrvotable", "--out", "o.xml", "t.bin"}},
        {"extraction on a short data file", shortT + sphere, F,
         {"--op", "extraction", "--geometry", "g.txt", "--out", "o", "t.bin"}},
        // A tiny memory budget makes the selected rows go to temporary
        // tables before the read fails.
        {"extraction spilling rows on a short data file", shortT + sphere, F,
         {"--op", "extraction", "--geometry", "g.txt", "--memsizelimit", "0.00002", "--out", "o",
          "t.bin"}},
        {"include on a short data file", shortT, F,
         {"--op", "include", "--center", "0", "0", "0", "--radius", "5000", "--out", "o", "t.bin"}},
        {"cartesian2polar on a short data file", shortT, F,
         {"--op", "cartesian2polar", "--field", "X", "Y", "Z", "--out", "o", "t.bin"}},
        {"sigmacontours on a short data file", shortT, F,
         {"--op", "sigmacontours", "--field", "Z", "--out", "o", "t.bin"}},
        {"extractlist on a short data file", shortT + Inputs{{"list.txt", "1 2 0 199"}}, F,
         {"--op", "extractlist", "--multilist", "list.txt", "--asciilist", "--out", "o", "t.bin"}},
        {"pointdistribute on a short data file", shortT, F,
         {"--op", "pointdistribute", "--resolution", "4", "4", "4", "--points", "X", "Y", "Z",
          "--out", "o", "t.bin"}},
        {"pointproperty on a short data file", shortT, F,
         {"--op", "pointproperty", "--resolution", "4", "4", "4", "--points", "X", "Y", "Z",
          "--out", "o", "t.bin"}},
        {"grid2point on a short volume", t + shortV, F,
         {"--op", "grid2point", "--volume", "v", "--points", "X", "Y", "Z", "--out", "o", "t.bin"}},
        {"coarsevolume on a short volume", shortV, F,
         {"--op", "coarsevolume", "--newres", "4", "4", "4", "--field", "rho", "--out", "o",
          "v.bin"}},
        {"extractsubvolume on a short volume", shortV, F,
         {"--op", "extractsubvolume", "--startingcell", "0", "0", "0", "--resolution", "4", "4",
          "8", "--field", "rho", "--out", "o", "v.bin"}},
        {"showvol on a short volume", shortV + Inputs{{"lim.txt", "rho 0 1000\n"}}, F,
         {"--op", "showvol", "--limits", "lim.txt", "--out", "o.txt", "v.bin"}},
        {"mres on a short data file", shortT, F,
         {"--op", "mres", "--points", "X", "Y", "Z", "--out", "o", "t.bin"}},
        {"statistic with a histogram on a short data file", shortT, F,
         {"--op", "statistic", "--list", "Z", "--histogram", "10", "--out", "h.txt", "t.bin"}},
        {"merge with a short second table",
         t + table("u", {"A"}, 200, 100) + Inputs{{"list.txt", "t X\nu A\n"}}, F,
         {"--op", "merge", "--out", "o", "--filelist", "list.txt"}},
        {"append with a short second table",
         t + table("u", kXYZ, 200, 100) + Inputs{{"list.txt", "t\nu\n"}}, F,
         {"--op", "append", "--out", "o", "--file", "list.txt"}},
        {"interpolate with a short second table", t + table("u", kXYZ, 200, 100), F,
         {"--op", "interpolate", "--infiles", "t", "u", "--numbin", "3", "--out", "f"}},
        {"visualop with a short table", shortT + Inputs{{"list.txt", "t.bin *\n"}}, F,
         {"--op", "visualop", "--size", "50", "--out", "o", "--filelist", "list.txt"}},

        // Several outputs, the run failing after the first was finished.
        {"split by rows with the second input block missing", thirdT, F,
         {"--op", "splittable", "--numoftables", "3", "--out", "r", "t.bin"}, 0,
         "data ends before value 500"},
        {"split by rows with a directory where the second table goes",
         t + Inputs{{"r_split_1.bin/", ""}}, F,
         {"--op", "splittable", "--numoftables", "3", "--out", "r", "t.bin"}, 0,
         "The output r_split_1.bin is a directory"},
        {"split by field with a directory where the second table goes",
         t + Inputs{{"r_split_1.bin/", ""}}, F,
         {"--op", "splittable", "--numoftables", "3", "--field", "X", "--out", "r", "t.bin"}, 0,
         "The output r_split_1.bin is a directory"},
        {"split of a volume with a directory where the second slab goes",
         v + Inputs{{"r_split_1.bin/", ""}}, F,
         {"--op", "splittable", "--numoftables", "2", "--volumesplit", "3", "--out", "r", "v.bin"},
         0, "The output r_split_1.bin is a directory"},
        {"poca with a directory where the volume goes",
         table("t", {"id_Ev", "X_A", "Y_B", "X_C", "Y_D", "X_E", "Y_F", "X_G", "Y_H", "energy"}, 5) +
             Inputs{{"v.bin/", ""}},
         F, {"--op", "poca", "--outpoints", "p", "--outvol", "v", "t.bin"}, 0, "v.bin"},
        {"split of a short volume", shortV, F,
         {"--op", "splittable", "--numoftables", "2", "--volumesplit", "3", "--out", "r", "v.bin"}},
        {"interpolate with a directory where the second table goes",
         t + table("u", kXYZ, 200) + Inputs{{"f_0000002.bin/", ""}}, F,
         {"--op", "interpolate", "--infiles", "t", "u", "--numbin", "3", "--out", "f"}, 0,
         "f_0000002.bin"},
        {"visualop with a directory where its side file goes",
         t + Inputs{{"list.txt", "t.bin *\n"}, {"o_visualWeb/", ""}}, F,
         {"--op", "visualop", "--size", "50", "--out", "o", "--filelist", "list.txt"}, 0,
         "o_visualWeb"},

        // Operations that change their input table in place leave it as it
        // was.
        {"swap in place on a short data file", shortT, F, {"--op", "swap", "--override", "t.bin"}},
        {"appended expression column on a short data file", shortT, F,
         {"--op", "mathop", "--compute", "<<", "Z", "*", "2", ">>", "--append", "t.bin"}},
        {"swap in place cannot be completed", t, F, {"--op", "swap", "--override", "t.bin"}, 1,
         "left as it was"},
        {"id column cannot be appended", t, F, {"--op", "addId", "t.bin"}, 1},
        {"expression column cannot be appended", t, F,
         {"--op", "mathop", "--compute", "<<", "X", "*", "2", ">>", "--append", "t.bin"}, 1},
        {"modulus column cannot be appended", t, F,
         {"--op", "module", "--field", "X", "Y", "Z", "--append", "t.bin"}, 1},
        {"inclusion column cannot be appended", t, F,
         {"--op", "include", "--center", "0", "0", "0", "--radius", "5000", "--append", "t.bin"},
         1},
        {"polar columns cannot be appended", t, F,
         {"--op", "cartesian2polar", "--field", "X", "Y", "Z", "--append", "t.bin"}, 1},
        {"point property column cannot be appended", t, F,
         {"--op", "pointproperty", "--resolution", "4", "4", "4", "--points", "X", "Y", "Z",
          "--append", "t.bin"},
         1},
        {"grid value column cannot be appended", t + volume("v", 4), F,
         {"--op", "grid2point", "--volume", "v", "--points", "X", "Y", "Z", "--append", "t.bin"},
         1},

        // Outputs that cannot be completed for lack of space.
        {"selcolumns table cannot be completed", t, F,
         {"--op", "selcolumns", "--field", "X", "Y", "--out", "o", "t.bin"}, 1},
        {"mathop table cannot be completed", t, F,
         {"--op", "mathop", "--compute", "<<", "X", "*", "2", ">>", "--out", "o", "t.bin"}, 1},
        {"swap table cannot be completed", t, F, {"--op", "swap", "--out", "o", "t.bin"}, 1},
        {"split tables cannot be completed", t, F,
         {"--op", "splittable", "--numoftables", "2", "--out", "r", "t.bin"}, 1},
        {"pointdistribute grid cannot be completed", t, F,
         {"--op", "pointdistribute", "--resolution", "8", "8", "8", "--points", "X", "Y", "Z",
          "--out", "o", "t.bin"},
         1},
        // The grid goes to a temporary table, the table of values after it.
        {"pointproperty grid cannot be completed", t, F,
         {"--op", "pointproperty", "--resolution", "8", "8", "8", "--points", "X", "Y", "Z",
          "--out", "o", "t.bin"},
         1},
        {"pointproperty table cannot be completed", t, F,
         {"--op", "pointproperty", "--resolution", "4", "4", "4", "--points", "X", "Y", "Z",
          "--out", "o", "t.bin"},
         1},
        {"coarsevolume table cannot be completed", volume("v", 16), F,
         {"--op", "coarsevolume", "--newres", "8", "8", "8", "--field", "rho", "--out", "o",
          "v.bin"},
         1},
        {"mres table cannot be completed", table("t", kXYZ, 2000), F,
         {"--op", "mres", "--points", "X", "Y", "Z", "--out", "o", "t.bin"}, 1},
        {"mres table cannot be completed after spilling rows", table("t", kXYZ, 2000), F,
         {"--op", "mres", "--points", "X", "Y", "Z", "--memsizelimit", "0.00002", "--out", "o",
          "t.bin"},
         1},
        {"extraction table cannot be completed after spilling rows", t + sphere, F,
         {"--op", "extraction", "--geometry", "g.txt", "--memsizelimit", "0.00002", "--out", "o",
          "t.bin"},
         1},
        {"histogram file cannot be completed", t, F,
         {"--op", "statistic", "--list", "X", "--histogram", "100", "--out", "h.txt", "t.bin"}, 1},
        {"showtable text cannot be completed", t, F,
         {"--op", "showtable", "--out", "o.txt", "t.bin"}, 1},
        {"wrvotable text cannot be completed", t, F,
         {"--op", "wrvotable", "--out", "o.xml", "t.bin"}, 1},

        // Older files of the outputs' names stay whole when the new ones
        // cannot be completed: a table's data file and header both, until
        // both new ones are.
        {"selcolumns cannot be completed over an older table", t + old, F,
         {"--op", "selcolumns", "--field", "X", "Y", "--out", "o", "t.bin"}, 1},
        {"randomizer cannot be completed over an older table", t + old, F,
         {"--op", "randomizer", "--perc", "50", "--out", "o", "t.bin"}, 1},
        {"cut cannot be completed over an older table", t + limits + old, F,
         {"--op", "cut", "--limits", "lim.txt", "--field", "Y", "--out", "o", "t.bin"}, 1},
        {"mathop cannot be completed over an older table", t + old, F,
         {"--op", "mathop", "--compute", "<<", "X", "*", "2", ">>", "--out", "o", "t.bin"}, 1},
        {"swap cannot be completed over an older table", t + old, F,
         {"--op", "swap", "--out", "o", "t.bin"}, 1},
        {"pointdistribute cannot be completed over an older grid", t + old, F,
         {"--op", "pointdistribute", "--resolution", "8", "8", "8", "--points", "X", "Y", "Z",
          "--out", "o", "t.bin"},
         1},
        {"split cannot be completed over older tables", t + oldSplit, F,
         {"--op", "splittable", "--numoftables", "2", "--out", "r", "t.bin"}, 1},
        {"showtable cannot be completed over an older text", t + Inputs{{"o.txt", "old\n"}}, F,
         {"--op", "showtable", "--out", "o.txt", "t.bin"}, 1},
        {"wrvotable cannot be completed over an older document", t + Inputs{{"o.xml", "old\n"}},
         F, {"--op", "wrvotable", "--out", "o.xml", "t.bin"}, 1},
        {"histogram cannot be completed over an older file", t + Inputs{{"h.txt", "old\n"}}, F,
         {"--op", "statistic", "--list", "X", "--histogram", "100", "--out", "h.txt", "t.bin"}, 1},
        // The same when the input fails after the outputs were named.
        {"selcolumns on a short data file over an older table", shortT + old, F,
         {"--op", "selcolumns", "--field", "X", "Z", "--out", "o", "t.bin"}},
        {"selfield on a short data file over an older table and row list",
         shortT + limits + old + Inputs{{"ids", "old\n"}}, F,
         {"--op", "selfield", "--limits", "lim.txt", "--outlist", "ids", "--out", "o", "t.bin"}},
        {"extraction on a short data file over an older table", shortT + sphere + old, F,
         {"--op", "extraction", "--geometry", "g.txt", "--out", "o", "t.bin"}},
        {"showtable on a short data file over an older text",
         shortT + Inputs{{"o.txt", "old\n"}}, F, {"--op", "showtable", "--out", "o.txt", "t.bin"}},
        // The first table of the split is complete, the second is not: the
        // older first table stays too.
        {"split by rows over older tables, the second input block missing", thirdT + oldSplit,
         F, {"--op", "splittable", "--numoftables", "3", "--out", "r", "t.bin"}, 0,
         "data ends before value 500"},
        {"split by field over older tables on a short data file", shortT + oldSplit, F,
         {"--op", "splittable", "--numoftables", "2", "--field", "X", "--out", "r", "t.bin"}},
        {"interpolate over older tables with a short second table",
         t + table("u", kXYZ, 200, 100) + table("f_0000001", {"old"}, 2), F,
         {"--op", "interpolate", "--infiles", "t", "u", "--numbin", "3", "--out", "f"}},
    };
}

} // namespace

// The table contains runs that are meant to fail, so the proof lies in what is left afterwards:
// the files a row put there, unchanged, and nothing else. A new input format should get rows here
// for a malformed input, one cut short and an output without space.
TEST(FailureCleanup, ImporterLeavesOnlyItsInputs)
{
    // The rows expect failure, so a program that cannot be started at all has to be ruled out
    // first; it might otherwise look like a run that failed as wanted. ASSERT ends this test at
    // once and prints the path, in place of one message per row.
    ASSERT_EQ(access(QUARNO_IMPORTER_PATH, X_OK), 0) << QUARNO_IMPORTER_PATH;
    quarno_test::runFailureCases(importerCases());
}

// The same check for the filters, where some rows have no --out: there the input table is what
// must come through unchanged.
TEST(FailureCleanup, FiltersLeaveOnlyTheirInputs)
{
    // Checked apart from the importer, so that a build with only one of the two programs still
    // tests that one.
    ASSERT_EQ(access(QUARNO_FILTERS_PATH, X_OK), 0) << QUARNO_FILTERS_PATH;
    quarno_test::runFailureCases(filterCases());
}

// The runs that fail for lack of space, with the file size signal left as a
// shell leaves it: each program handles it itself.
TEST(FailureCleanup, ImporterHandlesTheFileSizeSignalItself)
{
    // By default the signal SIGXFSZ ends a process in the middle of the write that passes the size
    // limit, and no cleanup code runs. If the program ignores or handles it, the write fails with
    // EFBIG instead, and the program can report the error and remove its partial files. These runs
    // show that it does not depend on its caller to have arranged that.
    quarno_test::runFailureCases(quarno_test::withSignalAtDefault(importerCases()));
}

// Covers the in-place operations too, where being killed during a write could leave the user's own
// table half changed.
TEST(FailureCleanup, FiltersHandleTheFileSizeSignalItself)
{
    // The cases come from the same table as above and are passed through withSignalAtDefault, so a
    // new row for lack of space is tested both ways without being listed twice.
    quarno_test::runFailureCases(quarno_test::withSignalAtDefault(filterCases()));
}
