// The renderer's arrays: storage reuse, resizing, assignment, the row layout
// of the two-dimensional arrays and their re-shaping without reallocation.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "KaleiroTestSupport.h"
#include "support/arr.h"
#include "support/sse_utils.h"

using namespace quarno;

namespace {
// Storage reuse is checked by comparing begin() or a[0] before and after an operation, and values
// by copying the range into a std::vector with contents(), which gtest can compare and print. The
// two-dimensional tests also use the row pointer a[0] as a flat view of the whole block. Every
// test builds its own arrays, so the tests can run in any order.
template <typename A> std::vector<int> contents(const A& a)
{
    return std::vector<int>(a.begin(), a.end());
}
} // namespace

TEST(Arr, EmptyArrayHoldsNoStorage)
{
    arr<int> none;
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.begin(), nullptr);
    arr<int> zero(0);
    EXPECT_EQ(zero.begin(), nullptr);
    arr<int> filled(4);
    // Allocating zero elements must bring a filled array back to the default-constructed state:
    // size 0 and a null begin().
    filled.alloc(0);
    EXPECT_EQ(filled.size(), 0u);
    EXPECT_EQ(filled.begin(), nullptr);
}

TEST(Arr, AllocKeepsStorageOnlyForTheSameCount)
{
    arr<int> a;
    a.allocAndFill(3, 7);
    const int* storage = a.begin();
    // The count is unchanged, so the block stays and the sevens survive the call.
    a.alloc(3);
    EXPECT_EQ(a.begin(), storage);
    EXPECT_EQ(contents(a), (std::vector<int>{7, 7, 7}));
    a.alloc(5);
    EXPECT_EQ(a.size(), 5u);
    a.fill(1);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST(Arr, ResizeKeepsTheLeadingValues)
{
    struct Case {
        tsize from, to;
        std::vector<int> kept;
    };
    const Case cases[] = {{3, 5, {0, 1, 2}}, {5, 2, {0, 1}}, {3, 3, {0, 1, 2}}, {3, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        arr<int> a(c.from);
        for (tsize i = 0; i < c.from; ++i)
            a[i] = int(i);
        const int* before = a.begin();
        a.resize(c.to);
        ASSERT_EQ(a.size(), c.to);
        // Only the leading min(from, to) values are compared; after 3 to 5 the two added elements
        // are left unread. For 3 to 0 the range is empty.
        EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + c.kept.size()), c.kept);
        // Only an equal count promises the same address. Otherwise the old pointer may be stale,
        // so it is not compared.
        if (c.from == c.to) {
            EXPECT_EQ(a.begin(), before);
        }
    }
}

TEST(Arr, AssignmentCopiesIntoStorageOfTheSameCount)
{
    arr<int> source(4), target(4);
    for (int i = 0; i < 4; ++i)
        source[i] = 10 + i;
    const int* storage = target.begin();
    target = source;
    EXPECT_EQ(target.begin(), storage);
    EXPECT_EQ(contents(target), (std::vector<int>{10, 11, 12, 13}));
    // Self-assignment must not lose the values, for example by dropping the storage before copying
    // from it.
    target = target;
    EXPECT_EQ(contents(target), (std::vector<int>{10, 11, 12, 13}));
    arr<int> shorter(2);
    shorter = source;
    EXPECT_EQ(contents(shorter), contents(source));
    EXPECT_NE(shorter.begin(), source.begin());
    // A copy never shares owned storage.
    const arr<int> copy(source);
    EXPECT_NE(copy.begin(), source.begin());
    EXPECT_EQ(contents(copy), contents(source));
}

TEST(Arr, SwapAndReset)
{
    arr<int> a(2), b(3);
    int* pa = a.begin();
    int* pb = b.begin();
    a.swap(b);
    EXPECT_EQ(a.begin(), pb);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(b.begin(), pa);
    // reset forgets without releasing: the storage is handed to another owner.
    arr_ref<int> view(b.begin(), b.size());
    // The view has to be built before this call, because afterwards b no longer knows the pointer
    // or the count.
    b.reset();
    EXPECT_EQ(b.size(), 0u);
    view.fill(9);
    EXPECT_EQ(view[1], 9);
    // No array owns this block after reset(), so the test has to free it.
    delete[] pa;
}

TEST(Arr, FailedAllocationLeavesAnEmptyReusableArray)
{
    arr<int> a(3);
    // Half the range of tsize, times the size of an int, is more than can be allocated. alloc
    // gives up the old contents even when it fails, unlike resize below, which must keep them.
    EXPECT_THROW(a.alloc(tsize(-1) / 2), std::bad_alloc);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.begin(), nullptr);
    a.alloc(2);
    EXPECT_EQ(a.size(), 2u);
    arr<int> kept(3);
    kept.fill(4);
    EXPECT_THROW(kept.resize(tsize(-1) / 2), std::bad_alloc);
    EXPECT_EQ(contents(kept), (std::vector<int>{4, 4, 4}));
}

TEST(Arr2, RowLayout)
{
    arr2<int> a(3, 4);
    EXPECT_EQ(a.size1(), 3u);
    EXPECT_EQ(a.size2(), 4u);
    int* first = a[0];
    // Rows are contiguous with a stride of size2: row 2 starts at 2 * 4 = 8, and its element 3 is
    // at 8 + 3 = 11.
    EXPECT_EQ(a[2], first + 8);
    EXPECT_EQ(&a[2][3], first + 11);
    a.fill(0);
    a[2][3] = 5;
    EXPECT_EQ(first[11], 5);
    const arr2<int> filled(2, 2, 6);
    EXPECT_EQ(filled[1][1], 6);
    // With a 64-bit tsize the product 2^80 wraps to 0, so an unchecked multiplication would pass
    // for an empty array.
    EXPECT_THROW(arr2<int>(tsize(1) << 40, tsize(1) << 40), std::bad_alloc);
}

TEST(Arr2, ReshapingWithoutReallocation)
{
    arr2<int> a(100, 100);
    a.fill(1);
    int* storage = a[0];
    a.fast_alloc(10, 10);
    EXPECT_EQ(a[0], storage);
    EXPECT_EQ(a.size1(), 10u);
    EXPECT_EQ(a[1], storage + 10);
    a.fill(2);
    // The fill covers only the 10 * 10 = 100 elements of the current shape: index 99 changes,
    // while index 100 still holds the old 1.
    EXPECT_EQ(storage[99], 2);
    EXPECT_EQ(storage[100], 1);
    // Going back to 10000 elements fits the original block, so the smaller shape must not have
    // made the array forget its capacity.
    a.fast_alloc(100, 100);
    EXPECT_EQ(a[0], storage);
    EXPECT_EQ(storage[100], 1);
    a.alloc(50, 200); // same count: storage kept
    EXPECT_EQ(a[0], storage);
    EXPECT_EQ(a[1], storage + 200);
    // 101 * 100 = 10100 elements exceed the 10000 available, so the saved storage pointer is not
    // used from here on.
    a.fast_alloc(101, 100); // grows
    EXPECT_EQ(a.size1(), 101u);
    a.fill(3);
    EXPECT_EQ(a[100][99], 3);
}

TEST(Arr2, Swap)
{
    arr2<int> a(2, 3, 1), b(4, 5, 2);
    a.swap(b);
    EXPECT_EQ(a.size1(), 4u);
    EXPECT_EQ(a.size2(), 5u);
    EXPECT_EQ(a[3][4], 2);
    EXPECT_EQ(b.size1(), 2u);
    EXPECT_EQ(b[1][2], 1);
}

TEST(Arr2Align, FourLaneTilesAreAligned)
{
    arr2_align<svec<float, 4>, 16> tile(100, 100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tile[0]) % 16, 0u);
    tile.fast_alloc(7, 9);
    tile.fill(svec<float, 4>(1.f));
    // Each lane adds on its own: 1 + (1, 2, 3, 4) gives (2, 3, 4, 5), so the first lane is 2 and
    // the last 5.
    tile[6][8] += svec<float, 4>(1.f, 2.f, 3.f, 4.f);
    float a, b, c, d;
    tile[6][8].writeTo(a, b, c, d);
    EXPECT_EQ(a, 2.f);
    EXPECT_EQ(d, 5.f);
    kaleiro_test::expectFailure([] { alignAlloc__<double, 16>().alloc(tsize(-1) / 4); },
                                "error in malloc()", "cxxsupport/alloc_utils");
}

TEST(Svec, LaneWiseArithmetic)
{
    svec<float, 4> acc(1.f, 2.f, 3.f, 4.f);
    const svec<float, 4> other(0.5f, -1.f, 2.f, 0.f);
    acc += other;
    float a, b, c, d;
    acc.writeTo(a, b, c, d);
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({1.5f, 1.f, 5.f, 4.f}));
    (acc * other).writeTo(a, b, c, d);
    // The product uses acc as updated by +=: 1.5 * 0.5 = 0.75, 1 * -1 = -1, 5 * 2 = 10 and 4 * 0 =
    // 0. All these values are exact in float, so plain equality works.
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({0.75f, -1.f, 10.f, 0.f}));
    (acc - other).writeTo(a, b, c, d);
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({1.f, 2.f, 3.f, 4.f}));
}
