// The single-task message-passing facade: one task, collectives as copies,
// point-to-point transfers refused; element sizes and the share of a range.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KaleiroTestSupport.h"
#include "support/error_handling.h"
#include "support/mpi_support.h"

using namespace quarno;
using kaleiro_test::expectFailure;

namespace {
const char kUnit[] = "cxxsupport/mpi_support";
}

// With one task the share of a range is the whole range. Both bounds start at -1, so the test also
// shows that calcShare writes them.
TEST(MpiManager, OneTaskThatIsTheMaster)
{
    EXPECT_TRUE(mpiMgr.master());
    EXPECT_EQ(mpiMgr.rank(), 0);
    EXPECT_EQ(mpiMgr.num_ranks(), 1);
    mpiMgr.barrier();
    int64 lo = -1, hi = -1;
    mpiMgr.calcShare(5, 17, lo, hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 17);
}

TEST(MpiManager, CollectivesLeaveTheDataAsItIs)
{
    // The sum, minimum and maximum over a single task are all the task's own value, so the
    // operation makes no difference.
    for (auto op : {MPI_Manager::Sum, MPI_Manager::Min, MPI_Manager::Max}) {
        SCOPED_TRACE(int(op));
        float value = 2.5f;
        mpiMgr.allreduce(value, op);
        EXPECT_EQ(value, 2.5f);
        unsigned long count = 7;
        mpiMgr.allreduce(count, op);
        EXPECT_EQ(count, 7ul);
    }
    std::vector<float> image = {1.f, 2.f};
    // The raw form works in place on a pointer and an element count.
    mpiMgr.allreduceRaw(image.data(), image.size(), MPI_Manager::Sum);
    EXPECT_EQ(image, (std::vector<float>{1.f, 2.f}));
    double d = 3.;
    mpiMgr.bcast(d);
    EXPECT_EQ(d, 3.);
    arr<long> longs(2);
    longs.fill(4);
    mpiMgr.bcast(longs);
    EXPECT_EQ(longs[1], 4);
    // Starts empty: gather_m itself sizes the array to one element per task.
    arr<int> gathered;
    mpiMgr.gather_m(42, gathered);
    ASSERT_EQ(gathered.size(), 1u);
    EXPECT_EQ(gathered[0], 42);
}

// The counts are in elements, and the type code supplies the bytes per element. Input and output
// are separate buffers throughout, as identical ones are refused.
TEST(MpiManager, RawCopies)
{
    const int in[3] = {1, 2, 3};
    int out[3] = {0, 0, 0};
    // One NdtInt is copied, so out[1] and out[2] keep their zeros.
    mpiMgr.gatherRawVoid(in, 1, out, NdtInt, 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0); // 4 bytes, no more
    // Source and destination are both task 0 and both counts are 3, which is the only kind of
    // exchange a single task can make.
    mpiMgr.sendrecvRawVoid(in, 3, 0, out, 3, 0, NdtInt);
    EXPECT_EQ(out[2], 3);
    const double din[2] = {1.5, 2.5};
    double dout[2] = {0, 0};
    mpiMgr.allreduceRawVoid(din, dout, NdtDouble, 2, MPI_Manager::Max);
    EXPECT_EQ(dout[1], 2.5);
    const char cin[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    char cout[6] = {'-', '-', '-', '-', '-', '-'};
    // Two characters are taken from offset 3 of the input, 'd' and 'e', and placed at offset 1 of
    // the output. The dashes show that nothing around them is touched.
    const int numin = 2, disin = 3, numout = 2, disout = 1;
    mpiMgr.all2allvRawVoid(cin, &numin, &disin, cout, &numout, &disout, NdtChar);
    EXPECT_EQ(std::string(cout, 6), "-de---");
    // A zero count copies nothing and succeeds.
    mpiMgr.allgatherRawVoid(in, out, NdtLongDouble, 0);
}

// Besides the refusals themselves, this fixes the order of the checks: where a call breaks two
// rules, the message tells which one is tested first.
TEST(MpiManager, RefusedOperations)
{
    int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    // Counts and offsets are passed by address, as arrays with one element per task.
    const int four = 4, three = 3, zero = 0, minusOne = -1;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
        const char* unit;
    };
    // Root 1 is reported before identical buffers, and identical buffers before wrong tasks or
    // counts. A zero count excuses neither identical buffers nor an unsupported type. The last
    // case also passes root 3, yet the type is what gets reported, from the datatypes unit where
    // the size is looked up.
    const Case cases[] = {
        {"send", [&] { mpiMgr.sendRaw(reinterpret_cast<float*>(a), 1, 0); },
         "not supported in scalar code", kUnit},
        {"receive", [&] { mpiMgr.recvRaw(reinterpret_cast<unsigned int*>(a), 0, 0); },
         "not supported in scalar code", kUnit},
        {"gather root 1", [&] { mpiMgr.gatherRawVoid(a, 1, b, NdtInt, 1); }, "invalid root task",
         kUnit},
        {"gather root before buffers", [&] { mpiMgr.gatherRawVoid(a, 1, a, NdtInt, 1); },
         "invalid root task", kUnit},
        {"gather_m root 1", [&] {
             arr<int> out;
             mpiMgr.gather_m(1, out, 1);
         },
         "invalid root task", kUnit},
        {"allreduce same buffer",
         [&] { mpiMgr.allreduceRawVoid(a, a, NdtInt, 1, MPI_Manager::Sum); },
         "input and output buffers must not be identical", kUnit},
        {"sendrecv counts 3 and 4", [&] { mpiMgr.sendrecvRawVoid(a, 3, 0, b, 4, 0, NdtInt); },
         "inconsistent call", kUnit},
        {"sendrecv to task 1", [&] { mpiMgr.sendrecvRawVoid(a, 3, 1, b, 3, 0, NdtInt); },
         "inconsistent call", kUnit},
        {"sendrecv buffers before tasks", [&] { mpiMgr.sendrecvRawVoid(a, 3, 1, a, 4, 0, NdtInt); },
         "input and output buffers must not be identical", kUnit},
        {"sendrecv_replace from task 1",
         [&] { mpiMgr.sendrecv_replaceRawVoid(a, NdtInt, 1, 0, 1); }, "inconsistent call", kUnit},
        {"all2allv sizes", [&] { mpiMgr.all2allvRawVoid(a, &four, &zero, b, &three, &zero, NdtInt); },
         "message size mismatch", kUnit},
        {"all2allv negative count",
         [&] { mpiMgr.all2allvRawVoid(a, &minusOne, &zero, b, &minusOne, &zero, NdtInt); },
         "message size mismatch", kUnit},
        {"all2allv negative offset",
         [&] { mpiMgr.all2allvRawVoid(a, &three, &minusOne, b, &three, &zero, NdtInt); },
         "message size mismatch", kUnit},
        {"zero count, same buffer", [&] { mpiMgr.all2allRawVoid(a, a, NdtInt, 0); },
         "input and output buffers must not be identical", kUnit},
        {"string elements", [&] { mpiMgr.allgatherRawVoid(a, b, NdtString, 1); },
         "ndt2size: unsupported data type", "cxxsupport/datatypes"},
        {"string elements, zero count", [&] { mpiMgr.reduceRawVoid(a, b, NdtString, 0, MPI_Manager::Sum, 3); },
         "ndt2size: unsupported data type", "cxxsupport/datatypes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(c.call, c.message, c.unit);
        EXPECT_EQ(b[0], 0); // nothing copied
    }
    // The in-place forms do nothing, whatever the buffer.
    mpiMgr.allreduceRawVoid(a, NdtString, 3, MPI_Manager::Sum);
    // Even a null buffer and a root task that does not exist are accepted, because the in-place
    // form does not look at them.
    mpiMgr.bcastRawVoid(nullptr, NdtInt, 5, 3);
}

// These helpers work out counts and offsets for transfers of varying size. With one task the
// offset is 0 and the total is the task's own count.
TEST(MpiManager, VariableSizeHelpers)
{
    arr<int> nval, offset;
    int total = -1;
    // Both arrays come in empty and get one element; total starts at -1 to show that it is
    // written.
    mpiMgr.gatherv_helper1_m(5, nval, offset, total);
    EXPECT_EQ(nval.size(), 1u);
    EXPECT_EQ(nval[0], 5);
    EXPECT_EQ(offset[0], 0);
    EXPECT_EQ(total, 5);
    arr<int> numin(1), disin, numout, disout;
    numin[0] = 6;
    // The first argument is the length of the data and must equal the sum of numin, here 6. What a
    // task receives is what it sends, so numout is 6 as well.
    mpiMgr.all2allv_easy_prep(6, numin, disin, numout, disout);
    EXPECT_EQ(numout[0], 6);
    EXPECT_EQ(disin[0], 0);
    EXPECT_EQ(disout[0], 0);
    // numin still adds up to 6, so a data length of 5 is refused.
    expectFailure([&] { mpiMgr.all2allv_easy_prep(5, numin, disin, numout, disout); },
                  "incorrect array size", kUnit);
    // Two counts for a single task: the array must have exactly one element per task.
    arr<int> two(2);
    expectFailure([&] { mpiMgr.all2allv_easy_prep(6, two, disin, numout, disout); },
                  "array size mismatch", kUnit);
}

TEST(Ndt2Size, ElementSizes)
{
    // Indexed by the numeric value of the type code, so reordering or inserting codes in NDT
    // breaks this table.
    const int sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 8, 8, 4, 8, 16, 1};
    for (int code = 0; code < 15; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ndt2size(NDT(code)), sizes[code]);
    }
    // These two sizes depend on the platform, so they are compared with sizeof instead of a
    // number.
    EXPECT_EQ(ndt2size(nativeType<long double>()), int(sizeof(long double)));
    EXPECT_EQ(ndt2size(nativeType<unsigned long>()), int(sizeof(unsigned long)));
    // The first two codes past the table and a negative one: a size must never be made up for
    // them.
    for (int code : {15, 16, -1}) {
        SCOPED_TRACE(code);
        expectFailure([&] { ndt2size(NDT(code)); }, "ndt2size: unsupported data type",
                      "cxxsupport/datatypes");
    }
}

// A share runs from lo up to but not including hi, and each share starts where the one before
// ends.
TEST(CalcShareGeneral, ContiguousSharesCoverTheRange)
{
    struct Case {
        int64 glo, ghi, nshares, myshare, lo, hi;
    };
    // Any remainder goes to the first shares, one element each: 10 over 3 gives 4, 3 and 3. With
    // fewer elements than shares the last ones are empty, as in 2..2. The range up to 2^40 needs
    // 64-bit arithmetic; its last quarter starts at 3 * 2^38.
    const Case cases[] = {
        {0, 10, 3, 0, 0, 4},  {0, 10, 3, 1, 4, 7},   {0, 10, 3, 2, 7, 10},
        {0, 2, 3, 0, 0, 1},   {0, 2, 3, 1, 1, 2},    {0, 2, 3, 2, 2, 2},
        {5, 5, 1, 0, 5, 5},   {-4, 4, 2, 1, 0, 4},
        {0, int64(1) << 40, 4, 3, int64(3) << 38, int64(1) << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.glo << ".." << c.ghi << " share " << c.myshare
                                        << " of " << c.nshares);
        // -99 is not an expected bound in any case, so a bound left unwritten is noticed.
        int64 lo = -99, hi = -99;
        calcShareGeneral(c.glo, c.ghi, c.nshares, c.myshare, lo, hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
    int64 lo, hi;
    // Each pair is the number of shares and the share asked for. Shares count from 0, so share 2
    // of 2 is one past the last.
    for (auto bad : {std::make_pair(0, 0), std::make_pair(2, 2), std::make_pair(2, -1)}) {
        SCOPED_TRACE(testing::Message() << bad.second << " of " << bad.first);
        expectFailure([&] { calcShareGeneral(0, 10, bad.first, bad.second, lo, hi); },
                      "calcShareGeneral: invalid share", kUnit);
    }
}

TEST(MpiManager, AbortEndsTheJobNotTheProcess)
{
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto end : {+[] { mpiMgr.abort(); }, +[] { killjob__(); }}) {
        try {
            end();
            // Reached only if the call returns, which would let the caller carry on after an
            // abort.
            ADD_FAILURE() << "no VelmarError thrown";
        } catch (const VelmarError& error) {
            EXPECT_STREQ(error.what(), "job aborted");
        }
    }
}
