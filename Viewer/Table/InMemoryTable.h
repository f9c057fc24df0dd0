#ifndef QUARNO_INMEMORYTABLE_H
#define QUARNO_INMEMORYTABLE_H

// A table that a host program hands to the viewer in its own memory instead
// of a QBT file. The host registers up to 20 float32 columns with their
// names in the programming interface's viewer record; the option setter
// takes them over before the parse (OptionsSetter::setInternalData) without
// copying: the record's column memory borrows the host's arrays, which must
// stay valid until the view returns. The pipes then find the columns by
// name, as they find preloaded ones.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// What the programming interface's view record (QuarnoViewer in
// quarnoview.h, caller-owned) hands over of its table: its view function
// fills one of these from the record (the attribute flags as they are) and
// passes it to OptionsSetter::setInternalData.
struct InMemoryTable {
    static constexpr int kMaxColumns = 20;
    static constexpr int kNameLength = 256;
    static constexpr int kAttributeCount = 1000;
    static constexpr int kFirstAttribute = 1000;
    static constexpr int kVolumeAttribute = 1020;

    const float* internalColumns[kMaxColumns] = {}; // entry i belongs to name i
    char internalColumnNames[kMaxColumns][kNameLength] = {}; // NUL-terminated
    int attributeSet[kAttributeCount] = {}; // index: attribute code - 1000; 1 is set
    int internalRows = 0;                   // rows of every column
    int internalColumnCount = 0;            // 0 to 20
    double internalCellSize[3] = {0.0, 0.0, 0.0};
    double internalCompSize[3] = {0.0, 0.0, 0.0}; // cells of a volume along x, y, z
};

// Takes the table over into the record, before the parse: the record's
// column memory borrows the host's arrays and "NoFileApi" stands in for the
// input file. False after one line when the record could not come from the
// interface (a column count beyond kMaxColumns, negative rows, a column
// without values or with an unterminated name) or is not a 3D table
// (fewer than 3 columns without the volume attribute).
bool takeOverInMemoryTable(QuarnoServerOptions& options, const InMemoryTable* viewer,
                           std::ostream& errors);

// Checks, before any pipe reads them, that the columns of an in-memory table
// serve the run: every column name in use is registered and a volume's cell
// counts multiply to its row count. False after one line otherwise.
bool checkInMemoryColumns(const QuarnoServerOptions& options, std::ostream& errors);

} // namespace quarno

#endif
