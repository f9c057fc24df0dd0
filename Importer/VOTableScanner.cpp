#include "VOTableScanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileIO.h"

namespace quarno {

namespace votable {

namespace {

struct TagString {
    WordMark mark;
    std::string_view text;
};

const TagString kTagStrings[] = {
    {kRootTag, "<VOTABLE"},     {kFieldTag, "<FIELD"},         {kNameWord, "name"},
    {kEquals, "="},             {kTableData, "<TABLEDATA>"},   {kRootEndTag, "</VOTABLE>"},
    {kBinaryTag, "<BINARY"},    {kBinary2Tag, "<BINARY2"},     {kFitsTag, "<FITS"},
};

// One byte less than the longest tag string: enough of a word's end to find
// a tag string cut by a refill.
const std::size_t kTailBytes = 10;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// First bytes asked for by a block read; the buffer grows from there.
const std::size_t kFirstBlockRead = std::size_t(1) << 20;

} // namespace

// --- Word -------------------------------------------------------------------

void Word::clear()
{
    marks_ = 0;
    quoted_ = false;
    tailSize_ = 0;
    begin_ = 0;
    end_ = 0;
}

void Word::mark(std::string_view text)
{
    for (const TagString& tag : kTagStrings) {
        if (!has(tag.mark) && text.find(tag.text) != std::string_view::npos)
            marks_ |= tag.mark;
    }
}

void Word::append(const char* text, std::size_t size, uint64_t offset)
{
    // Tag strings cut between the earlier pieces and this one.
    if (tailSize_ > 0) {
        char joint[2 * kTailBytes];
        const std::size_t head = std::min(size, kTailBytes);
        std::memcpy(joint, tail_, tailSize_);
        std::memcpy(joint + tailSize_, text, head);
        mark(std::string_view(joint, tailSize_ + head));
    }
    mark(std::string_view(text, size));

    if (size >= kTailBytes) {
        std::memcpy(tail_, text + size - kTailBytes, kTailBytes);
        tailSize_ = kTailBytes;
    } else {
        const std::size_t keep = std::min(tailSize_, kTailBytes - size);
        std::memmove(tail_, tail_ + tailSize_ - keep, keep);
        std::memcpy(tail_ + keep, text, size);
        tailSize_ = keep + size;
    }

    const std::string_view piece(text, size);
    const std::size_t first = piece.find('"');
    if (first == std::string_view::npos)
        return;
    if (!quoted_) {
        quoted_ = true;
        firstQuote_ = offset + first;
    }
    lastQuote_ = offset + piece.rfind('"');
}

// --- WordReader -------------------------------------------------------------

WordReader::WordReader(int fd, uint64_t start, std::size_t bufferBytes)
    : fd_(fd), bufferOffset_(start), buffer_(std::max<std::size_t>(1, bufferBytes))
{
}

bool WordReader::refill()
{
    if (atEnd_ || error_ != 0)
        return false;
    bufferOffset_ += end_;
    begin_ = end_ = 0;
    const ssize_t got = readAt(fd_, buffer_.data(), buffer_.size(),
                               static_cast<off_t>(bufferOffset_));
    if (got < 0) {
        error_ = errno ? errno : EIO;
        return false;
    }
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    end_ = static_cast<std::size_t>(got);
    return true;
}

bool WordReader::quotedText(const Word& word, std::string& text)
{
    const uint64_t begin = word.firstQuote_ + 1;
    const uint64_t end = word.lastQuote_ > word.firstQuote_ ? word.lastQuote_ : word.end_;
    text.resize(static_cast<std::size_t>(end - begin));
    const ssize_t got = readAt(fd_, &text[0], text.size(), static_cast<off_t>(begin));
    if (got < 0 || static_cast<std::size_t>(got) != text.size()) {
        error_ = got < 0 && errno ? errno : EIO;
        return false;
    }
    return true;
}

bool WordReader::next(Word& word)
{
    word.clear();
    // Leading whitespace.
    for (;;) {
        while (begin_ < end_ && isSpace(buffer_[begin_]))
            ++begin_;
        if (begin_ < end_)
            break;
        if (!refill())
            return false;
    }
    word.begin_ = bufferOffset_ + begin_;
    // The word, piece by piece across refills.
    for (;;) {
        const std::size_t start = begin_;
        while (begin_ < end_ && !isSpace(buffer_[begin_]))
            ++begin_;
        word.append(buffer_.data() + start, begin_ - start, bufferOffset_ + start);
        if (begin_ < end_ || !refill())
            break;
    }
    if (error_ != 0)
        return false;
    word.end_ = bufferOffset_ + begin_;
    return true;
}

// --- Blocks -----------------------------------------------------------------

int64_t readBlock(int fd, uint64_t offset, std::size_t size, std::vector<char>& buffer)
{
    if (buffer.empty())
        buffer.resize(std::min(size, kFirstBlockRead));
    std::size_t done = 0;
    for (;;) {
        const std::size_t room = std::min(size, buffer.size());
        const ssize_t got = readAt(fd, buffer.data() + done, room - done,
                                   static_cast<off_t>(offset + done));
        if (got < 0)
            return -1;
        done += static_cast<std::size_t>(got);
        if (done < room || room == size)
            return static_cast<int64_t>(done);
        // The read filled the buffer and the block asks for more.
        buffer.resize(std::min(size, std::max<std::size_t>(1, buffer.size()) * 2));
    }
}

namespace {

// Table data is mostly tags: "<", ">", "/", "T" and "D" come every few
// bytes. A search skips to another byte of the pattern when it has one (the
// "R" of "<TR>", the "A" of "</TABLEDATA>") and compares the whole pattern
// only there: several times faster than a general substring search on such
// text.
std::size_t anchorOf(std::string_view pattern)
{
    for (std::size_t i = pattern.size(); i-- > 0;) {
        const char c = pattern[i];
        if (c != '<' && c != '>' && c != '/' && c != 'T' && c != 'D')
            return i;
    }
    return 0;
}

std::size_t findAnchored(std::string_view text, std::string_view pattern, std::size_t anchor,
                         std::size_t from)
{
    const std::size_t n = pattern.size();
    if (n == 0 || from > text.size() || n > text.size() - from)
        return std::string_view::npos;
    const char* const p = pattern.data();
    const char key = p[anchor];
    const char* const base = text.data();
    const char* at = base + from + anchor;                     // next anchor byte to try
    const char* const last = base + text.size() - n + anchor; // last possible anchor byte
    while (at <= last) {
        // The next tag is usually a few bytes away: look there before
        // paying for a memchr call.
        const char* hit = nullptr;
        const char* const near = std::min(last + 1, at + 16);
        for (const char* q = at; q < near; ++q) {
            if (*q == key) {
                hit = q;
                break;
            }
        }
        if (!hit && near <= last)
            hit = static_cast<const char*>(
                std::memchr(near, key, static_cast<std::size_t>(last - near) + 1));
        if (!hit)
            break;
        const char* const start = hit - anchor;
        std::size_t i = 0;
        while (i < n && start[i] == p[i])
            ++i;
        if (i == n)
            return static_cast<std::size_t>(start - base);
        at = hit + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t findFrom(std::string_view text, std::string_view pattern, std::size_t from)
{
    return findAnchored(text, pattern, anchorOf(pattern), from);
}

// --- Rows and cells ---------------------------------------------------------

namespace {

const std::string_view kCellClose = "</TD>";
const std::string_view kRowClose = "</TR>";

// Whether an opening tag "<" + name begins at at: the name is followed,
// within text, by ">", "/" or whitespace.
bool isTagOpenAt(std::string_view text, std::string_view tag, std::size_t at)
{
    const std::size_t next = at + tag.size();
    if (next >= text.size() || text.compare(at, tag.size(), tag) != 0)
        return false;
    const char c = text[next];
    return c == '>' || c == '/' || isXmlSpace(c);
}

std::size_t findTagOpen(std::string_view text, std::string_view tag, std::size_t from)
{
    for (std::size_t at = findFrom(text, tag, from); at != std::string_view::npos;
         at = findFrom(text, tag, at + 1)) {
        if (isTagOpenAt(text, tag, at))
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t findRowOpen(std::string_view text, std::size_t from)
{
    return findTagOpen(text, "<TR", from);
}

std::size_t findCellOpen(std::string_view text, std::size_t from)
{
    return findTagOpen(text, "<TD", from);
}

std::size_t splitRow(std::string_view row, std::string_view* cells, std::size_t columns)
{
    const std::size_t npos = std::string_view::npos;
    // The row's own tag: "<TR/>" and a tag that never closes hold no cells.
    const std::size_t rowTagEnd = row.find('>');
    if (rowTagEnd == npos || row[rowTagEnd - 1] == '/')
        return 0;
    std::string_view body = row.substr(rowTagEnd + 1);
    body = body.substr(0, std::min(body.size(), body.find(kRowClose)));

    std::size_t found = 0;
    std::size_t pos = 0;
    while (found < columns) {
        const std::size_t open = findCellOpen(body, pos);
        if (open == npos)
            break;
        const std::size_t tagEnd = body.find('>', open + 3);
        if (tagEnd == npos)
            break; // a cell tag cut by the row's end holds nothing
        if (body[tagEnd - 1] == '/') {
            cells[found++] = std::string_view();
            pos = tagEnd + 1;
            continue;
        }
        // The text ends at the first "<" that closes this cell or opens the
        // next; any other markup stays in the text, which then is no number.
        const std::size_t textBegin = tagEnd + 1;
        std::size_t textEnd = body.size();
        pos = body.size();
        for (std::size_t lt = body.find('<', textBegin); lt != npos; lt = body.find('<', lt + 1)) {
            if (body.compare(lt, kCellClose.size(), kCellClose) == 0) {
                textEnd = lt;
                pos = lt + kCellClose.size();
                break;
            }
            if (isTagOpenAt(body, "<TD", lt)) {
                textEnd = pos = lt;
                break;
            }
        }
        cells[found++] = body.substr(textBegin, textEnd - textBegin);
    }
    return found;
}

// --- Column buffers ---------------------------------------------------------

uint64_t backOffChunkRows(uint64_t start, uint64_t columns, uint64_t budgetValues)
{
    uint64_t rows = start;
    for (;;) {
        uint64_t values = 0;
        if (!__builtin_mul_overflow(rows, columns, &values) && values <= budgetValues)
            return rows;
        // A start below 100 that does not fit: 100 rows fit even less.
        if (rows <= kFewestRows)
            return 0;
        rows = rows > 2 * kBackOffRows ? rows - kBackOffRows : kFewestRows;
    }
}

} // namespace votable

} // namespace quarno
