#ifndef QUARNO_KALEIRO_MPI_SUPPORT_H
#define QUARNO_KALEIRO_MPI_SUPPORT_H

// The message-passing facade in its single-task form. The renderer is
// written for cooperating tasks that share the particles; here there is one
// task, rank 0, the master: every collective is a copy or nothing, and
// point-to-point transfers are refused. Everything goes through the one
// global instance mpiMgr.
//
// Raw operations take untyped buffers, an NDT element code and counts of
// elements. Where an input and an output buffer are named they must differ
// ("input and output buffers must not be identical"); only equal start
// addresses are detected. A failing operation copies nothing.

#include "support/arr.h"
#include "support/datatypes.h"

namespace quarno {

class MPI_Manager {
private:
    int num_ranks_, rank_;

public:
    enum redOp { Sum = 0, Min = 1, Max = 2 };

    // Constant-initialised, so that it is ready before any other global.
    constexpr MPI_Manager() : num_ranks_(1), rank_(0) {}
    ~MPI_Manager();

    int num_ranks() const { return num_ranks_; }
    int rank() const { return rank_; }
    bool master() const { return rank_ == 0; }
    void barrier() const {}
    // Ends the job: throws VelmarError("job aborted"), which every entry of
    // the ray-tracer catches and turns into its failure (the program exits
    // 1). The process itself is never ended here: the viewer and the
    // programming interface run the ray-tracer inside a host process.
    [[noreturn]] void abort() const;

    // This task's share [lo, hi) of the items [glo, ghi).
    void calcShare(int64 glo, int64 ghi, int64& lo, int64& hi) const;

    void sendRawVoid(const void* data, NDT type, tsize num, tsize dest) const;
    void recvRawVoid(void* data, NDT type, tsize num, tsize src) const;
    void sendrecvRawVoid(const void* sendbuf, tsize sendcnt, tsize dest, void* recvbuf,
                         tsize recvcnt, tsize src, NDT type) const;
    void sendrecv_replaceRawVoid(void* data, NDT type, tsize num, tsize dest, tsize src) const;
    void gatherRawVoid(const void* in, tsize num, void* out, NDT type, int root) const;
    void gathervRawVoid(const void* in, tsize num, void* out, const int* nval, const int* offset,
                        NDT type) const;
    void allgatherRawVoid(const void* in, void* out, NDT type, tsize num) const;
    void allreduceRawVoid(const void* in, void* out, NDT type, tsize num, redOp op) const;
    void allreduceRawVoid(void* data, NDT type, tsize num, redOp op) const;
    void reduceRawVoid(const void* in, void* out, NDT type, tsize num, redOp op, int root) const;
    void bcastRawVoid(void* data, NDT type, tsize num, int root) const;
    void all2allRawVoid(const void* in, void* out, NDT type, tsize num) const;
    void all2allvRawVoid(const void* in, const int* numin, const int* disin, void* out,
                         const int* numout, const int* disout, NDT type) const;

    // Bookkeeping of the variable-size collectives.
    void gatherv_helper1_m(int nval_loc, arr<int>& nval, arr<int>& offset, int& nval_tot) const;
    void all2allv_easy_prep(tsize insz, const arr<int>& numin, arr<int>& disin, arr<int>& numout,
                            arr<int>& disout) const;

    template <typename T> void allreduceRaw(T* data, tsize num, redOp op) const
    {
        allreduceRawVoid(data, nativeType<T>(), num, op);
    }
    template <typename T> void allreduce(T& data, redOp op) const { allreduceRaw(&data, 1, op); }
    template <typename T> void bcastRaw(T* data, tsize num, int root = 0) const
    {
        bcastRawVoid(data, nativeType<T>(), num, root);
    }
    template <typename T> void bcast(T& data, int root = 0) const { bcastRaw(&data, 1, root); }
    template <typename T> void bcast(arr<T>& data, int root = 0) const
    {
        bcastRaw(&data[0], data.size(), root);
    }
    template <typename T> void sendRaw(const T* data, tsize num, tsize dest) const
    {
        sendRawVoid(data, nativeType<T>(), num, dest);
    }
    template <typename T> void recvRaw(T* data, tsize num, tsize src) const
    {
        recvRawVoid(data, nativeType<T>(), num, src);
    }
    // The output is sized to the number of tasks on every task.
    template <typename T> void gather_m(const T& in, arr<T>& out, int root = 0) const
    {
        out.alloc(tsize(num_ranks_));
        gatherRawVoid(&in, 1, &out[0], nativeType<T>(), root);
    }
};

// The process's one facade; its state never changes.
extern MPI_Manager mpiMgr;

// Share number myshare of nshares contiguous shares of [glo, ghi): the first
// (ghi - glo) mod nshares shares are one item longer. nshares must be at
// least 1 and myshare in [0, nshares).
void calcShareGeneral(int64 glo, int64 ghi, int64 nshares, int64 myshare, int64& lo, int64& hi);

// Ends the job: mpiMgr.abort().
[[noreturn]] void killjob__();

} // namespace quarno

#endif
