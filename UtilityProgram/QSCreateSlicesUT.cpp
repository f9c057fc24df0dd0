#include "QSCreateSlicesUT.h"

#include <unistd.h>

#include <ostream>

#include "FileIdentity.h"
#include "QSTable.h"
#include "QbtHeader.h"
#include "UtilityFiles.h"

namespace quarno {

namespace {

const char* const kHelp[] = {
    "Append or create a file with 1 columns with the slice poisition in the volume table used "
    "in QuarnoViewer --cycle option for slice visualization",
    "",
    "Usage: QuarnoUtils --op orthoslices  --pos from to [--xplane] [--yplane] [--zplane] [--step "
    "stepvalue] [--out filename] [--help] --file inputFile.bin",
    "Example: QuarnoUtils --op orthoslices  --pos  0 64 --step 1 --out my_cycle.par --file "
    "inputFile.bin",
    "",
    "Note: ",
    "--pos Slice position (integer) from-to in the volume. Values outsides  the volume size are "
    "ignored.",
    "--xplane Set the direction x to be considered. Default is x",
    "--yplane Set the direction y to be considered. Ignored if --xplane is given",
    "--zplane Set the direction z to be considered. Ignored if --xplane or --yplane is given",
    "--step Step increment (integer)  for slice position in the volume. Default value 1",
    "--out output filename. Default filename cycle.par. The file is opened in append mode",
    "--file Input volume table ",
    "--help produce this output ",
};

} // namespace

void QSCreateSlicesUT::printHelp()
{
    for (const char* line : kHelp)
        out << line << '\n';
    out.flush();
}

bool QSCreateSlicesUT::execute()
{
    // The table's cell counts along x, y and z, when a table is given.
    const bool fileGiven = isParameterPresent("file") != 0;
    uint32_t cells[3] = {0, 0, 0};
    if (fileGiven) {
        inputFileName = completeBinName(getParameterAsString("file"));
        // A pipe or socket would keep the header's read waiting for ever.
        for (const std::string& path : {inputFileName + ".head", inputFileName}) {
            const std::string problem = unreadableInputKind(path);
            if (!problem.empty()) {
                err << "Cannot read volume table " << path << ": it is " << problem
                    << ". Operation aborted." << std::endl;
                return false;
            }
        }
        // Read step by step rather than through the checking constructor,
        // which prints a line of its own: the refusal below is the one line.
        QSTable table;
        table.setLocator(inputFileName);
        if (!table.readHeader() || access(inputFileName.c_str(), R_OK) != 0) {
            err << "Invalid filename " << inputFileName
                << " Table does not exist. Operation aborted." << std::endl;
            return false;
        }
        if (!table.getIsVolume()) {
            err << "Table " << inputFileName << " in not a volume. Operation aborted."
                << std::endl;
            return false;
        }
        const uint32_t* counts = table.getCellNumber();
        for (int axis = 0; axis < 3; ++axis)
            cells[axis] = counts[axis];
    }

    int32_t pos[2] = {0, 0};
    readNumbers("pos", pos, 2);
    fromPosition = pos[0];
    toPosition = pos[1];
    if (fromPosition < 0 || toPosition < 0) {
        err << "Negative pos values: From " << fromPosition << " To " << toPosition
            << " Operation aborted." << std::endl;
        return false;
    }
    if (isParameterPresent("step"))
        increment = getParameterAsInt("step");
    if (increment <= 0) {
        err << "Invalid step value: " << increment << " Operation aborted." << std::endl;
        return false;
    }

    // All three are looked at: one that loses to another is this utility's
    // own option, set aside by its rule, not a misspelling.
    const bool x = isParameterPresent("xplane") != 0;
    const bool y = isParameterPresent("yplane") != 0;
    const bool z = isParameterPresent("zplane") != 0;
    const int axis = x ? 0 : y ? 1 : z ? 2 : 0;
    if (fileGiven) {
        // The cell count itself is the largest position the viewer takes.
        if (static_cast<int64_t>(toPosition) > static_cast<int64_t>(cells[axis])) {
            toPosition = static_cast<int32_t>(cells[axis]);
            err << "Invalid pos TO parameter. Lowered to the maximum size in the volume "
                << toPosition << std::endl;
        }
        if (fromPosition >= toPosition) {
            err << "Invalid pos: From " << fromPosition << " To " << toPosition
                << " Operation aborted." << std::endl;
            return false;
        }
    }

    // At least one line; one more when the steps miss the last position.
    const int64_t span = static_cast<int64_t>(toPosition) - fromPosition;
    const int64_t lines = span <= 0 ? (span == 0 ? 1 : 2)
                                    : span / increment + 1 + (span % increment != 0 ? 1 : 0);
    if (lines > kMaxCycleLines) {
        err << "Invalid pos: From " << fromPosition << " To " << toPosition << " in steps of "
            << increment << " gives more than " << kMaxCycleLines
            << " lines. Operation aborted." << std::endl;
        return false;
    }

    if (hasValue("out"))
        outFileName = getParameterAsString("out");
    if (fileGiven &&
        !checkOutputIsNoInput(outFileName, {inputFileName, inputFileName + ".head"}, err))
        return false;
    CycleFileAppender file;
    if (!file.open(outFileName)) {
        err << "Cannot open cycle file " << outFileName << ": " << file.reason() << std::endl;
        return false;
    }
    // At least one line; the sum is formed in 64 bits so that it cannot
    // wrap past the last position.
    int64_t position = fromPosition;
    bool lastWritten = false;
    do {
        file.addLine(std::to_string(position));
        lastWritten = position == toPosition;
        position += increment;
    } while (position <= toPosition);
    if (!lastWritten)
        file.addLine(std::to_string(toPosition));
    if (!file.finish()) {
        err << "Cannot write cycle file " << outFileName << ": " << file.reason() << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
