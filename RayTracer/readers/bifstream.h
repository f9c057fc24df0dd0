#ifndef QUARNO_KALEIRO_BIFSTREAM_H
#define QUARNO_KALEIRO_BIFSTREAM_H

// A binary input file stream that can reverse the bytes of every value it
// reads, so that a reader takes files written on a machine of the other byte
// order. It reports nothing: an open, read or seek that fails shows only in
// the stream state, and each reader decides what to test (reader_support.h
// holds the checked forms).

#include <cstddef>
#include <fstream>
#include <string>

namespace quarno {

// Exchanges byte k with byte N-1-k for every k below N/2.
template <std::size_t N> inline void byteswap_helper__(unsigned char* bytes)
{
    for (std::size_t k = 0; k < N / 2; ++k) {
        const unsigned char t = bytes[k];
        bytes[k] = bytes[N - 1 - k];
        bytes[N - 1 - k] = t;
    }
}

// Reverses the bytes of value in place.
template <typename T> inline void byteswap(T& value)
{
    byteswap_helper__<sizeof(T)>(reinterpret_cast<unsigned char*>(&value));
}

class bifstream : public std::ifstream {
public:
    // When true every value read through get or >> is byte-reversed after
    // the read. Kept across reads and seeks until open or flipSwap.
    bool swapOnRead = false;

    bifstream() = default;

    // Sets the swap choice first, then opens name for binary reading; a file
    // that does not open leaves the fail bit set and nothing else.
    void open(const char* name, bool doswap)
    {
        swapOnRead = doswap;
        fileName = name;
        std::ifstream::open(name, std::ios::in | std::ios::binary);
    }

    // count elements in one read, each reversed when swapOnRead is set. The
    // reversal runs over every element even after a short read: callers
    // that care test gcount().
    template <typename T> bifstream& get(T* data, std::size_t count)
    {
        read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
        if (swapOnRead && sizeof(T) > 1)
            for (std::size_t m = 0; m < count; ++m)
                byteswap(data[m]);
        return *this;
    }

    template <typename T> bifstream& operator>>(T& value) { return get(&value, 1); }

    // Moves the read position n bytes on (back when n is negative).
    void skip(long long n) { seekg(static_cast<std::streamoff>(n), std::ios::cur); }
    void rewind() { seekg(0, std::ios::beg); }
    void flipSwap() { swapOnRead = !swapOnRead; }

    // The name given to the last open, for messages.
    const std::string& filename() const { return fileName; }

private:
    std::string fileName;
};

} // namespace quarno

#endif
