// The importer's form of the history writer: one record from the options of
// one import.

#include "HistoryXmlWriter.h"
#include "ImportHistory.h"
#include "StringUtils.h"

namespace quarno {

namespace {

const char* const kImporterName = "QuarnoImporter";
// The importer writes here when no "out" was given.
const char* const kDefaultImporterOutput = "QuarnoServerBinary.bin";

} // namespace

// Optional settings get a key only when the run differs from the default tested below, so a
// missing key stands for that default.
HistoryXmlWriter::HistoryXmlWriter(const ImportHistoryRecord& run)
{
    m_record["command"] = kImporterName;
    m_record["fformat"] = run.fformat;
    m_record["file"] = run.inputFile;
    m_record["out"] = run.out.value_or(kDefaultImporterOutput);

    // Cell geometry is recorded for volumes only, one pair of keys per axis: index 0 fills compx
    // and sizex.
    if (run.volume) {
        m_record["volume"] = "";
        const char* const compNames[3] = {"compx", "compy", "compz"};
        const char* const sizeNames[3] = {"sizex", "sizey", "sizez"};
        for (int axis = 0; axis < 3; ++axis) {
            m_record[compNames[axis]] = formatGeneral(run.cellComp[axis]);
            m_record[sizeNames[axis]] = formatGeneral(run.cellSize[axis]);
        }
    }
    if (run.binaryHeader)
        m_record["binaryheader"] = *run.binaryHeader;
    // Tests presence, not value, so a missing value of 0 is still recorded.
    if (run.missingValue)
        m_record["missingvalue"] = formatGeneral(*run.missingValue);
    if (run.textValue)
        m_record["textvalue"] = formatGeneral(*run.textValue);
    // Anything but the exact word "little" adds this key.
    if (run.endianity != "little")
        m_record["bigendian"] = "";
    if (run.dataType != "float")
        m_record["double"] = "";
    if (run.nPoints != 0)
        m_record["npoints"] = std::to_string(run.nPoints);
    if (!run.vo.empty())
        m_record["vo"] = run.vo;
    if (!run.se.empty())
        m_record["se"] = run.se;
    if (!run.lfnOut.empty())
        m_record["lfnout"] = run.lfnOut;

    // "out" was set above, default name included, so the lookup inserts nothing and the outputs
    // list names the same file as the record. The result is what written() reports.
    recorded = WriteXml(run.historyFile.c_str(), m_record, {m_record["out"]});
}

} // namespace quarno
