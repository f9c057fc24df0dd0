// Writes a white-space separated text table for the import benchmark: a
// header line "x y z w" and rows of %.6g numbers whose magnitudes span
// fifteen decades, so that fixed and exponent forms both occur.
// Usage: bench_make_text_table <output file> <rows>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output file> <rows>\n", argv[0]);
        return 2;
    }
    const long rows = std::strtol(argv[2], nullptr, 10);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const int columns = 4;
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> decade(-6, 9);
    std::vector<double> scale(16);
    for (int k = 0; k < 16; ++k)
        scale[k] = std::pow(10.0, k - 6);

    std::string text = "x y z w\n";
    char number[32];
    for (long row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) {
            // The same text as printf's %.6g, several times faster.
            const double value = mantissa(random) * scale[decade(random) + 6];
            const std::to_chars_result end = std::to_chars(
                number, number + sizeof number, value, std::chars_format::general, 6);
            text.append(number, end.ptr);
            text += c + 1 < columns ? ' ' : '\n';
        }
        if (text.size() > (1u << 20)) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
                return 1;
            text.clear();
        }
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
