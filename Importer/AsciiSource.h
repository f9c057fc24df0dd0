#ifndef QUARNO_ASCIISOURCE_H
#define QUARNO_ASCIISOURCE_H

#include "TextTableSource.h"

namespace quarno {

// Reader of a white-space separated text table (format word "ascii"): a
// header line of column names, possibly after "#" comment lines, then one
// row of numbers per line. Words that are not numbers and empty words are
// replaced by textValue and missingValue with a warning each; a repeated
// column name gets a numbered suffix.
class AsciiSource : public TextTableSource {
protected:
    std::vector<std::string> readColumnNames(TextLineReader& lines) const override;
    void settleColumnNames(std::vector<std::string>& names, Warnings& warnings) const override;
    bool isDataRow(const char* begin, const char* end) const override;
    void convertRow(const char* begin, const char* end, float* const* columns, std::size_t row,
                    Warnings& warnings) const override;

private:
    // The words of the row [p, end) from column first on, the blanks
    // around the row already gone.
    [[gnu::noinline]] void convertWordsFrom(const char* p, const char* end, int32_t first,
                                            float* const* columns, std::size_t row,
                                            Warnings& warnings) const;
#if QUARNO_TEXT_SHORT_WORDS
    // convertRow with convertShortWord, for the processors that have it.
    [[gnu::target("ssse3")]] void convertRowShort(const char* begin, const char* end,
                                                  float* const* columns, std::size_t row,
                                                  Warnings& warnings) const;
#endif
};

} // namespace quarno

#endif
