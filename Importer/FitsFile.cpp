#include "FitsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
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

void PageBuffer::resize(std::size_t bytes)
{
    const std::size_t page = 4096;
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
    data_.reset(static_cast<unsigned char*>(std::aligned_alloc(page, rounded)));
    if (!data_)
        throw std::bad_alloc();
}

} // namespace quarno
