#ifndef QUARNO_CSVSOURCE_H
#define QUARNO_CSVSOURCE_H

#include "TextTableSource.h"

namespace quarno {

// Reader of a comma-separated text table (format word "csv"): the first
// line names the columns, every later non-empty line is a row. A cell may be
// quoted, with a doubled quote for a quote inside; blanks and tabs around a
// cell do not count. A cell is a number as a word of the whitespace reader
// is, or one of the words nan and inf; an empty or absent cell becomes
// missingValue, any other textValue, reported once per column after the run.
class CSVSource : public TextTableSource {
protected:
    std::vector<std::string> readColumnNames(TextLineReader& lines) const override;
    bool isDataRow(const char* begin, const char* end) const override;
    void convertRow(const char* begin, const char* end, float* const* columns, std::size_t row,
                    Warnings& warnings) const override;

private:
    // The cells of the row [p, end) from column first on, the line end and
    // the blanks around the row already gone.
    [[gnu::noinline]] void convertCellsFrom(const char* p, const char* end, int32_t first,
                                            float* const* columns, std::size_t row,
                                            Warnings& warnings) const;
#if QUARNO_TEXT_SHORT_WORDS
    // convertRow with convertShortWord, for the processors that have it.
    [[gnu::target("ssse3")]] void convertRowShort(const char* begin, const char* end,
                                                  float* const* columns, std::size_t row,
                                                  Warnings& warnings) const;
#endif
    // The cell at p that is not a plain number up to its comma: stores its
    // value in cell and moves p past its comma; false when it was the
    // line's last. Kept out of line so that the loop over plain cells stays
    // small.
    [[gnu::noinline]] bool convertOtherCell(const char*& p, const char* end, int32_t column,
                                            float& cell, std::string& scratch,
                                            Warnings& warnings) const;
};

} // namespace quarno

#endif
