#ifndef QUARNO_QSMATHOP_H
#define QUARNO_QSMATHOP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

// mathop: one new column computed row by row from an arithmetic expression
// over the columns of the input table (named by their column names), as the
// only column of a new table or, with append, as a new last column of the
// input table itself. The expression is evaluated by fparser in double
// precision; a row whose evaluation fails gets 0.
class QSMathOp : public QSTableOp {
public:
    static constexpr uint32_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint32_t MIN_NUMBER_OF_ROW = 100;

    bool execute() override;
    void printHelp() override;

    // Replaces each column reference of the expression by a parser variable
    // ("QoOMaTh" and its number); false after "qsmathop: Invalid expression
    // is given" when the expression refers to no column.
    bool nameSub();
    // One buffer per variable and the result buffer, rowsPerChunk values
    // each, rowsPerChunk lowered after a refused request.
    bool allocateArray();

private:
    // One chunk of each variable's column, in variable order, and one
    // chunk of results, in the arrays of owned.
    std::vector<ValueArray> owned;
    std::vector<float*> columnBuffers;
    float* resultBuffer = nullptr;
    uint32_t variableCount = 0;
    uint64_t rowsPerChunk = 0;
    // Entry k: parser variable k and the name of the column it reads.
    std::vector<std::string> variableNames;
    std::vector<std::string> variableColumns;
    // The expression text; after nameSub it holds the variable names.
    std::string expression;
};

} // namespace quarno

#endif
