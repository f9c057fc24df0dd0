#include "Pipes/PipeColumns.h"

#include <fcntl.h>
#include <unistd.h>

#include <vtkFloatArray.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "FileIO.h"

namespace quarno {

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
    fd_ = -1;
}

vtkSmartPointer<vtkFloatArray> PipeColumns::read(const std::string& name, int column)
{
    const int rows = options_.nRows < 0 ? 0 : options_.nRows;
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName(name.c_str());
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
    const std::uint64_t offset = static_cast<std::uint64_t>(column) *
                                 static_cast<std::uint64_t>(rows) * sizeof(float);
    const ssize_t got = readFloatsAt(fd_, values->GetPointer(0), static_cast<std::size_t>(rows),
                                     static_cast<off_t>(offset), options_.needSwap);
    if (got != rows) {
        errors_ << "Cannot read column " << name << " of " << options_.inputFile << ": "
                << (got < 0 ? std::strerror(errno) : "the file is shorter than its header says")
                << std::endl;
        return nullptr;
    }
    return values;
}

} // namespace quarno
