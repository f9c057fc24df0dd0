#ifndef QUARNO_KALEIRO_BSTREAM_H
#define QUARNO_KALEIRO_BSTREAM_H

// A binary output stream over a standard byte stream (not owned). The image
// writers pass only single bytes through it; wider elements are written in
// host order, byte-reversed when swap is set.

#include <algorithm>
#include <ostream>

namespace quarno {

// The host's byte order: true when the most significant byte comes first.
class EndianTest__ {
private:
    bool big_end;

public:
    EndianTest__()
    {
        const unsigned short one = 1;
        big_end = *reinterpret_cast<const unsigned char*>(&one) == 0;
    }
    operator bool() const { return big_end; }
};

class bostream {
private:
    std::ostream& s;
    bool doswap;

public:
    bostream(std::ostream& stream, bool swap) : s(stream), doswap(swap) {}

    template <typename T> bostream& put(const T* data, unsigned long num)
    {
        if (sizeof(T) > 1 && doswap) {
            for (unsigned long m = 0; m < num; ++m) {
                char bytes[sizeof(T)];
                const char* src = reinterpret_cast<const char*>(&data[m]);
                std::reverse_copy(src, src + sizeof(T), bytes);
                s.write(bytes, sizeof(T));
            }
        } else
            s.write(reinterpret_cast<const char*>(data), std::streamsize(num * sizeof(T)));
        return *this;
    }
    template <typename T> bostream& operator<<(const T& data) { return put(&data, 1); }
};

} // namespace quarno

#endif
