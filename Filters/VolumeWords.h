#ifndef QUARNO_VOLUMEWORDS_H
#define QUARNO_VOLUMEWORDS_H

// The words (as splitWords gives them) of the volume filters' field option:
// the columns they name.

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

class QSTable;
class QSTableOp;

// The columns of table named by the words of op's field option, in their
// order and each once (unknown names are passed over); every column of the
// table when the option is missing. false after one line (prefix first) when
// no column is chosen.
bool readFieldColumns(const QSTableOp& op, const std::string& prefix, QSTable& table,
                      std::vector<uint32_t>& columns);

} // namespace quarno

#endif
