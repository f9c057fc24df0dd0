// The operation words of the filters program, each tied to its class and to
// the form in which the dispatcher drives it.

#include "OperationTable.h"

#include <iostream>
#include <sstream>

#include "FileIO.h"
#include "FileIdentity.h"
#include "OptionWarnings.h"

#include "QSAddIdOp.h"
#include "QSAppendOp.h"
#include "QSChangeColNameop.h"
#include "QSCoarseVolumeOp.h"
#include "QSCutOp.h"
#include "QSDecimatorTableOp.h"
#include "QSExampleOp.h"
#include "QSExtractListRowsOp.h"
#include "QSExtractSubVolumeOp.h"
#include "QSGrid2PointDistr.h"
#include "QSIncludeOp.h"
#include "QSInterpolateOp.h"
#include "QSMRCamPos.h"
#include "QSMathOp.h"
#include "QSMergeOp.h"
#include "QSModuleOp.h"
#include "QSPointDistributeOp.h"
#include "QSPointPropertyOp.h"
#include "QSPolarOp.h"
#include "QSRandomizerTableOp.h"
#include "QSSelectColumnsOp.h"
#include "QSSelectFieldOp.h"
#include "QSShowTableOp.h"
#include "QSSigmaContoursOp.h"
#include "QSSphereOp.h"
#include "QSSplitTableOp.h"
#include "QSStatisticOp.h"
#include "QSSwapOp.h"
#include "QSTable.h"
#include "QSVisualOp.h"
#include "QSVolLimitOp.h"
#include "QSWriteVotableOp.h"
#include "QSZeltraOp.h"
#include "QbtHeader.h"

namespace quarno {

namespace {

std::string inputTableName(const std::string& fileValue)
{
    // The whole value: a table name may hold blanks.
    return completeBinName(fileValue);
}

// Options the dispatcher itself reads (file, unless the operation names its
// own inputs), or that every operation accepts whether or not its work
// needs them.
bool isFrameworkOption(const FilterRun& run, const std::string& key)
{
    return (key == "file" && run.form != OperationForm::OwnInputs) || key == "history" ||
           key == "historyfile" || key == "help" || key == "memsizelimit";
}

// One line per given option that the operation never looked at: a misspelt
// option (--outt) or one this operation has no use for must not pass
// unnoticed. Only after a run that succeeded: a failed run stops before it
// reads all its options.
template <class Op>
void warnUnreadOptions(const FilterRun& run, const Op& op)
{
    warnUnusedOptions(
        run.parameters,
        [&](const std::string& key) {
            return isFrameworkOption(run, key) || op.wasParameterRead(key);
        },
        run.opName, std::cerr);
}

void removeUnrecordedOutputs(const FilterRun& run, const std::vector<std::string>& outputs)
{
    // Operations that read list files may append to a table they were given:
    // only a table named as the run's input is known to be one.
    if (run.form == OperationForm::OwnInputs)
        return;
    const auto file = run.parameters.find("file");
    const std::string input = file == run.parameters.end() ? "" : inputTableName(file->second);
    for (const std::string& output : outputs) {
        if (!input.empty() && sameFile(output, input))
            continue;
        removeOutput(output);
        removeOutput(output + ".head");
    }
}

template <class Op>
void recordRun(FilterRun& run, Op& op, bool succeeded)
{
    const std::vector<std::string> outputs = op.realOutFilename();
    if (run.historyEnabled && run.writesHistory) {
        const auto historyFile = run.parameters.find("historyfile");
        const std::string name =
            historyFile == run.parameters.end() ? "hist.xml" : historyFile->second;
        if (op.writeHistory(name.c_str(), run.opName.c_str(), run.parameters, outputs) != 1 &&
            succeeded) {
            // The run fails without its record, and the tables it made go with
            // it; a table changed in place is the user's input and stays.
            succeeded = false;
            removeUnrecordedOutputs(run, outputs);
        }
    }
    run.status = succeeded ? 0 : 1;
    if (succeeded)
        warnUnreadOptions(run, op);
}

template <class Op>
void finishRun(FilterRun& run, Op& op, bool succeeded)
{
    // The operation has closed its tables and no longer owns them: a failure
    // while its run is recorded fails the run, so the tables go here.
    try {
        recordRun(run, op, succeeded);
    } catch (...) {
        run.status = 1;
        if (succeeded)
            removeUnrecordedOutputs(run, op.realOutFilename());
        throw;
    }
}

// Operations are local objects of their own type: the base class has no
// virtual destructor.
template <class Op>
void drive(FilterRun& run)
{
    if (run.parameters.count("help")) {
        Op op;
        op.printHelp();
        run.status = 0;
        return;
    }
    if (run.form == OperationForm::OwnInputs) {
        Op op;
        op.setRunSettings(run.settings);
        op.setParameters(run.parameters);
        finishRun(run, op, op.run());
        return;
    }
    if (run.form == OperationForm::ParametersFirst) {
        Op op;
        op.setRunSettings(run.settings);
        op.setParameters(run.parameters);
        const auto file = run.parameters.find("file");
        if (file == run.parameters.end()) {
            std::cerr << "No input file table is provided!" << std::endl;
            return;
        }
        QSTable table(inputTableName(file->second), "", "");
        if (!table.tableExist()) {
            std::cerr << "No valid input file table is provided" << std::endl;
            return;
        }
        op.addInput(&table);
        finishRun(run, op, op.run());
        return;
    }
    const auto file = run.parameters.find("file");
    if (file == run.parameters.end()) {
        std::cerr << "No input file table is provided" << std::endl;
        return;
    }
    QSTable table(inputTableName(file->second), "", "");
    if (!table.tableExist()) {
        std::cerr << "No valid input file table is provided" << std::endl;
        return;
    }
    Op op;
    op.setRunSettings(run.settings);
    op.setParameters(run.parameters);
    op.addInput(&table);
    finishRun(run, op, op.run());
}

using F = OperationForm;

// One line per word, in code order; code 36 has no word. A null driver
// marks an operation that is not part of this build.
const OperationEntry kOperations[] = {
    {1, "randomizer", F::TableFirst, true, drive<QSRandomizerTableOp>},
    {2, "selcolumns", F::TableFirst, true, drive<QSSelectColumnsOp>},
    {3, "merge", F::OwnInputs, true, drive<QSMergeOp>},
    {4, "append", F::OwnInputs, true, drive<QSAppendOp>},
    {5, "selfield", F::TableFirst, true, drive<QSSelectFieldOp>},
    {6, "mathop", F::TableFirst, true, drive<QSMathOp>},
    {7, "decimator", F::TableFirst, true, drive<QSDecimatorTableOp>},
    {8, "visualop", F::OwnInputs, true, drive<QSVisualOp>},
    {9, "extraction", F::TableFirst, true, drive<QSSphereOp>},
    {10, "showtable", F::TableFirst, true, drive<QSShowTableOp>},
    {11, "statistic", F::TableFirst, true, drive<QSStatisticOp>},
    {12, "pointdistribute", F::TableFirst, true, drive<QSPointDistributeOp>},
    {13, "coarsevolume", F::TableFirst, true, drive<QSCoarseVolumeOp>},
    {14, "extractsubvolume", F::TableFirst, true, drive<QSExtractSubVolumeOp>},
    {15, "example", F::TableFirst, false, drive<QSExampleOp>},
    {16, "pointproperty", F::TableFirst, true, drive<QSPointPropertyOp>},
    {17, "interpolate", F::OwnInputs, true, drive<QSInterpolateOp>},
    {18, "module", F::TableFirst, true, drive<QSModuleOp>},
    {19, "sigmacontours", F::ParametersFirst, true, drive<QSSigmaContoursOp>},
    {20, "cartesian2polar", F::ParametersFirst, true, drive<QSPolarOp>},
    {21, "AHFstep", F::Reserved, false, nullptr},
    {22, "qbt2ahf", F::Reserved, false, nullptr},
    {23, "grid2point", F::ParametersFirst, true, drive<QSGrid2PointDistr>},
    {24, "swap", F::ParametersFirst, true, drive<QSSwapOp>},
    {25, "extractlist", F::ParametersFirst, true, drive<QSExtractListRowsOp>},
    {26, "addId", F::ParametersFirst, true, drive<QSAddIdOp>},
    {27, "ahfhalolist", F::Reserved, false, nullptr},
    {28, "changecolname", F::ParametersFirst, true, drive<QSChangeColNameop>},
    {29, "ahfhalogalaxyext", F::Reserved, false, nullptr},
    {30, "splittable", F::ParametersFirst, true, drive<QSSplitTableOp>},
    {31, "wrvotable", F::ParametersFirst, true, drive<QSWriteVotableOp>},
    {32, "cut", F::ParametersFirst, true, drive<QSCutOp>},
    {33, "showvol", F::ParametersFirst, true, drive<QSVolLimitOp>},
    {34, "include", F::ParametersFirst, true, drive<QSIncludeOp>},
    {35, "mres", F::TableFirst, true, drive<QSMRCamPos>},
    {37, "poca", F::TableFirst, true, drive<QSZeltraOp>},
};

} // namespace

const OperationEntry* findOperation(const std::string& opWord)
{
    for (const OperationEntry& entry : kOperations)
        if (opWord == entry.word)
            return &entry;
    return nullptr;
}

} // namespace quarno
