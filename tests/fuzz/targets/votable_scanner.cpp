// The VOTable reader (VOSourcenew) on a fuzzed file. Option byte first, for
// the tuned run (see ReaderRun.h):
//   bits 0-2  bytes per block read: the reader's own, 32, 64, 100, 128, 300,
//             333, 1000
//   bits 3-4  column buffer budget in values: the reader's own, 100, 200, 1000
//             (below 100 rows the buffers never back off, so only tables of
//             more rows are converted in several chunks)
//   bit  5    a volume is asked for (both runs)

#include <cstdint>
#include <memory>
#include <string_view>

#include "FuzzSupport.h"
#include "ReaderRun.h"
#include "VOSourcenew.h"

namespace {

// Whether the input holds one "<TABLEDATA>", one "</TABLEDATA>" after it,
// no "<TR>" outside them, and between them rows of cells and nothing else:
// white space, "<TR>", cells "<TD>text</TD>" whose text holds no "<",
// "</TR>". Only then is the table independent of the block size: on other
// table data the reader warns that the data may be invalid, and a "<TR>"
// after the table data is counted in, or not, depending on where blocks end
// (the reader keeps the closing tag's offset in its block for the blocks
// after it, as the established reader does).
bool isPlainTableData(std::string_view text)
{
    const std::size_t open = text.find("<TABLEDATA>");
    if (open == std::string_view::npos || text.find("<TABLEDATA>", open + 1) != std::string_view::npos)
        return false;
    const std::size_t start = open + 11;
    const std::size_t close = text.find("</TABLEDATA>", start);
    if (close == std::string_view::npos || text.find("</TABLEDATA>", close + 1) != std::string_view::npos)
        return false;
    if (text.substr(0, open).find("<TR>") != std::string_view::npos ||
        text.substr(close).find("<TR>") != std::string_view::npos)
        return false;
    std::string_view rest = text.substr(start, close - start);
    const auto skipBlanks = [&rest]() {
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\n' || rest[0] == '\t' ||
                                 rest[0] == '\r'))
            rest.remove_prefix(1);
    };
    const auto take = [&rest](std::string_view word) {
        if (rest.substr(0, word.size()) != word)
            return false;
        rest.remove_prefix(word.size());
        return true;
    };
    for (;;) {
        skipBlanks();
        if (rest.empty())
            return true;
        if (!take("<TR>"))
            return false;
        for (;;) {
            skipBlanks();
            if (take("</TR>"))
                break;
            if (!take("<TD>"))
                return false;
            const std::size_t end = rest.find('<');
            if (end == std::string_view::npos)
                return false;
            rest.remove_prefix(end);
            if (!take("</TD>"))
                return false;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::size_t kBlockBytes[] = {VOSourcenew::BLOCK_BYTES, 32, 64, 100, 128, 300,
                                              333, 1000};
    static const uint64_t kBudgets[] = {VOSourcenew::COLUMN_BUDGET_VALUES, 100, 200, 1000};
    const uint8_t option = fuzz::takeOptionByte(data, size);

    fuzz::resetScratch();
    fuzz::ReaderOptions options;
    options.input = fuzz::scratchPath("table.vot");
    options.volume = (option & 32) != 0;
    fuzz::writeFile(options.input, {reinterpret_cast<const char*>(data), size});

    // A block that holds no whole row stops the reader by design, so only
    // the tables of two successful runs are compared, and only for plain
    // table data.
    const bool plain = isPlainTableData({reinterpret_cast<const char*>(data), size});
    fuzz::runTunedAndReference(
        [option](bool tuned) {
            auto reader = std::make_unique<VOSourcenew>();
            if (tuned) {
                reader->setBlockBytes(kBlockBytes[option & 7]);
                reader->setColumnBudget(kBudgets[(option >> 3) & 3]);
            }
            return reader;
        },
        options, "VOSourcenew", false, nullptr, plain);
    return 0;
}
