// Where an output lands: a new or regular file is replaced whole, a link
// stays and its target is written, a pipe is written in place and never
// replaced or removed (refused for data written at positions), a directory
// is refused. Every case with each way of writing.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <memory>
#include <string>

#include "FifoDrain.h"
#include "FileIO.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::FifoDrain;
using quarno_test::ScratchDir;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

// Each value names what stands at the output path before it is opened. makePlace builds that
// state, placeName labels it in failure messages and landing tells where the bytes are read back,
// so a new value needs a look at all three and at the lists the tests loop over.
enum class Place { New, Regular, LinkToRegular, DanglingLink, Pipe, Directory };

const char* placeName(Place place)
{
    switch (place) {
    case Place::New: return "new";
    case Place::Regular: return "regular";
    case Place::LinkToRegular: return "link to a regular file";
    case Place::DanglingLink: return "link to nothing";
    case Place::Pipe: return "pipe";
    case Place::Directory: return "directory";
    }
    // The switch has no default, which lets a compiler warn when an enumerator has no case; this
    // line serves only values outside the enumeration.
    return "";
}

bool isLink(const std::string& path)
{
    struct stat status;
    // lstat examines the path itself. With stat the link would be followed and its target
    // reported, so the answer would be false even for a link. A missing path also gives false.
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool isPipe(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

unsigned modeOf(const std::string& path)
{
    struct stat status;
    // stat follows links, and the mask drops the file type bits, leaving permissions plus the
    // set-id and sticky bits. A path that cannot be examined yields 0, which cannot pass for the
    // expected 0640.
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets up place at dir/"out" ("target" holds what a link leads to); a pipe
// gets its draining reader.
std::unique_ptr<FifoDrain> makePlace(const ScratchDir& dir, Place place)
{
    const std::string out = dir.file("out"), target = dir.file("target");
    switch (place) {
    case Place::New:
        break;
    case Place::Regular:
        writeFile(out, "old");
        // The mode is set explicitly because the umask would otherwise have a say in it. The
        // commit test expects 0640 again after the contents were replaced, so a replacement that
        // took default permissions would show.
        chmod(out.c_str(), 0640);
        break;
    case Place::LinkToRegular:
        writeFile(target, "old");
        // The link text is relative, so it resolves against the scratch directory that holds the
        // link and not against the working directory of the test run.
        EXPECT_EQ(symlink("target", out.c_str()), 0);
        break;
    case Place::DanglingLink:
        // The target is left uncreated, so an output that follows this link has to create it.
        EXPECT_EQ(symlink("target", out.c_str()), 0);
        break;
    case Place::Pipe: {
        auto drain = std::make_unique<FifoDrain>(out);
        EXPECT_TRUE(drain->made());
        return drain;
    }
    case Place::Directory:
        EXPECT_EQ(mkdir(out.c_str(), 0755), 0);
        break;
    }
    // A null pointer means that no pipe was made. The tests rely on this and use the pointer
    // itself to choose between checking drained bytes and reading a file.
    return nullptr;
}

// The file the output's bytes are read back from.
std::string landing(const ScratchDir& dir, Place place)
{
    return place == Place::LinkToRegular || place == Place::DanglingLink ? dir.file("target")
                                                                         : dir.file("out");
}

} // namespace

TEST(OutputFile, CommittedOutputLandsWhereThePathLeads)
{
    const Place places[] = {Place::New,          Place::Regular, Place::LinkToRegular,
                            Place::DanglingLink, Place::Pipe,    Place::Directory};
    // Both access modes go through all six places, twelve combinations, each in its own scratch
    // directory so that leftovers of one cannot affect the next.
    for (const OutputAccess access : {OutputAccess::InOrder, OutputAccess::Seeking}) {
        for (const Place place : places) {
            const bool seeking = access == OutputAccess::Seeking;
            SCOPED_TRACE(std::string(placeName(place)) + (seeking ? ", seeking" : ", in order"));
            ScratchDir dir;
            const std::unique_ptr<FifoDrain> drain = makePlace(dir, place);
            const std::string out = dir.file("out");
            // A directory is refused in both modes, a pipe only for seeking, since a pipe has no
            // positions to write at. That makes three refusals among the twelve combinations.
            const bool refused =
                place == Place::Directory || (place == Place::Pipe && seeking);

            OutputFile file;
            ASSERT_EQ(file.open(out, access), !refused);
            if (refused) {
                EXPECT_NE(file.reason(), "");
                if (drain) {
                    // Even a refused open must leave the pipe drained and empty: the reader is
                    // finished and must have received no bytes.
                    EXPECT_EQ(drain->finish(), "");
                }
            } else {
                EXPECT_EQ(file.inPlace(), place == Place::Pipe);
                // The seeking variant writes the tail first: "ew" at offset 1, then "n" at offset
                // 0, which together give "new". An implementation that ignored offsets would
                // produce "ewn".
                const bool written = seeking ? file.writeAt("ew", 2, 1) && file.writeAt("n", 1, 0)
                                             : file.write("n", 1) && file.write("ew", 2);
                EXPECT_TRUE(written);
                EXPECT_TRUE(file.commit()) << file.reason();
                if (drain) {
                    EXPECT_EQ(drain->finish(), "new");
                } else {
                    EXPECT_EQ(readFile(landing(dir, place)), "new");
                }
            }
            // The path keeps its kind: a link stays a link, a pipe a pipe,
            // a directory a directory; a regular file keeps its mode.
            if (place == Place::LinkToRegular || place == Place::DanglingLink) {
                EXPECT_TRUE(isLink(out));
            }
            if (place == Place::Pipe) {
                EXPECT_TRUE(isPipe(out));
            }
            if (place == Place::Directory) {
                // The exact list shows that a refused directory is still there and that nothing
                // was created next to it.
                EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
            }
            if (place == Place::Regular) {
                EXPECT_EQ(modeOf(out), 0640u);
            }
            // No fresh file is left beside the output.
            for (const std::string& name : dir.entries()) {
                EXPECT_TRUE(name == "out" || name == "target") << name;
            }
        }
    }
}

// The output is opened and written but never committed. A new path must then stay absent and old
// contents must survive; a pipe is written in place, so for it only its continued existence is
// checked.
TEST(OutputFile, UncommittedOutputLeavesEveryOldFileAsItWas)
{
    for (const Place place : {Place::New, Place::Regular, Place::LinkToRegular, Place::Pipe}) {
        SCOPED_TRACE(placeName(place));
        ScratchDir dir;
        const std::unique_ptr<FifoDrain> drain = makePlace(dir, place);
        {
            // The inner block ends the life of the OutputFile before the checks run, so they see
            // the state after its destructor, including any cleanup done there.
            OutputFile file;
            ASSERT_TRUE(file.open(dir.file("out")));
            EXPECT_TRUE(file.write("partial", 7));
        }
        if (drain) {
            // The drained text is ignored, because bytes written in place may already have reached
            // the reader and cannot be taken back.
            drain->finish();
            EXPECT_TRUE(isPipe(dir.file("out")));
        }
        if (place == Place::New) {
            EXPECT_TRUE(dir.entries().empty());
        }
        if (place == Place::Regular || place == Place::LinkToRegular) {
            EXPECT_EQ(readFile(landing(dir, place)), "old");
        }
        if (place == Place::LinkToRegular) {
            EXPECT_TRUE(isLink(dir.file("out")));
        }
    }
}

TEST(OutputFile, DirectOpenWritesThroughLinksAndIntoPipes)
{
    for (const Place place : {Place::New, Place::Regular, Place::LinkToRegular,
                              Place::DanglingLink, Place::Pipe, Place::Directory}) {
        SCOPED_TRACE(placeName(place));
        ScratchDir dir;
        const std::unique_ptr<FifoDrain> drain = makePlace(dir, place);
        std::string reason;
        // The descriptor belongs to the caller, who writes through it and closes it; there is no
        // commit step on this route.
        const int fd = openOutputDirectly(dir.file("out"), OutputAccess::InOrder, reason);
        if (place == Place::Directory) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(reason, "it is a directory");
            // There is no descriptor to close after a refusal, and no drain exists for a
            // directory.
            continue;
        }
        ASSERT_GE(fd, 0) << reason;
        EXPECT_TRUE(writeInOrder(fd, "new", 3));
        // The descriptor is closed before the drain is finished, because a pipe's reader sees end
        // of file only once the writers have closed it.
        EXPECT_EQ(close(fd), 0);
        if (drain) {
            EXPECT_EQ(drain->finish(), "new");
        }
        else {
            EXPECT_EQ(readFile(landing(dir, place)), "new");
        }
        if (place == Place::LinkToRegular || place == Place::DanglingLink) {
            EXPECT_TRUE(isLink(dir.file("out")));
        }
    }
}

TEST(OutputFile, DirectOpenThatRefusesAnExistingFileLeavesItAlone)
{
    for (const Place place : {Place::Regular, Place::LinkToRegular}) {
        SCOPED_TRACE(placeName(place));
        ScratchDir dir;
        makePlace(dir, place);
        // The contents are taken through landing, so for a link it is the target's text that must
        // survive the refusal, not merely the link.
        const std::string before = readFile(landing(dir, place));
        std::string reason;
        EXPECT_LT(openOutputDirectly(dir.file("out"), OutputAccess::InOrder, reason,
                                     ExistingFile::Refuse), 0);
        EXPECT_EQ(reason, std::strerror(EEXIST));
        EXPECT_EQ(readFile(landing(dir, place)), before);
    }
}

TEST(OutputFile, RemoveOutputTakesOnlyARegularFileNeverALinkOrPipe)
{
    ScratchDir dir;
    writeFile(dir.file("plain"), "x");
    writeFile(dir.file("target"), "x");
    ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
    // No reader is attached to this pipe, so an attempt to open it for blocking writes would hang;
    // removal has no need to open it.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);
    for (const char* name : {"plain", "link", "pipe", "dir", "missing"})
        removeOutput(dir.file(name));
    // The link's target went, the link and the rest stay.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dir", "link", "pipe"}));
    EXPECT_TRUE(isLink(dir.file("link")));
}

TEST(OutputFile, LocateOutputFollowsChainsAndStopsAtLoops)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    writeFile(dir.file("sub/real"), "x");
    // The chain runs from first to sub/hop and from there to real, which is taken relative to sub
    // and so ends at sub/real. Resolving the second hop against the outer directory would look for
    // a file that does not exist.
    ASSERT_EQ(symlink("sub/hop", dir.file("first").c_str()), 0);
    // Relative to the directory of the link that holds it.
    ASSERT_EQ(symlink("real", dir.file("sub/hop").c_str()), 0);
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);

    OutputPlace place;
    ASSERT_TRUE(locateOutput(dir.file("first"), place));
    EXPECT_EQ(place.kind, OutputKind::Regular);
    EXPECT_TRUE(place.viaLink);
    EXPECT_EQ(place.target, dir.file("sub/real"));
    EXPECT_FALSE(locateOutput(dir.file("loop"), place));
    // A refused output gives its reason instead of hanging or crashing.
    OutputFile file;
    EXPECT_FALSE(file.open(dir.file("loop")));
    EXPECT_NE(file.reason(), "");
}

TEST(OutputFile, WriteTextFileReplacesALinksTargetWhole)
{
    ScratchDir dir;
    // The old text is longer than the new one, so overwriting without dropping the rest would
    // leave a visible tail after "new".
    writeFile(dir.file("target"), "old text that is longer");
    ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
    EXPECT_TRUE(writeTextFile(dir.file("link"), "new"));
    EXPECT_TRUE(isLink(dir.file("link")));
    EXPECT_EQ(readFile(dir.file("target")), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link", "target"}));
}
