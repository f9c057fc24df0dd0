/*
 * Turns the text of a cycle file into parallel lists of frames and works out how many images a run
 * makes of them. readCycleEntries loads the whole file as lines, lets cycleSeriesOf pick the
 * reading from the options, and hands the lines to one of three readers that append to
 * CycleFrames. The camera reader also changes flags in the options. frameCount and the image loop
 * rest on the same choice of series, so the slice options must stay as they were at reading.
 */
#include "Series/CycleFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>

#include "Record/OptionValues.h"
#include "Series/InputKind.h"

namespace quarno {

namespace {

// Splits at white space, so a blank line gives no tokens and a carriage return left at the line's
// end is dropped.
std::vector<std::string> splitTokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

// The file's lines; a file without any reads as one empty line, so that an
// empty camera path is refused like an empty first line.
bool readLines(const std::string& path, std::vector<std::string>& lines, std::ostream& errors)
{
    if (!checkInputKind(path, "cycle file", errors))
        return false;
    std::ifstream file(path);
    if (!file.is_open()) {
        errors << "Cannot open cycle file." << std::endl;
        return false;
    }
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // The loop above ends with the fail bit set even after a good read; the bad bit alone tells of
    // a read error.
    if (file.bad()) {
        errors << "Cannot read cycle file " << path << std::endl;
        return false;
    }
    if (lines.empty())
        lines.emplace_back();
    return true;
}

// Repeats are judged against the last accepted position: first words 5, 5, -1, 5, 7 give 5, 7,
// since the refused -1 does not part the fives.
void readSlicePositions(const std::vector<std::string>& lines, CycleFrames& entries)
{
    for (const std::string& line : lines) {
        const std::vector<std::string> tokens = splitTokens(line);
        if (tokens.empty())
            continue;
        int position = 0;
        extractNumber(tokens[0], position);
        if (position < 0)
            continue;
        if (!entries.slicePositions.empty() && entries.slicePositions.back() == position)
            continue;
        entries.slicePositions.push_back(position);
    }
}

// Tests the number of words only; the text is turned into numbers by the image loop when the
// frame's turn comes.
void readSlicePlanes(const std::vector<std::string>& lines, CycleFrames& entries)
{
    for (const std::string& line : lines) {
        if (splitTokens(line).size() >= 6)
            entries.sliceLines.push_back(line);
    }
}

// The values a camera-path line can carry, in the order of the longest layout.
enum Slot { Azimuth, Elevation, Zoom, PosX, PosY, PosZ, FocalX, FocalY, FocalZ, Roll, SlotCount };

// slots[k] names the value that word k holds, so slots has as many elements as words. The three
// flags say which optional lists a line fills and which camera flags it raises.
struct CameraLayout {
    std::size_t words;
    std::vector<Slot> slots;
    bool position, focalPoint, roll;
};

const std::array<CameraLayout, 5> kLayouts = {{
    {3, {Azimuth, Elevation, Zoom}, false, false, false},
    {4, {Azimuth, Elevation, Zoom, Roll}, false, false, true},
    {7, {Azimuth, Elevation, Zoom, FocalX, FocalY, FocalZ, Roll}, false, true, true},
    {8, {Zoom, PosX, PosY, PosZ, FocalX, FocalY, FocalZ, Roll}, true, true, true},
    {10, {Azimuth, Elevation, Zoom, PosX, PosY, PosZ, FocalX, FocalY, FocalZ, Roll}, true, true,
     true},
}};

const CameraLayout* findLayout(std::size_t words)
{
    for (const CameraLayout& layout : kLayouts) {
        if (layout.words == words)
            return &layout;
    }
    return nullptr;
}

// Reads one word the way formatted input does; false when it does not begin
// with a number (the value is then 0).
template <typename T>
bool readValue(const std::string& token, T& value)
{
    std::istringstream in(token);
    // Keeps the point as decimal sign whatever the program's global locale is.
    in.imbue(std::locale::classic());
    in >> value;
    // Text after the number is left unread, so 1.5mm gives 1.5. A number too large for T also
    // fails and gives 0, not the limit the stream stored.
    if (in.fail()) {
        value = 0;
        return false;
    }
    return true;
}

// The line's values: not-given markers where a value is "NULL", missing, or
// follows a word that is no number (the reading of the line stops there).
// The three angles are single precision like the lists that keep them.
std::array<double, SlotCount> readCameraLine(const std::vector<std::string>& tokens,
                                             const CameraLayout& layout)
{
    std::array<double, SlotCount> values;
    // Relies on Azimuth, Elevation and Zoom coming first in Slot. Their marker is the one
    // readCameraPath tests to refuse a line; kInvalidCam in the other slots is stored in the lists
    // as it is.
    for (int slot = 0; slot < SlotCount; ++slot)
        values[slot] = slot <= Zoom ? static_cast<double>(kInvalidRead)
                                    : kInvalidCam;
    const std::size_t count = std::min(tokens.size(), layout.slots.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (tokens[k] == "NULL")
            continue;
        const Slot slot = layout.slots[k];
        bool number = false;
        if (slot <= Zoom) {
            float angle = 0.0f;
            number = readValue(tokens[k], angle);
            values[slot] = angle;
        } else {
            number = readValue(tokens[k], values[slot]);
        }
        // The failing word has set its own slot to 0, and the slots after it keep their markers.
        // In the layout of three, 10 x 2 gives azimuth 10, elevation 0 and no zoom, so the line is
        // refused.
        if (!number)
            break;
    }
    return values;
}

void readCameraPath(const std::vector<std::string>& lines, QuarnoServerOptions& options,
                    CycleFrames& entries, std::ostream& errors)
{
    const CameraLayout* layout = findLayout(splitTokens(lines.front()).size());
    if (!layout) {
        errors << "Invalid file type for cycle, ignored" << std::endl;
        // readCycleEntries still returns true after this, so besides the message the cleared flag
        // is what tells the caller that there is no series.
        options.cycle = false;
        return;
    }
    const double notGiven = static_cast<double>(kInvalidRead);
    for (const std::string& line : lines) {
        options.camPosSet = options.camPosSet || layout->position;
        options.camFocalPointSet = options.camFocalPointSet || layout->focalPoint;
        options.camRollSet = options.camRollSet || layout->roll;
        const std::array<double, SlotCount> v = readCameraLine(splitTokens(line), *layout);
        // Layout 8 gives the camera by position: its angles are 0, not missing.
        const bool anglesGiven = layout->words == 8 ||
                                 (v[Azimuth] != notGiven && v[Elevation] != notGiven);
        // Refused before anything is stored, so the lists this layout fills grow together and keep
        // a common index. A blank line after the first ends here too, as its values are all
        // missing.
        if (!anglesGiven || v[Zoom] == notGiven) {
            errors << "Invalid line for cycle file , ignored" << std::endl;
            continue;
        }
        entries.azimuths.push_back(layout->words == 8 ? 0.0f : static_cast<float>(v[Azimuth]));
        entries.elevations.push_back(layout->words == 8 ? 0.0f
                                                        : static_cast<float>(v[Elevation]));
        entries.zooms.push_back(static_cast<float>(v[Zoom]));
        if (layout->position) {
            entries.posX.push_back(v[PosX]);
            entries.posY.push_back(v[PosY]);
            entries.posZ.push_back(v[PosZ]);
        }
        if (layout->focalPoint) {
            entries.focalX.push_back(v[FocalX]);
            entries.focalY.push_back(v[FocalY]);
            entries.focalZ.push_back(v[FocalZ]);
        }
        if (layout->roll)
            entries.rolls.push_back(v[Roll]);
    }
    if (entries.azimuths.empty())
        errors << "Invalid values in cycle file." << std::endl;
}

// The two vectors must be different objects, as insert may not read from the vector it grows.
template <typename T>
void appendAll(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

CycleSeries cycleSeriesOf(const QuarnoServerOptions& options)
{
    if (options.slice != "yes")
        return CycleSeries::CameraPath;
    return options.orthoSlice ? CycleSeries::SlicePositions : CycleSeries::SlicePlanes;
}

// Azimuths count a camera path because an accepted line adds one in any layout, even that of 8
// words, where it is 0.
std::size_t frameCount(const CycleFrames& frames, CycleSeries series)
{
    switch (series) {
    case CycleSeries::SlicePositions:
        return frames.slicePositions.size();
    case CycleSeries::SlicePlanes:
        return frames.sliceLines.size();
    case CycleSeries::CameraPath:
        break;
    }
    return frames.azimuths.size();
}

bool readCycleEntries(QuarnoServerOptions& options, CycleFrames& entries, std::ostream& errors)
{
    std::vector<std::string> lines;
    if (!readLines(options.cycleFile, lines, errors))
        return false;
    switch (cycleSeriesOf(options)) {
    case CycleSeries::SlicePositions:
        readSlicePositions(lines, entries);
        if (entries.slicePositions.empty())
            errors << "Invalid values in cycle file." << std::endl;
        break;
    case CycleSeries::SlicePlanes:
        readSlicePlanes(lines, entries);
        if (entries.sliceLines.empty())
            errors << "Invalid values in cycle file." << std::endl;
        break;
    case CycleSeries::CameraPath:
        readCameraPath(lines, options, entries, errors);
        break;
    }
    return true;
}

int countImages(const QuarnoServerOptions& options, std::size_t entries)
{
    if (!options.cycle) {
        if (options.noDefault == "yes")
            return 0;
        const bool defaultCamera =
            options.camAzimuth == 0.0 && options.camElevation == 0.0 && options.zoom == 1.0;
        return defaultCamera ? 3 : 4;
    }
    // The image loop walks the lists from the first frame of the skip range;
    // frames the file does not hold are not counted.
    const long long held = static_cast<long long>(entries);
    // cycleSkipTo is exclusive: 2 to 5 with 4 entries held gives min(5, 4) - 2 = 2 images, and
    // with 1 held the difference of -1 becomes 0. A range with a negative start or an end not
    // above it is ignored.
    if (options.cycleSkipFrom >= 0 && options.cycleSkipTo > options.cycleSkipFrom) {
        const long long last = std::min<long long>(options.cycleSkipTo, held);
        return static_cast<int>(std::max<long long>(0, last - options.cycleSkipFrom));
    }
    return static_cast<int>(std::min<long long>(held, std::numeric_limits<int>::max()));
}

// Both sides should come from the same series and layout. Camera lines of 3 words followed by
// lines of 10 would put the first posX at index 0, beside an azimuth of another image.
void appendFrames(CycleFrames& frames, const CycleFrames& more)
{
    appendAll(frames.azimuths, more.azimuths);
    appendAll(frames.elevations, more.elevations);
    appendAll(frames.zooms, more.zooms);
    appendAll(frames.posX, more.posX);
    appendAll(frames.posY, more.posY);
    appendAll(frames.posZ, more.posZ);
    appendAll(frames.focalX, more.focalX);
    appendAll(frames.focalY, more.focalY);
    appendAll(frames.focalZ, more.focalZ);
    appendAll(frames.rolls, more.rolls);
    appendAll(frames.slicePositions, more.slicePositions);
    appendAll(frames.sliceLines, more.sliceLines);
}

} // namespace quarno
