#ifndef QUARNO_VOTABLESCANNER_H
#define QUARNO_VOTABLESCANNER_H

// The text scanning of the VOTable reader: whitespace-separated words for the
// header, raw blocks and substring searches for the table data. Internal to
// the importer's VOTable reader.
//
// The reader uses no XML parser: a tag is found by searching for its fixed
// string, so tags, attributes and text that share a word or a block are not
// told apart. Offsets are byte offsets into the input file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarno {

namespace votable {

// The tag strings a header word is tested for.
enum WordMark : unsigned {
    kRootTag = 1u << 0,      // "<VOTABLE"
    kFieldTag = 1u << 1,     // "<FIELD" (FIELDref too)
    kNameWord = 1u << 2,     // "name"
    kEquals = 1u << 3,       // "="
    kTableData = 1u << 4,    // "<TABLEDATA>"
    kRootEndTag = 1u << 5,   // "</VOTABLE>"
    kBinaryTag = 1u << 6,    // "<BINARY" (BINARY2 too)
    kBinary2Tag = 1u << 7,   // "<BINARY2"
    kFitsTag = 1u << 8,      // "<FITS"
};

// One word of the input: which tag strings it contains and where its
// double quotes are. The word's text itself is not kept: a word can be as
// long as the file (a document without whitespace), and only the quoted text
// of the few words that give column names is ever needed.
class Word {
public:
    bool has(WordMark mark) const { return (marks_ & mark) != 0; }
    bool quoted() const { return quoted_; }
    // Offset of the word's first byte.
    uint64_t begin() const { return begin_; }
    // Offset just past the word's last byte.
    uint64_t end() const { return end_; }

private:
    friend class WordReader;
    void clear();
    // Adds the next piece of the word, which begins at offset in the file;
    // pieces are cut by buffer refills.
    void append(const char* text, std::size_t size, uint64_t offset);
    void mark(std::string_view text);

    unsigned marks_ = 0;
    bool quoted_ = false;
    uint64_t firstQuote_ = 0; // offsets of the first and the last double quote
    uint64_t lastQuote_ = 0;
    // The last bytes of the word so far: a tag string cut by a refill is
    // found in this joined with the start of the next piece.
    char tail_[16] = {};
    std::size_t tailSize_ = 0;
    uint64_t begin_ = 0;
    uint64_t end_ = 0;
};

// Reads the words of a file from a start offset through a buffer of large
// reads. A word ends before the next blank, tab, line feed, carriage return,
// vertical tab or form feed, or at the end of the input; its size is not
// bounded.
class WordReader {
public:
    WordReader(int fd, uint64_t start, std::size_t bufferBytes);

    // The next word; false at the end of the input or after a read error,
    // told apart by failed().
    bool next(Word& word);
    // The text of a quoted word between its first and its last double quote,
    // or all the text after the only one, read back from the file. false
    // after a read error.
    bool quotedText(const Word& word, std::string& text);

    bool failed() const { return error_ != 0; }
    int errorCode() const { return error_; }

private:
    bool refill();

    int fd_;
    uint64_t bufferOffset_; // file offset of buffer_[0]
    std::vector<char> buffer_;
    std::size_t begin_ = 0; // next unread byte in buffer_
    std::size_t end_ = 0;   // bytes of buffer_ holding input
    bool atEnd_ = false;
    int error_ = 0;
};

// Reads up to size bytes at offset into buffer, growing the buffer as far as
// size when a read fills it. Returns the bytes read (fewer than size only at
// the end of the input) or -1 after a read error (errno tells why).
int64_t readBlock(int fd, uint64_t offset, std::size_t size, std::vector<char>& buffer);

// The offset of the first occurrence of pattern that begins at from or
// later, or npos.
std::size_t findFrom(std::string_view text, std::string_view pattern, std::size_t from);

// --- Table data: rows and cells ---------------------------------------------
//
// A row is a TR element and a cell a TD element; their opening tags may carry
// attributes. A row runs from its "<TR" to the next row's "<TR" or the end of
// the table data, and its cells end at its "</TR>": a cell is never taken from
// another row, whatever the row holds. A cell's text runs from its opening
// tag to its "</TD>", or to the next cell's tag or the row's end when it is
// not closed. A self-closing tag ("<TD/>", "<TR/>") has no text.

// Where the opening tag of a row ("<TR") or a cell ("<TD") begins at from or
// later: the tag name must be followed by ">", "/" or whitespace within text,
// so a tag cut by the end of text is not found. npos when there is none.
std::size_t findRowOpen(std::string_view text, std::size_t from);
std::size_t findCellOpen(std::string_view text, std::size_t from);

// The texts of the first cells of row (which begins with its "<TR"), at most
// columns of them, into cells; returns how many the row has up to that
// number. A self-closing cell gives an empty text.
std::size_t splitRow(std::string_view row, std::string_view* cells, std::size_t columns);

// Whether c is XML whitespace (blank, tab, line feed, carriage return).
inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Back-off of the column-buffer capacity: the step and the smallest size.
const uint64_t kBackOffRows = 10000;
const uint64_t kFewestRows = 100;

// The capacity in rows of the column buffers: start rows when columns ×
// rows values fit in budgetValues, else the first size that fits of start
// less 10000, less 20000 and so on while above 10000, then 100. 0 when not
// even 100 rows fit.
uint64_t backOffChunkRows(uint64_t start, uint64_t columns, uint64_t budgetValues);

} // namespace votable

} // namespace quarno

#endif
