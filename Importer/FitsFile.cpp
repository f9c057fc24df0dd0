#include "FitsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <random>

#include "FileIO.h"
#include "StringUtils.h"

namespace quarno {

FitsFile::~FitsFile()
{
    if (file_) {
        int ignored = 0;
        fits_close_file(file_, &ignored);
    }
}

bool FitsFile::open(const std::string& path)
{
    status_ = 0;
    if (fits_open_file(&file_, path.c_str(), READONLY, &status_) != 0) {
        file_ = nullptr;
        return false;
    }
    return true;
}

bool FitsFile::close()
{
    if (!file_)
        return true;
    fitsfile* const file = file_;
    file_ = nullptr;
    return fits_close_file(file, &status_) == 0;
}

std::string FitsFile::errorText() const
{
    char text[FLEN_STATUS] = "";
    fits_get_errstatus(status_, text);
    return std::string(text) + " (status " + std::to_string(status_) + ")";
}

std::string describeHdu(const std::string& path, int hduNumber)
{
    return "HDU " + std::to_string(hduNumber) + " of " + path;
}

bool selectHdu(FitsFile& file, const std::string& path, int32_t hdu, SelectedHdu& selected)
{
    if (!file.open(path)) {
        std::cerr << "Invalid open of fitstable file. Importer aborted" << std::endl;
        return false;
    }
    int count = 0;
    if (fits_get_num_hdus(file.handle(), &count, file.status()) != 0) {
        std::cerr << "Cannot count the HDUs of " << path << ": " << file.errorText() << std::endl;
        return false;
    }
    if (count < hdu) {
        std::cerr << "Invalid fits hdu number " << hdu << " The fits table contains only " << count
                  << " hdus block" << std::endl;
        return false;
    }
    // Numbers below 1 name no HDU: the one the open selected stays current.
    if (hdu >= 1 && fits_movabs_hdu(file.handle(), hdu, nullptr, file.status()) != 0) {
        std::cerr << "Cannot move to " << describeHdu(path, hdu) << ": " << file.errorText()
                  << std::endl;
        return false;
    }
    fits_get_hdu_num(file.handle(), &selected.number);
    selected.type = 0;
    if (fits_get_hdu_type(file.handle(), &selected.type, file.status()) != 0) {
        std::cerr << "Cannot read the type of " << describeHdu(path, selected.number) << ": "
                  << file.errorText() << std::endl;
        return false;
    }
    return true;
}

TableRows::~TableRows()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TableRows::open(FitsFile& file, uint64_t rowBytes, uint64_t rows)
{
    fitsfile* const f = file.handle();
    int status = 0;
    char urlType[FLEN_FILENAME] = "", name[FLEN_FILENAME] = "";
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    // Anything but a plain disk file (a URL, a compressed file, a filtered
    // copy in memory, standard input) is read through CFITSIO.
    if (fits_url_type(f, urlType, &status) != 0 || std::strcmp(urlType, "file://") != 0 ||
        fits_file_name(f, name, &status) != 0 ||
        fits_get_hduaddrll(f, &headStart, &dataStart, &dataEnd, &status) != 0 || dataStart < 0)
        return false;
    uint64_t tableBytes = 0, end = 0;
    if (__builtin_mul_overflow(rowBytes, rows, &tableBytes) ||
        __builtin_add_overflow(static_cast<uint64_t>(dataStart), tableBytes, &end) ||
        end > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    // The name as given, HDU and filter words included: the root is the file.
    char root[FLEN_FILENAME] = "";
    if (fits_parse_rootname(name, root, &status) != 0)
        return false;
    const char* path = root;
    if (std::strncmp(path, "file://", 7) == 0)
        path += 7;
    // Not kept waiting should a pipe have taken the file's name since.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    fd_ = fd;
    struct stat info;
    // A file too short for its rows is read through CFITSIO, which says
    // where it ends.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) < end)
        return false;
    dataStart_ = static_cast<uint64_t>(dataStart);
    rowBytes_ = rowBytes;
    // The root name leads to the file CFITSIO opened unless that was
    // replaced since: the first rows must read the same both ways.
    const uint64_t probeRows = rowBytes == 0 ? 0 : std::min<uint64_t>(rows, 1 + 4096 / rowBytes);
    if (probeRows > 0) {
        std::vector<unsigned char> direct(probeRows * rowBytes), library(probeRows * rowBytes);
        std::string reason;
        if (!read(0, probeRows, direct.data(), reason) ||
            fits_read_tblbytes(f, 1, 1, static_cast<LONGLONG>(library.size()), library.data(),
                               &status) != 0 ||
            direct != library)
            return false;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool TableRows::read(uint64_t first, uint64_t count, unsigned char* buffer,
                     std::string& reason) const
{
    const std::size_t size = static_cast<std::size_t>(count * rowBytes_);
    errno = 0;
    const ssize_t got =
        readAt(fd_, buffer, size, static_cast<off_t>(dataStart_ + first * rowBytes_));
    if (got >= 0 && static_cast<std::size_t>(got) == size)
        return true;
    reason = got < 0 ? std::strerror(errno ? errno : EIO) : "the file ends before them";
    return false;
}

} // namespace quarno
