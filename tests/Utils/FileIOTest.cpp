#include "FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

float swapped(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = __builtin_bswap32(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

} // namespace

// A read cut into pieces on several threads gives what one read gives: the
// same values, reversed or not, and at a short end the same count; a piece
// that fails fails the read.
TEST(ReadFloatsAt, PiecesReadSideBySideGiveWhatOneReadGives)
{
    const std::size_t stored = 600000; // pieces of 300000 take the bounce copy
    std::vector<float> values(stored);
    for (std::size_t i = 0; i < stored; ++i)
        values[i] = static_cast<float>(i) * 0.5f + 1;
    ScratchDir dir;
    writeFile(dir.file("values.bin"),
              std::string(reinterpret_cast<const char*>(values.data()), stored * 4));
    const int fd = ::open(dir.file("values.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    struct Case {
        std::size_t count;
        std::size_t first; // value index of the offset
        std::size_t piece;
        bool swap;
        std::size_t expected;
    };
    const Case cases[] = {
        {stored, 0, 300000, false, stored},
        {stored, 0, 300000, true, stored},
        {1000, 100, 7, false, 1000},
        {1000, 3, 100, true, 1000},
        {stored + 100000, 0, 100000, false, stored}, // runs past the end
        {1000, stored - 123, 50, true, 123},         // a short piece in the middle
        {10, stored, 2, false, 0},                   // starts at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " values from " << c.first << " in pieces of "
                                        << c.piece << (c.swap ? ", reversed" : ""));
        const off_t offset = static_cast<off_t>(c.first * 4);
        std::vector<float> one(c.count), many(c.count);
        const ssize_t alone =
            readFloatsInPieces(fd, one.data(), c.count, offset, c.swap, c.count + 1);
        const ssize_t inPieces =
            readFloatsInPieces(fd, many.data(), c.count, offset, c.swap, c.piece);
        ASSERT_EQ(alone, static_cast<ssize_t>(c.expected));
        ASSERT_EQ(inPieces, alone);
        for (std::size_t i = 0; i < c.expected; ++i) {
            const float want = c.swap ? swapped(values[c.first + i]) : values[c.first + i];
            ASSERT_EQ(std::memcmp(&many[i], &want, 4), 0) << "value " << i;
            ASSERT_EQ(std::memcmp(&one[i], &want, 4), 0) << "value " << i;
        }
    }
    ::close(fd);

    // A directory opens but fails every read.
    const int directory = ::open(dir.path().c_str(), O_RDONLY);
    ASSERT_GE(directory, 0);
    std::vector<float> none(1000);
    EXPECT_EQ(readFloatsInPieces(directory, none.data(), 1000, 0, false, 100), -1);
    EXPECT_EQ(readFloatsInPieces(directory, none.data(), 1000, 0, false, 2000), -1);
    ::close(directory);
}
