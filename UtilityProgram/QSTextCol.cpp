/*
 * Copies one column of a text table line by line, so memory use follows the longest line and not
 * the size of the file. execute checks the options and hands over to extractColumn, which finds
 * the column's index in the first line and then applies that index to each later line. LineReader
 * supplies the lines and splitLine cuts them into words. The output is opened only after the
 * column is found, and committed only after the input was read to its end.
 */
#include "QSTextCol.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "FileIdentity.h"
#include "UtilityFiles.h"

namespace quarno {

namespace {

const char* const kHelp[] = {
    "Starting from an ascii file file, extract the value of a column as string",
    "",
    "Usage: QuarnoUtils --op textcol --file <table.ascii> --colname <column_name> [--help]",
    "Example: QuarnoUtils --op textcol --file table.ascii --colname X ",
    "",
    "Note: ",
    "--out output filename. Default filename column.ascii",
    "--help produce this output ",
    "--file Input ASCII file ",
};

// Plain comparisons keep the result independent of the locale and of the sign of char.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The words of line[0..size) in order.
void splitLine(const char* line, std::size_t size, std::vector<std::string>& words)
{
    // The caller's vector is emptied and reused for each line, so words from an earlier line never
    // remain.
    words.clear();
    std::size_t i = 0;
    while (i < size) {
        while (i < size && isSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < size && !isSpace(line[i]))
            ++i;
        // Blanks at the end of a line leave i equal to start; without this test they would add an
        // empty word.
        if (i > start)
            words.emplace_back(line + start, i - start);
    }
}

// The input's lines, one at a time, read through a large stdio buffer.
class LineReader {
public:
    explicit LineReader(const std::string& path)
    {
        const int fd = openInputFile(path, reason_);
        if (fd < 0)
            return;
        file_ = fdopen(fd, "rb");
        if (!file_) {
            // The reason is taken before close, which may change errno. The descriptor has to be
            // closed here because no stream has taken it over.
            reason_ = std::strerror(errno);
            close(fd);
            return;
        }
        // The buffer must be set before the first read on the stream. Its size is 1 MiB.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~LineReader()
    {
        // fclose also closes the descriptor given to fdopen. The line buffer was allocated by
        // getline and so is released with free, which accepts a null pointer.
        if (file_)
            std::fclose(file_);
        std::free(line_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool opened() const { return file_ != nullptr; }
    // Why the file did not open.
    const std::string& reason() const { return reason_; }
    // false at the end of the file or on a read error (failed() tells).
    bool next()
    {
        // Cleared so that an errno looked at after a failed call stems from this read and not from
        // earlier work.
        errno = 0;
        length_ = getline(&line_, &capacity_, file_);
        return length_ >= 0;
    }
    bool failed() const { return std::ferror(file_) != 0; }
    // Valid until the next call of next(), which may overwrite or move the buffer. The text
    // includes the newline if the line had one.
    const char* text() const { return line_; }
    // Meaningful only after next() returned true; the -1 of a failed read would turn into a huge
    // size.
    std::size_t size() const { return static_cast<std::size_t>(length_); }

private:
    FILE* file_ = nullptr;
    std::string reason_;
    char* line_ = nullptr;
    std::size_t capacity_ = 0;
    ssize_t length_ = 0;
};

} // namespace

void QSTextCol::printHelp()
{
    for (const char* line : kHelp)
        out << line << '\n';
    out.flush();
}

bool QSTextCol::execute()
{
    // Paths are whole values: a file name may hold blanks.
    if (!hasValue("file")) {
        err << "Error. The \"file\" option is not given." << std::endl;
        return false;
    }
    inputFileName = getParameterAsString("file");
    if (!hasValue("colname")) {
        err << "Error. The \"colname\" option is not given." << std::endl;
        return false;
    }
    columnName = getParameterAsString("colname");
    if (isParameterPresent("out") && !getParameterAsString("out").empty())
        outputFileName = getParameterAsString("out");
    return extractColumn();
}

bool QSTextCol::extractColumn()
{
    LineReader input(inputFileName);
    if (!input.opened()) {
        err << "Cannot open input file " << inputFileName << ": " << input.reason() << std::endl;
        return false;
    }
    if (!checkOutputIsNoInput(outputFileName, {inputFileName}, err))
        return false;
    std::vector<std::string> words;
    std::size_t column = 0;
    bool found = false;
    if (input.next()) {
        splitLine(input.text(), input.size(), words);
        // The loop ends at the first match, so of two columns with the same name the left one is
        // taken. For the header X Y Z and the name Y it stops with column at 1.
        for (std::size_t i = 0; i < words.size() && !found; ++i) {
            found = words[i] == columnName;
            column = i;
        }
    }
    // Tested before the missing name, so that a failed read is not reported as an unknown column.
    // An empty file is no read error and ends in the refusal below.
    if (input.failed()) {
        err << "Cannot read input file " << inputFileName << ": " << std::strerror(errno)
            << std::endl;
        return false;
    }
    if (!found) {
        err << "Column " << columnName << " is not in the first line of " << inputFileName
            << std::endl;
        return false;
    }

    ReplacedFile output;
    if (!output.open(outputFileName)) {
        err << "Cannot write output file " << outputFileName << ": " << output.reason()
            << std::endl;
        return false;
    }
    // A line without a word at the column's position gives its last word
    // (an empty line an empty one), so that the output keeps one line per
    // data line; how often that happened is told once at the end.
    uint64_t shortLines = 0;
    while (input.next()) {
        splitLine(input.text(), input.size(), words);
        // With column at 2, the line "7 8 9" gives 9, while "7 8" is too short and gives 8.
        if (column < words.size()) {
            output.write(words[column]);
        } else {
            ++shortLines;
            if (!words.empty())
                output.write(words.back());
        }
        output.write("\n");
    }
    // The loop ends in the same way for a read error and for the end of the file. Leaving here
    // skips commit, so a column cut short is not committed.
    if (input.failed()) {
        err << "Cannot read input file " << inputFileName << ": " << std::strerror(errno)
            << std::endl;
        return false;
    }
    if (!output.commit()) {
        err << "Cannot write output file " << outputFileName << ": " << output.reason()
            << std::endl;
        return false;
    }
    if (shortLines > 0)
        err << "Warning: " << shortLines << " data lines of " << inputFileName
            << " have no word for column " << columnName << "; each gave its last word"
            << std::endl;
    return true;
}

} // namespace quarno
