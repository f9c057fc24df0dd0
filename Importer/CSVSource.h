#ifndef QUARNO_CSVSOURCE_H
#define QUARNO_CSVSOURCE_H

#include "TextTableSource.h"

namespace quarno {

// Reader of a comma-separated text table (format word "csv"): the first
// line names the columns, every later non-empty line is a row. There is no
// quoting and no message: a cell that is not a plain decimal number becomes
// textValue, an empty or absent one missingValue.
class CSVSource : public TextTableSource {
protected:
    std::vector<std::string> readColumnNames(TextLineReader& lines) const override;
    bool isDataRow(const char* begin, const char* end) const override;
    void convertRow(const char* begin, const char* end, float* const* columns, std::size_t row,
                    Warnings& warnings) const override;
};

} // namespace quarno

#endif
