/*
 * Checks the functions that read a value stored in the opposite byte order, the in-place swap of a
 * float array, and an integer sort. For the single values, a table gives the stored bytes with the
 * most significant first and the value they stand for. UnalignedBytes holds those bytes at an odd
 * address, passes it to the swap, and then tells whether the source was left alone. The array swap
 * and the sort change their data in place, so those tests compare the whole array, including the
 * part beyond the given count.
 */
#include "ByteOrder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace {

// The given bytes placed one byte past an 8-byte boundary, so every swap is
// also exercised at an unaligned address.
class UnalignedBytes {
public:
    // The bytes start at storage_ + 1, so at most 31 of them fit; the longest input here has 16.
    explicit UnalignedBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes))
    {
        std::memcpy(storage_ + 1, bytes_.data(), bytes_.size());
    }
    const char* data() const { return reinterpret_cast<const char*>(storage_ + 1); }
    // Compares the storage with the separate copy in bytes_, so a swap that reversed its source in
    // place would be noticed.
    bool unchanged() const { return std::memcmp(storage_ + 1, bytes_.data(), bytes_.size()) == 0; }

private:
    std::vector<unsigned char> bytes_;
    // The alignment makes the address of storage_ a multiple of 16, so that one byte further on is
    // certain to be unaligned.
    alignas(16) unsigned char storage_[32] = {};
};

// The bytes 3F 80 00 00 are 1.0f with the most significant byte first. Four different bytes are
// needed as well, since a swap that mixed up the two zero bytes of the first case would still
// pass.
TEST(ByteOrder, FloatSwap)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        float expected;
    };
    const Case cases[] = {
        {"one", {0x3F, 0x80, 0x00, 0x00}, 1.0f},
        {"four distinct bytes", {0x40, 0x49, 0x0F, 0xDB}, 3.14159274f},
        {"negative", {0xC0, 0x20, 0x00, 0x00}, -2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnalignedBytes input(c.bytes);
        EXPECT_EQ(floatSwap(input.data()), c.expected);
        EXPECT_TRUE(input.unchanged());
    }
}

TEST(ByteOrder, DoubleSwap)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        double expected;
    };
    // The case with eight distinct bytes is pi; any two bytes exchanged by mistake would change
    // its value.
    const Case cases[] = {
        {"one", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 1.0},
        {"eight distinct bytes", {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18},
         3.141592653589793},
        {"negative", {0xC0, 0x04, 0, 0, 0, 0, 0, 0}, -2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnalignedBytes input(c.bytes);
        EXPECT_EQ(doubleSwap(input.data()), c.expected);
        EXPECT_TRUE(input.unchanged());
    }
}

TEST(ByteOrder, IntSwap)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int32_t expected;
    };
    // FF FF FF FE is -2 in two's complement, and 80 00 00 00 is the lowest value, where the sign
    // bit stands alone.
    const Case cases[] = {
        {"one", {0, 0, 0, 1}, 1},
        {"minus two", {0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {"four distinct bytes", {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"most negative", {0x80, 0, 0, 0}, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnalignedBytes input(c.bytes);
        EXPECT_EQ(intSwap(input.data()), c.expected);
        EXPECT_TRUE(input.unchanged());
    }
}

TEST(ByteOrder, LongAndLongLongSwap)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int64_t expected;
    };
    const Case cases[] = {
        {"one", {0, 0, 0, 0, 0, 0, 0, 1}, 1},
        {"minus two", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {"eight distinct bytes", {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708},
        {"most negative", {0x80, 0, 0, 0, 0, 0, 0, 0}, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnalignedBytes input(c.bytes);
        // Both swaps read the same eight bytes; each cast gives the expected value the type that
        // the function's name promises.
        EXPECT_EQ(longintSwap(input.data()), static_cast<long>(c.expected));
        EXPECT_EQ(longlongintSwap(input.data()), static_cast<long long>(c.expected));
        EXPECT_TRUE(input.unchanged());
    }
}

TEST(ByteOrder, LongDoubleSwapReversesAllSixteenBytes)
{
    // The test builds its input from sixteen bytes, so where long double has another size it is
    // skipped, not failed.
    if (sizeof(long double) != 16)
        GTEST_SKIP() << "long double is not 16 bytes on this platform";
    // 1 + 2^-63 sets the lowest mantissa bit of the 80-bit format, so the
    // value depends on the first storage byte, which must come from the
    // sixteenth byte at the address (reversing only 10 bytes would miss it).
    const long double value = 1.0L + std::ldexp(1.0L, -63);
    // If the added bit were lost to rounding, the value would be plain 1 and the test could no
    // longer tell a full reversal from a partial one.
    ASSERT_NE(value, 1.0L);
    unsigned char native[16] = {};
    std::memcpy(native, &value, sizeof value);
    // Byte i of the input is byte 15 - i of the native value, so a correct swap gives the native
    // order back.
    std::vector<unsigned char> stored(16);
    for (int i = 0; i < 16; ++i)
        stored[i] = native[15 - i];

    const UnalignedBytes input(stored);
    // Values are compared, not bytes, so padding inside the long double has no influence.
    EXPECT_EQ(longdoubleSwap(input.data()), value);
    EXPECT_TRUE(input.unchanged());
}

TEST(ByteOrder, SwapFloatsInPlaceTouchesExactlyCountValues)
{
    // Every count up to a few vector widths, so both the wide body and the
    // scalar tail of the loop are covered.
    const float sentinel = -123.0f;
    for (std::size_t count = 0; count <= 19; ++count) {
        SCOPED_TRACE(count);
        // Three sentinels follow the counted values in both arrays; a swap that runs past count
        // would change one of them. They also keep the array non-empty when count is 0.
        std::vector<float> values(count + 3, sentinel);
        std::vector<float> expected(count + 3, sentinel);
        for (std::size_t i = 0; i < count; ++i) {
            // The values 0.5, 1.75, 3 and so on are exact in float32 and differ from each other,
            // so a value swapped into the wrong place shows.
            expected[i] = 0.5f + static_cast<float>(i) * 1.25f;
            // Store each value big-endian, as read from a file.
            unsigned char native[4], swapped[4];
            std::memcpy(native, &expected[i], 4);
            for (int b = 0; b < 4; ++b)
                swapped[b] = native[3 - b];
            // The reversed bytes are copied in as raw memory, because as a float they stand for
            // some unrelated number.
            std::memcpy(&values[i], swapped, 4);
        }
        swapFloatsInPlace(values.data(), count);
        // One comparison covers both the swapped values and the untouched sentinels.
        EXPECT_EQ(values, expected);
    }
}

TEST(ByteOrder, SortArray)
{
    struct Case {
        const char* name;
        std::vector<int> values;
        int count;
        std::vector<int> expected;
    };
    // Only the first count values are sorted: {5, 4, 3, 2, 1} with count 3 gives {3, 4, 5, 2, 1}.
    // A count of one, zero or less leaves the array as it was. INT_MIN and INT_MAX together catch
    // a comparison by subtraction, which would overflow.
    const Case cases[] = {
        {"with a repeat", {3, 1, 2, 1}, 4, {1, 1, 2, 3}},
        {"reversed", {5, 4, 3, 2, 1}, 5, {1, 2, 3, 4, 5}},
        {"already sorted", {1, 2, 3}, 3, {1, 2, 3}},
        {"extremes", {0, INT_MAX, -1, INT_MIN}, 4, {INT_MIN, -1, 0, INT_MAX}},
        {"count below the size", {5, 4, 3, 2, 1}, 3, {3, 4, 5, 2, 1}},
        {"count one", {2, 1}, 1, {2, 1}},
        {"count zero", {2, 1}, 0, {2, 1}},
        {"negative count", {2, 1}, -3, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sort works in place and the table is const, so each case sorts a copy.
        std::vector<int> values = c.values;
        sortarray(values.data(), c.count);
        EXPECT_EQ(values, c.expected);
    }
}

} // namespace
