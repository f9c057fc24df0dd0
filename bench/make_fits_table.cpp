// Writes the FITS table of the FITS import benchmark: a binary table HDU of
// <rows> rows and <columns> float (E) columns named C0, C1, ..., with the
// value r * 0.5 + c in row r of column c.
// Usage: bench_make_fits_table <path> <rows> <columns>

#include <fitsio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <path> <rows> <columns>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long long rows = std::atoll(argv[2]);
    const int columns = std::atoi(argv[3]);
    if (rows < 0 || columns < 1) {
        std::fprintf(stderr, "rows must be at least 0 and columns at least 1\n");
        return 2;
    }

    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.push_back("C" + std::to_string(c));
    std::vector<char*> ttype, tform;
    for (const std::string& name : names) {
        ttype.push_back(const_cast<char*>(name.c_str()));
        tform.push_back(const_cast<char*>("E"));
    }

    int status = 0;
    fitsfile* file = nullptr;
    std::remove(path.c_str());
    fits_create_file(&file, path.c_str(), &status);
    fits_create_tbl(file, BINARY_TBL, rows, columns, ttype.data(), tform.data(), nullptr,
                    "BENCH", &status);

    // Whole rows, big-endian, in blocks: one pass over the file.
    const long long blockRows = 65536;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(columns);
    std::vector<unsigned char> block(static_cast<std::size_t>(blockRows) * rowBytes);
    for (long long first = 0; first < rows && status == 0; first += blockRows) {
        const long long n = std::min(blockRows, rows - first);
        for (long long k = 0; k < n; ++k)
            for (int c = 0; c < columns; ++c) {
                const float value = static_cast<float>(first + k) * 0.5f + static_cast<float>(c);
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                bits = __builtin_bswap32(bits);
                std::memcpy(&block[static_cast<std::size_t>(k) * rowBytes + 4 * c], &bits, 4);
            }
        fits_write_tblbytes(file, first + 1, 1, n * static_cast<long long>(rowBytes), block.data(),
                            &status);
    }
    fits_close_file(file, &status);
    if (status != 0) {
        char text[FLEN_STATUS];
        fits_get_errstatus(status, text);
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), text);
        return 1;
    }
    return 0;
}
