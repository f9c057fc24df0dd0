// The particle record, the binary input stream with its byte reversal, and
// the section read that the snapshot reader spreads over the host threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "TestSupport.h"
#include "readers/bifstream.h"
#include "readers/particle_sim.h"
#include "readers/reader_support.h"

using namespace quarno;

// Checks the path from bytes on disk to particles at three levels: copying and releasing particle
// records, reading single values through bifstream with or without byte reversal, and reading a
// whole section with several threads. The stream tests write small files with known bytes into a
// scratch directory and compare what comes back. The section test encodes each value's position in
// the value itself, so a misplaced, lost or repeated element shows up.
TEST(ParticleSim, FullConstructorKeepsTheLowSixteenBitsOfTheType)
{
    const particle_sim p(COLOUR(0.1f, 0.2f, 0.3f), 1.f, 2.f, 3.f, 4.f, 5.f, 65537, true);
    // 65537 is 0x10001, whose low sixteen bits are 1.
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.e.g, 0.2f);
    EXPECT_EQ(p.z, 3.f);
    EXPECT_EQ(p.I, 5.f);
    EXPECT_TRUE(p.active);
    particle_sim q;
    q = p;
    EXPECT_EQ(q.r, 4.f);
    EXPECT_EQ(q.e.b, 0.3f);
}

TEST(ParticleSim, ReleaseMemoryGivesTheStorageBack)
{
    std::vector<particle_sim> empty;
    releaseMemory(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<particle_sim> many(1000000);
    releaseMemory(many);
    EXPECT_TRUE(many.empty());
    // Clearing alone would leave the capacity unchanged; 0 shows that the storage itself is gone.
    EXPECT_EQ(many.capacity(), 0u);
}

TEST(Bifstream, ReversesEveryElementWiderThanAByteWhenAsked)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("values.bin");
    // The literal holds no zero byte, which would cut the string short. The file is 4 + 8 + 4 = 16
    // bytes: an integer, a double and four characters.
    std::string bytes = "\x01\x02\x03\x04";
    const double d = 1.5;
    bytes.append(reinterpret_cast<const char*>(&d), 8);
    bytes += "abcd";
    quarno_test::writeFile(path, bytes);

    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        bifstream in;
        in.open(path.c_str(), swap);
        ASSERT_TRUE(in);
        std::int32_t i = 0;
        in >> i;
        // Compared byte by byte, so the expectation holds on a host of either byte order.
        const unsigned char expected[4] = {
            swap ? std::uint8_t(4) : std::uint8_t(1), swap ? std::uint8_t(3) : std::uint8_t(2),
            swap ? std::uint8_t(2) : std::uint8_t(3), swap ? std::uint8_t(1) : std::uint8_t(4)};
        EXPECT_EQ(std::memcmp(&i, expected, 4), 0);
        double back = 0;
        in >> back;
        char reversed[8];
        std::memcpy(reversed, &d, 8);
        if (swap)
            std::reverse(reversed, reversed + 8);
        EXPECT_EQ(std::memcmp(&back, reversed, 8), 0);
        // Not zero-terminated, so the length goes to the string constructor below.
        char text[4];
        in.get(text, 4);
        EXPECT_EQ(std::string(text, 4), "abcd"); // single bytes are never reversed
        // A count of 0 reads and reverses nothing.
        std::int32_t untouched = 0x01020304;
        in.get(&untouched, 0);
        EXPECT_EQ(untouched, 0x01020304);
    }
}

TEST(Bifstream, SeeksFlipsAndFailsOnlyThroughItsState)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("four ints.bin");
    const std::int32_t values[4] = {10, 20, 30, 40};
    quarno_test::writeFile(path, std::string(reinterpret_cast<const char*>(values), 16));

    bifstream in;
    in.open(path.c_str(), false);
    // Skips are relative to the current position: 8 leads to the third integer, reading it moves
    // on to byte 12, and -8 goes back to byte 4, where 20 is stored.
    in.skip(8);
    std::int32_t v = 0;
    in >> v;
    EXPECT_EQ(v, 30);
    in.skip(-8);
    in >> v;
    EXPECT_EQ(v, 20);
    in.rewind();
    in.flipSwap();
    in.flipSwap();
    EXPECT_FALSE(in.swapOnRead);
    in >> v;
    EXPECT_EQ(v, 10);
    // Leaves the flag true, so a reopen that kept the old flag would fail the check below.
    in.flipSwap();
    in.close();
    in.open(path.c_str(), false); // open sets the flag it is given
    EXPECT_FALSE(in.swapOnRead);

    bifstream missing;
    missing.open(dir.file("none.bin").c_str(), true);
    EXPECT_TRUE(missing.fail());
    std::int32_t dest[2] = {0x01020304, 0x05060708};
    missing.get(dest, 2); // nothing delivered; the bytes are still reversed
    // A failed read does not throw and still alters the destination, so a caller has to test the
    // stream's state before using the values.
    EXPECT_EQ(dest[0], 0x04030201);
    EXPECT_EQ(dest[1], 0x08070605);
}

// The shared section read hands every kept element to put exactly once with
// the values of a plain front-to-back read, whatever the thread count, the
// sampling step, the element width and the byte order; a section that runs
// past the file's end fails once, however many threads met the end.
TEST(SharedSectionRead, EveryThreadCountReadsTheSameElements)
{
    quarno_test::ScratchDir dir;
    // 1001 divides evenly by none of 2, 3 and 8, so steps and thread shares leave remainders; the
    // 5 leading bytes put the section at an offset that is no multiple of 4.
    const tsize count = 1001, lead = 5;
    for (const bool swap : {false, true}) {
        std::string bytes(lead, 'x');
        for (std::uint32_t v = 0; v < 3 * count; ++v) {
            std::uint32_t stored = 7 * v + 1;
            if (swap)
                byteswap(stored);
            bytes.append(reinterpret_cast<const char*>(&stored), 4);
        }
        const std::string path = dir.file(swap ? "swapped" : "plain");
        quarno_test::writeFile(path, bytes);
        for (const tsize width : {tsize(1), tsize(3)})
            for (const tsize step : {tsize(1), tsize(2), tsize(3)})
                for (const char* threads : {"1", "2", "3", "8"}) {
                    SCOPED_TRACE(testing::Message() << "swap " << swap << ", width " << width
                                                    << ", step " << step << ", threads "
                                                    << threads);
                    const kaleiro_test::ThreadVariable variable(threads);
                    // Rounds down: step 3 keeps 333 elements, the last being number 332 * 3 = 996.
                    const tsize keep = count / step;
                    std::vector<std::uint32_t> got(keep * width, 0);
                    // Not a vector of bool, whose neighbouring elements share bytes and could not
                    // be counted from several threads at once.
                    std::vector<int> seen(keep, 0);
                    reader_detail::readElementsShared<std::uint32_t>(
                        path, swap, int64(lead), count, width, step, keep, "test", "section",
                        [&](tsize k, const std::uint32_t* v) {
                            // Runs on several threads without a lock, which works because each k
                            // touches only its own slots of seen and got.
                            ++seen[k];
                            std::copy(v, v + width, got.begin() + std::ptrdiff_t(k * width));
                        },
                        1);
                    for (tsize k = 0; k < keep; ++k) {
                        ASSERT_EQ(seen[k], 1) << k;
                        // With step 2 and width 3, component 1 of k = 10 is stored value 10 * 2 *
                        // 3 + 1 = 61, which is 7 * 61 + 1 = 428.
                        for (tsize c = 0; c < width; ++c)
                            ASSERT_EQ(got[k * width + c], 7 * (k * step * width + c) + 1);
                    }
                }
    }
    const kaleiro_test::ThreadVariable variable("8");
    const std::string message = "'" + dir.file("plain") + "' ends before the end of section";
    const kaleiro_test::Streams said = kaleiro_test::captureStreams([&] {
        // The file has 5 + 12012 = 12017 bytes, but the section starts at 8008 and needs 12012
        // more, so it would end at 20020. About two thirds of it is missing, enough for several of
        // the eight threads to meet the end.
        EXPECT_THROW(reader_detail::readElementsShared<std::uint32_t>(
                         dir.file("plain"), false, 4 * 2 * 1001, 1001, 3, 1, 1001, "test",
                         "section", [](tsize, const std::uint32_t*) {}, 1),
                     VelmarError);
    });
    const std::string::size_type at = said.err.find(message);
    ASSERT_NE(at, std::string::npos) << said.err;
    EXPECT_EQ(said.err.find(message, at + 1), std::string::npos) << said.err;
}
