/*
 * Turns a descriptor's words into checked values, a list of data files, the output planned for
 * each one, and local copies of the remote ones. DescriptorTokens reads one word at a time, and
 * its first failure ends all later reads. readDataFilePairs builds the file list through it, and
 * planOutputs settles every output name before any of them is written. A list of outputs also goes
 * to the download step, so that a fetched copy keeps clear of those names. DownloadedCopy owns the
 * fetched file and deletes it when destroyed.
 */
#include "DescriptorFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "ImportFiles.h"
#include "RemoteDownload.h"
#include "StringUtils.h"

namespace quarno {

namespace {

bool startsWith(const std::string& text, const char* head)
{
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// Failure is sticky: once failed_ is set, each later call returns false without touching the
// stream. On any failure out keeps its old value, so callers must test the result.
bool DescriptorTokens::word(std::string& out, bool limited)
{
    if (failed_)
        return false;
    std::string token;
    if (!(in_ >> token)) {
        failed_ = true;
        return false;
    }
    if (limited && token.size() > kLongestWord) {
        failed_ = tooLong_ = true;
        return false;
    }
    // Later uses through c_str() would stop at the NUL and see a shorter word than the one read.
    if (token.find('\0') != std::string::npos) {
        failed_ = holdsNul_ = true;
        return false;
    }
    out = std::move(token);
    return true;
}

const char* const kNulWordRefusal = "a word holds a NUL byte";

// Empty when the failure was something else, such as the end of the input or a malformed number.
std::string DescriptorTokens::refusal() const
{
    if (tooLong_)
        return "a word is longer than " + std::to_string(kLongestWord) + " characters";
    if (holdsNul_)
        return kNulWordRefusal;
    return std::string();
}

bool DescriptorTokens::number(double& out)
{
    std::string token;
    if (!word(token, false))
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(token.c_str(), &end);
    // The whole word must be consumed, so "1.5x" is refused, as is "1e999", which overflows and
    // sets ERANGE.
    if (end != token.c_str() + token.size() || errno == ERANGE) {
        failed_ = true;
        return false;
    }
    out = value;
    return true;
}

bool DescriptorTokens::count(uint64_t& out)
{
    std::string token;
    if (!word(token, false))
        return false;
    errno = 0;
    const unsigned long long value = std::strtoull(token.c_str(), nullptr, 10);
    // strtoull alone would accept "-1" and wrap it to a huge value; the digit test refuses any
    // sign.
    if (!allDigits(token) || errno == ERANGE) {
        failed_ = true;
        return false;
    }
    out = value;
    return true;
}

bool DescriptorTokens::integer(int32_t& out)
{
    std::string token;
    if (!word(token, false))
        return false;
    // One leading sign is skipped for the digit test: "+7" leaves "7" and passes, while "-" leaves
    // nothing and "+-7" leaves "-7", so both fail.
    const std::size_t sign = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    errno = 0;
    const long long value = std::strtoll(token.c_str(), nullptr, 10);
    if (!allDigits(token.substr(sign)) || errno == ERANGE ||
        value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        failed_ = true;
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool startsWithMagic(std::istream& in, const std::string& magic)
{
    std::string head(magic.size(), '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    const bool found = in.gcount() == static_cast<std::streamsize>(head.size()) && head == magic;
    // A stream shorter than the magic has its fail bit set by the read, and seekg would then do
    // nothing without this clear.
    in.clear();
    in.seekg(0);
    return found;
}

bool isRemoteName(const std::string& name)
{
    return startsWith(name, "http://") || startsWith(name, "sftp://") ||
           startsWith(name, "ftp://");
}

// Reads number and name pairs until a read fails, so tokens is always in the failed state
// afterwards; refusal() tells a refused word from a plain end. A number without a name after it
// adds no file.
void readDataFilePairs(DescriptorTokens& tokens, const std::string& descriptorPath,
                       std::vector<std::string>& files)
{
    const std::string directory = getDir(descriptorPath);
    double ignored;
    std::string name;
    while (tokens.number(ignored) && tokens.word(name)) {
        std::string candidate = isRemoteName(name) ? name : directory + name;
        // A name repeated on the next pair is taken as a slip; a repeat
        // further on is imported again.
        if (!files.empty() && iCompare(files.back(), candidate) == 0)
            continue;
        files.push_back(std::move(candidate));
    }
}

std::string outputStem(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/run.2/cat" stays whole, while
    // "/run.2/cat.txt" gives "/run.2/cat".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// On false, outputs holds only the names accepted before the clash, so it must not be used.
bool planOutputs(const std::string& stem, const std::vector<std::string>& files,
                 const std::string& descriptorPath, std::vector<std::string>& outputs)
{
    outputs.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string output = stem + getName(files[i]) + ".bin";
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j] == output) {
                std::cerr << "Data files " << shownName(files[j]) << " and "
                          << shownName(files[i]) << " would both be imported to " << output
                          << std::endl;
                return false;
            }
        }
        std::string input = sameFile(output, descriptorPath) ? descriptorPath : std::string();
        // Every local input is compared, later ones too, since an early output could otherwise
        // destroy a file still to be read.
        for (std::size_t j = 0; j < files.size() && input.empty(); ++j)
            if (!isRemoteName(files[j]) && sameFile(output, files[j]))
                input = files[j];
        if (!input.empty()) {
            std::cerr << "The output " << output << " would replace the input " << input
                      << std::endl;
            return false;
        }
        outputs.push_back(output);
    }
    return true;
}

DownloadedCopy::~DownloadedCopy()
{
    // path_ is set only after a successful fetch, so a failed one deletes nothing.
    if (!path_.empty())
        unlink(path_.c_str());
}

bool DownloadedCopy::fetch(const std::string& url, const std::string& directory,
                           const std::string& credentials, const std::vector<std::string>& outputs)
{
    const std::string name = urlFileName(url);
    if (name.empty() || name == "." || name == "..") {
        std::cerr << "The URL " << redactUrl(url) << " names no file to download" << std::endl;
        return false;
    }
    // Created exclusively by the download: an existing file of that name,
    // an earlier output or the descriptor among them, is never replaced, and
    // a table still to come never lands on the copy.
    const std::string wanted = directory + name;
    // Planned outputs may not exist yet, so exclusive creation cannot notice them. With an output
    // "a.bin", both "a.bin" and "a.bin.head" count as taken.
    bool taken = false;
    for (const std::string& output : outputs)
        taken = taken || output == wanted || output + ".head" == wanted;
    std::string local;
    if (!remoteDownloadFresh(url, credentials, wanted, taken, local))
        return false;
    path_ = local;
    return true;
}

// On success a remote name is replaced by the local path, which stays valid only while copy lives;
// on failure name is unchanged.
bool fetchIfRemote(std::string& name, const std::string& directory,
                   const std::string& credentials, const std::vector<std::string>& outputs,
                   DownloadedCopy& copy)
{
    if (!isRemoteName(name))
        return true;
    if (!copy.fetch(name, directory, credentials, outputs)) {
        std::cout << "Remote download failed" << std::endl;
        return false;
    }
    name = copy.path();
    return true;
}

std::string urlFileName(const std::string& url)
{
    const std::string::size_type scheme = url.find("://");
    // The search starts past "://" so that its slashes are not taken for the path. If "?" or "#"
    // comes before any slash, the URL has no path and the result is empty.
    const std::string::size_type pathStart =
        url.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos || url[pathStart] != '/')
        return std::string();
    // The query and fragment are cut before getName, since either may hold slashes:
    // "/d/a.bin?v=x/y" passes on "/d/a.bin".
    const std::string::size_type pathEnd = url.find_first_of("?#", pathStart);
    return getName(url.substr(pathStart, pathEnd == std::string::npos ? std::string::npos
                                                                        : pathEnd - pathStart));
}

std::string shownName(const std::string& name)
{
    return isRemoteName(name) ? redactUrl(name) : name;
}

} // namespace quarno
