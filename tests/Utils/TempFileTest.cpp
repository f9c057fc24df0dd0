#include "TempFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The file mode bits of path itself (a link is not followed), or -1.
int modeOf(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

bool isEmptyRegularFile(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// Sets a known umask for the life of the object.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : saved_(umask(mask)) {}
    ~UmaskGuard() { umask(saved_); }

private:
    mode_t saved_;
};

} // namespace

TEST(TempFile, TempFileNameKeepsPrefixAndSuffixAndCreatesPrivateEmptyFile)
{
    const UmaskGuard mask(022);
    const std::string prefix = "/tmp/QuarnoTmp";
    for (const std::string suffix : {".txt", "abc", "", ".tar.gz"}) {
        SCOPED_TRACE("suffix '" + suffix + "'");
        const std::string path = getTempFileName(suffix);
        ASSERT_FALSE(path.empty());
        ASSERT_GE(path.size(), prefix.size() + suffix.size());
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix) << path;
        const std::string digits =
            path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        EXPECT_TRUE(allDigits(digits)) << path;
        EXPECT_TRUE(isEmptyRegularFile(path)) << path;
        EXPECT_EQ(modeOf(path), 0600) << path;
        unlink(path.c_str());
    }
}

TEST(TempFile, SuccessiveNamesDiffer)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back(getTempFileName(".dat"));
        ASSERT_FALSE(paths.back().empty());
    }
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = i + 1; j < paths.size(); ++j)
            EXPECT_NE(paths[i], paths[j]);
    for (const std::string& path : paths)
        unlink(path.c_str());
}

TEST(TempFile, CreateTempFileUsesDirectoryAndPrefix)
{
    const UmaskGuard mask(022);
    ScratchDir scratch;
    const std::string dir = scratch.path() + "/";
    const std::string path = createTempFile(dir, "part_", ".qbt");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.compare(0, dir.size() + 5, dir + "part_"), 0) << path;
    EXPECT_TRUE(allDigits(path.substr(dir.size() + 5, path.size() - dir.size() - 5 - 4))) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".qbt");
    EXPECT_TRUE(isEmptyRegularFile(path));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(scratch.entries().size(), 1u);
}

TEST(TempFile, CreateTempFileWithEmptyDirectoryUsesWorkingDirectory)
{
    const std::string path = createTempFile("", "QuarnoTempFileTest_", ".tmp");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
    EXPECT_TRUE(isEmptyRegularFile(path));
    unlink(path.c_str());
}

TEST(TempFile, MissingDirectoryGivesEmptyNameAndOneMessage)
{
    ScratchDir scratch;
    const std::string dir = scratch.file("missing") + "/";
    testing::internal::CaptureStderr();
    const std::string path = createTempFile(dir, "x", ".tmp");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(path, "");
    EXPECT_EQ(err.rfind("Cannot create temporary file in " + scratch.file("missing"), 0), 0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(scratch.entries().empty());
}

TEST(TempFile, CreateExclusiveFileMakesNewFileWithRequestedMode)
{
    const UmaskGuard mask(027);
    ScratchDir scratch;
    struct Case {
        const char* name;
        bool publicMode;
        int expectedMode;
    };
    const Case cases[] = {{"private", false, 0600}, {"public", true, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file(c.name);
        EXPECT_TRUE(createExclusiveFile(path, c.publicMode));
        EXPECT_TRUE(isEmptyRegularFile(path));
        EXPECT_EQ(modeOf(path), c.expectedMode);
    }
}

TEST(TempFile, CreateExclusiveFileRefusesAnythingAlreadyThere)
{
    ScratchDir scratch;
    const std::string target = scratch.file("target");
    writeFile(target, "precious");
    writeFile(scratch.file("existing"), "keep me");
    ASSERT_EQ(symlink(target.c_str(), scratch.file("link").c_str()), 0);
    ASSERT_EQ(symlink(scratch.file("nowhere").c_str(), scratch.file("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(scratch.file("dir").c_str(), 0700), 0);

    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"regular file", scratch.file("existing")},
        {"link to a file", scratch.file("link")},
        {"dangling link", scratch.file("dangling")},
        {"directory", scratch.file("dir")},
        {"missing parent", scratch.file("none/file")},
    };
    for (const Case& c : cases) {
        for (bool publicMode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (publicMode ? ", public" : ", private"));
            testing::internal::CaptureStderr();
            EXPECT_FALSE(createExclusiveFile(c.path, publicMode));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
    }
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(readFile(scratch.file("existing")), "keep me");
    EXPECT_FALSE(fileExists(scratch.file("nowhere")));
    EXPECT_EQ(scratch.entries(),
              (std::vector<std::string>{"dangling", "dir", "existing", "link", "target"}));
}
