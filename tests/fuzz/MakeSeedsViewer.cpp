// Writes the seeds of the viewer's, the utility program's and the
// interface's targets: make_fuzz_seeds_viewer <dir> creates
// <dir>/<target>/<seed>. Every seed is built here from text.

#include <cstdint>
#include <string>
#include <vector>

#include "SeedWriter.h"

namespace {

using namespace seedwriter;

// The parts of a viewer input: the words or parameter file, then the
// table's header, the cycle file, the palette and the renderer file.
std::string viewerInput(const std::string& first, const std::string& head,
                        const std::string& cycle = "", const std::string& palette = "",
                        const std::string& renderer = "")
{
    // All four separators are written even when the parts between them are empty, because a part
    // is known only by its position. A seed with a palette and no cycle file therefore passes ""
    // for the cycle, and the palette still comes fourth.
    return first + kSep + head + kSep + cycle + kSep + palette + kSep + renderer;
}

// One attribute entry of api_attributes: family, code as the target maps
// it back, value length and value.
std::string attribute(int family, int code, const std::string& value)
{
    // Families 0 and 2 count their codes from 1000 and 2000; the others, 1 and 3 in the seeds
    // below, count from 0.
    const int base = family == 0 ? 1000 : family == 2 ? 2000 : 0;
    // The added 50 leaves room for codes a little below the base: code 1999 of family 2 becomes 49
    // instead of a negative number. A code more than 50 below its base would wrap around in the
    // cast to unsigned.
    const unsigned raw = static_cast<unsigned>(code - base + 50);
    std::string entry;
    // Bytes are appended one char at a time, so a zero, such as family 0 or the high byte of a
    // small code, stays in the string instead of ending it.
    entry += static_cast<char>(family);
    // The low byte goes first, whatever the host's byte order. Code 2100 in family 0 gives 2100 -
    // 1000 + 50 = 1150, or 0x47e, stored as 0x7e and then 0x04.
    entry += static_cast<char>(raw & 0xff);
    entry += static_cast<char>(raw >> 8);
    // The length has one byte, which can state 0 to 255. An empty value gives a zero here and adds
    // nothing after it.
    entry += static_cast<char>(value.size());
    // Entries are joined with no separator, so the length byte is what marks where the next one
    // starts. attribute(0, 1005, "mass") is eight bytes: 0, 55, 0, 4 and the four letters.
    return entry + value;
}

// The 4 matches the four column names at the end, so adding or removing a name means changing it
// too. Like the two strings below, this one is built before main runs and is ready when seeds()
// uses it.
const std::string kTable = "float\n4\n10\nlittle\nx\ny\nz\nmass\n";
// One name follows, so the count is 1, and the 8 equals the 2 * 2 * 2 cells given after it.
const std::string kVolume = "float\n1\n8 2 2 2 0.5 0.5 0.5\nlittle\nrho\n";
// Serves both as the palette part of viewer inputs and as a whole viewer_palette_file seed, so a
// change here alters seeds of three targets. Palette seeds have no option byte in front.
const std::string kPalette = "RGB\n0 0 0 1\n0.5 0.2 0.1 0.5\n1 1 1 1\n";

// In the command-line and parameter-file seeds, a name such as @/c.txt, @/p.txt or @/k.par goes
// with a filled cycle, palette or renderer part; seeds that don't use the name leave that part
// empty. Keep the two in step when editing one. As in the other seed writer, a repeated pair of
// target and name would overwrite the earlier file.
std::vector<Seed> seeds()
{
    // The cycle-file seeds start with an option byte built as std::string(1, '\0') and not written
    // into the text. A literal that begins with a zero would convert to an empty std::string, and
    // a hex escape such as \x08 directly followed by the digit 1 would take that digit as part of
    // the escape.
    return {
        {"viewer_command_line", "columns_palette",
         viewerInput("--x\nx\n--y\ny\n--z\nz\n--color\n--colorscalar\nmass\n--colortable\n"
                     "@/p.txt\n--glyphs\nsphere\n--radius\n0.5\n@/t.bin",
                     kTable, "", kPalette)},
        {"viewer_command_line", "cycle_camera",
         viewerInput("--cycle\n@/c.txt\n--cycle_skip_from\n1\n--cycle_skip_to\n3\n--file\n"
                     "@/t.bin\n--out\nimg",
                     kTable, "0 0 1\n10 5 1.2\n20 10 1.4\n30 15 1.6\n")},
        {"viewer_command_line", "volume_slice_cycle",
         viewerInput("--volume\n--slice\n--slicefield\nrho\n--sliceplane\nz\n--cycle\n@/c.txt\n"
                     "@/t.bin",
                     kVolume, "0\n1\n1\n-2\n")},
        {"viewer_command_line", "renderer_camera",
         viewerInput("--kaleiro\n@/k.par\n--camazim\n30\n--zoom\n1.5\n--campos\n1\n2\n3\n"
                     "--cliprange\n0.1\n100\n@/t.bin",
                     kTable, "", "",
                     "color_label0 = mass\nintensity_label0=mass # weight\nautocalc_cam=true\n")},
        {"viewer_command_line", "refused_values",
         viewerInput("--x\n--y\n-5\n--opacity\n1e999\n--imagesize\nhuge\n-x\nX\n--anaglyphmask\n"
                     "4\n--stereo\nAnaglyph\n@/t.bin",
                     "float 3\n2\nbig\nX\nY\nZ\n")},

        {"viewer_parfile", "columns_palette",
         viewerInput("input=@/t.bin\nx=x\ny=y\nz=z\ncolor=yes\ncolorscalar=mass\n"
                     "colortable=@/p.txt\nimagesize=large\n",
                     kTable, "", kPalette)},
        {"viewer_parfile", "crlf_comments_repeats",
         viewerInput("# a comment\r\ninput=@/t.bin\r\ncycle=@/c.txt\r\nx = x \r\nx=y\r\n"
                     "no sign here\r\nzoom=2.5\t\r\n",
                     kTable, "1 0 0 5 0 0 0 0\n1 0 0 6 0 0 0 NULL\n")},
        {"viewer_parfile", "volume",
         viewerInput("input=@/t.bin\nvolume=yes\nvrendering=yes\nvrenderingfield=rho\n"
                     "opacityTF=1 2 3\nvtkimsize=4 4 4\n",
                     kVolume)},

        {"viewer_cycle_file", "three_words", std::string(1, '\0') + "0 0 1\n10 20 1.5\n"},
        {"viewer_cycle_file", "four_words_null",
         std::string(1, '\x04') + "30 10 1 45\nNULL 2 1 0\n5 5 5 5\n1 1 1 1\n"},
        {"viewer_cycle_file", "seven_words",
         std::string(1, '\0') + "0 0 1 0 0 0 0\n1 1 1 1 1 1 NULL\n"},
        {"viewer_cycle_file", "eight_words",
         std::string(1, '\x08') + "1 0 0 5 0 0 0 0\n1.5 0 0 6 0 0 0 10\n"},
        {"viewer_cycle_file", "ten_words",
         std::string(1, '\0') + "0 0 1 0 0 5 0 0 0 0\nNULL NULL 1 0 0 5 0 0 0 0\n"},
        {"viewer_cycle_file", "slice_positions", std::string(1, '\x03') + "0\n2\n2\n-1\nx\n5\n"},
        {"viewer_cycle_file", "slice_planes",
         std::string(1, '\x01') + "0 0 0 1 0 0\n1 1\n0.5 0.5 0.5 0 1 0 extra\n"},

        {"viewer_palette_file", "rgb", "0 0 0\n1 1 1\n"},
        {"viewer_palette_file", "rgba_mode", kPalette},
        {"viewer_palette_file", "hsv_ids", "HSV\n0 0 1 0 1\n10 0.5 1 1 1\n20 1 1 1 1\n"},
        {"viewer_palette_file", "comment_ragged", "# c\n0 1 2\n0.5 0.5\n"},
        {"viewer_palette_file", "falling_ids", "5 0 0 0 1\n3 1 1 1 1\n"},

        {"utils_history_script", "three_programs",
         "<?xml version=\"1.0\"?>\n<history>\n"
         " <command value=\"QuarnoImporter\">\n"
         "  <param name=\"fformat\" value=\"ascii\"/>\n"
         "  <param name=\"volume\" value=\"yes\"/>\n"
         "  <param name=\"datasetlist\" value=\"a &quot;b c&quot;\"/>\n"
         "  <input value=\"in put.txt\"/>\n  <output value=\"-out.bin\"/>\n </command>\n"
         " <command value=\"QuarnoFilters\">\n"
         "  <param name=\"op\" value=\"randomizer\"/>\n"
         "  <param name=\"perc\" value=\"10\"/>\n"
         "  <param name=\"append\" value=\"unknown\"/>\n"
         "  <input value=\"in.bin\"/>\n  <output value=\"a.bin\"/>\n"
         "  <output value=\"b.bin\"/>\n </command>\n"
         " <command value=\"QuarnoViewer\">\n"
         "  <param name=\"campos\" value=\"1 2 3\"/>\n"
         "  <param name=\"cycle\" value=\"c.txt\"/>\n"
         "  <input value=\"a.bin\"/>\n  <output value=\"img0000001.png\"/>\n </command>\n"
         " <command value=\"rm -rf\"/>\n</history>\n"},
        {"utils_history_script", "credentials_quotes",
         "<history><command value=\"QuarnoImporter\">"
         "<param name=\"VO\" value=\"http://user:pw@host/x?q=it's\"/>"
         "<param name=\"userpwd\" value=\"user:pw\"/>"
         "<input value=\"ftp://a:b@c/d e\"/></command>"
         "<command value=\"QuarnoViewer\"><param name=\"nodefault\" value=\"yes\"/>"
         "<input value=\"t.bin\"/><output value=\"view_l.png\"/></command></history>"},
        {"utils_history_script", "refusals",
         "<history><command value=\"QuarnoFilters\"><param name=\"a b\" value=\"1\"/>"
         "</command><command><param/></command></history>trailing"},

        {"utils_option_string", "createpath", "--op createpath --type 1 --file a b c"},
        {"utils_option_string", "negative_values", "-n -5 -0.5 --x\ty\n--z"},
        {"utils_option_string", "repeats_tail", "  --a --b 1 --a 2 tail --c 3 "},

        {"api_attributes", "view",
         attribute(0, 1003, "x y z") + attribute(0, 1005, "mass") +
             attribute(0, 1035, "30 20 1.5") + attribute(0, 1046, "3") +
             attribute(0, 1049, "sphere") + attribute(0, 1031, "img") +
             attribute(0, 1110, "800") + attribute(0, 1036, "huge") +
             attribute(0, 1030, "vx") + attribute(0, 1499, "t.bin") +
             attribute(0, 1067, "2") + attribute(0, 2100, "x")},
        {"api_attributes", "import",
         attribute(1, 0, "ascii") + attribute(1, 2, "2 2 2 0.5 0.5 0.5") +
             attribute(1, 5, "-1e30") + attribute(1, 9, "18446744073709551615") +
             attribute(1, 10, "a \"b c\"") + attribute(1, 999, "in.txt") +
             attribute(1, 1, std::string(300, 'o')) + attribute(1, 1000, "x")},
        {"api_attributes", "filter",
         attribute(2, 2000, "randomizer") + attribute(2, 2001, "t.bin") +
             attribute(2, 2006, "x 0 1") + attribute(2, 2007, "") +
             attribute(2, 2006, "x 0 1 y") + attribute(2, 2100, "10") +
             attribute(2, 2115, "") + attribute(2, 3500, "z") + attribute(2, 1999, "z")},
        {"api_attributes", "list_words",
         attribute(3, 0, "a \"b c\" \"d\\\"e\" f") + attribute(3, 0, "\"open")},
    };
}

} // namespace

int main(int argc, char** argv)
{
    // The seeds are written in list order and the run stops at the first failure with 1, so files
    // written before it stay on disk. The program name passed here appears only in the usage and
    // error messages.
    return seedwriter::writeSeeds(argc, argv, "make_fuzz_seeds_viewer", seeds());
}
