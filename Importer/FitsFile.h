#ifndef QUARNO_FITSFILE_H
#define QUARNO_FITSFILE_H

// Internal to the importer's FITS readers (FitsTableSource, FitsImageSource):
// an open FITS file with its CFITSIO status word, the HDU selection both
// readers share, and the data file they write. Not part of the library's
// interface: it exposes CFITSIO types.

#include <fitsio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ImportFiles.h"

namespace quarno {

// A FITS file opened read-only. CFITSIO routines do nothing while the status
// word holds an error, so every call is checked where it is made and the
// word cleared only when an error is expected and tolerated.
class FitsFile {
public:
    FitsFile() = default;
    ~FitsFile();
    FitsFile(const FitsFile&) = delete;
    FitsFile& operator=(const FitsFile&) = delete;

    // The path goes to CFITSIO unchanged, so its extended file names
    // ("table.fits[EVENTS]", "image.fits[2]") select an HDU at the open.
    bool open(const std::string& path);
    // Closes the file; false (status set) when CFITSIO reports an error.
    bool close();

    fitsfile* handle() const { return file_; }
    int* status() { return &status_; }
    bool failed() const { return status_ != 0; }
    void clearStatus() { status_ = 0; }
    // "<CFITSIO's text> (status <n>)" for the current status word.
    std::string errorText() const;

private:
    fitsfile* file_ = nullptr;
    int status_ = 0;
};

// The HDU a FITS reader works on, after selectHdu.
struct SelectedHdu {
    int number = 0; // absolute HDU number, 1 for the primary HDU
    int type = 0;   // IMAGE_HDU, ASCII_TBL or BINARY_TBL
};

// Opens path and makes HDU hdu current; an hdu below 1 keeps the HDU that the
// open selected (the primary HDU for a plain path). Prints one line and
// returns false when the file cannot be opened, holds fewer than hdu HDUs, or
// the HDU cannot be reached.
bool selectHdu(FitsFile& file, const std::string& path, int32_t hdu, SelectedHdu& selected);

// "HDU <n> of <path>", for messages.
std::string describeHdu(const std::string& path, int hduNumber);

// The rows of the current binary-table HDU, read by positioned reads on a
// descriptor of its own: threads can read them side by side, where reads
// through CFITSIO go one at a time through its buffers, and the rows come
// straight into the caller's buffer.
class TableRows {
public:
    TableRows() = default;
    ~TableRows();
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;

    // False, printing nothing, unless the HDU lies in a local regular file
    // that holds rows rows of rowBytes bytes whole, and whose first bytes
    // are those CFITSIO reads: anything else is left to CFITSIO, which
    // reports what it meets. Leaves the file's status word as it was.
    bool open(FitsFile& file, uint64_t rowBytes, uint64_t rows);
    // Rows [first, first + count) into buffer. False with the system's
    // reason set on failure.
    bool read(uint64_t first, uint64_t count, unsigned char* buffer, std::string& reason) const;

private:
    int fd_ = -1;
    uint64_t dataStart_ = 0;
    uint64_t rowBytes_ = 0;
};

} // namespace quarno

#endif
