#ifndef QUARNO_KALEIRO_WORK_DISTRIBUTOR_H
#define QUARNO_KALEIRO_WORK_DISTRIBUTOR_H

// The image cut into chunks of chunk width x chunk height pixels, numbered
// along x first: chunk c is column c mod (chunks across), row c / (chunks
// across). The chunks at the right and bottom edges are narrower when the
// image is not a multiple of the chunk size.

#include <algorithm>

namespace quarno {

class work_distributor {
private:
    int sx, sy, tx, ty, nx;

public:
    work_distributor(int sx_, int sy_, int tx_, int ty_)
        : sx(sx_), sy(sy_), tx(tx_), ty(ty_), nx((sx_ + tx_ - 1) / tx_)
    {
    }

    int nchunks() const { return nx * ((sy + ty - 1) / ty); }

    // Pixel range [x0, x1) x [y0, y1) of chunk n.
    void chunk_info(int n, int& x0, int& x1, int& y0, int& y1) const
    {
        int ix, iy;
        chunk_info_idx(n, ix, iy);
        x0 = ix * tx;
        x1 = std::min(x0 + tx, sx);
        y0 = iy * ty;
        y1 = std::min(y0 + ty, sy);
    }
    void chunk_info_idx(int n, int& ix, int& iy) const
    {
        ix = n % nx;
        iy = n / nx;
    }
};

} // namespace quarno

#endif
