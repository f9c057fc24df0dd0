/*
 * Carries one parsed command from its op word to the driver of that operation, all within the
 * constructor. The op word is taken out of the map and looked up, and an entry with a driver
 * receives the remaining parameters and the settings in a FilterRun, whose status is copied back.
 * Status starts at 1, so an early return that does not set it counts as a failure.
 */
#include "startFilter.h"

#include <iostream>

#include "KeptThreads.h"
#include "OperationSupport.h"
#include "OperationTable.h"

namespace quarno {

namespace {

const char* const kOperationList =
    "randomizer selcolumns merge append selfield mathop decimator extraction visualop showtable "
    "statistic pointdistribute pointproperty coarsevolume extractsubvolume interpolate module "
    "sigmacontours cartesian2polar AHFstep qbt2ahf grid2point extractlist addId ahfhalolist "
    "ahfhalogalaxyext changecolname splittable wrvotable include mres poca";

void printSyntax()
{
    std::cerr << "Syntax1: QuarnoFilters --op operation  [PARAMETERS] [--help]" << std::endl;
    std::cerr << "Syntax2: QuarnoFilters parameterFile" << std::endl;
}

} // namespace

startFilter::startFilter(ParameterMap parameters, const RunSettings& settings)
{
    // Either key alone turns history on. Read here because the map is moved into the run further
    // down.
    historyEnabled = parameters.count("history") || parameters.count("historyfile");
    const auto op = parameters.find("op");
    if (op == parameters.end()) {
        if (!parameters.count("help"))
            std::cerr << "No operation is requested" << std::endl;
        std::cerr << "QuarnoFilters version  2.1.1 June 28th 2013" << std::endl << std::endl;
        printSyntax();
        std::cerr << "valid operations: " << kOperationList << std::endl;
        // Asked for with --help, these texts are the answer; without, a fault.
        status = parameters.count("help") ? 0 : 1;
        return;
    }
    // Copied before the erase, which destroys the string that op points to.
    opName = op->second;
    parameters.erase(op);

    const OperationEntry* entry = findOperation(opName);
    // Tested ahead of the missing driver, so that a reserved operation gets its own message
    // whether or not it has one.
    if (entry && entry->form == OperationForm::Reserved) {
        std::cerr << "Operation not allowed. Compile Quarno with AHF option" << std::flush;
        return;
    }
    if (!entry || !entry->drive) {
        std::cerr << "No valid operation was given" << std::endl;
        std::cerr << "QuarnoFilters version Version 2.1.1 June 28th 2013 " << std::endl
                  << std::endl;
        printSyntax();
        std::cerr << "An operation code is expected: " << kOperationList << std::endl
                  << std::endl;
        return;
    }

    const auto out = parameters.find("out");
    // A help request skips this test, so an out value cannot stop the help from being shown.
    if (!parameters.count("help") && out != parameters.end() && outputNamesDirectory(out->second)) {
        status = 1;
        return;
    }

    FilterRun run;
    // From here on neither parameters nor the out iterator may be used; the driver sees only the
    // run's map.
    run.parameters = std::move(parameters);
    run.opName = opName;
    run.historyEnabled = historyEnabled;
    run.writesHistory = entry->writesHistory;
    run.form = entry->form;
    run.settings = settings;
    // One set of threads serves every step of the operation, and of the
    // operations it runs in process.
    const KeptThreadsScope threads(settings.threadCount());
    entry->drive(run);
    status = run.status;
}

} // namespace quarno
