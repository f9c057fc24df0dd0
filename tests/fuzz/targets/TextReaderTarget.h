#ifndef QUARNO_FUZZ_TEXTREADERTARGET_H
#define QUARNO_FUZZ_TEXTREADERTARGET_H

// The text table readers on a fuzzed input file. The first input byte
// chooses how the tuned run cuts its work, so that lines fall on every kind
// of block, range and chunk boundary (see ReaderRun.h):
//   bits 0-2  bytes per read: 64 KB (the whole input), 1, 2, 3, 5, 8, 17, 64
//   bits 3-4  byte ranges read at once: 1 to 4
//   bits 5-6  rows per chunk: the reader's own, 1, 2, 7
//   bit  7    a volume is asked for (grid from the cube root of the rows)

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ReaderRun.h"
#include "TextTableSource.h"

namespace quarno {}
using namespace quarno;

namespace fuzz {

// The number conversion of the text readers, checked against the C library
// on every word of the input made only of digits, signs, points and
// exponent letters: convertNumber must give the float32 image of atof, and
// the fast scan, where it takes a number, the float32 image of strtod on
// the text it took. The word is followed by digits that are not part of it,
// so a scan that reads past its end changes the value.
template <class Reader>
class NumberProbe : public Reader {
public:
    static void checkWords(const uint8_t* data, size_t size)
    {
        const char* text = reinterpret_cast<const char*>(data);
        size_t i = 0;
        while (i < size) {
            size_t start = i;
            while (i < size && text[i] != '\0' && std::strchr("0123456789+-.eE", text[i]))
                ++i;
            if (i > start && i - start <= 64)
                checkWord(std::string(text + start, i - start));
            if (i == start)
                ++i;
        }
    }

private:
    static uint32_t bitsOf(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    static void checkWord(const std::string& word)
    {
        std::vector<char> padded(word.begin(), word.end());
        padded.insert(padded.end(), TextLineReader::kSlackBytes, '7');
        padded.push_back('\0');
        const char* begin = padded.data();
        const char* end = begin + word.size();

        const float expected = static_cast<float>(std::atof(word.c_str()));
        if (bitsOf(TextTableSource::convertNumber(begin, end)) != bitsOf(expected))
            fail("convertNumber(\"" + word + "\") differs from atof");
        checkScan<true>(word, begin, end);
        checkScan<false>(word, begin, end);
    }

    template <bool withExponent>
    static void checkScan(const std::string& word, const char* begin, const char* end)
    {
        float value = 0;
        const char* stop = TextTableSource::scanPlainNumber<withExponent>(begin, end, value);
        if (!stop)
            return;
        if (stop <= begin || stop > end)
            fail("scanPlainNumber(\"" + word + "\") stopped outside the word");
        const std::string taken(begin, stop);
        const float expected = static_cast<float>(std::strtod(taken.c_str(), nullptr));
        if (bitsOf(value) != bitsOf(expected))
            fail("scanPlainNumber(\"" + word + "\") differs from strtod on \"" + taken + "\"");
    }
};

template <class Reader>
int runTextReader(const uint8_t* data, size_t size, const char* name)
{
    // A block larger than any fuzz input (-max_len 4096) reads it as the
    // default 1 MB block does, without clearing 1 MB for every run.
    const std::size_t kWholeInput = std::size_t(1) << 16;
    static const std::size_t kBlockBytes[] = {kWholeInput, 1, 2, 3, 5, 8, 17, 64};
    static const uint64_t kChunkRows[] = {0, 1, 2, 7};
    const uint8_t option = takeOptionByte(data, size);
    NumberProbe<Reader>::checkWords(data, size);

    resetScratch();
    ReaderOptions options;
    options.input = scratchPath("input.txt");
    options.volume = (option & 0x80) != 0;
    options.chunkRows = kChunkRows[(option >> 5) & 3];
    writeFile(options.input, {reinterpret_cast<const char*>(data), size});

    runTunedAndReference(
        [option, kWholeInput](bool tuned) {
            auto reader = std::make_unique<Reader>();
            reader->setReadBlockBytes(tuned ? kBlockBytes[option & 7] : kWholeInput);
            if (tuned)
                reader->setWorkerCount(1 + ((option >> 3) & 3));
            return reader;
        },
        options, name);
    return 0;
}

} // namespace fuzz

#endif
