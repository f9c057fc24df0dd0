/*
 * Works out which box of a dataset an import reads, and what the resulting table columns are
 * called, without calling HDF5. A selection begins as the whole dataset, is narrowed by the
 * matching hyperslab entries and then has its counts cut to the extent; column counts and names
 * depend on those final counts, so they are asked for last. The steps share nothing but the
 * Hdf5Selection passed between them, whose vectors all have one element per dimension. Dataset
 * names pass through the same word splitter in lists and in entries, so a quoted name compares
 * equal in both.
 */
#include "HDF5Selection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>

namespace quarno {

namespace {

// Keeps empty pieces, so a piece's position stays its dimension number: "1,,3" gives "1", "" and
// "3", and an empty list gives one empty piece.
std::vector<std::string> splitAtCommas(const std::string& list)
{
    std::vector<std::string> pieces;
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type comma = list.find(',', from);
        pieces.push_back(list.substr(from, comma - from));
        if (comma == std::string::npos)
            return pieces;
        from = comma + 1;
    }
}

// Word separators: the white space of the C locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigits(const std::string& text, std::size_t from)
{
    // Refuses an empty piece and, through from, a sign with nothing after it.
    if (from >= text.size())
        return false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// The digit check runs first because strtoll alone would accept leading blanks and stop silently
// at trailing text, as in "12x". On failure value keeps what it held.
bool parseStart(const std::string& piece, int64_t& value)
{
    const std::size_t digits = !piece.empty() && (piece[0] == '-' || piece[0] == '+') ? 1 : 0;
    if (!isDigits(piece, digits))
        return false;
    // strtoll sets errno only on failure, so an old ERANGE would otherwise make a good number look
    // out of range.
    errno = 0;
    const long long parsed = std::strtoll(piece.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

// Takes no sign at all: strtoull would accept "-1" and wrap it to the largest value.
bool parseCount(const std::string& piece, uint64_t& value)
{
    if (!isDigits(piece, 0))
        return false;
    errno = 0;
    const unsigned long long parsed = std::strtoull(piece.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

void reportBadPiece(const Hdf5Selection& selection, const std::string& piece, std::ostream& err)
{
    err << "HDF5 Importer: dataset " << selection.name << " has invalid hyperslab value \""
        << piece << "\"." << std::endl;
    err << "Operation Aborted" << std::endl;
}

} // namespace

std::vector<std::string> splitDatasetWords(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && isSpace(text[i]))
            ++i;
        if (i == n)
            return words;
        std::string word;
        if (text[i] == '"') {
            for (++i; i < n && text[i] != '"'; ++i) {
                // A backslash before any other character is kept as an ordinary one.
                if (text[i] == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\'))
                    ++i;
                word += text[i];
            }
            // Without a closing quote the word runs to the end of the text, and i is already n.
            if (i < n)
                ++i; // past the closing quote
        } else {
            while (i < n && !isSpace(text[i]))
                word += text[i++];
        }
        words.push_back(std::move(word));
    }
}

std::string quoteDatasetWord(const std::string& name)
{
    // A double quote further inside, as in a"b, needs no quoting, since the splitter looks only at
    // a word's first character.
    if (name.empty() || (name[0] != '"' && std::none_of(name.begin(), name.end(), isSpace)))
        return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

Hdf5Selection wholeDataset(const std::string& name, const std::vector<uint64_t>& extent)
{
    Hdf5Selection selection;
    selection.name = name;
    selection.extent = extent;
    selection.start.assign(extent.size(), 0);
    selection.count = extent;
    return selection;
}

std::size_t messageRank(std::size_t dimension, std::size_t rank, bool volume)
{
    // For a table of rank 3, dimensions 0, 1, 2 become 2, 1, 0. The mapping is its own inverse,
    // which lets reduceCounts turn a printed number back into a dimension.
    return volume ? dimension : rank - 1 - dimension;
}

// Later entries for the same name overwrite the dimensions they give. After a failure the
// selection may already be partly changed.
bool applyHyperslabEntries(const std::vector<std::string>& entries, Hdf5Selection& selection,
                           std::ostream& err)
{
    const std::size_t rank = selection.rank();
    for (const std::string& entry : entries) {
        const std::vector<std::string> words = splitDatasetWords(entry);
        if (words.empty() || words[0] != selection.name)
            continue;
        const std::string starts = words.size() > 1 ? words[1] : std::string();
        const std::string counts = words.size() > 2 ? words[2] : std::string();

        // Pieces past the rank are ignored, so they are not checked either.
        const std::vector<std::string> startPieces = splitAtCommas(starts);
        for (std::size_t c = 0; c < startPieces.size() && c < rank; ++c) {
            if (startPieces[c].empty())
                continue;
            if (!parseStart(startPieces[c], selection.start[c])) {
                reportBadPiece(selection, startPieces[c], err);
                return false;
            }
        }
        const std::vector<std::string> countPieces = splitAtCommas(counts);
        for (std::size_t c = 0; c < countPieces.size() && c < rank; ++c) {
            if (countPieces[c].empty())
                continue;
            if (!parseCount(countPieces[c], selection.count[c])) {
                reportBadPiece(selection, countPieces[c], err);
                return false;
            }
        }
    }
    return true;
}

void reduceCounts(Hdf5Selection& selection, bool volume, std::ostream& err)
{
    const std::size_t rank = selection.rank();
    // Warnings come in the order of the rank numbers they print.
    for (std::size_t p = 0; p < rank; ++p) {
        const std::size_t k = messageRank(p, rank, volume);
        const int64_t start = selection.start[k];
        // A start equal to the extent passes and leaves room 0. With extent 100, start 90 and
        // count 20, the count becomes 10.
        if (start < 0 || static_cast<uint64_t>(start) > selection.extent[k])
            continue;
        const uint64_t room = selection.extent[k] - static_cast<uint64_t>(start);
        if (selection.count[k] > room) {
            selection.count[k] = room;
            err << "Warning: count elements in rank " << p << " of hyperslab  " << selection.name
                << " is reduced to " << room << std::endl;
        }
    }
}

uint64_t tableColumnCount(const Hdf5Selection& selection)
{
    uint64_t columns = 1;
    for (std::size_t k = 1; k < selection.rank(); ++k)
        columns *= selection.count[k];
    return columns;
}

std::vector<std::string> tableColumnNames(const Hdf5Selection& selection)
{
    const std::size_t rank = selection.rank();
    if (rank == 1)
        return {selection.name};
    std::vector<std::string> names;
    // The odometer below compares after incrementing, so it would never meet a count of 0.
    if (tableColumnCount(selection) == 0)
        return names;
    // Odometer over dimensions 1 .. rank - 1, dimension 1 turning fastest.
    std::vector<uint64_t> offset(rank, 0);
    for (;;) {
        std::string name = selection.name;
        for (std::size_t k = rank - 1; k >= 1; --k)
            name += "_" + std::to_string(selection.start[k] + static_cast<int64_t>(offset[k]));
        names.push_back(std::move(name));
        // Advances dimension 1 and carries into the next on wrap; a carry past the last dimension
        // ends the list. Counts of 2 and 3 for dimensions 1 and 2, from start 0, give _0_0, _0_1,
        // _1_0, _1_1, _2_0, _2_1.
        std::size_t k = 1;
        while (k < rank && ++offset[k] == selection.count[k])
            offset[k++] = 0;
        if (k == rank)
            return names;
    }
}

} // namespace quarno
