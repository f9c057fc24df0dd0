#include "OperationSupport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <new>

#include "FileIO.h"
#include "QSTable.h"
#include "QbtHeader.h"
#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

const char* const kHelpHistory =
    "--history (optional) create an XML file which contains the history of operations "
    "performed (default create hist.xml file)";
const char* const kHelpHistoryFile =
    "--historyfile [filename.xml]   (optional) Change default history file name  and or "
    "directory ";
const char* const kHelpFile = "--file  Input table filename.";
const char* const kHelpHelp = "--help produce this output ";

bool isOptionMissing(const QSTableOp& op, const std::string& key)
{
    if (!op.isParameterPresent(key))
        return true;
    const std::string value = op.getParameterAsString(key);
    return value.empty() || value == "unknown";
}

namespace {

std::string localTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace

std::string timeStamp() { return localTime("%Y%m%d%H%M"); }

std::string secondsStamp() { return localTime("%Y%m%d%H%M%S"); }

std::string stampedOutputName(const std::string& inputLocator, const std::string& tag)
{
    const std::string base =
        inputLocator.size() >= 4 ? inputLocator.substr(0, inputLocator.size() - 4) : "";
    return base + tag + timeStamp() + ".bin";
}

std::string withBinSuffix(const std::string& name)
{
    return completeBinName(name);
}

bool outputNamesAnInput(const std::string& prefix, const std::string& path,
                        const std::vector<QSTable*>& inputs)
{
    for (QSTable* input : inputs) {
        if (!input)
            continue;
        const std::string data = input->getLocator();
        const std::string header = data + ".head";
        if (path == data || path == header || sameFile(path, data) || sameFile(path, header) ||
            sameFile(path + ".head", header)) {
            std::cerr << prefix << "The output " << path << " is the input table " << data
                      << ". Operation aborted." << std::endl;
            return true;
        }
    }
    return false;
}

bool outputNamesFile(const std::string& prefix, const std::string& output,
                     const std::string& path, const std::string& what)
{
    if (output != path && !sameFile(output, path) && !sameFile(output + ".head", path))
        return false;
    std::cerr << prefix << "The output " << output << " is the " << what << " " << path
              << ". Operation aborted." << std::endl;
    return true;
}

bool outputNamesDirectory(const std::string& outValue)
{
    struct stat status;
    if (outValue.empty() || stat(outValue.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    std::cerr << "The output " << outValue << " is a directory. Operation aborted." << std::endl;
    return true;
}

void setupOutputTable(QSTable& output, const std::string& path, uint64_t rows,
                      const std::vector<std::string>& columnNames, QSTable* copyVolumeFrom)
{
    output.setLocator(path);
    output.setType("float");
    output.setEndiannes("little");
    output.setNumberOfRows(rows);
    if (copyVolumeFrom && copyVolumeFrom->getIsVolume()) {
        const uint32_t* cells = copyVolumeFrom->getCellNumber();
        const float* sizes = copyVolumeFrom->getCellSize();
        output.setIsVolume(true);
        output.setCellNumber(cells[0], cells[1], cells[2]);
        output.setCellSize(sizes[0], sizes[1], sizes[2]);
    }
    for (const std::string& name : columnNames)
        output.addCol(name);
}

bool readVolumeCells(const std::string& prefix, QSTable& input, uint32_t cells[3])
{
    if (!input.getIsVolume()) {
        std::cerr << prefix << "the input table is not a volume" << std::endl;
        return false;
    }
    for (int axis = 0; axis < 3; ++axis)
        cells[axis] = input.getCellNumber()[axis];
    if (cells[0] == 0 || cells[1] == 0 || cells[2] == 0) {
        std::cerr << prefix << "the input volume has no cells along an axis" << std::endl;
        return false;
    }
    return true;
}

bool createOutputTable(const std::string& prefix, QSTable& output, RunOutputs& outputs)
{
    const std::string name = output.getLocator();
    if (!outputs.addTable(name))
        return false;
    output.setLocator(outputs.writePath(name));
    if (!output.writeTable())
        return false;
    // A table without rows got its empty data file with the header.
    if (output.getNumberOfRows() > 0 && !output.createTable()) {
        std::cerr << prefix << "Cannot create the data file " << output.getLocator() << std::endl;
        return false;
    }
    return true;
}

bool writeTableDataFirst(const std::string& prefix, QSTable& output,
                         const std::function<bool()>& fillRows)
{
    if (!output.createTable()) {
        std::cerr << prefix << "Cannot create table " << output.getLocator() << std::endl;
        return false;
    }
    if (!fillRows())
        return false;
    if (!output.writeHeader()) {
        std::cerr << "No Table header was written: " << output.getLocator() << ".head" << std::endl;
        return false;
    }
    return true;
}

RunOutputs::~RunOutputs()
{
    for (const std::string& path : temporary)
        std::remove(path.c_str());
    if (!committed) {
        // unlink, not remove, and only a regular file: a device or pipe of
        // the user's is never taken away.
        for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
            if (!slot->staged.empty())
                unlink(slot->staged.c_str());
            if (slot->moved || slot->direct)
                removeOutput(slot->path);
        }
        for (const std::string& path : listed)
            names.erase(std::remove(names.begin(), names.end(), path), names.end());
    }
    // Empty unless the run left something of its own there (a writer's own
    // temporary file is gone with the writer).
    for (auto dir = stagingDirs.rbegin(); dir != stagingDirs.rend(); ++dir)
        rmdir(dir->second.c_str());
}

bool RunOutputs::stagingDirectory(const std::string& dir, const std::string& path,
                                  std::string& staging)
{
    staging.clear();
    // Two outputs of one name (through links) landing in one directory get
    // a hidden directory each.
    const auto holds = [&](const std::string& made) {
        const std::string file = made + "/" + getName(path);
        for (const Slot& slot : slots)
            if (slot.staged == file || slot.staged == completeBinName(file))
                return true;
        return false;
    };
    for (const auto& made : stagingDirs)
        if (made.first == dir && !holds(made.second)) {
            staging = made.second;
            return true;
        }
    // Made exclusively, short and hidden: a long output name keeps its
    // length inside it, and nothing of the user's can be hit. Listed before
    // it is made, so that no failure can leave it unlisted.
    stagingDirs.emplace_back(dir, dir + ".quarno-XXXXXX");
    std::string& pattern = stagingDirs.back().second;
    if (!mkdtemp(&pattern[0])) {
        const int error = errno;
        stagingDirs.pop_back();
        // No directory, so no older file to keep: the writer finds the
        // directory missing and says so in its own words.
        if (error == ENOENT || error == ENOTDIR)
            return true;
        std::cerr << "Cannot write the output " << path << ": " << std::strerror(error)
                  << ". Operation aborted." << std::endl;
        return false;
    }
    staging = pattern;
    return true;
}

bool RunOutputs::planSlot(const std::string& path, bool seeking, Slot& slot)
{
    OutputPlace place;
    if (!locateOutput(path, place)) {
        std::cerr << "Cannot write the output " << path << ": " << std::strerror(errno)
                  << ". Operation aborted." << std::endl;
        return false;
    }
    slot.path = path;
    switch (place.kind) {
    case OutputKind::Directory:
        std::cerr << "The output " << path << " is a directory. Operation aborted." << std::endl;
        return false;
    case OutputKind::Special:
        // A device takes table data in place, as the importer writes it; a
        // pipe or socket cannot.
        if (seeking && !takesPositionedWrites(place.target)) {
            std::cerr << "The output " << path
                      << " is a pipe or socket, which cannot take table data (written at "
                         "positions). Operation aborted."
                      << std::endl;
            return false;
        }
        return true;
    case OutputKind::Missing:
    case OutputKind::Regular:
        break;
    }
    // Beside the file that commit replaces, so that the move is a rename.
    std::string staging;
    if (!stagingDirectory(getDir(place.target), path, staging))
        return false;
    // Under the output's own name (a link's target may be named otherwise):
    // the name a table store gives its files stays the same.
    if (!staging.empty())
        slot.staged = staging + "/" + getName(path);
    return true;
}

bool RunOutputs::addTable(const std::string& dataFile)
{
    const std::string headerFile = dataFile + ".head";
    Slot data, header;
    if (!planSlot(dataFile, true, data) || !planSlot(headerFile, false, header))
        return false;
    if (data.staged.empty()) {
        // Data written where it lands (a device, or a directory that is
        // missing): the table store writes the header beside that name,
        // where no older header may stay.
        header.staged.clear();
        header.direct = true;
        removeOutput(headerFile);
    } else {
        // As the table store names the data file, and the header beside it;
        // commit moves both onto their own names.
        data.staged = completeBinName(data.staged);
        header.staged = data.staged + ".head";
    }
    slots.push_back(data);
    slots.push_back(header);
    names.push_back(dataFile);
    listed.push_back(dataFile);
    return true;
}

bool RunOutputs::addFile(const std::string& path)
{
    if (!addSideFile(path))
        return false;
    names.push_back(path);
    listed.push_back(path);
    return true;
}

bool RunOutputs::addSideFile(const std::string& path)
{
    Slot slot;
    if (!planSlot(path, false, slot))
        return false;
    slots.push_back(slot);
    return true;
}

void RunOutputs::addTemporary(const std::string& path) { temporary.push_back(path); }

std::string RunOutputs::writePath(const std::string& path) const
{
    for (const Slot& slot : slots)
        if (slot.path == path && !slot.staged.empty())
            return slot.staged;
    return path;
}

bool RunOutputs::commit()
{
    for (Slot& slot : slots) {
        if (slot.staged.empty())
            continue;
        // A run that wrote nothing under a name leaves no older file there
        // either: it would pass for this run's output.
        struct stat written;
        if (lstat(slot.staged.c_str(), &written) != 0) {
            removeOutput(slot.path);
            continue;
        }
        // The new file takes the permissions of the one it replaces.
        OutputPlace place;
        struct stat old;
        if (locateOutput(slot.path, place) && place.kind == OutputKind::Regular &&
            stat(place.target.c_str(), &old) == 0)
            chmod(slot.staged.c_str(), old.st_mode & 07777);
        std::string reason;
        if (!moveOutput(slot.staged, slot.path, reason)) {
            std::cerr << "Cannot put the output " << slot.path << " in place: " << reason
                      << ". Operation aborted." << std::endl;
            return false;
        }
        slot.moved = true;
    }
    committed = true;
    return true;
}

uint64_t lowerRowsPerChunk(uint64_t rows, BackOffRule rule, uint64_t floor)
{
    if (rule == BackOffRule::TestFirst)
        return rows > 10000 ? rows - 10000 : floor;
    return rows > 20000 ? rows - 10000 : floor;
}

ValueArray allocateValues(const QSTableOp& op, uint64_t count)
{
    const std::size_t cap = op.getAllocationCap();
    if (cap != 0 && count * sizeof(float) > cap)
        return nullptr;
    return ValueArray(static_cast<float*>(
        allocateOnLargePages(std::max<uint64_t>(count, 1), sizeof(float))));
}

ValueArray allocateValueBlock(const QSTableOp& op, std::size_t buffers, uint64_t count,
                              uint64_t& stride)
{
    const uint64_t pageValues = kLargePageBytes / sizeof(float);
    const uint64_t lineValues = 64 / sizeof(float);
    const uint64_t unit = count >= pageValues ? pageValues : lineValues;
    if (buffers == 0 || count > UINT64_MAX - unit)
        return nullptr;
    stride = (std::max<uint64_t>(count, 1) + unit - 1) / unit * unit;
    if (stride > UINT64_MAX / sizeof(float) / buffers)
        return nullptr;
    // The cap bounds every single allocation, this one too.
    const std::size_t cap = op.getAllocationCap();
    if (cap != 0 && stride * buffers * sizeof(float) > cap)
        return nullptr;
    return ValueArray(static_cast<float*>(allocateOnLargePages(stride * buffers, sizeof(float))));
}

bool ChunkBuffers::allocate(const QSTableOp& op, std::size_t buffers, uint64_t& rowsPerChunk,
                            BackOffRule rule, uint64_t floor)
{
    for (;;) {
        release();
        if (buffers > 1) {
            uint64_t stride = 0;
            if (ValueArray block = allocateValueBlock(op, buffers, rowsPerChunk, stride)) {
                for (std::size_t b = 0; b < buffers; ++b)
                    pointers.push_back(block.get() + b * stride);
                owned.push_back(std::move(block));
                return true;
            }
        }
        bool complete = true;
        for (std::size_t b = 0; b < buffers && complete; ++b) {
            owned.push_back(allocateValues(op, rowsPerChunk));
            complete = owned.back() != nullptr;
        }
        if (complete) {
            for (const auto& buffer : owned)
                pointers.push_back(buffer.get());
            return true;
        }
        if (rowsPerChunk == floor) {
            release();
            return false;
        }
        // A value below the floor is tried once more at the floor.
        rowsPerChunk = rowsPerChunk < floor ? floor : lowerRowsPerChunk(rowsPerChunk, rule, floor);
    }
}

void ChunkBuffers::release()
{
    owned.clear();
    pointers.clear();
}

bool forEachChunk(uint64_t rows, uint64_t rowsPerChunk,
                  const std::function<bool(uint64_t from, uint64_t to)>& body)
{
    const uint64_t step = std::max<uint64_t>(1, rowsPerChunk);
    for (uint64_t from = 0; from < rows; from += step) {
        const uint64_t to = std::min(rows - 1, from + step - 1);
        if (!body(from, to))
            return false;
    }
    return true;
}

} // namespace quarno
