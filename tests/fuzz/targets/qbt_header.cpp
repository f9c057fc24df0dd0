// The QBT header reader (QSTable::readHeader) on a fuzzed "<table>.head".
// An accepted header must describe itself consistently and survive being
// written by writeHeader and read again.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "QSTable.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string locator = fuzz::scratchPath("table.bin");
    fuzz::writeFile(locator + ".head", {reinterpret_cast<const char*>(data), size});

    QSTable table;
    table.setLocator(locator);
    if (!table.readHeader())
        return 0;

    // Names are unique and found again at their own index.
    const uint32_t columns = table.getNumberOfColumns();
    for (uint32_t i = 0; i < columns; ++i) {
        const std::string name = table.getColName(i);
        if (name.empty() || table.getColId(name) != static_cast<int32_t>(i))
            fuzz::fail("column " + std::to_string(i) + " of an accepted header is not found by name");
    }
    const uint32_t* cells = table.getCellNumber();
    if (cells[0] != 0 && static_cast<unsigned __int128>(cells[0]) * cells[1] * cells[2] !=
                             table.getNumberOfRows())
        fuzz::fail("an accepted volume header has a grid that is not its row count");

    // Written out and read back, the same table (cell sizes are printed with
    // six digits, so only their presence is compared).
    // A name holding a control byte is read (old files keep working) but never
    // written: the writer refuses it with one line.
    bool controlByte = false;
    for (uint32_t i = 0; i < columns; ++i)
        for (const char c : table.getColName(i))
            controlByte = controlByte || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    const std::string copyLocator = fuzz::scratchPath("copy.bin");
    table.setLocator(copyLocator);
    if (!table.writeHeader()) {
        if (controlByte)
            return 0;
        fuzz::fail("writeHeader failed in the scratch directory");
    }
    QSTable again;
    again.setLocator(copyLocator);
    if (!again.readHeader())
        fuzz::fail("a header written by writeHeader is refused by readHeader");
    const uint32_t* cellsAgain = again.getCellNumber();
    if (again.getNumberOfColumns() != columns || again.getNumberOfRows() != table.getNumberOfRows() ||
        again.getIsVolume() != table.getIsVolume() || again.getType() != table.getType() ||
        again.getEndiannes() != table.getEndiannes() || cellsAgain[0] != cells[0] ||
        cellsAgain[1] != cells[1] || cellsAgain[2] != cells[2])
        fuzz::fail("a header read, written and read again changed");
    for (uint32_t i = 0; i < columns; ++i)
        if (again.getColName(i) != table.getColName(i))
            fuzz::fail("column name " + std::to_string(i) + " changed in a header round trip");
    return 0;
}
