// The builder of binary input files that the fuzz seed writers and the
// ray-tracer's reader tests share: values in the host's byte order or
// reversed, Fortran records and labelled blocks. Standard library only, so
// that the fuzz build can take it without the test framework.
#ifndef QUARNO_FUZZ_BYTES_H
#define QUARNO_FUZZ_BYTES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace filebytes {

// Values in the host's order, or reversed ("the other order"): one builder
// serves a little- and a big-endian file from the same code.
class Bytes {
public:
    explicit Bytes(bool reversed = false) : reversed_(reversed) {}

    template <typename T> Bytes& put(T value)
    {
        char slot[sizeof(T)];
        std::memcpy(slot, &value, sizeof(T));
        if (reversed_)
            std::reverse(slot, slot + sizeof(T));
        data.append(slot, sizeof(T));
        return *this;
    }
    template <typename T> Bytes& putAll(const std::vector<T>& values)
    {
        for (const T& v : values)
            put(v);
        return *this;
    }
    Bytes& i32(std::int32_t v) { return put(v); }
    Bytes& f32(float v) { return put(v); }
    Bytes& f64(double v) { return put(v); }
    Bytes& byte(std::uint8_t b)
    {
        data += static_cast<char>(b);
        return *this;
    }
    Bytes& text(const std::string& s)
    {
        data += s;
        return *this;
    }
    Bytes& zeros(std::size_t n)
    {
        data.append(n, '\0');
        return *this;
    }
    // Zeros up to a fixed header size.
    Bytes& padTo(std::size_t n) { return zeros(n > data.size() ? n - data.size() : 0); }
    // A Fortran record: length, payload, length.
    Bytes& record(const std::string& payload)
    {
        put(std::int32_t(payload.size()));
        data += payload;
        return put(std::int32_t(payload.size()));
    }
    Bytes& record(const Bytes& payload) { return record(payload.data); }
    Bytes fresh() const { return Bytes(reversed_); }

    std::string data;

private:
    bool reversed_;
};

// A labelled block: label record (marker 8, label padded to 4, size of the
// data record with its markers, marker 8), then the data record.
inline void labelledBlock(Bytes& file, const std::string& label, const std::string& payload)
{
    std::string padded = label;
    padded.resize(4, ' ');
    file.put(std::int32_t(8)).text(padded).put(std::int32_t(payload.size() + 8))
        .put(std::int32_t(8));
    file.record(payload);
}

} // namespace filebytes

#endif
