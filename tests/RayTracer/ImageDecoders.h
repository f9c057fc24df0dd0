#ifndef QUARNO_KALEIRO_IMAGE_DECODERS_H
#define QUARNO_KALEIRO_IMAGE_DECODERS_H

// Readers of TGA and binary PPM files written from the formats' public
// descriptions, independent of the writers under test: they check what a
// viewer would see, not how the writer built it.

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace kaleiro_test {

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct DecodedImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels; // row by row, top row first
    // TGA only: image type, and the header byte of every run-length packet.
    int type = 0;
    std::vector<unsigned char> packets;

    const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Truevision TGA, true-colour 24-bit, uncompressed (type 2) or run-length
// encoded (type 10), either origin.
inline DecodedImage decodeTga(const std::string& bytes)
{
    if (bytes.size() < 18)
        throw std::runtime_error("TGA shorter than its header");
    const auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    DecodedImage image;
    const std::size_t idLength = u8(0);
    if (u8(1) != 0)
        throw std::runtime_error("colour-mapped TGA");
    image.type = u8(2);
    image.width = u8(12) | (u8(13) << 8);
    image.height = u8(14) | (u8(15) << 8);
    if (u8(16) != 24 || (image.type != 2 && image.type != 10))
        throw std::runtime_error("not a 24-bit true-colour TGA");
    const bool topDown = (u8(17) & 0x20) != 0;
    std::size_t at = 18 + idLength;
    const std::size_t count = std::size_t(image.width) * image.height;
    std::vector<Rgb> stored;
    const auto pixelAt = [&](std::size_t p) { return Rgb{u8(p + 2), u8(p + 1), u8(p)}; };
    while (stored.size() < count) {
        if (image.type == 2) {
            stored.push_back(pixelAt(at));
            at += 3;
            continue;
        }
        const unsigned char header = u8(at++);
        image.packets.push_back(header);
        const std::size_t n = (header & 0x7f) + 1u;
        if (header & 0x80) {
            const Rgb value = pixelAt(at);
            at += 3;
            stored.insert(stored.end(), n, value);
        } else {
            for (std::size_t i = 0; i < n; ++i, at += 3)
                stored.push_back(pixelAt(at));
        }
    }
    if (stored.size() != count || at != bytes.size())
        throw std::runtime_error("TGA data does not match its extents");
    image.pixels.resize(count);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[std::size_t(y) * image.width + x] =
                stored[std::size_t(topDown ? y : image.height - 1 - y) * image.width + x];
    return image;
}

// Netpbm binary PPM (P6) with a maximum value below 256.
inline DecodedImage decodePpm(const std::string& bytes)
{
    std::size_t at = 0;
    const auto token = [&]() {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    if (token() != "P6")
        throw std::runtime_error("not a binary PPM");
    DecodedImage image;
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    if (std::stoi(token()) != 255)
        throw std::runtime_error("PPM maximum value is not 255");
    ++at; // the single white-space character before the raster
    const std::size_t count = std::size_t(image.width) * image.height;
    if (bytes.size() != at + 3 * count)
        throw std::runtime_error("PPM raster does not match its extents");
    for (std::size_t i = 0; i < count; ++i, at += 3)
        image.pixels.push_back(Rgb{static_cast<unsigned char>(bytes[at]),
                                   static_cast<unsigned char>(bytes[at + 1]),
                                   static_cast<unsigned char>(bytes[at + 2])});
    return image;
}

} // namespace kaleiro_test

#endif
