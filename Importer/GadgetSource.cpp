#include "GadgetSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "ImportFiles.h"
#include "OrderedBlocks.h"
#include "OutputWrites.h"
#include "QbtHeader.h"

namespace quarno {

using gadget::kTypeCount;

namespace {

// Rows copied at once. Far below the memory bound of 2500000 rows: buffers
// of a few hundred kilobytes stay in cache between the read, the split into
// columns and the writes, which is faster than one huge pass.
const uint64_t kChunkRows = 1 << 16;
const uint64_t kMaxChunkRows = 2500000;

// The snapshot, opened once for reading, closed on every path.
class Snapshot {
public:
    ~Snapshot()
    {
        if (fd >= 0)
            close(fd);
    }
    bool open(const std::string& path)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return true;
        std::cerr << "Error while opening block: " << path << ": " << std::strerror(errno)
                  << std::endl;
        return false;
    }
    int fd = -1;
};

// One output table: a type with particles.
struct TypeTable {
    int type = 0;
    uint64_t rows = 0;
    std::string path;
    std::vector<std::string> names;
    std::unique_ptr<PendingDataFile> file;
};

// The tables of one run. Their data files keep temporary names until every
// one is complete; unless kept, the files and headers that did get their
// names are removed again.
class RunTables {
public:
    bool createDataFiles()
    {
        for (TypeTable& table : tables) {
            table.file = std::make_unique<PendingDataFile>();
            if (!table.file->create(table.path))
                return false;
        }
        return true;
    }
    bool commitDataFiles()
    {
        for (TypeTable& table : tables) {
            if (!table.file->commit())
                return false;
            written.addTable(table.path);
        }
        return true;
    }

    std::vector<TypeTable> tables;
    ImportOutputs written;
};

} // namespace

bool GadgetSource::swapBytes() const { return endianity == "b" || endianity == "big"; }

// Cuts from the last "." as many characters as that dot's index plus 4 (or
// all the rest): the established naming rule, which for a path ending in
// ".bin" simply drops the extension and which scripts rely on for others.
std::string GadgetSource::outputBase() const
{
    std::string base = pointsBinaryName;
    const std::string::size_type dot = base.rfind('.');
    if (dot != std::string::npos)
        base.erase(dot, dot + 4);
    return base;
}

int GadgetSource::readHeader()
{
    Snapshot snapshot;
    if (!snapshot.open(pointsFileName))
        return 1;
    struct stat status;
    if (fstat(snapshot.fd, &status) != 0) {
        std::cerr << "Error while opening block: " << pointsFileName << ": "
                  << std::strerror(errno) << std::endl;
        return 1;
    }
    const bool read = gadget::readLayout(snapshot.fd, pointsFileName,
                                         static_cast<uint64_t>(status.st_size), swapBytes(),
                                         layout);
    return read ? 0 : 1;
}

int GadgetSource::readData()
{
    const bool swap = swapBytes();
    const std::string base = outputBase();
    Snapshot snapshot;
    if (!snapshot.open(pointsFileName))
        return 1;
    const gadget::SnapshotHeader& header = layout.header;

    // Plan every table's columns: blocks in file order, three columns for
    // a vector block, one otherwise. firstColumn[block][type] is -1 for a
    // type that does not receive the block.
    RunTables run;
    std::array<int, kTypeCount> tableOfType;
    tableOfType.fill(-1);
    for (int type = 0; type < kTypeCount; ++type) {
        if (header.npart[type] == 0)
            continue;
        TypeTable table;
        table.type = type;
        table.rows = static_cast<uint64_t>(header.npart[type]);
        table.path = base + gadget::kTypeNames[type] + ".bin";
        tableOfType[type] = static_cast<int>(run.tables.size());
        run.tables.push_back(std::move(table));
    }
    std::vector<std::array<int64_t, kTypeCount>> firstColumn(layout.blocks.size());
    for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
        const gadget::Block& block = layout.blocks[b];
        firstColumn[b].fill(-1);
        for (TypeTable& table : run.tables) {
            if (!gadget::typeReceives(block, header, table.type))
                continue;
            firstColumn[b][table.type] = static_cast<int64_t>(table.names.size());
            if (block.group == gadget::BlockGroup::Vector) {
                for (const char* suffix : {"_X", "_Y", "_Z"})
                    table.names.push_back(block.name + suffix);
            } else {
                table.names.push_back(block.name);
            }
        }
    }

    if (!run.createDataFiles())
        return 1;
    for (const TypeTable& table : run.tables) {
        uint64_t bytes = 0;
        if (!__builtin_mul_overflow(table.rows, 4 * static_cast<uint64_t>(table.names.size()),
                                    &bytes))
            allocateOutputSpace(table.file->fd(), bytes);
    }
    uint64_t largest = 1;
    for (const TypeTable& table : run.tables)
        largest = std::max(largest, table.rows);
    const uint64_t chunk = std::min({chunkRows(kChunkRows), kMaxChunkRows, largest});

    // Within a block the types follow each other in type order.
    std::vector<gadget::CopySegment> segments;
    for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
        const gadget::Block& block = layout.blocks[b];
        const int width = gadget::valuesPerParticle(block);
        uint64_t from = block.dataOffset;
        for (int type = 0; type < kTypeCount; ++type) {
            if (firstColumn[b][type] < 0)
                continue;
            const TypeTable& table = run.tables[tableOfType[type]];
            gadget::CopySegment segment;
            segment.tableFd = table.file->fd();
            segment.tablePath = &table.path;
            segment.tableRows = table.rows;
            segment.firstColumn = static_cast<uint64_t>(firstColumn[b][type]);
            segment.rows = table.rows;
            if (gadget::typeReadsFromFile(block, header, type)) {
                segment.width = width;
                segment.from = from;
                from += 4 * static_cast<uint64_t>(width) * table.rows;
            } else {
                const float mass = static_cast<float>(header.massarr[type]);
                segment.fill = true;
                std::memcpy(&segment.fillBits, &mass, 4);
            }
            segments.push_back(segment);
        }
    }

    try {
        gadget::CopyBuffers buffers(chunk, blockReaders(runSettings.threadCount()));
        if (!gadget::copySegments(gadget::FileRef{snapshot.fd, pointsFileName}, swap, segments,
                                  buffers))
            return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory to copy " << pointsFileName << " in chunks of " << chunk
                  << " rows" << std::endl;
        return 1;
    }
    if (!run.commitDataFiles())
        return 1;

    // Headers last: a table's header promises data that is all there.
    for (const TypeTable& table : run.tables) {
        if (!makeHeader(table.rows, table.path, table.names, cellSize, cellComp,
                        headerTableOrVolume))
            return 1;
    }
    run.written.keep();
    return 0;
}

} // namespace quarno
