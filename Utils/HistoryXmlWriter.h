#ifndef QUARNO_HISTORYXMLWRITER_H
#define QUARNO_HISTORYXMLWRITER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quarno {

// Appends one <command> record to a processing-history XML file. Each
// constructor builds the record of one program's run and writes it at once;
// a program whose record is built elsewhere hands it to WriteXml.
class HistoryXmlWriter {
public:
    // Filters run: options as parsed (switches hold "unknown"), outputs written.
    HistoryXmlWriter(const char* historyFile, const char* operation,
                     std::map<std::string, std::string> options,
                     std::vector<std::string> outputs);
    // Viewer run: options with the input under "file", images written.
    HistoryXmlWriter(const char* historyFile, std::map<std::string, std::string> options,
                     std::vector<std::string> outputs);

    // Appends one record, the program named under "command" and the input
    // under "file"; false (with one error line) when the file is not a
    // history or cannot be saved. An unreadable history is never overwritten.
    static bool WriteXml(const char* historyFile, std::map<std::string, std::string> record,
                         std::vector<std::string> outputs);

    // True when the constructor's record was written; a run whose record
    // was not written has failed.
    bool written() const { return recorded; }

    // Diagnostic: prints "Key: " / "Value: " lines for every entry on stdout.
    void dump_map(std::map<std::string, std::string>& map);

private:
    bool recorded = false;
};

} // namespace quarno

#endif
