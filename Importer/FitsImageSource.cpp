/*
 * Turns the pixels of one image HDU into a data file of float32 columns with a header beside it.
 * readData does the whole job: it selects the HDU, turns away what is not a usable image, and has
 * layoutOf derive rows, columns and cell counts from the axis lengths. It then copies the image
 * plane by plane into a pending output file. The order matters at the end: the input must close
 * without error before the data file is committed, and the header comes last.
 */
#include "FitsImageSource.h"

#include <algorithm>
#include <iostream>
#include <new>

#include "FitsFile.h"

namespace quarno {

namespace {

// a * b, or false when the product does not fit in 64 bits.
bool multiply(uint64_t a, uint64_t b, uint64_t& product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

// A primary HDU of random groups (GROUPS = T, NAXIS1 = 0) holds a parameter
// list and an array per group, not an image; CFITSIO presents it as an
// image whose first axis has no pixels. False (status set) on a CFITSIO
// error.
bool readRandomGroups(FitsFile& file, int hduNumber, bool& groups)
{
    groups = false;
    if (hduNumber != 1)
        return true;
    int flag = 0;
    if (fits_read_key_log(file.handle(), "GROUPS", &flag, nullptr, file.status()) != 0) {
        // An absent GROUPS is the normal case. The status must be cleared, since CFITSIO calls do
        // nothing while it holds an error.
        if (*file.status() != KEY_NO_EXIST)
            return false;
        file.clearStatus();
        return true;
    }
    // Starts at -1 so that an absent NAXIS1 is not taken for a length of 0.
    long long naxis1 = -1;
    if (flag &&
        fits_read_key_lnglng(file.handle(), "NAXIS1", &naxis1, nullptr, file.status()) != 0) {
        if (*file.status() != KEY_NO_EXIST)
            return false;
        file.clearStatus();
    }
    groups = flag && naxis1 == 0;
    return true;
}

} // namespace

// Axes {100, 50, 4, 2} give planePixels 5000 in both modes. Table mode yields 5000 rows, 4 * 2 = 8
// columns and cells 100, 50, 1; volume mode yields 20000 rows, 2 columns and cells 100, 50, 4.
// After an overflow the remaining products are skipped, so callers must test fits before using the
// counts.
FitsImageSource::Layout FitsImageSource::layoutOf(const std::vector<int64_t>& axes, bool volume)
{
    Layout layout;
    std::vector<uint64_t> lengths;
    for (int64_t axis : axes)
        lengths.push_back(axis > 0 ? static_cast<uint64_t>(axis) : 0);
    // Gives lengths[2] a value for a two-axis image. The column loop below stops at axes.size(),
    // so this padding is never counted as an axis.
    while (lengths.size() < 3)
        lengths.push_back(1);
    const std::size_t gridAxes = volume ? 3 : 2;

    layout.fits = multiply(lengths[0], lengths[1], layout.planePixels);
    layout.rows = layout.planePixels;
    if (volume)
        layout.fits = layout.fits && multiply(layout.rows, lengths[2], layout.rows);
    layout.columns = 1;
    for (std::size_t k = gridAxes; k < axes.size(); ++k)
        layout.fits = layout.fits && multiply(layout.columns, lengths[k], layout.columns);
    layout.cellComp[0] = static_cast<double>(lengths[0]);
    layout.cellComp[1] = static_cast<double>(lengths[1]);
    layout.cellComp[2] = volume ? static_cast<double>(lengths[2]) : 1.0;
    return layout;
}

int FitsImageSource::readHeader() { return 0; }

int FitsImageSource::readData()
{
    // Only -1 becomes 1. Other values below 1 reach selectHdu as they are and keep the HDU that
    // the open selected, so messages use hdu.number from here on.
    if (fitsHdu == -1)
        fitsHdu = 1;
    nCols = 0;

    FitsFile file;
    SelectedHdu hdu;
    if (!selectHdu(file, pointsFileName, fitsHdu, hdu))
        return -1;
    if (hdu.type != IMAGE_HDU) {
        std::cerr << "Invalid fits hdu type " << hdu.type << " The fits hdu is not an image."
                  << std::endl;
        return -1;
    }
    const std::string where = describeHdu(pointsFileName, hdu.number);
    bool groups = false;
    if (!readRandomGroups(file, hdu.number, groups)) {
        std::cerr << "Cannot read the keywords of " << where << ": " << file.errorText()
                  << std::endl;
        return -1;
    }
    if (groups) {
        std::cerr << "Cannot import " << where
                  << ": it holds random groups (GROUPS = T, NAXIS1 = 0), not an image"
                  << std::endl;
        return -1;
    }
    int naxis = 0;
    if (fits_get_img_dim(file.handle(), &naxis, file.status()) != 0) {
        std::cerr << "Cannot read the axes of " << where << ": " << file.errorText() << std::endl;
        return -1;
    }
    // A primary HDU without data has NAXIS = 0 and is turned away here.
    if (naxis < 2) {
        std::cerr << "Only " << naxis << " axes. The fits hdu is not an image." << std::endl;
        return -1;
    }
    const bool volume = tableOrVolume == "volume";
    if (volume && naxis < 3) {
        std::cerr << "Only " << naxis << " axes. The fits hdu is not a volume." << std::endl;
        return -1;
    }
    std::vector<long long> naxes(static_cast<std::size_t>(naxis), 0);
    if (fits_get_img_sizell(file.handle(), naxis, naxes.data(), file.status()) != 0) {
        std::cerr << "Cannot read the axis lengths of " << where << ": " << file.errorText()
                  << std::endl;
        return -1;
    }

    const std::vector<int64_t> axes(naxes.begin(), naxes.end());
    const Layout layout = layoutOf(axes, volume);
    if (!layout.fits) {
        std::cerr << "Cannot import " << where << ": its pixel count exceeds 64 bits" << std::endl;
        return -1;
    }
    // The members are filled before the last refusals, so after a failed run they can hold values
    // that no output matches.
    nRows = layout.rows;
    std::copy(layout.cellComp, layout.cellComp + 3, cellComp);
    const int gridAxes = volume ? 3 : 2;
    // The number of axes decides the naming, not the number of columns: in table mode an image
    // with NAXIS3 = 1 has one column, still named with "_0".
    if (naxis == gridAxes) {
        fieldNames.push_back(pointsFileName);
    } else {
        for (uint64_t p = 0; p < layout.columns; ++p)
            fieldNames.push_back(pointsFileName + "_" + std::to_string(p));
    }

    const uint64_t plane = layout.planePixels;
    if (plane >= static_cast<uint64_t>(MAX_LARGE_LOAD)) {
        std::cerr << "Very Large planar image number of pixel " << plane
                  << " exceed the maximum planar image " << MAX_LARGE_LOAD << "Importer Aborted."
                  << std::endl;
        return -1;
    }
    // An axis of length 0 beyond the grid leaves no plane to make a column of.
    if (layout.columns == 0) {
        std::cerr << "Cannot import " << where << ": an axis beyond the "
                  << (volume ? "cube" : "plane") << " has length 0, so it holds no pixels"
                  << std::endl;
        return -1;
    }

    // Integer images mark undefined pixels with BLANK: CFITSIO flags them,
    // and they hold the missing value. Floating-point pixels keep NaN.
    int bitpix = 0;
    if (fits_get_img_type(file.handle(), &bitpix, file.status()) != 0) {
        std::cerr << "Cannot read BITPIX of " << where << ": " << file.errorText() << std::endl;
        return -1;
    }
    // BITPIX is positive for integer pixels and negative for floating-point ones.
    const bool integerPixels = bitpix > 0;

    // Created only once the input has passed its checks, so a refused HDU never gets as far as an
    // output.
    PendingDataFile output;
    if (!output.create(pointsBinaryName))
        return 1;
    std::vector<float> pixels;
    std::vector<char> undefined;
    try {
        pixels.resize(plane);
        if (integerPixels)
            undefined.resize(plane);
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory for a plane of " << plane << " pixels of " << where
                  << std::endl;
        return 1;
    }

    // Planes in FITS order: the coordinates of axes 3 and up advance like an
    // odometer, axis 3 first; the data file takes them one after another.
    std::vector<long long> start(static_cast<std::size_t>(naxis), 1);
    // rows / plane is the number of planes in a column: 1 in table mode, NAXIS3 in volume mode.
    // For 100 x 50 x 4 x 2 as a volume that is 20000 / 5000 * 2 = 8. The test for 0 avoids a
    // division by zero; an empty plane gives a table without rows.
    const uint64_t planes = plane == 0 ? 0 : layout.rows / plane * layout.columns;
    for (uint64_t q = 0; q < planes; ++q) {
        int anyNull = 0;
        // The null pointer in the floating-point call turns off CFITSIO's null substitution, which
        // is what lets NaN through.
        const int status =
            integerPixels
                ? fits_read_pixnullll(file.handle(), TFLOAT, start.data(),
                                      static_cast<LONGLONG>(plane), pixels.data(),
                                      undefined.data(), &anyNull, file.status())
                : fits_read_pixll(file.handle(), TFLOAT, start.data(),
                                  static_cast<LONGLONG>(plane), nullptr, pixels.data(), &anyNull,
                                  file.status());
        if (status != 0) {
            std::cerr << "Cannot read plane " << q + 1 << " of " << where << ": "
                      << file.errorText() << std::endl;
            return -1;
        }
        if (integerPixels && anyNull)
            for (uint64_t i = 0; i < plane; ++i)
                if (undefined[i])
                    pixels[i] = missingValue;
        // Planes lie back to back, so a column's planes are contiguous: with 5000 pixels a plane,
        // plane 3 starts at byte 60000.
        if (!output.writeAt(pixels.data(), plane * sizeof(float), q * plane * sizeof(float)))
            return 1;
        // With NAXIS3 = 2 and NAXIS4 = 3, the starts run (1,1), (2,1), (1,2) and so on. An axis
        // that passes its length returns to 1 and carries into the next; the first two stay at 1.
        for (int k = 2; k < naxis; ++k) {
            if (++start[k] <= naxes[k])
                break;
            start[k] = 1;
        }
    }

    if (!file.close()) {
        std::cerr << "Cannot close " << pointsFileName << ": " << file.errorText() << std::endl;
        return -1;
    }
    if (!output.commit(fieldNames))
        return 1;
    headerTableOrVolume = "volume";
    // The data file is already committed here, so a header that cannot be written still makes the
    // run fail.
    return writeHeaderOrRemove(nRows, pointsBinaryName, fieldNames, cellSize, cellComp,
                               headerTableOrVolume)
               ? 0
               : 1;
}

} // namespace quarno
