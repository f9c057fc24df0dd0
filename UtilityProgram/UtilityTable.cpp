/*
 * Maps an operation word to a new utility object through a constant table of words and factory
 * functions. createUtility scans the rows in order and hands ownership to the caller.
 */
#include "UtilityTable.h"

#include "QSCreateGenericSlicesUT.h"
#include "QSCreatePathUT.h"
#include "QSCreateSlicesUT.h"
#include "QSLoadHistoryUT.h"
#include "QSTextCol.h"

namespace quarno {

namespace {

// Each instantiation has the same signature, so one function pointer type serves all rows.
template <class Utility>
std::unique_ptr<QSUtilOp> make(std::ostream& out, std::ostream& err)
{
    return std::make_unique<Utility>(out, err);
}

struct UtilityRow {
    const char* word;
    std::unique_ptr<QSUtilOp> (*create)(std::ostream&, std::ostream&);
};

// One line per utility; the entry's usage lists the same words.
const UtilityRow kUtilities[] = {
    {"createpath", make<QSCreatePathUT>},
    {"orthoslices", make<QSCreateSlicesUT>},
    {"genericslices", make<QSCreateGenericSlicesUT>},
    {"loadhistory", make<QSLoadHistoryUT>},
    {"textcol", make<QSTextCol>},
};

} // namespace

std::unique_ptr<QSUtilOp> createUtility(const std::string& word, std::ostream& out,
                                        std::ostream& err)
{
    // Compares whole strings, so "textcol 2" matches no row.
    for (const UtilityRow& row : kUtilities)
        if (word == row.word)
            return row.create(out, err);
    return nullptr;
}

} // namespace quarno
