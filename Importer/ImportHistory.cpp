// The importer's record in the processing history: the options of one
// import, under the names of the importer's options.

#include "ImportHistory.h"

#include <map>
#include <utility>

#include "HistoryXmlWriter.h"
#include "StringUtils.h"

namespace quarno {

namespace {

const char* const kImporterName = "QuarnoImporter";
// The importer writes here when no "out" was given.
const char* const kDefaultImporterOutput = "QuarnoServerBinary.bin";

} // namespace

bool writeImportHistory(const ImportHistoryRecord& run)
{
    std::map<std::string, std::string> record;
    record["command"] = kImporterName;
    record["fformat"] = run.fformat;
    record["file"] = run.inputFile;

    if (run.volume) {
        record["volume"] = "";
        const char* const compNames[3] = {"compx", "compy", "compz"};
        const char* const sizeNames[3] = {"sizex", "sizey", "sizez"};
        for (int axis = 0; axis < 3; ++axis) {
            record[compNames[axis]] = formatGeneral(run.cellComp[axis]);
            record[sizeNames[axis]] = formatGeneral(run.cellSize[axis]);
        }
    }
    if (run.binaryHeader)
        record["binaryheader"] = *run.binaryHeader;
    if (run.missingValue)
        record["missingvalue"] = formatGeneral(*run.missingValue);
    if (run.textValue)
        record["textvalue"] = formatGeneral(*run.textValue);
    if (run.endianity != "little")
        record["bigendian"] = "";
    if (run.dataType != "float")
        record["double"] = "";
    if (run.nPoints != 0)
        record["npoints"] = std::to_string(run.nPoints);
    if (!run.vo.empty())
        record["vo"] = run.vo;
    if (!run.se.empty())
        record["se"] = run.se;
    if (!run.lfnOut.empty())
        record["lfnout"] = run.lfnOut;

    // The output table is the run's one output, and no parameter besides:
    // a replay names it from the output element.
    return HistoryXmlWriter::WriteXml(run.historyFile.c_str(), std::move(record),
                                      {run.out.value_or(kDefaultImporterOutput)});
}

} // namespace quarno
