// The VOTable reader (VOSourcenew) on a fuzzed file. Option byte first, for
// the tuned run (see ReaderRun.h):
//   bits 0-2  bytes per block read: the reader's own, 64 (its smallest read),
//             65, 100, 128, 300, 333, 1000
//   bits 3-4  column buffer budget in values: the reader's own, 100, 200, 1000
//             (below 100 rows the buffers never back off, so only tables of
//             more rows are converted in several chunks)
//   bit  5    a volume is asked for (both runs)

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "ReaderRun.h"
#include "VOSourcenew.h"

namespace quarno {}
using namespace quarno;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::size_t kBlockBytes[] = {VOSourcenew::BLOCK_BYTES, 64, 65, 100, 128, 300,
                                              333, 1000};
    static const uint64_t kBudgets[] = {VOSourcenew::COLUMN_BUDGET_VALUES, 100, 200, 1000};
    const uint8_t option = fuzz::takeOptionByte(data, size);

    fuzz::resetScratch();
    fuzz::ReaderOptions options;
    options.input = fuzz::scratchPath("table.vot");
    options.volume = (option & 32) != 0;
    fuzz::writeFile(options.input, {reinterpret_cast<const char*>(data), size});

    // The table depends on the file alone: when both runs succeed they give
    // the same table, whatever the input. Only the results may differ, since
    // a small column budget refuses tables of many columns by design.
    fuzz::runTunedAndReference(
        [option](bool tuned) {
            auto reader = std::make_unique<VOSourcenew>();
            if (tuned) {
                reader->setBlockBytes(kBlockBytes[option & 7]);
                reader->setColumnBudget(kBudgets[(option >> 3) & 3]);
            }
            return reader;
        },
        options, "VOSourcenew", false);
    return 0;
}
