#ifndef QUARNO_UTILITYTABLE_H
#define QUARNO_UTILITYTABLE_H

#include <iosfwd>
#include <memory>
#include <string>

#include "QSUtilOp.h"

namespace quarno {

// The utility that the --op word names (exact, case-sensitive, the whole
// value), writing to the given streams; nullptr for any other word.
std::unique_ptr<QSUtilOp> createUtility(const std::string& word, std::ostream& out,
                                        std::ostream& err);

} // namespace quarno

#endif
