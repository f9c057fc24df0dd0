/*
 * Thins a point table by distance from a camera, keeping one point per block of consecutive points
 * in each level. execute() checks the options, locateCamera() finds the camera and the largest
 * extent, readLayers() fills the radius-to-fraction map, and allocatefArray() sizes the buffers,
 * in that order because each step uses what came before. The table is then read in chunks; kept
 * rows gather in the second half of the buffers, and spillKeptRows() empties them into a temporary
 * table whenever they are full and another row arrives. assembleOutput() finally joins the
 * temporary tables and the remaining rows in input order.
 */
#include "QSMRCamPos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "NumberWords.h"
#include "QSStatisticOp.h"
#include "QSTable.h"
#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsmrcampos: ";

// Points per block for a fraction in (0, 1]: the integer part of 1/fraction,
// the float32 fraction widened first (so 0.1 gives 9).
int32_t blockSizeOf(float fraction)
{
    // The clamp keeps the cast defined when the fraction is tiny and its inverse exceeds an int32.
    // A fraction in (0, 1] gives a size of at least 1, which the modulo draws in execute() need.
    // The float nearest 0.01 lies slightly below it, so it gives 100.
    const double size = 1.0 / static_cast<double>(fraction);
    return static_cast<int32_t>(std::min(size, static_cast<double>(INT32_MAX)));
}

// Both comparisons are false for a NaN, so it is refused along with zero, negative and infinite
// values.
bool isFraction(float value) { return value > 0 && value <= 1; }

// A temporary table of the kept rows: a data file alone, read back by
// position, so it needs no header.
void describeTemporary(QSTable& temp, const std::string& path, uint64_t rows, uint32_t columns)
{
    // The names are placeholders; spillKeptRows() and assembleOutput() must describe a temporary
    // with the same row and column counts, since nothing in the file records its shape.
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columns; ++c)
        names.push_back("c" + std::to_string(c));
    setupOutputTable(temp, path, rows, names);
}

// The ids 0 to count - 1, selecting every column in table order.
std::vector<uint32_t> firstColumns(uint32_t count)
{
    std::vector<uint32_t> ids(count);
    for (uint32_t c = 0; c < count; ++c)
        ids[c] = c;
    return ids;
}

} // namespace

bool QSMRCamPos::allocatefArray()
{
    // The division below needs a nonzero loadedColumnCount, which execute() tests before calling.
    // With a budget of 1,000,000 values and 6 columns, a chunk of 1,000,000 rows is cut to
    // 166,666.
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    if (rowsPerChunk * loadedColumnCount > budget)
        rowsPerChunk = budget / loadedColumnCount;
    // A budget below one row of every column still reads one row at a time.
    rowsPerChunk = std::max<uint64_t>(rowsPerChunk, 1);
    // Twice the column count, as the kept rows need their own set of arrays beside the input
    // chunk. Later code must use rowsPerChunk as it stands after this call, because it may have
    // been lowered.
    return buffers.allocate(*this, 2 * static_cast<std::size_t>(loadedColumnCount), rowsPerChunk,
                            BackOffRule::TestFirst, MIN_NUMBER_OF_ROW);
}

// Fills layers, or prints a message and returns false. Pairs may come in any order in the geometry
// file, as the map sorts them by radius.
bool QSMRCamPos::readLayers(float maxExtent)
{
    layers.clear();
    if (isOptionMissing(*this, "geometry")) {
        // Near, middle and far layers at 1, 10 and 100 percent of the
        // largest extent, keeping every point, one in ten, one in a hundred.
        for (int share : {1, 10, 100}) {
            // A largest extent of 50 gives radii 0.5, 5 and 50, whose blocks are 1, 9 and 100
            // points long. With an extent of 0 the three radii coincide and emplace keeps only the
            // first, the one with fraction 1.
            const float radius = static_cast<float>(maxExtent * 0.01 * share);
            layers.emplace(radius, static_cast<float>(1.0 / share));
        }
        return true;
    }
    const std::string path = getParameterAsString("geometry");
    std::ifstream file(path);
    if (!file) {
        std::cerr << "Cannot open geometry file" << path << std::endl;
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    const std::vector<std::string> words = splitWords(content);
    // A number beyond the float range is an infinite one rather than an
    // invalid word: a radius of 1e39 takes in every point, and such a
    // fraction is refused as no fraction.
    const BeyondRange beyond = BeyondRange::Infinity;
    // Line breaks carry no meaning: the words are taken in pairs, radius then fraction.
    for (std::size_t w = 0; w < words.size(); w += 2) {
        float radius = 0;
        float fraction = 0;
        if (!parseNumberWord(words[w], radius, beyond)) {
            std::cerr << kPrefix << "invalid number " << words[w] << " in geometry file " << path
                      << std::endl;
            return false;
        }
        // A radius without its fraction at the end of the file is no layer.
        if (w + 1 == words.size())
            break;
        if (!parseNumberWord(words[w + 1], fraction, beyond)) {
            std::cerr << kPrefix << "invalid number " << words[w + 1] << " in geometry file "
                      << path << std::endl;
            return false;
        }
        if (!isFraction(fraction)) {
            std::cerr << kPrefix << "invalid fraction " << words[w + 1] << " in geometry file "
                      << path << ": a fraction must be above 0 and at most 1" << std::endl;
            return false;
        }
        // The map orders the radii ascending, which the level search in execute() depends on. A
        // negative radius is accepted but holds no point, since no distance is below zero.
        layers.emplace(radius, fraction);
    }
    if (layers.empty()) {
        std::cerr << kPrefix << "no layer is given in geometry file " << path << std::endl;
        return false;
    }
    // Counted after duplicates have merged, so a file of 150 lines with 60 distinct radii passes.
    if (layers.size() > static_cast<std::size_t>(kMaxLevels - 1)) {
        std::cerr << kPrefix << "more than " << kMaxLevels - 1 << " layers in geometry file "
                  << path << std::endl;
        return false;
    }
    return true;
}

// Called only with full buffers, so keptCount equals rowsPerChunk and is at least 1;
// assembleOutput() relies on each temporary table holding exactly that many rows.
bool QSMRCamPos::spillKeptRows(RunOutputs& outputs, const std::string& tempDir,
                               uint32_t keptCount)
{
    // The number of temporaries so far goes into the name, which tells the tables of one run
    // apart.
    const std::string path =
        createTempFile(tempDir, tempPrefix + std::to_string(tempNames.size()) + "_", ".bin");
    if (path.empty())
        return false;
    // Registered before any row is written, so a failed write still leaves the file known to
    // outputs.
    outputs.addTemporary(path);
    tempNames.push_back(path);
    QSTable temp;
    describeTemporary(temp, path, keptCount, loadedColumnCount);
    const std::vector<uint32_t> ids = firstColumns(loadedColumnCount);
    return temp.putColumn(ids.data(), loadedColumnCount, 0, keptCount - 1,
                          buffers.data() + loadedColumnCount) == static_cast<int32_t>(keptCount);
}

// Expects output to be set up already with the total row count, and leaves the header to the
// caller.
bool QSMRCamPos::assembleOutput(QSTable& output, uint32_t keptCount)
{
    float** kept = buffers.data() + loadedColumnCount;
    // Nothing was spilled, so the buffers hold the whole result and the table is created from them
    // in one go.
    if (tempNames.empty())
        return output.createTable(kept);
    if (!output.createTable())
        return false;
    const std::vector<uint32_t> ids = firstColumns(loadedColumnCount);
    uint64_t outRow = 0;
    for (const std::string& path : tempNames) {
        QSTable temp;
        describeTemporary(temp, path, rowsPerChunk, loadedColumnCount);
        // The input half of the buffers is free once the scan has ended and serves as the copy
        // buffer. The kept half must stay untouched, because it still holds the last rows.
        if (temp.getColumn(ids.data(), loadedColumnCount, 0, rowsPerChunk - 1, buffers.data()) !=
                static_cast<int32_t>(rowsPerChunk) ||
            output.putColumn(ids.data(), loadedColumnCount, outRow, outRow + rowsPerChunk - 1,
                             buffers.data()) != static_cast<int32_t>(rowsPerChunk))
            return false;
        // Each temporary table goes as soon as its rows are in place.
        std::remove(path.c_str());
        outRow += rowsPerChunk;
    }
    // The tail can be empty after a spill: the row that triggers it need not be kept itself, and
    // no later one may be either. The test then avoids a range that ends before it starts.
    return keptCount == 0 || output.putColumn(ids.data(), loadedColumnCount, outRow,
                                              outRow + keptCount - 1,
                                              kept) == static_cast<int32_t>(keptCount);
}

// Relies on execute() having matched the first three words to columns, since words[0] to words[2]
// are read unchecked.
bool QSMRCamPos::locateCamera(QSTable& input, const std::vector<std::string>& words,
                              const uint32_t pointColumns[3], float camera[3], float& maxExtent)
{
    // Extents of the point columns. The statistics report the distinct
    // columns in ascending index order.
    float extent[3];
    {
        QSStatisticOp statistics;
        statistics.addParameter("list", words[0] + " " + words[1] + " " + words[2]);
        statistics.addParameter("silent", "");
        if (isParameterPresent("memsizelimit"))
            statistics.addParameter("memsizelimit", getParameterAsString("memsizelimit"));
        statistics.addInput(&input);
        if (!statistics.execute()) {
            std::cerr << "Invalid statisticop. Operation aborted" << std::endl;
            return false;
        }
        // Rebuilds the order of the statistics so each point column finds its own result. For
        // point columns 4, 1, 4 the distinct ids are 1, 4, and the positions looked up are 1, 0,
        // 1.
        std::vector<uint32_t> order(pointColumns, pointColumns + 3);
        std::sort(order.begin(), order.end());
        order.erase(std::unique(order.begin(), order.end()), order.end());
        for (int i = 0; i < 3; ++i) {
            const uint32_t k = static_cast<uint32_t>(
                std::find(order.begin(), order.end(), pointColumns[i]) - order.begin());
            float max = 0, min = 0, average = 0, sum = 0;
            statistics.getRange(k, max, min, average, sum);
            extent[i] = max - min;
        }
    }
    maxExtent = std::max({extent[0], extent[1], extent[2]});

    // The camera: given, or half the extent of each axis (not the midpoint).
    if (!isOptionMissing(*this, "pos")) {
        const std::vector<float> position = getParameterAsFloats("pos", 3, 3);
        if (position.empty()) {
            std::cerr << kPrefix << "invalid pos option " << getParameterAsString("pos")
                      << ": three numbers are needed" << std::endl;
            return false;
        }
        std::copy(position.begin(), position.end(), camera);
    } else {
        // A column running from 10 to 30 has an extent of 20, so the camera sits at 10 on that
        // axis.
        for (int i = 0; i < 3; ++i)
            camera[i] = static_cast<float>(extent[i] / 2.0);
    }
    return true;
}

bool QSMRCamPos::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    // The first draw named the temporary tables; it stays drawn so that the
    // keep offsets follow the same sequence.
    random.setSeed(1);
    tempPrefix = "MRcampos_temp__" + std::string("_") + std::to_string(random.next()) +
                 secondsStamp() + "_";
    // Its size numbers the temporary files and enters the output row count, so names left from an
    // earlier run must go.
    tempNames.clear();
    if (input->getIsVolume()) {
        std::cerr << kPrefix << "operation not yet allowed on a volume table" << std::endl;
        return false;
    }
    const uint64_t rows = input->getNumberOfRows();
    // Aims at about 100,000 background points: 1,000,000 rows give 0.1. Below 100,000 rows the
    // quotient exceeds 1, and for an empty table it is infinite; both are cut to 1 below.
    float background = static_cast<float>(100000.0 / static_cast<double>(rows));
    if (isParameterPresent("background"))
        background = getParameterAsFloat("background");
    // A given value above 1 is lowered to 1 rather than refused, unlike a fraction in the geometry
    // file. Zero, negative and NaN values fail the test that follows.
    if (background > 1.0f)
        background = 1.0f;
    if (!isFraction(background)) {
        std::cerr << kPrefix << "invalid background fraction " << getParameterAsString("background")
                  << ": a fraction must be above 0 and at most 1" << std::endl;
        return false;
    }

    // The three point columns, in the order given.
    if (!isParameterPresent("points")) {
        std::cerr << kPrefix << "points option not given" << std::endl;
        return false;
    }
    pointsText = getParameterAsString("points");
    const std::vector<std::string> words = splitWords(pointsText);
    uint32_t pointColumns[3];
    for (int i = 0; i < 3; ++i) {
        // A missing word is looked up as an empty name instead of reading past the end of words;
        // words after the third are ignored.
        const std::string word = i < static_cast<int>(words.size()) ? words[i] : std::string();
        const int32_t id = input->getColId(word);
        if (id < 0) {
            std::cerr << kPrefix << "invalid col name " << word << " in points option" << std::endl;
            return false;
        }
        pointColumns[i] = static_cast<uint32_t>(id);
    }

    float camera[3];
    float maxExtent = 0;
    if (!locateCamera(*input, words, pointColumns, camera, maxExtent))
        return false;

    if (!readLayers(maxExtent))
        return false;
    std::vector<float> radii;
    std::vector<int32_t> blockSize;
    for (const auto& layer : layers) {
        radii.push_back(layer.first);
        blockSize.push_back(blockSizeOf(layer.second));
    }
    // The background has no radius, so blockSize is one longer than radii, and the index
    // radii.size() means the background.
    blockSize.push_back(blockSizeOf(background));
    const std::size_t levels = radii.size() + 1; // the background last
    // Each level starts with a whole block ahead of it. These counters live outside the chunk
    // loop, so blocks run on across chunk borders and the chunk size does not alter which rows are
    // kept.
    std::vector<int32_t> countdown(blockSize);
    std::vector<int32_t> keepOffset(levels, 0);
    std::vector<int64_t> levelCount(levels, 0);

    loadedColumnCount = input->getNumberOfColumns();
    rowsPerChunk = std::min(rows, static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0)));
    if (loadedColumnCount == 0 || !allocatefArray()) {
        std::cerr << "Failed fArray allocation. Select Field terminated" << std::endl;
        return false;
    }

    const std::string outName = isOptionMissing(*this, "out")
                                    ? stampedOutputName(input->getLocator(), "_mrcampos_")
                                    : withBinSuffix(getParameterAsString("out"));
    // Checked before the output is registered, so that a run cannot replace a file it reads from.
    if (outputNamesAnInput(kPrefix, outName, tables) ||
        (!isOptionMissing(*this, "geometry") &&
         outputNamesFile(kPrefix, outName, getParameterAsString("geometry"), "geometry file")))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    const std::string tempDir = getDir(outName);
    std::vector<std::string> names;
    for (uint32_t c = 0; c < loadedColumnCount; ++c)
        names.push_back(input->getColName(c));

    // One draw per level, in level order; changing the order or number of draws changes the rows
    // kept. In this first block the offset is one lower than the draw, but not below 0: a block of
    // 4 maps draws 0, 1, 2, 3 to offsets 0, 0, 1, 2, so its first point is never the one kept.
    for (std::size_t level = 0; level < levels; ++level)
        keepOffset[level] = std::max(random.next() % blockSize[level] - 1, 0);

    // Every column is loaded at its own table index, so pointColumns can index the chunk arrays
    // directly.
    const std::vector<uint32_t> colList = firstColumns(loadedColumnCount);
    float** chunk = buffers.data();
    float** kept = buffers.data() + loadedColumnCount;
    uint32_t keptCount = 0;
    const bool thinned = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        // Both ends of the range are inclusive.
        const uint64_t count = to - from + 1;
        if (input->getColumn(colList.data(), loadedColumnCount, from, to, chunk) !=
            static_cast<int32_t>(count))
            return false;
        for (uint64_t r = 0; r < count; ++r) {
            float squared = 0;
            for (int i = 0; i < 3; ++i) {
                const float offset = chunk[pointColumns[i]][r] - camera[i];
                squared = squared + offset * offset;
            }
            const float distance = static_cast<float>(std::sqrt(static_cast<double>(squared)));
            // The first layer whose sphere holds the point; a distance that
            // is not a number falls to the background.
            std::size_t level = 0;
            // The radii ascend, so the first match is the smallest sphere. With radii 5 and 10, a
            // point offset by (3, 4, 0) has distance 5 and belongs to level 0, as the border
            // counts as inside.
            while (level < radii.size() && !(distance <= radii[level]))
                ++level;

            // Spilling waits until another row arrives, so kept rows that just fill the buffers
            // when the input ends need no temporary table.
            if (keptCount == rowsPerChunk) {
                if (!spillKeptRows(outputs, tempDir, keptCount))
                    return false;
                keptCount = 0;
            }
            // One point per block: the one whose countdown meets the offset.
            if (countdown[level] - 1 == keepOffset[level]) {
                for (uint32_t c = 0; c < loadedColumnCount; ++c)
                    kept[c][keptCount] = chunk[c][r];
                ++keptCount;
                ++levelCount[level];
            }
            // Ends the block after its last point and draws the next offset over the full range 0
            // to size - 1. All levels share one generator, so the order of the input rows also
            // decides which level gets which draw.
            if (--countdown[level] <= 0) {
                keepOffset[level] = random.next() % blockSize[level];
                countdown[level] = blockSize[level];
            }
        }
        return true;
    });
    if (!thinned)
        return false;

    QSTable output;
    // Each temporary holds rowsPerChunk rows: with 1,000 per chunk, two temporaries and 250 rows
    // left over, the table has 2,250.
    setupOutputTable(output, outputs.writePath(outName), rowsPerChunk * tempNames.size() + keptCount, names);
    if (!assembleOutput(output, keptCount)) {
        std::cerr << kPrefix << "Cannot write table " << outName << std::endl;
        return false;
    }
    if (!output.writeHeader()) {
        std::cerr << "No Table header was written: " << outName << ".head" << std::endl;
        return false;
    }
    // Levels print by ascending radius, the background last, with the number of rows kept in each.
    for (std::size_t level = 0; level < levels; ++level)
        std::cerr << "Level " << level << " Elements: " << levelCount[level] << std::endl;
    // Commit comes last, after the data and the header are written; the error returns above leave
    // without it.
    return outputs.commit();
}

void QSMRCamPos::printHelp()
{
    // The fractions in the sample geometry, 1.0, 0.1, 0.05, 0.01 and 0.005, give blocks of 1, 9,
    // 19, 100 and 200 points through blockSizeOf().
    std::cout << "Create a new table in multi resolution from an input table. Operation not "
                 "allowed on volumes.\n"
              << "\n"
              << "Usage: QuarnoFilters --op mres --points x_col y_col z_col [--pos x y z] "
                 "[--geometry filename] [--background value] [--out filename_out.bin] "
                 "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op mres --points X Y Z --pos 10.0 10.0 10.0 "
                 "--geometry geometry.txt --background 0.001 --out filename_out.bin --file "
                 "inputFile.bin\n"
              << "Note:\n"
              << "--points The three columns of the point coordinates.\n"
              << "--pos The coordinates of the camera point. Default half of the extent of each "
                 "point column.\n"
              << "--geometry A file with lines of a radius and a fraction: the fraction of the "
                 "points within the radius to be reported. A fraction of 1.0 includes all "
                 "values. Example:\n"
              << "5.0\t1.0\n"
              << "10.0 0.1\n"
              << "20.0 0.05\n"
              << "30.0 0.01\n"
              << "70.0 0.005\n"
              << "When this option is not given, three default layers are created.\n"
              << "--background The fraction of the points outside the geometry to be reported. "
                 "Default 100000 divided by the number of rows.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
