#include "QSWriteVotableOp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <vector>

#include "FileIO.h"
#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qswritevotableop: ";
// Settings of this build: where the product is described and whom to tell.
const char* const kProductAddress = "https://quarno.example.org";
const char* const kContactAddress = "quarno-support@example.org";

const char* const kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
const char* const kVotableNamespace = "http://www.ivoa.net/xml/VOTable/v1.2";

// Text is flushed to the file once this much is pending.
const std::size_t kWriteBlock = 1 << 20;

// Length of the valid UTF-8 sequence at text[i], 0 when there is none (a
// stray byte, an overlong form, a surrogate, or beyond U+10FFFF).
std::size_t utf8Length(const std::string& text, std::size_t i)
{
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    const unsigned lead = byte(i);
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(i + 1);
        const bool ok = (lead == 0xE0 ? second >= 0xA0 : true) &&
                        (lead == 0xED ? second <= 0x9F : true) && continuation(i + 1) &&
                        continuation(i + 2);
        // U+FFFE and U+FFFF are no XML characters.
        const bool nonCharacter = lead == 0xEF && second == 0xBF && byte(i + 2) >= 0xBE;
        return ok && !nonCharacter ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(i + 1);
        const bool ok = (lead == 0xF0 ? second >= 0x90 : true) &&
                        (lead == 0xF4 ? second <= 0x8F : true) && continuation(i + 1) &&
                        continuation(i + 2) && continuation(i + 3);
        return ok ? 4 : 0;
    }
    return 0;
}

// Text for an attribute value or element content: markup characters become
// entities, white space other than a blank becomes a character reference,
// and bytes that XML 1.0 in UTF-8 cannot carry become U+FFFD.
std::string escapeXml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            case '\t': escaped += "&#9;"; break;
            case '\n': escaped += "&#10;"; break;
            case '\r': escaped += "&#13;"; break;
            default:
                if (c < 0x20)
                    escaped += "\xEF\xBF\xBD";
                else
                    escaped += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            escaped += "\xEF\xBF\xBD";
            ++i;
        } else {
            escaped.append(text, i, length);
            i += length;
        }
    }
    return escaped;
}

// A float as "%.Pg" with the fewest significant digits P (1 to 9) whose text
// reads back, through the nearest double, to the same float32: the importer
// then gives back the very value, and a coordinate keeps every digit it has.
// Every NaN is "nan", whatever its sign bit; the infinities are "inf" and
// "-inf".
void appendValue(std::string& text, float value)
{
    if (std::isnan(value)) {
        text += "nan";
        return;
    }
    char digits[32];
    std::to_chars_result written{};
    // The search starts at the shortest digits that read back as this
    // float32: fewer cannot. "%.Pg" rounds to P digits, which near a power of
    // two can miss where those digits do not, and the importer reads through
    // a double, so every text is checked.
    const std::to_chars_result shortest =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    const std::size_t mantissa = std::find(digits, shortest.ptr, 'e') - digits;
    int precision = static_cast<int>(mantissa) - (digits[0] == '-' ? 1 : 0) -
                    (std::find(digits, digits + mantissa, '.') != digits + mantissa ? 1 : 0);
    for (precision = std::max(precision, 1);; ++precision) {
        written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general,
                                precision);
        *written.ptr = '\0';
        if (precision >= 9 || static_cast<float>(std::strtod(digits, nullptr)) == value)
            break;
    }
    text.append(digits, written.ptr);
}

// The document file: text gathered in memory and written in large blocks.
// Every write and the close are checked; a failure is reported once.
class DocumentFile {
public:
    // Named path in messages, written at writeTo until the run puts it in
    // place.
    DocumentFile(std::string path_, std::string writeTo_)
        : path(std::move(path_)), writeTo(std::move(writeTo_))
    {
    }
    ~DocumentFile()
    {
        if (fd >= 0)
            close(fd);
    }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // A fresh name of the run's, or a device or pipe that takes the
    // document in place.
    bool create()
    {
        std::string reason;
        fd = openOutputDirectly(writeTo, OutputAccess::InOrder, reason, ExistingFile::Refuse);
        if (fd < 0)
            std::cerr << "Cannot create the VOTable file " << path << ": " << reason << std::endl;
        return fd >= 0;
    }
    std::string& text() { return pending; }
    bool flushIfLarge() { return pending.size() < kWriteBlock || flush(); }
    bool finish()
    {
        if (!flush())
            return false;
        const int closing = fd;
        fd = -1;
        if (close(closing) != 0) {
            reportFailure();
            return false;
        }
        return true;
    }

private:
    bool flush()
    {
        // Written in order, so that a pipe can take the document.
        if (!writeInOrder(fd, pending.data(), pending.size())) {
            reportFailure();
            return false;
        }
        pending.clear();
        return true;
    }
    void reportFailure() { std::cerr << "Cannot write the VOTable file " << path << std::endl; }

    std::string path;
    std::string writeTo;
    int fd = -1;
    std::string pending;
};

std::string isoLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Everything up to and including the TABLEDATA opening line.
void appendHeader(std::string& text, QSTable& input, const std::vector<uint32_t>& columns)
{
    const std::string q = "\"";
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<VOTABLE version=\"1.2\" xmlns:xsi=" + q + kXsiNamespace + q + "\n";
    text += "  xmlns=" + q + kVotableNamespace + q + "\n";
    text += "   xsi:schemaLocation=" + q + kVotableNamespace + " " + kVotableNamespace + q + ">\n";
    text += "   <DESCRIPTION>\n";
    text += "   Quarno: " + escapeXml(kProductAddress) + "\t" + isoLocalTime() + "\n";
    text += "   In case of problem, please report to:\t\t " + escapeXml(kContactAddress) + "\n";
    text += "   </DESCRIPTION>\n";
    text += "  <INFO name=\"rowcount, " + escapeXml(input.getLocator()) + "\" value=\"" +
            std::to_string(input.getNumberOfRows()) + "\"/>\n";
    text += "  <RESOURCE>\n";
    text += "    <TABLE>\n";
    for (uint32_t c : columns)
        text += "      <FIELD datatype=\"float\" name=\"" + escapeXml(input.getColName(c)) +
                "\"/>\n";
    text += "      <DATA>\n";
    text += "        <TABLEDATA>\n";
}

void appendRows(std::string& text, float** values, std::size_t columns, uint64_t rows)
{
    for (uint64_t r = 0; r < rows; ++r) {
        text += "<TR>\n";
        for (std::size_t c = 0; c < columns; ++c) {
            text += "<TD>";
            appendValue(text, values[c][r]);
            text += "</TD>";
        }
        text += "\n</TR>\n";
    }
}

const char* const kClosingLines = "        </TABLEDATA>\n"
                                  "      </DATA>\n"
                                  "    </TABLE>\n"
                                  "  </RESOURCE>\n"
                                  "</VOTABLE>\n";

// true (after one message) when path is an input's data file or header: the
// document would destroy it.
bool namesAnInputFile(const std::string& path, const std::vector<QSTable*>& inputs)
{
    if (outputNamesAnInput(kPrefix, path, inputs))
        return true;
    for (QSTable* input : inputs) {
        const std::string header = input ? input->getLocator() + ".head" : std::string();
        if (input && (path == header || sameFile(path, header))) {
            std::cerr << kPrefix << "The output " << path << " is the header of the input table "
                      << input->getLocator() << ". Operation aborted." << std::endl;
            return true;
        }
    }
    return false;
}

} // namespace

bool QSWriteVotableOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    // Chosen columns in the given order, repeats kept; other words skipped.
    std::vector<uint32_t> columns;
    std::string runTogether;
    if (isOptionMissing(*this, "field")) {
        for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c)
            columns.push_back(c);
    } else {
        for (const ListedColumn& column :
             findListedColumns(*input, getParameterAsString("field"), "--field")) {
            columns.push_back(column.id);
            runTogether += column.name;
        }
    }
    // Only an empty out gives the default: "unknown" names a file "unknown".
    std::string outName = getParameterAsString("out");
    if (outName.empty()) {
        const std::string locator = input->getLocator();
        const std::string base = locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "";
        outName = base + "_votable_" + runTogether + ".xml";
    }

    const uint64_t rows = input->getNumberOfRows();
    if (rows > MAXROWS && !isParameterPresent("force")) {
        std::cerr << "Operation aborted. The number of input table rows " << rows
                  << " exceed the maximum allowed " << MAXROWS << std::endl;
        std::cerr << "Use the --force option to force the writing of the VOTable." << std::endl;
        return false;
    }

    // Allocation: one buffer per chosen column, rule S, floor 100, twice the
    // budget.
    const uint64_t maxValues = static_cast<uint64_t>(getMaxNumberInt());
    const uint64_t budget = 2 * maxValues;
    uint64_t rowsPerChunk = std::min(rows, maxValues);
    if (!columns.empty() && rowsPerChunk * columns.size() > budget)
        rowsPerChunk = budget / columns.size();
    ChunkBuffers buffers;
    if (!buffers.allocate(*this, columns.size(), rowsPerChunk, BackOffRule::SubtractFirst,
                          MIN_NUMBER_OF_ROW)) {
        std::cerr << "Failed Array allocation. Showtable Operation terminated" << std::endl;
        return false;
    }

    if (namesAnInputFile(outName, tables))
        return false;
    RunOutputs outputs(outFilenames);
    if (!outputs.addFile(outName))
        return false;
    DocumentFile document(outName, outputs.writePath(outName));
    if (!document.create())
        return false;
    appendHeader(document.text(), *input, columns);

    const uint32_t columnCount = static_cast<uint32_t>(columns.size());
    const bool written = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        if (columnCount > 0 &&
            input->getColumn(columns.data(), columnCount, from, to, buffers.data()) < 0)
            return false;
        appendRows(document.text(), buffers.data(), columnCount, to - from + 1);
        return document.flushIfLarge();
    });
    if (!written)
        return false;
    document.text() += kClosingLines;
    if (!document.finish())
        return false;
    return outputs.commit();
}

void QSWriteVotableOp::printHelp()
{
    std::cout << "Create a VOTable 1.2 with the selected fields of the input table.\n"
              << "\n"
              << "Usage: QuarnoFilters --op wrvotable [--field col_names] [--force] [--out "
                 "filename_out.xml] [--history] [--historyfile filename.xml] [--help] [--file] "
                 "inputFile.bin\n"
              << "Example: QuarnoFilters --op wrvotable --field X Y Z --out table.xml --file "
                 "inputFile.bin\n"
              << "Note:\n"
              << "--field Valid column names of the input table. By default all the columns are "
                 "reported.\n"
              << "--force Must be given to force the VOTable creation when the input table has "
                 "more than "
              << MAXROWS << " rows.\n"
              << "--out Output VOTable file name. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
