// Writes the HDF5 input of bench/import_hdf5.sh: one float32 dataset
// "table" of shape (rows, columns), contiguous, filled with pseudo-random
// values one block of rows at a time.
// Usage: bench_make_hdf5_table <file> <rows> <columns>

#include <hdf5.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "Usage: bench_make_hdf5_table <file> <rows> <columns>" << std::endl;
        return 1;
    }
    const hsize_t rows = std::stoull(argv[2]), columns = std::stoull(argv[3]);
    const hsize_t dims[2] = {rows, columns};
    const hid_t file = H5Fcreate(argv[1], H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    // A failed file or dataspace also ends up as a negative set, so the one test below covers all
    // three calls.
    const hid_t set = file < 0 || space < 0
                          ? -1
                          : H5Dcreate2(file, "table", H5T_IEEE_F32LE, space, H5P_DEFAULT,
                                       H5P_DEFAULT, H5P_DEFAULT);
    if (set < 0) {
        std::cerr << "cannot create " << argv[1] << std::endl;
        return 1;
    }
    // The buffer holds 2^20 rows whatever the table's length: 16 MiB for 4 columns.
    const hsize_t blockRows = 1 << 20;
    std::vector<float> block(blockRows * columns);
    // A fixed seed gives the same values on each run; it must not be zero, since the shifts and
    // xors below would then yield only zeros.
    uint64_t state = 88172645463325252ull;
    for (hsize_t done = 0; done < rows; done += blockRows) {
        const hsize_t n = std::min(blockRows, rows - done);
        for (hsize_t v = 0; v < n * columns; ++v) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            // The top 24 bits, shifted to -8388608..8388607, fit a float exactly, and so does the
            // division by 1024: values run from -8192 to just under 8192.
            block[v] = static_cast<float>(static_cast<int64_t>(state >> 40) - (1 << 23)) / 1024.0f;
        }
        const hsize_t start[2] = {done, 0}, count[2] = {n, columns};
        const hsize_t values = n * columns;
        // The memory side is a flat run of n * columns values, the same number as the hyperslab
        // selects; HDF5 pairs them in row-major order.
        const hid_t memory = H5Screate_simple(1, &values, nullptr);
        if (memory < 0 ||
            H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
            H5Dwrite(set, H5T_NATIVE_FLOAT, memory, space, H5P_DEFAULT, block.data()) < 0) {
            std::cerr << "cannot write " << argv[1] << std::endl;
            return 1;
        }
        // A new dataspace is made on each pass, so leaving it open would pile up identifiers.
        H5Sclose(memory);
    }
    if (H5Dclose(set) < 0 || H5Sclose(space) < 0 || H5Fclose(file) < 0) {
        std::cerr << "cannot close " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
