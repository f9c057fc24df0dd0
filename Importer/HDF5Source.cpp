#include "HDF5Source.h"

#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <type_traits>

#include "BlockMemory.h"
#include "FileIO.h"
#include "OrderedBlocks.h"
#include "OutputWrites.h"
#include "QbtHeader.h"

namespace quarno {

static_assert(std::is_same<hid_t, int64_t>::value, "HDF5 identifiers are kept as int64_t");

namespace {

// Ranks above this are refused; HDF5 itself stops at 32, so only a future
// library could hand one over.
const int kMaxRank = 1000;

// Sizes of the blocks read. A block of 1 MiB stays in cache from the read
// through the transposition to the writes, which is measurably faster than
// blocks of MAX_LOAD rows. Wide datasets take larger blocks, so that every
// column still gets at least kMinBlockRows values per write, up to the room
// of kBlockColumns full-length columns; wider ones are read in groups of
// columns. Tests shrink all of it through chunkRows.
const uint64_t kCacheBlockValues = 262144;
const uint64_t kMinBlockRows = 16384;
const uint64_t kBlockColumns = 8;

// Values of a block transposed at a time: 64 KiB, well inside the L2 cache.
const uint64_t kTileValues = 16384;

// HDF5 prints its whole error stack for every failed call unless told not
// to; the reader prints its own one-line messages instead. The handler is
// per thread in a thread-safe HDF5 and is given back as it was found.
class QuietHdf5Errors {
public:
    QuietHdf5Errors()
    {
        saved_ = H5Eget_auto2(H5E_DEFAULT, &function_, &data_) >= 0;
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    ~QuietHdf5Errors()
    {
        if (saved_)
            H5Eset_auto2(H5E_DEFAULT, function_, data_);
    }
    QuietHdf5Errors(const QuietHdf5Errors&) = delete;
    QuietHdf5Errors& operator=(const QuietHdf5Errors&) = delete;

private:
    H5E_auto2_t function_ = nullptr;
    void* data_ = nullptr;
    bool saved_ = false;
};

// An HDF5 identifier closed on every path; close() reports the status for
// the paths that check it.
class Hdf5Id {
public:
    Hdf5Id(hid_t id, herr_t (*closer)(hid_t)) : id_(id), closer_(closer) {}
    ~Hdf5Id()
    {
        if (id_ >= 0)
            closer_(id_);
    }
    Hdf5Id(const Hdf5Id&) = delete;
    Hdf5Id& operator=(const Hdf5Id&) = delete;

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    bool close()
    {
        const hid_t id = id_;
        id_ = -1;
        return id < 0 || closer_(id) >= 0;
    }

private:
    hid_t id_;
    herr_t (*closer_)(hid_t);
};

// The discovery visit: one line per object on stdout, dataset paths
// collected in the list that data points to.
herr_t file_info(hid_t, const char* name, const H5O_info_t* info, void* data)
{
    auto* found = static_cast<std::vector<std::string>*>(data);
    switch (info->type) {
    case H5O_TYPE_GROUP:
        std::cout << "Object with name " << name << " is a group\n";
        break;
    case H5O_TYPE_DATASET:
        std::cout << " Object with name " << name << " is a dataset\n";
        try {
            found->push_back(name);
        } catch (const std::exception&) {
            return -1; // no exception may cross the library
        }
        break;
    default:
        std::cout << " Unable to identify an object\n";
        break;
    }
    return 0;
}

const char* typeClassName(H5T_class_t typeClass)
{
    switch (typeClass) {
    case H5T_INTEGER:
        return "integer";
    case H5T_FLOAT:
        return "float";
    case H5T_TIME:
        return "time";
    case H5T_STRING:
        return "string";
    case H5T_BITFIELD:
        return "bitfield";
    case H5T_OPAQUE:
        return "opaque";
    case H5T_COMPOUND:
        return "compound";
    case H5T_REFERENCE:
        return "reference";
    case H5T_ENUM:
        return "enum";
    case H5T_VLEN:
        return "variable length";
    case H5T_ARRAY:
        return "array";
    default:
        return "unknown";
    }
}

// Only integers and floats are numbers that convert to float32 value by
// value; an enumeration (PyTables writes them) is read as the integers it
// stores, its base type being an integer type. The other classes are refused
// here, by name, before any output exists, rather than by a failed
// conversion in the middle of the data.
bool checkNumberType(hid_t dataset, const std::string& path)
{
    Hdf5Id type(H5Dget_type(dataset), H5Tclose);
    const H5T_class_t typeClass = type.valid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
    if (typeClass == H5T_INTEGER || typeClass == H5T_FLOAT || typeClass == H5T_ENUM)
        return true;
    if (typeClass == H5T_NO_CLASS)
        std::cerr << "HDF5 Importer: cannot read the type of dataset " << path << std::endl;
    else
        std::cerr << "HDF5 Importer: dataset " << path << " has type class "
                  << typeClassName(typeClass) << ", which cannot be imported" << std::endl;
    return false;
}

void reportAbort(const std::string& line)
{
    std::cerr << line << std::endl;
    std::cerr << "Operation Aborted" << std::endl;
}

bool writeValues(int fd, const float* values, uint64_t count, uint64_t valueOffset,
                 const std::string& path)
{
    if (writeAt(fd, values, count * sizeof(float), static_cast<off_t>(valueOffset * sizeof(float))))
        return true;
    std::cerr << "HDF5 Importer: cannot write file " << path << ": " << std::strerror(errno)
              << std::endl;
    return false;
}

// Scalar moves of the values in rows [r0, r1) and positions [o0, o1) of a
// row-major block to their columns.
void moveValues(const float* in, uint64_t n, uint64_t rowValues, const uint64_t* columnOf,
                float* columns, uint64_t r0, uint64_t r1, uint64_t o0, uint64_t o1)
{
    for (uint64_t o = o0; o < o1; ++o) {
        float* out = columns + columnOf[o] * n;
        for (uint64_t r = r0; r < r1; ++r)
            out[r] = in[r * rowValues + o];
    }
}

// Row-major block of n rows of rowValues values to one run of n values per
// column (position o of a row goes to column columnOf[o]), a tile of rows
// at a time so that the tile stays in cache while every column takes its
// part of it. Four rows by four positions move as one SSE2 transposition
// (the values' bits are moved, never computed on); the edges one by one.
void transposeBlock(const float* in, uint64_t n, uint64_t rowValues,
                    const std::vector<uint64_t>& columnOf, float* columns)
{
    const uint64_t* const to = columnOf.data();
    const uint64_t tileRows = std::max<uint64_t>(4, kTileValues / rowValues / 4 * 4);
    const uint64_t quadPositions = rowValues / 4 * 4;
    for (uint64_t r0 = 0; r0 < n; r0 += tileRows) {
        const uint64_t r1 = std::min(n, r0 + tileRows);
        const uint64_t quadEnd = r0 + (r1 - r0) / 4 * 4;
#if defined(__SSE2__)
        for (uint64_t o = 0; o < quadPositions; o += 4) {
            float* const c0 = columns + to[o] * n;
            float* const c1 = columns + to[o + 1] * n;
            float* const c2 = columns + to[o + 2] * n;
            float* const c3 = columns + to[o + 3] * n;
            for (uint64_t r = r0; r < quadEnd; r += 4) {
                const float* row = in + r * rowValues + o;
                __m128 a = _mm_loadu_ps(row);
                __m128 b = _mm_loadu_ps(row + rowValues);
                __m128 c = _mm_loadu_ps(row + 2 * rowValues);
                __m128 d = _mm_loadu_ps(row + 3 * rowValues);
                _MM_TRANSPOSE4_PS(a, b, c, d);
                _mm_storeu_ps(c0 + r, a);
                _mm_storeu_ps(c1 + r, b);
                _mm_storeu_ps(c2 + r, c);
                _mm_storeu_ps(c3 + r, d);
            }
        }
        moveValues(in, n, rowValues, to, columns, quadEnd, r1, 0, quadPositions);
#else
        moveValues(in, n, rowValues, to, columns, r0, r1, 0, quadPositions);
#endif
        moveValues(in, n, rowValues, to, columns, r0, r1, quadPositions, rowValues);
    }
}

// Float storage for blocks (see BlockMemory).
class BlockBuffer {
public:
    // Room for at least values floats; false after one line when memory
    // runs out. The contents are not kept.
    bool reserve(uint64_t values)
    {
        if (values <= capacity_)
            return true;
        capacity_ = 0;
        try {
            if (values > SIZE_MAX / sizeof(float))
                throw std::bad_alloc();
            memory_.resize(static_cast<std::size_t>(values * sizeof(float)));
        } catch (const std::bad_alloc&) {
            std::cerr << "HDF5 Importer: not enough memory for " << values << " values"
                      << std::endl;
            return false;
        }
        capacity_ = memory_.size() / sizeof(float);
        return true;
    }
    float* data() { return memory_.floats(); }
    // Pages of values [first, first + count) in place.
    void populate(uint64_t first, uint64_t count) const
    {
        memory_.populate(first * sizeof(float), count * sizeof(float));
    }

private:
    BlockMemory memory_;
    uint64_t capacity_ = 0;
};

// Selects the box (start, count) in the dataset's file space and reads it,
// converted to float32, into values; the box holds n elements. False with
// the line to print in failure.
bool readBox(hid_t dataset, hid_t fileSpace, const std::vector<hsize_t>& start,
             const std::vector<hsize_t>& count, hsize_t n, float* values, std::string& failure)
{
    if (H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start.data(), nullptr, count.data(),
                            nullptr) < 0) {
        failure = "Invalid hyperslab selection. Importer Aborted";
        return false;
    }
    Hdf5Id memorySpace(H5Screate_simple(1, &n, &n), H5Sclose);
    if (!memorySpace.valid() || H5Dread(dataset, H5T_NATIVE_FLOAT, memorySpace.get(), fileSpace,
                                        H5P_DEFAULT, values) < 0) {
        failure = "Invalid hyperslab read. Importer Aborted";
        return false;
    }
    if (!memorySpace.close()) {
        failure = "HDF5 Importer: cannot release a memory dataspace";
        return false;
    }
    return true;
}

// The selected rows of a dataset whose file holds its elements as one run
// of native float32 values, in HDF5's order, past any filter: those rows
// can be read from the file by plain positioned reads, on any thread and
// side by side, where reads through HDF5 go one at a time.
struct StoredRows {
    int fd = -1;           // the library's own descriptor of the file
    uint64_t offset = 0;   // file offset of the selection's first row
    uint64_t rowBytes = 0; // bytes of one row of the dataset

    // Rows [first, first + n) of the selection into values; false with the
    // line to print in failure.
    bool read(uint64_t first, uint64_t n, float* values, std::string& failure) const
    {
        const std::size_t size = static_cast<std::size_t>(n * rowBytes);
        const ssize_t got = readAt(fd, values, size, static_cast<off_t>(offset + first * rowBytes));
        if (got >= 0 && static_cast<std::size_t>(got) == size)
            return true;
        failure = "Invalid hyperslab read. Importer Aborted";
        return false;
    }
};

// Whether the rows selected by start and count (whole rows: every
// dimension after the first taken whole) of a dataset of extent dims can
// be read as StoredRows: contiguous storage without filters or external
// files, native float32 elements, a file opened by the plain POSIX driver
// and long enough for the whole dataset. Prints nothing: anything else is
// read through HDF5, which reports what it meets.
bool findStoredRows(hid_t file, hid_t dataset, const std::vector<hsize_t>& dims,
                    const std::vector<hsize_t>& start, const std::vector<hsize_t>& count,
                    StoredRows& rowsOut)
{
    if (start[0] > dims[0] || count[0] > dims[0] - start[0])
        return false;
    uint64_t rowValues = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) {
        if (start[k] != 0 || count[k] != dims[k])
            return false;
        rowValues *= dims[k];
    }
    Hdf5Id create(H5Dget_create_plist(dataset), H5Pclose);
    Hdf5Id type(H5Dget_type(dataset), H5Tclose);
    if (!create.valid() || !type.valid() || H5Pget_layout(create.get()) != H5D_CONTIGUOUS ||
        H5Pget_nfilters(create.get()) != 0 || H5Pget_external_count(create.get()) != 0 ||
        H5Tequal(type.get(), H5T_NATIVE_FLOAT) <= 0)
        return false;
    const haddr_t address = H5Dget_offset(dataset);
    if (address == HADDR_UNDEF)
        return false;
    Hdf5Id access(H5Fget_access_plist(file), H5Pclose);
    void* handle = nullptr;
    if (!access.valid() || H5Pget_driver(access.get()) != H5FD_SEC2 ||
        H5Fget_vfd_handle(file, access.get(), &handle) < 0 || handle == nullptr)
        return false;
    const int fd = *static_cast<int*>(handle);
    uint64_t rowBytes = 0, bytes = 0, end = 0;
    if (__builtin_mul_overflow(rowValues, sizeof(float), &rowBytes) ||
        __builtin_mul_overflow(rowBytes, static_cast<uint64_t>(dims[0]), &bytes) ||
        __builtin_add_overflow(static_cast<uint64_t>(address), bytes, &end) ||
        end > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) < end)
        return false;
    rowsOut.fd = fd;
    rowsOut.rowBytes = rowBytes;
    rowsOut.offset = static_cast<uint64_t>(address) + static_cast<uint64_t>(start[0]) * rowBytes;
    return true;
}

// The selection (start, count) of a dataset as StoredRows when
// findStoredRows allows it and its first rows (taken in all) read the same
// as HDF5 reads them, bit for bit: the descriptor and offset come from the
// library, and a file it reads otherwise is left to it.
bool readsStoredRows(hid_t dataset, hid_t fileSpace, const std::vector<hsize_t>& start,
                     const std::vector<hsize_t>& count, uint64_t taken, StoredRows& stored)
{
    const int rank = H5Sget_simple_extent_ndims(fileSpace);
    if (rank < 1 || static_cast<std::size_t>(rank) != start.size())
        return false;
    std::vector<hsize_t> dims(start.size());
    const hid_t file = H5Iget_file_id(dataset);
    Hdf5Id fileHold(file, H5Fclose);
    if (!fileHold.valid() || H5Sget_simple_extent_dims(fileSpace, dims.data(), nullptr) < 0 ||
        !findStoredRows(file, dataset, dims, start, count, stored))
        return false;
    const uint64_t probeRows = std::min<uint64_t>(taken, 1 + 4096 / stored.rowBytes);
    const uint64_t values = probeRows * stored.rowBytes / sizeof(float);
    std::vector<float> direct(values), library(values);
    std::vector<hsize_t> box(count);
    box[0] = probeRows;
    std::string failure;
    return stored.read(0, probeRows, direct.data(), failure) &&
           readBox(dataset, fileSpace, start, box, values, library.data(), failure) &&
           std::memcmp(direct.data(), library.data(), values * sizeof(float)) == 0;
}

// Column (in column order) of every value of one row of a table block. A
// block row holds dimensions 1 .. rank - 1 with the last one fastest (HDF5
// order), narrowed on the last dimension to width indices; columns run with
// dimension 1 fastest.
std::vector<uint64_t> blockColumns(const Hdf5Selection& selection, uint64_t width)
{
    const std::size_t rank = selection.rank();
    std::vector<uint64_t> extent(selection.count.begin(), selection.count.end());
    extent[rank - 1] = width;
    uint64_t values = 1;
    for (std::size_t k = 1; k < rank; ++k)
        values *= extent[k];
    std::vector<uint64_t> columnOf(values);
    std::vector<uint64_t> index(rank, 0);
    for (uint64_t o = 0; o < values; ++o) {
        uint64_t column = 0;
        for (std::size_t k = rank - 1; k >= 1; --k)
            column = column * extent[k] + index[k];
        columnOf[o] = column;
        for (std::size_t k = rank - 1; k >= 1 && ++index[k] == extent[k]; --k)
            index[k] = 0;
    }
    return columnOf;
}

} // namespace

// The buffers of a table import: blocks as read, one per reading thread,
// and blocks transposed (or as read, for a single column), one per block
// held between its reading and its writing.
struct HDF5Source::BlockBuffers {
    BlockBuffer memory; // all of them, in one piece
    uint64_t values = 0; // floats per buffer
    unsigned readBuffers = 0;
    unsigned slots = 0;

    // Room for blocks of values floats: readers threads (0 for reads on
    // the calling thread) and slots blocks held; read buffers only for
    // blocks that are transposed. False after one line when memory runs out.
    bool reserve(unsigned readers, unsigned heldBlocks, uint64_t blockValues, bool transposed)
    {
        const unsigned reads = transposed ? std::max(readers, 1u) : 0;
        const uint64_t count = reads + heldBlocks;
        if (blockValues > UINT64_MAX / count || !memory.reserve(blockValues * count))
            return false;
        values = blockValues;
        readBuffers = reads;
        slots = heldBlocks;
        return true;
    }
    float* read(unsigned reader) { return memory.data() + reader * values; }
    float* held(unsigned slot) { return memory.data() + (readBuffers + slot) * values; }
    // The pages of the buffers block b is the first to use, put in place by
    // the thread that reads it.
    void populateFor(uint64_t b, unsigned slot, unsigned reader) const
    {
        if (b < readBuffers && reader < readBuffers)
            memory.populate(reader * values, values);
        if (b < slots)
            memory.populate((readBuffers + slot) * values, values);
    }
};

HDF5Source::~HDF5Source()
{
    QuietHdf5Errors quiet;
    closeFile();
}

bool HDF5Source::closeFile()
{
    if (fileId < 0)
        return true;
    const hid_t id = fileId;
    fileId = -1;
    return H5Fclose(id) >= 0;
}

int HDF5Source::readHeader()
{
    QuietHdf5Errors quiet;
    try {
        return settleImport();
    } catch (const std::exception& error) { // memory for names and records
        std::cerr << "HDF5 Importer: " << pointsFileName << ": " << error.what() << std::endl;
        closeFile();
        return 1;
    }
}

int HDF5Source::settleImport()
{
    headerFailed = false;
    closeFile();
    datasets.clear();
    hyperdefs.clear();

    fileId = H5Fopen(pointsFileName.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (fileId < 0) {
        std::cerr << "HDF5 Error. Invalid hdf5 filename. File not opened. Importer aborted."
                  << std::endl;
        return 2;
    }
    int result = 0;
    if (!settleDatasets(result)) {
        closeFile();
        return result;
    }
    nDatasets = static_cast<int32_t>(datasets.size());
    if (nDatasets == 0) {
        std::cerr << "HDF5 Error. Invalid datasets. Importer aborted." << std::endl;
        closeFile();
        return 2;
    }
    if (!checkhyperslab()) {
        headerFailed = true;
        closeFile();
        return 1;
    }
    // The data file and its header must carry the same name.
    pointsBinaryName = completeBinName(pointsBinaryName);
    if (!makeHeader(rows, pointsBinaryName, fieldNames, cellSize, cellComp,
                    headerTableOrVolume)) {
        closeFile();
        return 1;
    }
    return 0;
}

// The listed datasets that exist, or, with no list, every dataset of the
// file in visit order. False with result set when the import cannot go on.
bool HDF5Source::settleDatasets(int& result)
{
    const std::vector<std::string> words = splitDatasetWords(datasetList);
    for (const std::string& word : words) {
        const htri_t exists = H5Lexists(fileId, word.c_str(), H5P_DEFAULT);
        if (exists > 0) {
            datasets.push_back(word);
        } else if (exists == 0) {
            std::cerr << "Invalid dataset " << word << std::endl;
        } else {
            std::cerr << "Error hdf5 file searching for dataset" << word << std::endl;
            std::cerr << "Operation aborted" << std::endl;
            result = 3;
            return false;
        }
    }
    if (!words.empty())
        return true;

    commonString.clear();
    const herr_t visited =
        H5Ovisit(fileId, H5_INDEX_NAME, H5_ITER_NATIVE, file_info, &commonString);
    std::cout.flush();
    if (visited < 0) {
        std::cerr << "HDF5 Error. Cannot visit the objects of " << pointsFileName
                  << ". Importer aborted." << std::endl;
        result = 2;
        return false;
    }
    datasets.insert(datasets.end(), commonString.begin(), commonString.end());
    return true;
}

bool HDF5Source::checkhyperslab()
{
    rows = 0;
    const bool volume = headerTableOrVolume == "volume";
    for (const std::string& path : datasets) {
        if (!checkDataset(path, volume))
            return false;
    }
    if (volume) {
        // The grid's first count is the fastest-varying axis, which in HDF5
        // is the last dimension: row i + j*nx + k*nx*ny is cell (i, j, k).
        const std::vector<uint64_t>& count = hyperdefs.front().count;
        cellComp[0] = static_cast<double>(count[2]);
        cellComp[1] = static_cast<double>(count[1]);
        cellComp[2] = static_cast<double>(count[0]);
        rows = count[0] * count[1] * count[2];
    }
    return true;
}

// Opens one dataset, settles its selection and appends its record and
// column names. False after the message when the import must stop.
bool HDF5Source::checkDataset(const std::string& path, bool volume)
{
    Hdf5Id dataset(H5Dopen2(fileId, path.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataset.valid()) {
        reportAbort("HDF5 Importer: object " + path + " is not a dataset that can be opened.");
        return false;
    }
    if (!checkNumberType(dataset.get(), path))
        return false;
    Hdf5Id space(H5Dget_space(dataset.get()), H5Sclose);
    const int rank = space.valid() ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0) {
        reportAbort("HDF5 Importer: cannot read the dataspace of dataset " + path);
        return false;
    }
    if (volume && rank != 3) {
        reportAbort("HDF5 Importer: volume option is given but dataset " + path +
                    " has rank= " + std::to_string(rank) + " . The rank must be 3.");
        return false;
    }
    if (rank > kMaxRank) {
        reportAbort("HDF5 Importer: dataset " + path + " has rank= " + std::to_string(rank) +
                    " . The rank must be lower tha 1000.");
        return false;
    }
    if (rank == 0) {
        reportAbort("HDF5 Importer: dataset " + path +
                    " has rank= 0 . A scalar dataset cannot be imported.");
        return false;
    }
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
    if (H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) < 0) {
        reportAbort("HDF5 Importer: cannot read the dataspace of dataset " + path);
        return false;
    }

    Hdf5Selection selection = wholeDataset(path, std::vector<uint64_t>(dims.begin(), dims.end()));
    if (!applyHyperslabEntries(hyperslab, selection, std::cerr))
        return false;
    for (uint64_t count : selection.count) {
        if (count == 0) {
            reportAbort("HDF5 Importer: dataset " + path +
                        " has invalid count number. The count number must be greater than 0.");
            return false;
        }
    }
    reduceCounts(selection, volume, std::cerr);

    if (volume) {
        fieldNames.push_back(path);
        if (!hyperdefs.empty()) {
            const Hdf5Selection& first = hyperdefs.front();
            for (std::size_t k = 0; k < 3; ++k) {
                if (selection.count[k] == first.count[k])
                    continue;
                std::cerr << "HDF5 Importer: dataset " << path
                          << " has hyperslab  extension on rank " << k << " equal to "
                          << selection.count[k] << std::endl;
                std::cerr << "This is different from dataset " << first.name << " that is "
                          << first.count[k] << std::endl;
                std::cerr << "Operation Aborted" << std::endl;
                return false;
            }
        }
    } else {
        const std::vector<std::string> names = tableColumnNames(selection);
        fieldNames.insert(fieldNames.end(), names.begin(), names.end());
        // The longest dataset fixes the table's rows; shorter columns end
        // with the missing value.
        rows = std::max(rows, selection.count[0]);
    }
    hyperdefs.push_back(std::move(selection));

    if (!space.close() || !dataset.close()) {
        reportAbort("HDF5 Importer: cannot close dataset " + path);
        return false;
    }
    return true;
}

int HDF5Source::readData()
{
    if (headerFailed || fileId < 0)
        return 1;
    QuietHdf5Errors quiet;
    const bool volume = headerTableOrVolume == "volume";

    // Through a link to its target; a device in place; a pipe refused, as
    // the columns are written at positions.
    std::string reason;
    const int fd = openOutputDirectly(pointsBinaryName, OutputAccess::Seeking, reason);
    bool complete = false;
    if (fd < 0) {
        reportAbort("HDF5 Importer: unable to open file " + pointsBinaryName);
    } else {
        try {
            complete = volume ? readVolume(fd) : readTable(fd);
        } catch (const std::exception& error) {
            std::cerr << "HDF5 Importer: " << pointsFileName << ": " << error.what() << std::endl;
        }
        if (close(fd) != 0 && complete) {
            std::cerr << "HDF5 Importer: cannot write file " << pointsBinaryName << ": "
                      << std::strerror(errno) << std::endl;
            complete = false;
        }
    }
    if (!closeFile() && complete) {
        std::cerr << "HDF5 Importer: cannot close file " << pointsFileName << std::endl;
        complete = false;
    }
    if (complete)
        return 0;
    // The header was written first; without the data it would promise rows
    // that are not there.
    // Only regular files go: a link stays, a device or pipe is never removed.
    if (fd >= 0)
        removeOutput(pointsBinaryName);
    removeOutput(pointsBinaryName + ".head");
    return 1;
}

bool HDF5Source::readTable(int fd)
{
    uint64_t columns = 0;
    for (const Hdf5Selection& selection : hyperdefs)
        columns += tableColumnCount(selection);
    uint64_t bytes = 0;
    if (!__builtin_mul_overflow(rows, columns * sizeof(float), &bytes))
        allocateOutputSpace(fd, bytes);
    BlockBuffers buffers;
    uint64_t firstColumn = 0;
    for (const Hdf5Selection& selection : hyperdefs) {
        if (!readTableDataset(fd, selection, firstColumn, buffers))
            return false;
        firstColumn += tableColumnCount(selection);
    }
    return true;
}

// Writes the columns of one dataset, from column firstColumn on. All
// columns are read together, a block of rows at a time, and transposed in
// memory; only when one row of the dataset is too large for a block are the
// columns taken in groups of indices of the last dimension.
bool HDF5Source::readTableDataset(int fd, const Hdf5Selection& selection, uint64_t firstColumn,
                                  BlockBuffers& buffers)
{
    const std::string& path = selection.name;
    Hdf5Id dataset(H5Dopen2(fileId, path.c_str(), H5P_DEFAULT), H5Dclose);
    Hdf5Id fileSpace(dataset.valid() ? H5Dget_space(dataset.get()) : -1, H5Sclose);
    if (!fileSpace.valid()) {
        std::cerr << "HDF5 Importer: cannot open dataset " << path << std::endl;
        return false;
    }
    const std::size_t rank = selection.rank();
    const uint64_t columnCount = tableColumnCount(selection);
    const uint64_t taken = std::min(selection.count[0], rows);

    // Columns per index of the last dimension, and that dimension's count.
    uint64_t perSlice = 1;
    for (std::size_t k = 1; k + 1 < rank; ++k)
        perSlice *= selection.count[k];
    const uint64_t lastCount = rank > 1 ? selection.count[rank - 1] : 1;
    const uint64_t rowLimit = std::min<uint64_t>(chunkRows(MAX_LOAD), MAX_LOAD);
    const uint64_t maxValues = kBlockColumns * rowLimit;
    const uint64_t minRows = std::min({kMinBlockRows, rowLimit, std::max<uint64_t>(taken, 1)});
    const uint64_t groupWidth =
        perSlice == 0 ? 1
                      : std::max<uint64_t>(1, std::min(lastCount, maxValues / (perSlice * minRows)));

    std::vector<hsize_t> start(rank), count(rank);
    for (std::size_t k = 0; k < rank; ++k) {
        start[k] = static_cast<hsize_t>(selection.start[k]);
        count[k] = selection.count[k];
    }
    StoredRows stored;
    const bool direct = columnCount > 0 && taken > 0 && groupWidth >= lastCount &&
                        readsStoredRows(dataset.get(), fileSpace.get(), start, count, taken,
                                        stored);

    // HDF5 takes one call at a time, so reads through it keep one thread
    // busy beside this one, which writes; reads of the file itself keep
    // several. Each holds the block it reads, and the blocks read wait in
    // slots for their writing.
    const unsigned threads = runSettings.threadCount();
    const unsigned readers =
        threads < 2 ? 0 : direct ? blockReaders(threads) : 1;
    for (uint64_t group = 0; columnCount > 0 && group < lastCount; group += groupWidth) {
        const uint64_t width = std::min(groupWidth, lastCount - group);
        const uint64_t rowValues = perSlice * width; // columns in this group
        const uint64_t groupFirst = firstColumn + perSlice * group;
        const uint64_t blockRows = std::max<uint64_t>(
            1, std::min({std::max(kCacheBlockValues / rowValues, minRows), rowLimit,
                         std::max<uint64_t>(taken, 1), maxValues / rowValues}));
        std::vector<uint64_t> columnOf;
        if (rowValues > 1)
            columnOf = blockColumns(selection, width);
        if (rank > 1) {
            start[rank - 1] = static_cast<hsize_t>(selection.start[rank - 1]) + group;
            count[rank - 1] = width;
        }
        // Consecutive blocks are written together, a piece of each column
        // of every block in one call: blocks of narrow rows give pieces too
        // small for a call of their own.
        const BlockPlan plan =
            writerPlan((taken + blockRows - 1) / blockRows, blockRows * sizeof(float), readers);
        if (!buffers.reserve(readers, plan.slots, blockRows * rowValues, rowValues > 1))
            return false;

        const auto readBlock = [&](uint64_t b, unsigned slot, unsigned reader,
                                   std::string& failure) {
            QuietHdf5Errors quietReader; // the handler is per thread
            buffers.populateFor(b, slot, reader);
            const uint64_t done = b * blockRows;
            const uint64_t n = std::min(blockRows, taken - done);
            float* const target = rowValues > 1 ? buffers.read(reader) : buffers.held(slot);
            if (direct) {
                if (!stored.read(done, n, target, failure))
                    return false;
            } else {
                std::vector<hsize_t> from(start), box(count);
                from[0] = static_cast<hsize_t>(selection.start[0]) + done;
                box[0] = n;
                if (!readBox(dataset.get(), fileSpace.get(), from, box, n * rowValues, target,
                             failure))
                    return false;
            }
            if (rowValues > 1)
                transposeBlock(target, n, rowValues, columnOf, buffers.held(slot));
            return true;
        };
        std::vector<iovec> pieces;
        const auto writeBlocks = [&](uint64_t first, uint64_t blocks) {
            const uint64_t done = first * blockRows;
            for (uint64_t c = 0; c < rowValues; ++c) {
                pieces.clear();
                for (uint64_t b = first; b < first + blocks; ++b) {
                    const uint64_t n = std::min(blockRows, taken - b * blockRows);
                    float* const values = buffers.held(static_cast<unsigned>(b % plan.slots));
                    pieces.push_back({values + c * n, n * sizeof(float)});
                }
                const uint64_t at = ((groupFirst + c) * rows + done) * sizeof(float);
                if (!writePiecesAt(fd, pieces, static_cast<off_t>(at))) {
                    std::cerr << "HDF5 Importer: cannot write file " << pointsBinaryName << ": "
                              << std::strerror(errno) << std::endl;
                    return false;
                }
            }
            return true;
        };
        if (runOrderedBlocks(plan, readBlock, writeBlocks) != 0)
            return false;
    }

    // A dataset shorter than the table ends its columns with missing values.
    if (taken < rows && columnCount > 0) {
        const uint64_t missing = rows - taken;
        const std::vector<float> fill(std::min<uint64_t>(missing, MAX_LOAD), missingValue);
        for (uint64_t c = 0; c < columnCount; ++c) {
            for (uint64_t done = 0; done < missing; done += fill.size()) {
                const uint64_t n = std::min<uint64_t>(fill.size(), missing - done);
                if (!writeValues(fd, fill.data(), n, (firstColumn + c) * rows + taken + done,
                                 pointsBinaryName))
                    return false;
            }
        }
    }

    if (!fileSpace.close() || !dataset.close()) {
        std::cerr << "HDF5 Importer: cannot close dataset " << path << std::endl;
        return false;
    }
    return true;
}

// Every dataset is one column of the volume, dimension 2 varying fastest:
// the order HDF5 stores it in, so each read is a box of whole planes, whole
// lines or a piece of one line that lands in the column as it is.
bool HDF5Source::readVolume(int fd)
{
    const uint64_t limit = std::min<uint64_t>(chunkRows(kCacheBlockValues), MAX_LOAD);
    BlockBuffer block;
    if (!block.reserve(std::min(rows, limit)))
        return false;
    for (std::size_t d = 0; d < hyperdefs.size(); ++d) {
        const Hdf5Selection& selection = hyperdefs[d];
        Hdf5Id dataset(H5Dopen2(fileId, selection.name.c_str(), H5P_DEFAULT), H5Dclose);
        Hdf5Id fileSpace(dataset.valid() ? H5Dget_space(dataset.get()) : -1, H5Sclose);
        if (!fileSpace.valid()) {
            std::cerr << "HDF5 Importer: cannot open dataset " << selection.name << std::endl;
            return false;
        }
        const uint64_t c0 = selection.count[0], c1 = selection.count[1], c2 = selection.count[2];
        const uint64_t plane = c1 * c2;
        std::vector<hsize_t> start(3), count(3);
        for (uint64_t done = 0; done < rows;) {
            const uint64_t i = done / plane, j = (done / c2) % c1, k = done % c2;
            if (plane <= limit)
                count = {std::min(limit / plane, c0 - i), c1, c2};
            else if (c2 <= limit)
                count = {1, std::min(limit / c2, c1 - j), c2};
            else
                count = {1, 1, std::min(limit, c2 - k)};
            start = {static_cast<hsize_t>(selection.start[0]) + i,
                     static_cast<hsize_t>(selection.start[1]) + j,
                     static_cast<hsize_t>(selection.start[2]) + k};
            const uint64_t n = count[0] * count[1] * count[2];
            std::string failure;
            if (!readBox(dataset.get(), fileSpace.get(), start, count, n, block.data(), failure)) {
                std::cerr << failure << std::endl;
                return false;
            }
            if (!writeValues(fd, block.data(), n, d * rows + done, pointsBinaryName))
                return false;
            done += n;
        }
        if (!fileSpace.close() || !dataset.close()) {
            std::cerr << "HDF5 Importer: cannot close dataset " << selection.name << std::endl;
            return false;
        }
    }
    return true;
}

} // namespace quarno
