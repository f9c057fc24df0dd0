#ifndef QUARNO_FITSWRITER_H
#define QUARNO_FITSWRITER_H

#include <fitsio.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// Writes FITS fixtures with CFITSIO's own writer; any CFITSIO error fails
// the test that made the fixture.
class FitsWriter {
public:
    explicit FitsWriter(const std::string& path)
    {
        fits_create_file(&file_, path.c_str(), &status_);
        check("create");
    }
    ~FitsWriter() { close(); }

    // A table HDU (a primary HDU without data comes first in a new file).
    void table(int type, const std::vector<std::string>& names,
               const std::vector<std::string>& forms, const char* extname = "T")
    {
        std::vector<char*> ttype, tform;
        for (const std::string& name : names)
            ttype.push_back(const_cast<char*>(name.c_str()));
        for (const std::string& form : forms)
            tform.push_back(const_cast<char*>(form.c_str()));
        fits_create_tbl(file_, type, 0, static_cast<int>(names.size()), ttype.data(), tform.data(),
                        nullptr, extname, &status_);
        check("create table");
    }
    template <typename T>
    void column(int datatype, int col, const std::vector<T>& values, long long firstRow = 1)
    {
        fits_write_col(file_, datatype, col, firstRow, 1, static_cast<long long>(values.size()),
                       const_cast<T*>(values.data()), &status_);
        check("write column");
    }
    void strings(int col, const std::vector<std::string>& values)
    {
        std::vector<char*> texts;
        for (const std::string& value : values)
            texts.push_back(const_cast<char*>(value.c_str()));
        fits_write_col(file_, TSTRING, col, 1, 1, static_cast<long long>(texts.size()),
                       texts.data(), &status_);
        check("write strings");
    }
    // Later writes to col store the values as given, whatever its TSCALn
    // and TZEROn say.
    void unscaled(int col)
    {
        fits_set_tscale(file_, col, 1.0, 0.0, &status_);
        check("set scaling");
    }
    // The bytes of row row (from 1) as they are stored: the fields of an
    // ASCII table as text, exactly as another writer may have put them.
    void rowBytes(long long row, const std::string& bytes)
    {
        fits_write_tblbytes(file_, row, 1, static_cast<long long>(bytes.size()),
                            reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                            &status_);
        check("write row bytes");
    }
    // count undefined elements from firstRow (the column's null code).
    void nulls(int col, long long firstRow, long long count)
    {
        fits_write_col_null(file_, col, firstRow, 1, count, &status_);
        check("write nulls");
    }
    // A keyword that changes how columns read (TNULLn, TSCALn, TZEROn).
    void key(const std::string& name, long long value)
    {
        fits_write_key_lng(file_, name.c_str(), value, "", &status_);
        fits_set_hdustruc(file_, &status_);
        check("write key");
    }
    void keyDouble(const std::string& name, double value)
    {
        fits_write_key_dbl(file_, name.c_str(), value, -17, "", &status_);
        fits_set_hdustruc(file_, &status_);
        check("write key");
    }
    void keyString(const std::string& name, const std::string& value)
    {
        fits_write_key_str(file_, name.c_str(), value.c_str(), "", &status_);
        fits_set_hdustruc(file_, &status_);
        check("write key");
    }
    void image(int bitpix, std::vector<long> axes)
    {
        fits_create_img(file_, bitpix, static_cast<int>(axes.size()), axes.data(), &status_);
        check("create image");
    }
    // A primary HDU of random groups: groups of parameters parameters and
    // an array of axes (NAXIS1 = 0 comes first in the header).
    void randomGroups(int bitpix, std::vector<long> axes, long parameters, long groups)
    {
        axes.insert(axes.begin(), 0);
        fits_write_grphdr(file_, 1, bitpix, static_cast<int>(axes.size()), axes.data(),
                          parameters, groups, 1, &status_);
        check("create random groups");
    }
    template <typename T>
    void pixels(int datatype, const std::vector<T>& values)
    {
        fits_write_img(file_, datatype, 1, static_cast<long long>(values.size()),
                       const_cast<T*>(values.data()), &status_);
        check("write pixels");
    }
    void pixels(const std::vector<float>& values) { pixels(TFLOAT, values); }
    // Later pixel writes store the values as given, whatever BSCALE and
    // BZERO say.
    void unscaledPixels()
    {
        fits_set_bscale(file_, 1.0, 0.0, &status_);
        check("set scaling");
    }
    void close()
    {
        if (file_)
            fits_close_file(file_, &status_);
        file_ = nullptr;
        check("close");
    }

private:
    void check(const char* what)
    {
        if (status_ != 0)
            ADD_FAILURE() << "CFITSIO " << what << " failed with status " << status_;
        status_ = 0;
    }
    fitsfile* file_ = nullptr;
    int status_ = 0;
};

} // namespace quarno_test

#endif
