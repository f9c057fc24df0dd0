#include "QSMathOp.h"

#include <fparser.hh>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/range/iterator_range.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "OperationSupport.h"
#include "QSTable.h"
#include "ResultColumn.h"
#include "RunShares.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsmathop: ";
const char* const kVariablePrefix = "QoOMaTh";
// The characters that end a token. Besides the parser's operators, blanks,
// tabs and commas end one too, so that "X * 2 + Y" and "min(X,Y)" refer to
// their columns however the expression was typed.
const char* const kSeparators = "()-!*/%+=<>&| \t,";

// The words of the expression file, each followed by one blank. false after
// one line when the file cannot be read.
bool readExpressionFile(const std::string& path, std::string& expression)
{
    std::ifstream file(path);
    if (!file) {
        std::cerr << "Cannot open table list file " << path << std::endl;
        return false;
    }
    std::string word;
    while (file >> word)
        expression += word + " ";
    if (file.bad()) {
        std::cerr << kPrefix << "Cannot read the expression file " << path << std::endl;
        return false;
    }
    return true;
}

// The parsed expression once per worker: fparser keeps its evaluation stack
// and error code inside the parser object, so threads cannot share one. Each
// worker's row of variable values is made here too: the first allocation on
// a thread gives it a heap of its own, and the mapping calls of that wait
// behind every other job of the process. The rows start on cache lines of
// their own, since every evaluation writes its row.
class RowEvaluator {
public:
    // One parser for each of at most workers threads. false after the
    // expression up to the error position, a caret and the parser's message.
    bool parse(const std::string& expression, const std::string& variables, uint32_t count,
               unsigned workers);
    // result[r] = expression of columns[k][r], for r below rows; beside,
    // when given, runs on one more thread at the same time.
    void evaluate(float* const* columns, float* result, uint64_t rows,
                  const std::function<void()>& beside = nullptr);

private:
    // Fewer rows than this per worker are not worth a thread.
    static const uint64_t kRowsPerWorker = 65536;

    void evaluateRange(unsigned worker, float* const* columns, float* result, uint64_t begin,
                       uint64_t end) const;

    std::vector<std::unique_ptr<FunctionParser>> parsers;
    // Room for the variables of the row each worker evaluates.
    double* rowOf(unsigned worker) const { return rowStart + worker * rowStride; }

    std::vector<double> rowValues;
    double* rowStart = nullptr;
    std::size_t rowStride = 0;
    uint32_t variableCount = 0;
};

bool RowEvaluator::parse(const std::string& expression, const std::string& variables,
                         uint32_t count, unsigned workers)
{
    variableCount = count;
    workers = std::max(1u, std::min(workers, 16u));
    parsers.clear();
    const std::size_t perLine = 64 / sizeof(double);
    rowStride = (std::max<std::size_t>(count, 1) + perLine - 1) / perLine * perLine;
    rowValues.assign(workers * rowStride + perLine, 0.0);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(rowValues.data());
    rowStart = rowValues.data() + (64 - first % 64) % 64 / sizeof(double);
    for (unsigned w = 0; w < workers; ++w) {
        parsers.push_back(std::make_unique<FunctionParser>());
        const int errorAt = parsers.back()->Parse(expression, variables, false);
        if (errorAt < 0)
            continue;
        const std::size_t shown =
            std::min(expression.size(), static_cast<std::size_t>(errorAt) + 1);
        std::cerr << expression.substr(0, shown) << "^" << std::endl
                  << parsers.back()->ErrorMsg() << std::endl;
        return false;
    }
    return true;
}

void RowEvaluator::evaluateRange(unsigned worker, float* const* columns, float* result,
                                 uint64_t begin, uint64_t end) const
{
    FunctionParser& parser = *parsers[worker];
    double* row = rowOf(worker);
    for (uint64_t r = begin; r < end; ++r) {
        for (uint32_t k = 0; k < variableCount; ++k)
            row[k] = columns[k][r];
        const double value = parser.Eval(row);
        // A failed evaluation (a division by zero, a root of a negative
        // value, ...) gives 0 and does not stop the run.
        result[r] = parser.EvalError() == 0 ? static_cast<float>(value) : 0.0f;
    }
}

void RowEvaluator::evaluate(float* const* columns, float* result, uint64_t rows,
                            const std::function<void()>& beside)
{
    // The thread beside takes the place of one worker: the run's threads
    // stay as many as it may keep busy. It is share 1, the first that
    // another thread takes, so that the reading and writing start at once.
    const uint64_t most = parsers.size() - (beside && parsers.size() > 1 ? 1 : 0);
    const uint64_t workers = std::max<uint64_t>(1, std::min<uint64_t>(most, rows / kRowsPerWorker));
    const uint64_t share = (rows + workers - 1) / workers;
    runShares(static_cast<unsigned>(workers) + (beside ? 1 : 0), [&](unsigned s) {
        if (beside && s == 1) {
            beside();
            return;
        }
        const unsigned w = beside && s > 1 ? s - 1 : s;
        const uint64_t begin = std::min(rows, w * share), end = std::min(rows, begin + share);
        evaluateRange(w, columns, result, begin, end);
    });
}

// Largest work chunk of the evaluation, in rows: the chunk's columns and
// results then stay in the processor's cache between the read, the
// evaluation and the write. The values written do not depend on it.
const uint64_t kWorkRows = 1u << 20;
// Chunks shorter than this are not split in two for reading ahead.
const uint64_t kMinReadAheadRows = 131072;

// Reads, evaluates and writes rows 0..rows-1 through the chunk buffers
// (rowsPerChunk values each). When the run may use a second thread and the
// buffers hold two work chunks, one more thread writes the chunk before and
// reads the next one while the current one is evaluated: one call of
// threads per chunk, none nested in another.
bool evaluateTable(QSTable& input, const std::vector<uint32_t>& columnIds,
                   const std::vector<float*>& columnBuffers, float* resultBuffer,
                   uint64_t rowsPerChunk, bool readAhead, RowEvaluator& evaluator,
                   ResultColumn& result)
{
    const uint64_t rows = input.getNumberOfRows();
    const uint32_t count = static_cast<uint32_t>(columnIds.size());
    const uint64_t work = rowsPerChunk >= kMinReadAheadRows ? std::min(rowsPerChunk / 2, kWorkRows)
                                                            : std::max<uint64_t>(rowsPerChunk, 1);
    const int slots = readAhead && 2 * work <= rowsPerChunk ? 2 : 1;
    std::vector<float*> slotColumns[2];
    float* slotResult[2] = {resultBuffer, resultBuffer + (slots - 1) * work};
    for (int s = 0; s < 2; ++s)
        for (float* buffer : columnBuffers)
            slotColumns[s].push_back(buffer + (s < slots ? s : 0) * work);
    const auto readChunk = [&](uint64_t from, int slot) {
        const uint64_t to = std::min(rows - 1, from + work - 1);
        return input.getColumn(columnIds.data(), count, from, to, slotColumns[slot].data()) >= 0;
    };

    bool ok = readChunk(0, 0);
    int slot = 0;
    // The evaluated chunk not yet written, with two slots.
    bool pending = false;
    uint64_t pendingFrom = 0, pendingTo = 0;
    int pendingSlot = 0;
    for (uint64_t from = 0; ok && from < rows; from += work) {
        const uint64_t to = std::min(rows - 1, from + work - 1);
        const int nextSlot = slots == 2 ? 1 - slot : slot;
        bool wrote = true, nextRead = true;
        if (slots == 2) {
            // The next chunk goes into the columns of the one before, whose
            // result is written first.
            evaluator.evaluate(slotColumns[slot].data(), slotResult[slot], to - from + 1, [&] {
                if (pending)
                    wrote = result.write(pendingFrom, pendingTo, slotResult[pendingSlot]);
                if (wrote && to + 1 < rows)
                    nextRead = readChunk(to + 1, nextSlot);
            });
            pending = true;
            pendingFrom = from;
            pendingTo = to;
            pendingSlot = slot;
        } else {
            // With one slot the next chunk can only be read once this one is out.
            evaluator.evaluate(slotColumns[slot].data(), slotResult[slot], to - from + 1);
            wrote = result.write(from, to, slotResult[slot]);
            if (to + 1 < rows)
                nextRead = wrote && readChunk(to + 1, nextSlot);
        }
        ok = wrote && nextRead;
        slot = nextSlot;
    }
    if (ok && pending)
        ok = result.write(pendingFrom, pendingTo, slotResult[pendingSlot]);
    return ok;
}

// The expression without its trailing line ends, blanks and tabs; a text
// made only of them is kept as it is.
std::string trimTrailing(const std::string& text)
{
    const std::string::size_type last = text.find_last_not_of("\r\n \t");
    return last == std::string::npos ? text : text.substr(0, last + 1);
}

} // namespace

bool QSMathOp::nameSub()
{
    if (tables.empty() || !tables[0])
        return false;
    QSTable& input = *tables[0];
    expression = trimTrailing(expression);

    using Range = boost::iterator_range<std::string::const_iterator>;
    std::vector<Range> tokens;
    boost::algorithm::split(tokens, expression, boost::algorithm::is_any_of(kSeparators));

    std::string prepared;
    std::string::const_iterator copied = expression.begin();
    for (const Range& token : tokens) {
        if (token.empty())
            continue;
        const std::string name(token.begin(), token.end());
        if (input.getColId(name) < 0)
            continue;
        const std::string variable = kVariablePrefix + std::to_string(variableNames.size());
        variableNames.push_back(variable);
        variableColumns.push_back(name);
        prepared.append(copied, token.begin());
        prepared += variable;
        copied = token.end();
    }
    prepared.append(copied, std::string::const_iterator(expression.end()));
    if (variableNames.empty()) {
        std::cerr << kPrefix << "Invalid expression is given" << std::endl;
        return false;
    }
    expression = prepared;
    variableCount = static_cast<uint32_t>(variableNames.size());
    return true;
}

bool QSMathOp::allocateArray()
{
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(0, getMaxNumberInt()));
    rowsPerChunk = std::min(rowsPerChunk, budget);
    if (variableCount > 0 && rowsPerChunk * variableCount > budget)
        rowsPerChunk = budget / variableCount;
    const auto release = [&] {
        owned.clear();
        columnBuffers.clear();
        resultBuffer = nullptr;
    };
    for (;;) {
        release();
        // All in one block where it can be had; the arrays one by one
        // otherwise, which also tells which of them was refused.
        uint64_t stride = 0;
        if (ValueArray block = allocateValueBlock(*this, variableCount + 1, rowsPerChunk, stride)) {
            for (uint32_t k = 0; k < variableCount; ++k)
                columnBuffers.push_back(block.get() + k * stride);
            resultBuffer = block.get() + variableCount * stride;
            owned.push_back(std::move(block));
            return true;
        }
        bool columnsGranted = true;
        for (uint32_t k = 0; k < variableCount && columnsGranted; ++k) {
            owned.push_back(allocateValues(*this, rowsPerChunk));
            columnsGranted = owned.back() != nullptr;
            columnBuffers.push_back(owned.back().get());
        }
        if (columnsGranted) {
            owned.push_back(allocateValues(*this, rowsPerChunk));
            resultBuffer = owned.back().get();
            if (resultBuffer)
                return true;
        }
        if (rowsPerChunk == MIN_NUMBER_OF_ROW) {
            release();
            return false;
        }
        // A refused column buffer lowers the chunk by rule S, a refused
        // result buffer by rule T.
        const BackOffRule rule =
            columnsGranted ? BackOffRule::TestFirst : BackOffRule::SubtractFirst;
        rowsPerChunk = rowsPerChunk < MIN_NUMBER_OF_ROW
                           ? MIN_NUMBER_OF_ROW
                           : lowerRowsPerChunk(rowsPerChunk, rule, MIN_NUMBER_OF_ROW);
    }
}

bool QSMathOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }

    // The expression itself, or the file that holds it.
    expression.clear();
    variableNames.clear();
    variableColumns.clear();
    variableCount = 0;
    if (isParameterPresent("compute")) {
        expression = getParameterAsString("compute");
    } else {
        if (isOptionMissing(*this, "expression")) {
            std::cerr << kPrefix << "No File with mathematical expression is given" << std::endl;
            return false;
        }
        if (!readExpressionFile(getParameterAsString("expression"), expression))
            return false;
    }
    std::cerr << "Mathematical Expression: " << expression << std::endl;
    const bool append = isParameterPresent("append") != 0;
    if (!nameSub())
        return false;

    const uint64_t rows = input->getNumberOfRows();
    rowsPerChunk = rows;
    if (!allocateArray()) {
        std::cerr << "Failed Array allocation. Mathematical Operation terminated" << std::endl;
        return false;
    }

    // Where the new column goes.
    ResultColumn result;
    RunOutputs outputs(outFilenames);
    if (append) {
        if (!result.targetAppend(kPrefix, *input))
            return false;
    } else {
        const std::string outName = isOptionMissing(*this, "out")
                                        ? stampedOutputName(input->getLocator(), "_mathop_")
                                        : withBinSuffix(getParameterAsString("out"));
        if (outputNamesAnInput(kPrefix, outName, tables) ||
            (!isParameterPresent("compute") &&
             outputNamesFile(kPrefix, outName, getParameterAsString("expression"),
                             "expression file")))
            return false;
        if (!outputs.addTable(outName))
            return false;
        result.targetNewTable(outputs.writePath(outName), *input);
    }
    const std::string columnName = isOptionMissing(*this, "outcol")
                                       ? std::string("__Mathop_")
                                       : getParameterAsString("outcol");
    if (!result.addColumn(columnName)) {
        std::cerr << "Error: Invalid or duplicate column name in existing table: " << columnName
                  << std::endl;
        return false;
    }
    std::vector<uint32_t> columnIds;
    std::vector<float*> columnPointers;
    for (uint32_t k = 0; k < variableCount; ++k) {
        columnIds.push_back(static_cast<uint32_t>(input->getColId(variableColumns[k])));
        columnPointers.push_back(columnBuffers[k]);
    }

    // A table without rows gets no chunk: nothing is parsed or written.
    if (rows > 0) {
        std::string variables;
        for (const std::string& name : variableNames)
            variables += (variables.empty() ? "" : ",") + name;
        const unsigned threads = runSettings.threadCount();
        RowEvaluator evaluator;
        if (!evaluator.parse(expression, variables, variableCount, threads))
            return false;
        if (!result.writeNewHeader(kPrefix))
            return false;
        const bool written =
            evaluateTable(*input, columnIds, columnPointers, resultBuffer, rowsPerChunk,
                          threads > 1, evaluator, result);
        if (!written || !result.finish(kPrefix, *input)) {
            result.restore(kPrefix);
            return false;
        }
    }
    if (!outputs.commit())
        return false;
    if (append)
        outFilenames.push_back(result.locator());
    return true;
}

void QSMathOp::printHelp()
{
    std::cout << "Create a new field in a data table as the result of a mathematical operation "
                 "between the existing fields\n"
              << "\n"
              << "Usage: QuarnoFilters --op mathop [--expression math_expression.txt] [--compute "
                 "<<expression>>] [--append] [--outcol col_name] [--out filename_out.bin] "
                 "[--help] [--history] [--historyfile filename.xml] [--file] filename.bin\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "Example: QuarnoFilters --op mathop --expression my_expression.txt --outcol "
                 "SqrMod --out pos_math.bin --file pos.bin\n"
              << "Note: A New field is produced. Default options: a new table with only the new "
                 "field is produced \n"
              << "      --expression a file with a valid expression with  Valid Column names. "
                 "Ignored if the compute option is given.\n"
              << "      --compute a  a valid expression with  Valid Column names. The expression "
                 "must start with << and finish with >> characters. It has the priority on the  "
                 "expression option. The expression  must contain the escape character control  "
                 "for the << and >> symbols and the parentheses.  This option has the priority "
                 "on the expression option. NOTE: the << , >> and escape characters MUST NOT BE "
                 "GIVEN if  the parameter file is used.\n"
              << "      --outcol. Column name of the new field\n"
              << "      --append. No new table will be cretaed. The original table will have "
                 "the new field \n"
              << "      --out. Name of the new table. Ignored if -- append is specified.\n"
              << "      --help produce this output " << std::endl;
}

} // namespace quarno
