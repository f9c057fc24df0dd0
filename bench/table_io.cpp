// Times QSTable column transfers on one large column: putColumn of the whole
// column, getColumn (little- and big-endian tables) and a dense row list.
// Usage: bench_table_io <directory> <values>
// Prints one "name seconds" line per measurement (best of three).

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "QSTable.h"

namespace quarno {}
using namespace quarno;

namespace {

template <typename Step>
double bestOfThree(Step step)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!step())
            return -1;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "Usage: bench_table_io <directory> <values>" << std::endl;
        return 1;
    }
    const std::string dir = argv[1];
    const uint64_t n = std::stoull(argv[2]);
    std::vector<float> values(n);
    for (uint64_t i = 0; i < n; ++i)
        values[i] = static_cast<float>(i);

    const std::string locator = dir + "/column.bin";
    QSTable out;
    out.setLocator(locator);
    out.setType("float");
    out.setEndiannes("little");
    out.addCol("value");
    out.setNumberOfRows(n);
    if (!out.writeTable())
        return 1;
    uint32_t column = 0;
    float* data[] = {values.data()};
    const double put = bestOfThree([&] { return out.putColumn(&column, 1, 0, n - 1, data) >= 0; });

    QSTable little(locator, "", "");
    const double get = bestOfThree(
        [&] { return little.getColumn(0, values.data(), 0, -1) == static_cast<int32_t>(n); });
    const double getList = bestOfThree(
        [&] { return little.getColumn(&column, 1, 0, n - 1, data) == static_cast<int32_t>(n); });

    // The same bytes declared big-endian: the read includes the swap.
    QSTable big;
    big.setLocator(locator);
    big.setType("float");
    big.setEndiannes("big");
    big.addCol("value");
    big.setNumberOfRows(n);
    std::cerr.setstate(std::ios::failbit); // the swap warning, once per call
    const double getSwap = bestOfThree(
        [&] { return big.getColumn(0, values.data(), 0, -1) == static_cast<int32_t>(n); });
    std::cerr.clear();

    // Every other row: a dense list read in spans.
    const uint64_t listed = std::min<uint64_t>(n / 2, QSTable::kMaxRowsPerRequest);
    std::vector<uint64_t> rows(listed);
    for (uint64_t i = 0; i < listed; ++i)
        rows[i] = 2 * i;
    const double getRows = bestOfThree([&] {
        return little.getColumnList(&column, 1, rows.data(), static_cast<int32_t>(listed), data) ==
               static_cast<int32_t>(listed);
    });

    std::printf("putColumn %.4f\ngetColumn %.4f\ngetColumnRange %.4f\ngetColumnSwap %.4f\n"
                "getColumnListHalf %.4f\n",
                put, get, getList, getSwap, getRows);
    return put < 0 || get < 0 || getList < 0 || getSwap < 0 || getRows < 0;
}
