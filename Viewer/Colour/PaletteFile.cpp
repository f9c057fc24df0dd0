/*
 * Reads a palette file line by line in a single pass and appends each point to the lists in the
 * options record as soon as it has been checked. A running id and the word count fixed by the
 * first data line carry the state from line to line. The first broken rule writes its message to
 * the error stream and ends the read with false, with no rollback of the lists.
 */
#include "Colour/PaletteFile.h"

#include <cstddef>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "Colour.h"
#include "Record/OptionValues.h"
#include "FileIdentity.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// Out-of-range numbers are clamped, not refused: 1.7 becomes 1 and -0.2 becomes 0.
double readUnitValue(const std::string& word)
{
    double value = 0.0;
    extractNumber(word, value);
    if (value < 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value;
}

// The two closing lines differ between the faults; both are what users of
// this palette format have always been shown.
void reportUnusableFile(const std::string& path, std::ostream& errors)
{
    errors << "Warning: Invalid filename for external palette " << path << std::endl
           << "Defaul palette will be used" << std::endl;
}

void reportValueCount(const std::string& path, std::ostream& errors)
{
    errors << "Warning: Invalid  external palette " << path << std::endl
           << "Palette file must contain the same number of entry (5,4 or 3) for each line"
           << std::endl
           << "5 Values: IdRGBA; 4 Values RGBA; 3 Values RGB only" << std::endl
           << "5 Values: IdHSVA; 4 Values HSVA; 3 Values HSV only" << std::endl
           << "Default palette will be used" << std::endl;
}

void reportIdSequence(int id, int previous, std::ostream& errors)
{
    errors << "Warning invalid palette Id sequence is given: " << id << id
           << " is lower or equal to previous value " << previous << std::endl
           << "Default palette will be used" << std::endl;
}

} // namespace

bool readPaletteFile(const std::string& path, QuarnoServerOptions& options,
                     std::ostream& errors)
{
    // Asked before the open, because opening a FIFO for reading would wait until some writer came.
    const std::string kind = unreadableInputKind(path, InputKinds::RegularOnly);
    if (!kind.empty()) {
        errors << "Warning: external palette " << path << " is " << kind
               << ": default palette will be used" << std::endl;
        return false;
    }
    std::ifstream file(path);
    if (!file.is_open()) {
        reportUnusableFile(path, errors);
        return false;
    }
    std::size_t valuesPerLine = 0; // fixed by the first data line
    // Stays -1 until the first point is taken, which both marks the header phase and makes 0 the
    // smallest id accepted.
    int id = -1;
    bool hsv = false;
    for (std::string line; std::getline(file, line);) {
        const std::vector<std::string> words = splitWords(line);
        if (words.empty())
            continue;
        // The mode line belongs before the points; later it is data.
        if (id == -1) {
            const std::string mode = trim(words.back(), " ");
            if (mode == "RGB")
                continue;
            if (mode == "HSV") {
                hsv = true;
                continue;
            }
        }
        if (trim(words.front(), " ").compare(0, 1, "#") == 0)
            continue;
        // A first data line of, say, 2 words leaves the count at 0, so the comparison below
        // refuses it as well.
        if (valuesPerLine == 0 && words.size() >= 3 && words.size() <= 5)
            valuesPerLine = words.size();
        if (words.size() != valuesPerLine) {
            reportValueCount(path, errors);
            return false;
        }

        if (valuesPerLine == 5) {
            int next = 0;
            extractNumber(words[0], next);
            if (next <= id) {
                reportIdSequence(next, id, errors);
                return false;
            }
            id = next;
        } else {
            // Starting from -1, the first point gets 0. The limit check below runs for every
            // point, so this cannot overflow.
            ++id;
        }
        // The lookup table holds a colour for every id up to the largest.
        if (id > kLargestPaletteId) {
            errors << "Warning: external palette " << path << " gives the id " << id
                   << ", above " << kLargestPaletteId
                   << ": default palette will be used" << std::endl;
            return false;
        }
        // With 5 words the id sits in words[0], so red, green and blue are words[1] to words[3];
        // otherwise they start at words[0]. Alpha is the last word in both layouts that have one.
        const std::size_t first = valuesPerLine == 5 ? 1 : 0;
        double red = readUnitValue(words[first]);
        double green = readUnitValue(words[first + 1]);
        double blue = readUnitValue(words[first + 2]);
        const double alpha = valuesPerLine == 3 ? 1.0 : readUnitValue(words.back());
        if (hsv) {
            // Hue was clamped to 0..1 like the other components, so a hue written as 120 arrives
            // here as 1.
            const double hue = red, saturation = green, value = blue;
            HSVtoRGB(&red, &green, &blue, hue, saturation, value);
        }
        options.paletteIds.push_back(id);
        options.paletteR.push_back(red);
        options.paletteG.push_back(green);
        options.paletteB.push_back(blue);
        options.paletteA.push_back(alpha);
    }
    // The loop ends the same way at end of file and on a read error; bad() tells them apart. The
    // size is that of the whole list, including entries present before the call.
    if (file.bad() || options.paletteIds.size() < 2) {
        reportUnusableFile(path, errors);
        return false;
    }
    return true;
}

} // namespace quarno
