#ifndef QUARNO_QSTABLEOP_H
#define QUARNO_QSTABLEOP_H

#include <cstdint>
#include <string>
#include <vector>

#include "ParametersParser.h"
#include "QSObject.h"
#include "RunSettings.h"

class QSTable;

// Base of every filter operation: its options, its input tables (not owned),
// the chunk budget and the names of the outputs it wrote. The destructor is
// deliberately not virtual: operations are destroyed as their own type.
class QSTableOp : public QSObject {
public:
    static constexpr int32_t kBaseBudget = 250000000;

    QSTableOp() = default;

    // true when the output was written; false after one message.
    virtual bool execute() = 0;
    // Usage text on standard output.
    virtual void printHelp() = 0;

    bool setParameters(ParameterMap map);
    // Strips up to two leading dashes; a later value replaces an earlier one.
    bool addParameter(std::string key, std::string value);
    int isParameterPresent(const std::string& key) const;
    std::string getParameterAsString(const std::string& key) const;
    int32_t getParameterAsInt(const std::string& key) const;
    float getParameterAsFloat(const std::string& key) const;
    // The number of float values one chunk may hold: 250000000, lowered by
    // the memsizelimit percentage (with a warning at every call).
    int32_t getMaxNumberInt();
    bool addInput(QSTable* table);
    std::vector<std::string> realOutFilename() const { return outFilenames; }
    int writeHistory(const char* historyFile, const char* operation, ParameterMap map,
                     std::vector<std::string> outputs);

    // Largest single allocation (in bytes) the chunk allocator grants; 0 is
    // no cap. Lets tests drive the allocation back-off on systems that
    // over-commit memory.
    void setAllocationCap(std::size_t bytes) { allocationCap = bytes; }
    std::size_t getAllocationCap() const { return allocationCap; }

    // The run's settings (threads); the dispatcher hands over the entry's,
    // and an operation that runs another passes its own on.
    void setRunSettings(const RunSettings& settings) { runSettings = settings; }
    const RunSettings& getRunSettings() const { return runSettings; }

protected:
    ParameterMap parameters;
    int32_t maxNumberInt = kBaseBudget;
    std::vector<QSTable*> tables;
    std::vector<std::string> outFilenames;
    std::size_t allocationCap = 0;
    RunSettings runSettings;
};

#endif
