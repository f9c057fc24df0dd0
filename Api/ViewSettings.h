#ifndef QUARNO_API_VIEWSETTINGS_H
#define QUARNO_API_VIEWSETTINGS_H

// What the view family's modules share: the number reading of the attribute
// values and the viewer arguments a record makes.

#include <cstddef>
#include <string>
#include <vector>

#include "quarnoview.h"

namespace quarno {

// Up to count numbers of text, each after white space. Reading stops at the
// end of the text (the fields left keep their values) or at a place where
// no number begins (that field becomes 0, as the last one returned).
void readNumberFields(const std::string& text, std::size_t count, std::vector<double>& numbers);

// The viewer's arguments for a record, in attribute order, the table path
// last.
std::vector<std::string> buildViewArguments(const ::QuarnoViewer& viewer);

} // namespace quarno

#endif
