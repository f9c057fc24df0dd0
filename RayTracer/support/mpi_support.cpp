/*
 * Carries out the collectives for a group of one task, where combining or redistributing data
 * gives back the input itself. The copying operations run their checks first and hand the data to
 * copyElements last, while the in-place forms have nothing to move. calcShareGeneral holds the
 * arithmetic that divides a range among tasks, and calcShare feeds it the manager's own rank and
 * task count.
 */
#include "support/mpi_support.h"

#include <cstdlib>
#include <cstring>

#include "support/error_handling.h"

namespace quarno {

namespace {

constexpr char kUnit[] = "cxxsupport/mpi_support";

#define MPI_FAIL(msg) VELMAR_FAIL(kUnit, msg)

// memcpy does not allow overlapping ranges, so callers must keep partly overlapping buffers apart
// themselves. Two null pointers count as identical, even when no elements are to be moved.
void checkDistinct(const void* in, const void* out)
{
    if (in == out)
        MPI_FAIL("input and output buffers must not be identical");
}

// num elements of the code; the code's size is asked even for none, so that
// a type without a size fails in every copying operation.
void copyElements(const void* in, void* out, NDT type, tsize num)
{
    const tsize bytes = num * tsize(ndt2size(type));
    // With zero bytes memcpy is not called, so an empty transfer needs no valid pointers.
    if (bytes > 0)
        std::memcpy(out, in, bytes);
}

} // namespace

MPI_Manager mpiMgr;

MPI_Manager::~MPI_Manager() {}

void MPI_Manager::abort() const { throw VelmarError("job aborted"); }

void MPI_Manager::calcShare(int64 glo, int64 ghi, int64& lo, int64& hi) const
{
    calcShareGeneral(glo, ghi, num_ranks_, rank_, lo, hi);
}

void MPI_Manager::sendRawVoid(const void*, NDT, tsize, tsize) const
{
    MPI_FAIL("not supported in scalar code");
}

void MPI_Manager::recvRawVoid(void*, NDT, tsize, tsize) const
{
    MPI_FAIL("not supported in scalar code");
}

// Rank 0 is the only possible partner, so this is a message to oneself: one copy serves both
// directions, and the two counts must agree.
void MPI_Manager::sendrecvRawVoid(const void* sendbuf, tsize sendcnt, tsize dest, void* recvbuf,
                                  tsize recvcnt, tsize src, NDT type) const
{
    checkDistinct(sendbuf, recvbuf);
    if (dest != 0 || src != 0)
        MPI_FAIL("inconsistent call");
    if (sendcnt != recvcnt)
        MPI_FAIL("inconsistent call");
    copyElements(sendbuf, recvbuf, type, sendcnt);
}

// The message would replace the data by itself, so only the partners are checked.
void MPI_Manager::sendrecv_replaceRawVoid(void*, NDT, tsize, tsize dest, tsize src) const
{
    if (dest != 0 || src != 0)
        MPI_FAIL("inconsistent call");
}

void MPI_Manager::gatherRawVoid(const void* in, tsize num, void* out, NDT type, int root) const
{
    if (root != 0)
        MPI_FAIL("invalid root task");
    checkDistinct(in, out);
    copyElements(in, out, type, num);
}

// The per-task counts and offsets are not read: the single block goes to the start of out,
// matching the offset 0 that gatherv_helper1_m hands out.
void MPI_Manager::gathervRawVoid(const void* in, tsize num, void* out, const int*, const int*,
                                 NDT type) const
{
    checkDistinct(in, out);
    copyElements(in, out, type, num);
}

void MPI_Manager::allgatherRawVoid(const void* in, void* out, NDT type, tsize num) const
{
    checkDistinct(in, out);
    copyElements(in, out, type, num);
}

// A single contribution is already its own sum, minimum and maximum, so the operation code plays
// no part.
void MPI_Manager::allreduceRawVoid(const void* in, void* out, NDT type, tsize num, redOp) const
{
    checkDistinct(in, out);
    copyElements(in, out, type, num);
}

void MPI_Manager::allreduceRawVoid(void*, NDT, tsize, redOp) const {}

void MPI_Manager::reduceRawVoid(const void* in, void* out, NDT type, tsize num, redOp, int) const
{
    checkDistinct(in, out);
    copyElements(in, out, type, num);
}

void MPI_Manager::bcastRawVoid(void*, NDT, tsize, int) const {}

void MPI_Manager::all2allRawVoid(const void* in, void* out, NDT type, tsize num) const
{
    checkDistinct(in, out);
    copyElements(in, out, type, num);
}

void MPI_Manager::all2allvRawVoid(const void* in, const int* numin, const int* disin, void* out,
                                  const int* numout, const int* disout, NDT type) const
{
    checkDistinct(in, out);
    if (numin[0] != numout[0])
        MPI_FAIL("message size mismatch");
    // Counts and offsets come as int from the callers; a negative one is no
    // valid transfer.
    if (numin[0] < 0 || disin[0] < 0 || disout[0] < 0)
        MPI_FAIL("message size mismatch");
    // Offsets count elements, so they are scaled to bytes: offset 2 of a 4-byte type starts 8
    // bytes into the buffer.
    const tsize size = tsize(ndt2size(type));
    copyElements(static_cast<const char*>(in) + tsize(disin[0]) * size,
                 static_cast<char*>(out) + tsize(disout[0]) * size, type, tsize(numin[0]));
}

void MPI_Manager::gatherv_helper1_m(int nval_loc, arr<int>& nval, arr<int>& offset,
                                    int& nval_tot) const
{
    nval.alloc(1);
    nval[0] = nval_loc;
    offset.alloc(1);
    offset[0] = 0;
    nval_tot = nval_loc;
}

void MPI_Manager::all2allv_easy_prep(tsize insz, const arr<int>& numin, arr<int>& disin,
                                     arr<int>& numout, arr<int>& disout) const
{
    if (numin.size() != 1)
        MPI_FAIL("array size mismatch");
    numout = numin;
    disin.alloc(1);
    disin[0] = 0;
    disout.alloc(1);
    disout[0] = 0;
    // The sign is tested before the conversion to tsize. The output arrays are already filled when
    // this check fails.
    if (numin[0] < 0 || insz != tsize(numin[0]))
        MPI_FAIL("incorrect array size");
}

void calcShareGeneral(int64 glo, int64 ghi, int64 nshares, int64 myshare, int64& lo, int64& hi)
{
    // A share count below 1 would divide by zero; a share number outside the
    // shares would give a range outside [glo, ghi).
    if (nshares < 1 || myshare < 0 || myshare >= nshares)
        VELMAR_FAIL(kUnit, "calcShareGeneral: invalid share");
    // Items 0 to 10 in 3 shares give nbase 3 and additional 1, hence [0, 4), [4, 7) and [7, 10).
    // Each earlier share that got an extra item moves lo up by one, so the shares join without
    // gaps.
    const int64 nwork = ghi - glo;
    const int64 nbase = nwork / nshares;
    const int64 additional = nwork % nshares;
    lo = glo + myshare * nbase + ((myshare < additional) ? myshare : additional);
    hi = lo + nbase + (myshare < additional);
}

void killjob__() { mpiMgr.abort(); }

} // namespace quarno
