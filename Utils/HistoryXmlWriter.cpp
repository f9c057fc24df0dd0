#include "HistoryXmlWriter.h"

#include "FileIO.h"
#include "StringUtils.h"

#include <tinyxml.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

namespace quarno {

namespace {

const char* const kFiltersName = "QuarnoFilters";
const char* const kViewerName = "QuarnoViewer";

std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// Whole file into content; false with errno set when it cannot be read.
bool readWholeFile(const std::string& path, std::string& content)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    std::vector<char> block(1 << 20);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0)
        content.append(block.data(), got);
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    std::fclose(in);
    errno = readErrno;
    return !failed;
}

// CR LF and lone CR become LF, as TinyXML's own file loading does before it
// parses, so that a loaded history prints back the way LoadFile would see it.
void normaliseNewlines(std::string& text)
{
    std::string::size_type out = 0;
    for (std::string::size_type in = 0; in < text.size(); ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
                ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
}

// True when TinyXML read the whole text without error. TinyXML silently stops
// at text after the last top-level node, which a rewrite would then lose.
bool parseWholeDocument(const std::string& text, TiXmlDocument& doc)
{
    const char* rest = doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (doc.Error())
        return false;
    return !rest || std::string(rest).find_first_not_of(" \t\n\r") == std::string::npos;
}

TiXmlElement* appendElement(TiXmlNode* parent, const char* name)
{
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

// input first, then the outputs in list order, then every non-reserved entry
// in map order: the history utility relies on this layout. An "out" entry
// is kept beside the outputs: a replay needs the option back where the
// outputs are not it (the viewer's images, a filter's several tables).
void appendCommand(TiXmlElement* history, const std::map<std::string, std::string>& record,
                   const std::vector<std::string>& outputs)
{
    const auto valueOf = [&record](const char* key) {
        const auto found = record.find(key);
        return found == record.end() ? std::string() : found->second;
    };

    TiXmlElement* command = appendElement(history, "command");
    command->SetAttribute("value", valueOf("command"));
    // Written even without a "file" entry: the history utility expects one
    // input element per command.
    appendElement(command, "input")->SetAttribute("value", valueOf("file"));
    for (const std::string& output : outputs)
        appendElement(command, "output")->SetAttribute("value", output);
    for (const auto& entry : record) {
        const std::string& name = entry.first;
        if (name == "history" || name == "command" || name == "file")
            continue;
        TiXmlElement* param = appendElement(command, "param");
        param->SetAttribute("name", name);
        param->SetAttribute("value", entry.second);
    }
}

// Writes doc through an OutputFile: a regular history is replaced whole (the
// old one or the new one, never a partial write), a link's target is written
// and the link stays, a device or pipe takes the document in place.
bool saveOutput(const TiXmlDocument& doc, const std::string& path, std::string& reason)
{
    OutputFile file;
    if (!file.open(path)) {
        reason = file.reason();
        return false;
    }
    const int copy = dup(file.fd());
    FILE* out = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (!out) {
        reason = std::strerror(errno);
        if (copy >= 0)
            close(copy);
        return false;
    }
    // A device or pipe cannot be synchronised, and has nothing to keep.
    bool saved = doc.SaveFile(out) && std::fflush(out) == 0 &&
                 (file.inPlace() || fsync(fileno(out)) == 0);
    saved = std::fclose(out) == 0 && saved;
    if (!saved) {
        reason = std::strerror(errno ? errno : EIO);
        return false;
    }
    if (!file.commit()) {
        reason = file.reason();
        return false;
    }
    return true;
}

// Serialises the read, change and rewrite of one history between runs on
// threads of one process and in other processes: without it, two runs that
// append at once both read the old history and the later rewrite drops the
// other's record. The lock is an flock on a hidden sibling
// ".<name>.lock", never on the history itself, which every save replaces by
// a new file. The holder removes the sibling before unlocking, so a waiter
// that then gets the lock on the removed file sees it is stale and takes a
// fresh one.
class HistoryLock {
public:
    HistoryLock() = default;
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;
    ~HistoryLock()
    {
        if (fd < 0)
            return;
        unlink(path.c_str());
        close(fd);
    }

    // false with errno set when no lock could be taken.
    bool acquire(const std::string& history)
    {
        path = getDir(history) + "." + getName(history) + ".lock";
        const int kAttempts = 1000;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
            int lockFd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
            const bool taken = lockFd < 0 && errno == EEXIST;
            if (taken)
                lockFd = open(path.c_str(), flags);
            if (lockFd < 0) {
                // A creation that finds no directory is no lock to wait for.
                if (taken && errno == ENOENT)
                    continue; // removed by its holder in between
                return false;
            }
            int locked;
            do {
                locked = flock(lockFd, LOCK_EX);
            } while (locked != 0 && errno == EINTR);
            struct stat held, current;
            if (locked == 0 && fstat(lockFd, &held) == 0 && stat(path.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino) {
                fd = lockFd;
                return true;
            }
            const int error = errno;
            close(lockFd);
            if (locked != 0) {
                errno = error;
                return false;
            }
        }
        errno = EAGAIN;
        return false;
    }

private:
    std::string path;
    int fd = -1;
};

} // namespace

HistoryXmlWriter::HistoryXmlWriter(const char* historyFile, const char* operation,
                                   std::map<std::string, std::string> options,
                                   std::vector<std::string> outputs)
{
    options["command"] = kFiltersName;
    options["op"] = textOrEmpty(operation);
    recorded = WriteXml(historyFile, std::move(options), std::move(outputs));
}

HistoryXmlWriter::HistoryXmlWriter(const char* historyFile,
                                   std::map<std::string, std::string> options,
                                   std::vector<std::string> outputs)
{
    options["command"] = kViewerName;
    recorded = WriteXml(historyFile, std::move(options), std::move(outputs));
}

bool HistoryXmlWriter::WriteXml(const char* historyFile, std::map<std::string, std::string> record,
                                std::vector<std::string> outputs)
{
    const std::string name = textOrEmpty(historyFile);

    // Load: a missing or empty file starts a new history; anything else must
    // be a history already, or it is left alone rather than overwritten.
    TiXmlDocument doc;
    TiXmlElement* history = nullptr;
    OutputPlace place;
    const auto locate = [&] {
        if (!locateOutput(name, place)) {
            std::cerr << "Cannot write history file " << name << ": " << std::strerror(errno)
                      << "\n";
            return false;
        }
        if (place.kind == OutputKind::Directory) {
            std::cerr << "History file " << name << " is a directory: record not written\n";
            return false;
        }
        return true;
    };
    if (!locate())
        return false;
    // A device or pipe is written in place and holds nothing to read back.
    HistoryLock lock;
    if (place.kind != OutputKind::Special) {
        if (!lock.acquire(place.target)) {
            std::cerr << "Cannot lock history file " << name << ": " << std::strerror(errno)
                      << "\n";
            return false;
        }
        // Another run may have written the history while this one waited.
        if (!locate())
            return false;
    }
    // A device or pipe holds no earlier history to read: the record is
    // written there as a history of its own.
    struct stat info;
    if (place.kind == OutputKind::Regular && stat(name.c_str(), &info) == 0 && info.st_size > 0) {
        std::string text;
        if (!readWholeFile(name, text)) {
            std::cerr << "Cannot read history file " << name << ": " << std::strerror(errno)
                      << "\n";
            return false;
        }
        normaliseNewlines(text);
        if (parseWholeDocument(text, doc))
            history = doc.FirstChildElement("history");
        if (!history) {
            std::cerr << "Invalid history file " << name << ": record not written\n";
            return false;
        }
    }
    if (!history) {
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        history = appendElement(&doc, "history");
    }

    appendCommand(history, record, outputs);

    std::string reason;
    if (!saveOutput(doc, name, reason)) {
        std::cerr << "Cannot write history file " << name << ": " << reason << "\n";
        return false;
    }
    return true;
}

void HistoryXmlWriter::dump_map(std::map<std::string, std::string>& map)
{
    for (const auto& entry : map)
        std::cout << "Key: " << entry.first << "\n"
                  << "Value: " << entry.second << "\n";
}

} // namespace quarno
