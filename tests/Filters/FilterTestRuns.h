#ifndef QUARNO_FILTERTESTRUNS_H
#define QUARNO_FILTERTESTRUNS_H

// Runs of one filter operation for the filters tests: a fresh operation
// object per run, with its result, both streams and the tables it names as
// written.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FilterTestTables.h"
#include "ParametersParser.h"
#include "QSTable.h"
#include "QSTableOp.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// The one line that refuses a number-list option whose words are no numbers
// of their kind or not as many as the option takes (count: "3", "1 to 3").
inline std::string numberListRefusal(const std::string& key, const std::string& value,
                                     const std::string& count, bool whole)
{
    return "Invalid value \"" + value + "\" of option --" + key + ": " + count +
           (whole ? " whole numbers" : " decimal numbers within the float range") +
           " separated by blanks are expected\n";
}

// An operation's own refusal line for an option's value, with the reader's
// line (ending in its line break) as the detail that follows it.
inline std::string ledRefusal(const std::string& own, const std::string& readerLine)
{
    return own + " (" + readerLine.substr(0, readerLine.size() - 1) + ")\n";
}

// What one run of an operation gave: run()'s result, both streams, and
// the tables it reports as written.
struct OpRun {
    bool result = false;
    Streams streams;
    std::vector<std::string> outputs;
};

// Runs a fresh Op over the table at tablePath, which must open, with the
// parameters and an allocation cap in bytes (0: none). A test file names one
// for its operation: const RunOnTable<QSCutOp> runCut;
template <typename Op>
struct RunOnTable {
    OpRun operator()(const std::string& tablePath, const ParameterMap& parameters,
                     std::size_t allocationCap = 0) const
    {
        QSTable table(tablePath, "", "");
        EXPECT_TRUE(table.tableExist()) << tablePath;
        OpRun run;
        run.streams = captureStreams([&] {
            Op op;
            op.setParameters(parameters);
            op.addInput(&table);
            op.setAllocationCap(allocationCap);
            run.result = op.run();
            run.outputs = op.realOutFilename();
        });
        return run;
    }
};

// The same for an operation that opens the tables its parameters name.
template <typename Op>
struct RunOnNamedTables {
    OpRun operator()(const ParameterMap& parameters, std::size_t allocationCap = 0) const
    {
        OpRun run;
        run.streams = captureStreams([&] {
            Op op;
            op.setParameters(parameters);
            op.setAllocationCap(allocationCap);
            run.result = op.run();
            run.outputs = op.realOutFilename();
        });
        return run;
    }
};

// The parameters of base with those of more added, replacing any of the
// same name.
inline ParameterMap with(ParameterMap base, const ParameterMap& more)
{
    for (const auto& entry : more)
        base[entry.first] = entry.second;
    return base;
}

// The parameters with every "@" in their values replaced by dir.
inline ParameterMap expandDir(const ParameterMap& parameters, const std::string& dir)
{
    ParameterMap expanded;
    for (const auto& entry : parameters)
        expanded[entry.first] = expandDir(entry.second, dir);
    return expanded;
}

// The chunk budget (values) the framework grants for a memsizelimit value.
inline uint64_t budgetFor(const std::string& memsizelimit)
{
    struct BudgetProbe : QSTableOp {
        bool execute() override { return true; }
        void printHelp() override {}
    };
    BudgetProbe probe;
    probe.setParameters({{"memsizelimit", memsizelimit}});
    int32_t budget = 0;
    captureStreams([&] { budget = probe.getMaxNumberInt(); });
    return static_cast<uint64_t>(budget);
}

} // namespace quarno_test

#endif
