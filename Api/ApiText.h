#ifndef QUARNO_API_APITEXT_H
#define QUARNO_API_APITEXT_H

// Text handling shared by the interface's families: the fixed-width fields
// of the settings records, the words of list values, and numbers written
// back as option values.

#include <cstddef>
#include <string>
#include <vector>

namespace quarno {

// One diagnostic line of the interface on the standard error stream, flushed.
void reportLine(const std::string& line);

// Copies value into a field of width bytes (value and its terminating zero).
// false, with the field untouched, when the value does not fit: a path cut
// short would name another file.
bool storeField(char* field, std::size_t width, const std::string& value);

// The field's text up to its terminating zero, or its whole width when a
// host left no zero in it.
std::string fieldText(const char* field, std::size_t width);

// The words of a list value, separated by white space. A word that starts
// with a double quote runs to the next unescaped double quote (inside, \"
// and \\ stand for the character), so that table names holding blanks pass
// as one word; words are returned as written, quotes included, which is how
// the filters' list readers take them. false for a quote left open.
bool splitListWords(const std::string& text, std::vector<std::string>& words);

// The shortest decimal text that reads back as the same float (printf's %g
// form with 6 to 9 significant digits): -1e10 gives -1e+10, 0.5 gives 0.5,
// and a value needing more than six digits keeps them.
std::string formatExactFloat(float value);

} // namespace quarno

#endif
