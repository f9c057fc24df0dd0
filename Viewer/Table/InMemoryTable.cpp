/*
 * Makes a table that the host holds in memory look to the rest of the run like one read from a
 * file. takeOverInMemoryTable validates the host's record, then fills in the sizes, the column
 * names and a ColumnMemory that borrows the host's arrays. checkInMemoryColumns later tests the
 * names the run uses against that memory, since no file is there to fall back on; it therefore
 * needs a record that has already been taken over.
 */
#include "Table/InMemoryTable.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "Record/ColumnMemory.h"

namespace quarno {

namespace {

// A record the interface never makes: refused rather than read past.
bool recordIsWhole(const InMemoryTable& viewer, std::ostream& errors)
{
    // Must come first, as the count bounds the loop below over the fixed arrays of columns and
    // names.
    if (viewer.internalColumnCount < 0 || viewer.internalColumnCount > InMemoryTable::kMaxColumns) {
        errors << "Invalid in-memory table: " << viewer.internalColumnCount
               << " columns (at most " << InMemoryTable::kMaxColumns << ")" << std::endl;
        return false;
    }
    if (viewer.internalRows < 0) {
        errors << "Invalid in-memory table: " << viewer.internalRows << " rows" << std::endl;
        return false;
    }
    for (int i = 0; i < viewer.internalColumnCount; ++i) {
        if (!viewer.internalColumns[i]) {
            errors << "Invalid in-memory table: column " << i << " has no values" << std::endl;
            return false;
        }
        // Looks at no more than kNameLength bytes. takeOverInMemoryTable later builds a string
        // from the name and relies on finding the terminator within them.
        if (std::memchr(viewer.internalColumnNames[i], '\0', InMemoryTable::kNameLength) ==
            nullptr) {
            errors << "Invalid in-memory table: the name of column " << i << " is not terminated"
                   << std::endl;
            return false;
        }
    }
    return true;
}

bool registered(const QuarnoServerOptions& options, const std::string& name)
{
    // The memory pointer is tested before slot is called on it, as a record may have no column
    // memory at all.
    const auto slot = options.memoryColumnIndex.find(name);
    return slot != options.memoryColumnIndex.end() && options.memoryColumns &&
           options.memoryColumns->slot(slot->second) != nullptr;
}

} // namespace

bool takeOverInMemoryTable(QuarnoServerOptions& options, const InMemoryTable* viewer,
                           std::ostream& errors)
{
    // A null table is refused without a message; the other refusals write one line. All checks
    // come before the first assignment, so a refused table leaves the record as it was.
    if (!viewer || !recordIsWhole(*viewer, errors))
        return false;
    // The array starts at kFirstAttribute, so an attribute's number has to be shifted to give its
    // position.
    const bool volumeSet =
        viewer->attributeSet[InMemoryTable::kVolumeAttribute - InMemoryTable::kFirstAttribute] == 1;
    // Points need a column for each of the three axes, whereas a volume takes its geometry from
    // compSize and cellSize and may have a single column.
    if (!volumeSet && viewer->internalColumnCount < 3) {
        errors << "Invalid 3D data table. Check for SET_VOLUME OPTION" << std::endl;
        return false;
    }

    // There is no file: the name only stands in for one.
    options.inputFile = "NoFileApi";
    options.nRows = viewer->internalRows;
    options.nCols = viewer->internalColumnCount;
    for (int axis = 0; axis < 3; ++axis) {
        options.compSize[axis] = viewer->internalCompSize[axis];
        options.cellSize[axis] = viewer->internalCellSize[axis];
    }
    auto memory = std::make_shared<ColumnMemory>();
    options.memoryColumnIndex.clear();
    options.columnNames.clear();
    for (int i = 0; i < viewer->internalColumnCount; ++i) {
        const std::string name = viewer->internalColumnNames[i];
        const int slot = memory->addBorrowed(viewer->internalColumns[i]);
        // A name given twice stands for its first column.
        options.memoryColumnIndex.emplace(name, slot);
        // Repeated names are added here too, so that position i in columnNames stays column i of
        // the table and the size matches nCols.
        options.columnNames.push_back(name);
    }
    options.memoryColumns = std::move(memory);
    options.dataInMemory = true;
    options.inMemoryTable = true;
    return true;
}

bool checkInMemoryColumns(const QuarnoServerOptions& options, std::ostream& errors)
{
    const std::string* axes[] = {&options.xField, &options.yField, &options.zField};
    const char* axisNames[] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        // This applies to volumes as well, although resolveColumns chooses axes from the column
        // names only when the run is no volume.
        if (*axes[axis] == "none") {
            errors << "The in-memory table needs a column named for the " << axisNames[axis]
                   << " axis" << std::endl;
            return false;
        }
    }
    const std::string* named[] = {
        &options.xField,        &options.yField,          &options.zField,
        &options.colorScalar,   &options.radiusScalar,    &options.heightScalar,
        &options.vxField,       &options.vyField,         &options.vzField,
        &options.vRenderingField, &options.sliceField,    &options.isosurfaceField,
        &options.kaleiroHsmlField, &options.kaleiroColorField, &options.kaleiroIntensityField,
        &options.kaleiroSmoothField, &options.kaleiroIField, &options.kaleiroC1Field,
        &options.kaleiroC2Field, &options.kaleiroC3Field,
    };
    // Every name other than "none" must be held, even one whose switch is off.
    for (const std::string* name : named) {
        if (*name != "none" && !registered(options, *name)) {
            errors << "The in-memory table has no column named " << *name << std::endl;
            return false;
        }
    }
    if (options.volume == "yes") {
        // A volume has one row per cell: 64 x 64 x 32 needs exactly 131072 rows, and a table with
        // more or fewer is refused.
        const double cells = options.compSize[0] * options.compSize[1] * options.compSize[2];
        if (cells != static_cast<double>(options.nRows)) {
            errors << "Invalid in-memory volume: " << options.compSize[0] << " x "
                   << options.compSize[1] << " x " << options.compSize[2] << " cells for "
                   << options.nRows << " rows" << std::endl;
            return false;
        }
    }
    return true;
}

} // namespace quarno
