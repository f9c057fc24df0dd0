#ifndef QUARNO_TEXTWORDS_H
#define QUARNO_TEXTWORDS_H

namespace quarno {

// The words of the importer's text inputs (ASCII and CSV tables, zeltra
// events, VOTable cells): which are numbers and what they are worth. The
// formats were first read with atof, so a number word is worth what atof
// makes of it, prefix rules and all.

// Drops the CR of a CR LF line end: it belongs to the line end, not to the
// last name or cell.
inline void dropLineEndCr(const char* begin, const char*& end)
{
    if (end != begin && end[-1] == '\r')
        --end;
}

// Narrows the line [begin, end) to leave out the blanks and tabs at both
// ends; tabs count as blanks, a "\r" does not.
inline void trimBlanks(const char*& begin, const char*& end)
{
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
}

// The number test of the text formats, character by character: a sign first
// or once after an exponent letter, one point before any exponent letter, one
// exponent letter. It lets through words without digits ("-", ".", "e"),
// which atof turns into 0, and words such as 1e5-3, which it ends at "-".
bool isNumberWord(const char* begin, const char* end);

// The float32 image of what atof returns for the word [begin, end), for words
// made of digits, signs, points and exponent letters: the value of the
// longest prefix that is a number, 0 when none is.
float numberWordValue(const char* begin, const char* end);

// The words that float formatting writes for the values that are not finite:
// nan, inf and infinity with an optional sign, in any letter case ("nan",
// "-inf" from C, "NaN", "+Inf" from VOTable writers). Sets value and returns
// true for them, false for any other word.
bool specialFloatWord(const char* begin, const char* end, float& value);

} // namespace quarno

#endif
