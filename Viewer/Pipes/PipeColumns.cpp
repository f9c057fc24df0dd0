/*
 * Fetches table columns as VTK float arrays and filters out rows that cannot be drawn. A
 * PipeColumns settles once, at construction, whether columns come from memory or the file; read
 * then opens the file on its first need and keeps the descriptor for later reads until close. A
 * pipe reads its columns first, then hands them together to keepDrawableRows, which cuts them with
 * one list of row indices so that row i still means the same record in each array.
 */
#include "Pipes/PipeColumns.h"

#include <fcntl.h>
#include <unistd.h>

#include <vtkFloatArray.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "FileIO.h"

namespace quarno {

// Both references are kept, not copied, so the options and the stream must outlive this object.
PipeColumns::PipeColumns(const QuarnoServerOptions& options, std::ostream& errors)
    : options_(options), errors_(errors),
      // A table handed over in memory has no file to fall back on.
      inMemory_((options.inMemoryTable || (options.preloadData && options.dataInMemory)) &&
                options.memoryColumns)
{
}

PipeColumns::~PipeColumns() { close(); }

bool PipeColumns::open()
{
    if (inMemory_ || fd_ >= 0)
        return true;
    fd_ = ::open(options_.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        errors_ << "Cannot open the data file " << options_.inputFile << ": "
                << std::strerror(errno) << std::endl;
        return false;
    }
    return true;
}

void PipeColumns::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the file as closed, so that the destructor after an explicit close does not close the
    // descriptor a second time.
    fd_ = -1;
}

vtkSmartPointer<vtkFloatArray> PipeColumns::read(const std::string& name, int column)
{
    const int rows = options_.nRows < 0 ? 0 : options_.nRows;
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName(name.c_str());
    // The memory road goes by name and ignores column; the last argument of SetArray, 1, tells VTK
    // not to free the borrowed block.
    if (inMemory_) {
        const auto slot = options_.memoryColumnIndex.find(name);
        const float* memory =
            slot == options_.memoryColumnIndex.end() ? nullptr
                                                      : options_.memoryColumns->slot(slot->second);
        if (!memory) {
            errors_ << "The column " << name << " is not among the columns in memory" << std::endl;
            return nullptr;
        }
        // Shared, not copied: the record that holds the memory outlives
        // the pipe, and no filter of a pipe writes into its input arrays.
        values->SetArray(const_cast<float*>(memory), rows, 1);
        return values;
    }
    if (column < 0) {
        errors_ << "The table " << options_.inputFile << " has no column " << name << std::endl;
        return nullptr;
    }
    if (!open())
        return nullptr;
    values->SetNumberOfTuples(rows);
    // Widened to 64 bits before multiplying, since the product can pass the range of int: column 3
    // of 1,000,000,000 rows starts at byte 3 * 1,000,000,000 * 4 = 12,000,000,000.
    const std::uint64_t offset = static_cast<std::uint64_t>(column) *
                                 static_cast<std::uint64_t>(rows) * sizeof(float);
    const ssize_t got = readFloatsAt(fd_, values->GetPointer(0), static_cast<std::size_t>(rows),
                                     static_cast<off_t>(offset), options_.needSwap);
    // The count is in values, not bytes; a partly filled array is dropped, not returned.
    if (got != rows) {
        errors_ << "Cannot read column " << name << " of " << options_.inputFile << ": "
                << (got < 0 ? std::strerror(errno) : "the file is shorter than its header says")
                << std::endl;
        return nullptr;
    }
    return values;
}

namespace {

bool drawable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kLargestDrawnCoordinate;
}

// The rows of `from` listed in `rows`, as a new array of the same name.
vtkSmartPointer<vtkFloatArray> rowsOf(vtkFloatArray* from, const std::vector<vtkIdType>& rows)
{
    auto to = vtkSmartPointer<vtkFloatArray>::New();
    to->SetName(from->GetName());
    to->SetNumberOfTuples(static_cast<vtkIdType>(rows.size()));
    const float* in = from->GetPointer(0);
    float* out = to->GetPointer(0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        out[i] = in[rows[i]];
    return to;
}

} // namespace

bool keepDrawableRows(const QuarnoServerOptions& options, const char* what,
                      const std::vector<vtkSmartPointer<vtkFloatArray>*>& checked,
                      const std::vector<vtkSmartPointer<vtkFloatArray>*>& carried,
                      std::ostream& errors)
{
    vtkIdType count = 0;
    // The last array sets the count, so the checked arrays must be non-null and of equal length.
    for (vtkSmartPointer<vtkFloatArray>* array : checked)
        count = (*array)->GetNumberOfTuples();
    std::vector<vtkIdType> kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (vtkIdType row = 0; row < count; ++row) {
        bool keep = true;
        for (vtkSmartPointer<vtkFloatArray>* array : checked)
            keep = keep && drawable((*array)->GetPointer(0)[row]);
        if (keep)
            kept.push_back(row);
    }
    const vtkIdType leftOut = count - static_cast<vtkIdType>(kept.size());
    // A table without rows also leaves here, as 0 - 0 = 0; otherwise nothing was dropped, and the
    // arrays stay as they came, still sharing the run's memory if they did.
    if (leftOut == 0)
        return true;
    if (kept.empty()) {
        errors << "No row of " << options.inputFile << " can be drawn: no row has " << what
               << " that are all finite and within " << kLargestDrawnCoordinate << std::endl;
        return false;
    }
    // Every view of the run leaves out the same rows: one warning says so.
    const bool warned = options.runResults && options.runResults->leftOutRowsReported;
    // Without runResults there is nowhere to note the warning, so each such view gives its own.
    if (!warned) {
        errors << "Warning: " << leftOut << " of the " << count << " rows of "
               << options.inputFile << " are left out: their " << what
               << " are not all finite and within " << kLargestDrawnCoordinate << std::endl;
        if (options.runResults)
            options.runResults->leftOutRowsReported = true;
    }
    for (vtkSmartPointer<vtkFloatArray>* array : checked)
        *array = rowsOf(*array, kept);
    // Carried slots may be null, for scalars the view does not use; the checked ones were
    // dereferenced above.
    for (vtkSmartPointer<vtkFloatArray>* array : carried) {
        if (*array)
            *array = rowsOf(*array, kept);
    }
    return true;
}

} // namespace quarno
