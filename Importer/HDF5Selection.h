#ifndef QUARNO_HDF5SELECTION_H
#define QUARNO_HDF5SELECTION_H

// The part of one HDF5 dataset that an import reads, and the rules that turn
// the --hyperslab words into it. Kept apart from the HDF5 calls so that the
// rules can be tested without a file.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quarno {

// Start and count of every dimension of one dataset, in dataset order:
// index 0 is dimension 0, the slowest-varying one. Messages number the
// dimensions differently (see messageRank).
struct Hdf5Selection {
    std::string name;             // dataset path exactly as listed or found
    std::vector<uint64_t> extent; // current extent of every dimension
    std::vector<int64_t> start;   // first selected index
    std::vector<uint64_t> count;  // number of selected indices

    std::size_t rank() const { return extent.size(); }
};

// The whole dataset: start 0 and count = extent in every dimension.
Hdf5Selection wholeDataset(const std::string& name, const std::vector<uint64_t>& extent);

// The rank number that messages give for dimension k: a table import counts
// from the last dimension, a volume import from the first.
std::size_t messageRank(std::size_t dimension, std::size_t rank, bool volume);

// Dataset lists and hyperslab entries are texts of words separated by white
// space. HDF5 names may hold blanks, so a word that starts with a double
// quote runs to the next unescaped double quote, where it ends, and inside it
// \" and \\ stand for " and \. Any other word is taken as written: a list
// of names without blanks needs no quotes.
std::vector<std::string> splitDatasetWords(const std::string& text);

// The word that splitDatasetWords reads back as name: the name itself when
// it holds no white space and does not start with a double quote, else the
// name quoted. An empty name stays empty (it names nothing).
std::string quoteDatasetWord(const std::string& name);

// Applies, in list order, every --hyperslab entry ("path starts counts ",
// dataset words as above) whose first word is the selection's name: piece
// c of a comma-separated list sets dimension c; missing, empty and surplus
// pieces change nothing. False after one line on err and "Operation Aborted"
// when a piece is not a decimal number of its kind.
bool applyHyperslabEntries(const std::vector<std::string>& entries, Hdf5Selection& selection,
                           std::ostream& err);

// Shortens every count that runs past the extent from a start inside it,
// with one warning line on err for each.
void reduceCounts(Hdf5Selection& selection, bool volume, std::ostream& err);

// Number of table columns the selection gives: the product of the counts of
// dimensions 1 to rank - 1 (1 for a one-dimensional dataset).
uint64_t tableColumnCount(const Hdf5Selection& selection);

// Column names of a table import, in column order: the path alone for rank
// 1, else the path followed by "_" and the indices of dimensions rank - 1
// down to 1, dimension 1 varying fastest from one column to the next.
std::vector<std::string> tableColumnNames(const Hdf5Selection& selection);

} // namespace quarno

#endif
