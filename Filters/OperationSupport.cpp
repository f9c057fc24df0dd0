#include "OperationSupport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <new>

#include "QSTable.h"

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
    return name.find(".bin") == std::string::npos ? name + ".bin" : name;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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
    outputs.addTable(output.getLocator());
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
    if (committed)
        return;
    // unlink, not remove: an output listed before its creation failed may
    // name a directory of the user's, which remove would take away.
    for (const std::string& path : created) {
        unlink(path.c_str());
        names.erase(std::remove(names.begin(), names.end(), path), names.end());
    }
    for (const std::string& path : createdTables)
        unlink((path + ".head").c_str());
}

void RunOutputs::addTable(const std::string& dataFile)
{
    // unlink, not remove: a directory of that name is never taken away.
    unlink(dataFile.c_str());
    unlink((dataFile + ".head").c_str());
    names.push_back(dataFile);
    created.push_back(dataFile);
    createdTables.push_back(dataFile);
}

void RunOutputs::addFile(const std::string& path)
{
    unlink(path.c_str());
    names.push_back(path);
    created.push_back(path);
}

void RunOutputs::addTemporary(const std::string& path) { temporary.push_back(path); }

uint64_t lowerRowsPerChunk(uint64_t rows, BackOffRule rule, uint64_t floor)
{
    if (rule == BackOffRule::TestFirst)
        return rows > 10000 ? rows - 10000 : floor;
    return rows > 20000 ? rows - 10000 : floor;
}

std::unique_ptr<float[]> allocateValues(const QSTableOp& op, uint64_t count)
{
    const std::size_t cap = op.getAllocationCap();
    if (cap != 0 && count * sizeof(float) > cap)
        return nullptr;
    return std::unique_ptr<float[]>(new (std::nothrow) float[std::max<uint64_t>(count, 1)]);
}

bool ChunkBuffers::allocate(const QSTableOp& op, std::size_t buffers, uint64_t& rowsPerChunk,
                            BackOffRule rule, uint64_t floor)
{
    for (;;) {
        release();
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
