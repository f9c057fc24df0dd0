#ifndef QUARNO_DESCRIPTORFILES_H
#define QUARNO_DESCRIPTORFILES_H

// The text descriptors of the raw points and raw grid readers, the data
// files they name, the outputs made from those files and the downloads of
// remote ones.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace quarno {

// The white-space separated tokens of a descriptor. Once a token cannot be
// read, every later read fails too, so that the reading stops there.
class DescriptorTokens {
public:
    // Longest word and data file name a descriptor may hold.
    static const std::size_t kLongestWord = 255;

    explicit DescriptorTokens(std::istream& in) : in_(in) {}

    // A word; with limited, one longer than kLongestWord fails and is
    // remembered by tooLong(). A word holding a NUL byte always fails and is
    // remembered by holdsNul(): a file name would be cut short at it.
    bool word(std::string& out, bool limited = true);
    // A whole token in decimal floating point.
    bool number(double& out);
    // A whole token of decimal digits that fits in 64 bits.
    bool count(uint64_t& out);
    // A whole token holding a signed 32-bit decimal integer.
    bool integer(int32_t& out);

    bool tooLong() const { return tooLong_; }
    bool holdsNul() const { return holdsNul_; }
    bool readError() const { return in_.bad(); }
    // Why the descriptor is refused ("" when it is not): a word too long or
    // holding a NUL byte.
    std::string refusal() const;

private:
    std::istream& in_;
    bool failed_ = false;
    bool tooLong_ = false;
    bool holdsNul_ = false;
};

// The refusal for a descriptor word that holds a NUL byte.
extern const char* const kNulWordRefusal;

// True when the stream starts with exactly the bytes of magic; the stream is
// then back at its start. False for a shorter stream.
bool startsWithMagic(std::istream& in, const std::string& magic);

// Names beginning "http://", "sftp://" or "ftp://" (lower case only) are
// fetched; everything else is a local file.
bool isRemoteName(const std::string& name);

// Reads the number-name pairs that end a descriptor, up to its end or the
// first token that cannot be read, into files: remote names as written,
// local ones after the directory part of the descriptor's path (also when
// they begin with "/"). A name equal, ignoring case, to the one accepted just
// before it is dropped.
void readDataFilePairs(DescriptorTokens& tokens, const std::string& descriptorPath,
                       std::vector<std::string>& files);

// The output path without the extension of its name part (the last "." after
// the last "/", and what follows it); a name part without "." is kept whole.
std::string outputStem(const std::string& path);

// The output data file of each data file: stem, the data file's name part
// and ".bin". Fails after one line, before anything is written, when two
// data files would give one output or an output is the descriptor or one of
// the local data files.
bool planOutputs(const std::string& stem, const std::vector<std::string>& files,
                 const std::string& descriptorPath, std::vector<std::string>& outputs);

// The local copy of one remote data file, in a new file of the output
// directory named after the last path component of the URL, or under a fresh
// name beside it when that name is taken (by a file, or by an output of the
// run). Removed when the object goes, whatever the import did.
class DownloadedCopy {
public:
    DownloadedCopy() = default;
    ~DownloadedCopy();
    DownloadedCopy(const DownloadedCopy&) = delete;
    DownloadedCopy& operator=(const DownloadedCopy&) = delete;

    // False after the download's own message, or after one line when the
    // URL names no file; the caller then reports the failed download.
    bool fetch(const std::string& url, const std::string& directory,
               const std::string& credentials, const std::vector<std::string>& outputs);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Turns data file name into a path to read: a remote name is fetched into
// copy, in directory, and replaced by the copy's path; a local name stays.
// outputs are the tables the run writes (their headers beside them): no copy
// takes one of their names. False after a failed fetch, with "Remote
// download failed" on stdout.
bool fetchIfRemote(std::string& name, const std::string& directory,
                   const std::string& credentials, const std::vector<std::string>& outputs,
                   DownloadedCopy& copy);

// The last component of the path of a URL, without query or fragment; ""
// when the URL has no path.
std::string urlFileName(const std::string& url);

// A data file name fit for a message: user information of a URL hidden.
std::string shownName(const std::string& name);

} // namespace quarno

#endif
