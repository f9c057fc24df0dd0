#include "FitsTableSource.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "BlockMemory.h"
#include "FileIO.h"
#include "FitsFile.h"
#include "OrderedBlocks.h"
#include "OutputWrites.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// Rows per block: at most 1 MiB of converted values, which are still in
// cache when the block's columns are written (blocks of 8 MiB made every
// write copy from memory: the import of 16 MB took twice as long). The
// rows' bytes are read in tiles of 256 KiB, which stay in the L2 cache
// while every field is picked out.
const uint64_t kBlockValues = 256u << 10;
const uint64_t kTileBytes = 256u << 10;

// CFITSIO's marker for a column without a null code (TNULLn absent); its
// private header defines it, the column parameter calls return it.
const long long kNoNullCode = 1234554321;

enum class Conversion {
    Raw,     // decoded here from the rows' bytes
    Library, // read through CFITSIO: ASCII tables, scaled columns, unusual null codes
    Missing, // every value missingValue
    Text,    // every value textValue
};

struct ColumnPlan {
    std::string name;
    int number = 0;      // FITS column number, from 1
    int typeCode = 0;    // storage type as CFITSIO reports it
    int64_t repeat = 0;  // elements per row
    int64_t outputs = 0; // output columns: repeat, and 1 for a column without elements
    Conversion conversion = Conversion::Missing;
    int readType = 0;        // Library: CFITSIO data type the elements are read as
    uint64_t byteOffset = 0; // Raw: first byte of the field within a row
    bool hasNullCode = false;
    int64_t nullCode = 0; // Raw integers: the stored value that marks an undefined element
    float nullValue = 0;  // stored for an undefined element: missingValue
    uint64_t slot = 0;    // Raw, Library: first output column in the block buffer
    // ASCII-table numeric columns, whose undefined fields this reader finds
    // itself (see undefinedField): the field's bytes within a row, the null
    // text (TNULLn without its blanks) and the column's index among the
    // block's rows of undefined-field flags.
    bool asciiField = false;
    uint64_t fieldStart = 0;
    uint64_t fieldWidth = 0;
    bool hasNullText = false;
    std::string nullText;
    uint64_t asciiIndex = 0;
};

// One element of a Raw column: where it lies in a row, where it goes.
struct RawField {
    std::size_t column = 0; // index into TablePlan::columns
    uint64_t offset = 0;    // first byte within a row
    uint64_t slot = 0;      // output column in the block buffer
};

// Four float32 fields side by side in every row (of one vector column or
// of neighbouring columns), decoded four rows at a time.
struct FloatQuad {
    uint64_t offset = 0;
    uint64_t slots[4] = {0, 0, 0, 0};
};

// CFITSIO data type to read a numeric column in; 0 for a type that is not
// converted. Both CFITSIO long types are 64-bit here, so they read as
// long long.
int readTypeOf(int typeCode)
{
    switch (typeCode) {
    case TBYTE:
    case TSHORT:
    case TINT:
    case TUINT:
    case TFLOAT:
    case TDOUBLE:
        return typeCode;
    case TLONG:
    case TLONGLONG:
        return TLONGLONG;
    case TULONG:
        return TULONGLONG;
    default:
        return 0;
    }
}

// Bytes of one element of a column decoded here; 0 for any other type.
int rawElementBytes(int typeCode)
{
    switch (typeCode) {
    case TBYTE:
        return 1;
    case TSHORT:
        return 2;
    case TLONG:
    case TFLOAT:
        return 4;
    case TLONGLONG:
    case TDOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool nullCodeFits(int typeCode, int64_t code)
{
    switch (typeCode) {
    case TBYTE:
        return code >= 0 && code <= 255;
    case TSHORT:
        return code >= std::numeric_limits<int16_t>::min() &&
               code <= std::numeric_limits<int16_t>::max();
    case TLONG:
        return code >= std::numeric_limits<int32_t>::min() &&
               code <= std::numeric_limits<int32_t>::max();
    default:
        return true;
    }
}

// Bytes of a binary-table field: bits are packed, a variable-length column
// holds descriptors of 8 ("P") or 16 ("Q") bytes. 0 when unknown.
uint64_t fieldBytes(int typeCode, int64_t repeat, int64_t width, const std::string& tform)
{
    if (repeat < 0)
        return 0;
    const uint64_t r = static_cast<uint64_t>(repeat);
    if (typeCode < 0) {
        const std::string::size_type letter = tform.find_first_not_of(" 0123456789");
        const bool q = letter != std::string::npos && std::toupper(tform[letter]) == 'Q';
        return r * (q ? 16 : 8);
    }
    if (typeCode == TBIT)
        return (r + 7) / 8;
    if (typeCode == TSTRING)
        return r;
    return width > 0 ? r * static_cast<uint64_t>(width) : 0;
}

// FITS tables store numbers big-endian.
inline uint16_t load16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

inline uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline uint64_t load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Floating-point values follow CFITSIO's reading: an all-ones exponent (NaN,
// infinity) marks an undefined element, an all-zero exponent (zero,
// subnormal) reads as 0.
inline float decodeFloat(uint32_t bits, float nullValue)
{
    const uint32_t exponent = bits & 0x7F800000u;
    float value;
    std::memcpy(&value, &bits, 4);
    return exponent == 0x7F800000u ? nullValue : exponent == 0 ? 0.0f : value;
}

template <typename Load>
void decodeIntegers(const unsigned char* p, uint64_t stride, uint64_t rows, const ColumnPlan& c,
                    float* out, Load load)
{
    if (!c.hasNullCode) {
        for (uint64_t k = 0; k < rows; ++k, p += stride)
            out[k] = static_cast<float>(load(p));
        return;
    }
    for (uint64_t k = 0; k < rows; ++k, p += stride) {
        const auto v = load(p);
        out[k] = static_cast<int64_t>(v) == c.nullCode ? c.nullValue : static_cast<float>(v);
    }
}

// One element of rows consecutive rows, starting at p, as CFITSIO reads it.
void decodeElements(const unsigned char* p, uint64_t stride, uint64_t rows, const ColumnPlan& c,
                    float* out)
{
    switch (c.typeCode) {
    case TBYTE:
        decodeIntegers(p, stride, rows, c, out, [](const unsigned char* q) { return *q; });
        break;
    case TSHORT:
        decodeIntegers(p, stride, rows, c, out,
                       [](const unsigned char* q) { return static_cast<int16_t>(load16(q)); });
        break;
    case TLONG:
        decodeIntegers(p, stride, rows, c, out,
                       [](const unsigned char* q) { return static_cast<int32_t>(load32(q)); });
        break;
    case TLONGLONG:
        decodeIntegers(p, stride, rows, c, out,
                       [](const unsigned char* q) { return static_cast<int64_t>(load64(q)); });
        break;
    case TFLOAT:
        for (uint64_t k = 0; k < rows; ++k, p += stride)
            out[k] = decodeFloat(load32(p), c.nullValue);
        break;
    case TDOUBLE:
        for (uint64_t k = 0; k < rows; ++k, p += stride) {
            const uint64_t bits = load64(p);
            const uint64_t exponent = bits & 0x7FF0000000000000ull;
            double value;
            std::memcpy(&value, &bits, 8);
            out[k] = exponent == 0x7FF0000000000000ull ? c.nullValue
                     : exponent == 0                   ? 0.0f
                                                       : static_cast<float>(value);
        }
        break;
    default:
        break;
    }
}

#if defined(__SSE2__)
// Reverses the bytes of each 32-bit lane.
inline __m128i swapLanes(__m128i x)
{
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    x = _mm_shufflelo_epi16(x, 0xB1);
    return _mm_shufflehi_epi16(x, 0xB1);
}

// decodeElements' float32 rule on four lanes of host-order bits.
inline __m128 decodeFloats(__m128i bits, __m128 nullValue)
{
    const __m128i exponentMask = _mm_set1_epi32(0x7F800000);
    const __m128i exponent = _mm_and_si128(bits, exponentMask);
    const __m128i undefined = _mm_cmpeq_epi32(exponent, exponentMask);
    const __m128i tiny = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
    const __m128 kept = _mm_castsi128_ps(_mm_andnot_si128(_mm_or_si128(undefined, tiny), bits));
    return _mm_or_ps(kept, _mm_and_ps(_mm_castsi128_ps(undefined), nullValue));
}
#endif

// The four fields of a quad for rows consecutive rows: four rows at a time
// are loaded as four vectors of four fields, decoded and transposed into
// four vectors of four rows.
void decodeQuad(const unsigned char* rowsBytes, uint64_t stride, uint64_t rows,
                const FloatQuad& quad, float nullValue, float* values, uint64_t columnStride)
{
    float* out[4];
    for (int q = 0; q < 4; ++q)
        out[q] = values + quad.slots[q] * columnStride;
    const unsigned char* p = rowsBytes + quad.offset;
    uint64_t k = 0;
#if defined(__SSE2__)
    const __m128 null4 = _mm_set1_ps(nullValue);
    const auto row = [null4](const unsigned char* fields) {
        return decodeFloats(swapLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fields))),
                            null4);
    };
    for (; k + 4 <= rows; k += 4, p += 4 * stride) {
        __m128 r0 = row(p);
        __m128 r1 = row(p + stride);
        __m128 r2 = row(p + 2 * stride);
        __m128 r3 = row(p + 3 * stride);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(out[0] + k, r0);
        _mm_storeu_ps(out[1] + k, r1);
        _mm_storeu_ps(out[2] + k, r2);
        _mm_storeu_ps(out[3] + k, r3);
    }
#endif
    for (; k < rows; ++k, p += stride)
        for (int q = 0; q < 4; ++q)
            out[q][k] = decodeFloat(load32(p + 4 * q), nullValue);
}

template <typename T>
void scatterElements(const unsigned char* bytes, const char* nulls, uint64_t rows,
                     const ColumnPlan& c, float* out, uint64_t outStride)
{
    const T* values = reinterpret_cast<const T*>(bytes);
    const uint64_t r = static_cast<uint64_t>(c.repeat);
    for (uint64_t k = 0; k < rows; ++k)
        for (uint64_t e = 0; e < r; ++e) {
            const uint64_t i = k * r + e;
            out[e * outStride + k] = nulls[i] ? c.nullValue : static_cast<float>(values[i]);
        }
}

// Everything known about the table before its rows are read.
struct TablePlan {
    int hduType = 0;
    uint64_t rowBytes = 0; // NAXIS1
    std::vector<ColumnPlan> columns;
    uint64_t outputs = 0;   // output columns
    uint64_t converted = 0; // output columns of Raw and Library columns
    bool anyRaw = false;
    std::vector<FloatQuad> quads;   // Raw float32 fields, four at a time
    std::vector<RawField> fields;   // the other Raw fields
    float floatNull = 0;            // undefined float32 element: missingValue
    uint64_t libraryElements = 0;   // largest repeat among Library columns
    uint64_t asciiFields = 0;       // ASCII-table numeric columns
};

// Groups the Raw float32 fields that lie side by side into quads; every
// other Raw field is decoded on its own.
void planRawFields(TablePlan& plan)
{
    std::vector<RawField> run; // consecutive float32 fields
    const auto flush = [&plan, &run]() {
        plan.fields.insert(plan.fields.end(), run.begin(), run.end());
        run.clear();
    };
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const ColumnPlan& c = plan.columns[i];
        if (c.conversion != Conversion::Raw)
            continue;
        const uint64_t size = static_cast<uint64_t>(rawElementBytes(c.typeCode));
        for (uint64_t e = 0; e < static_cast<uint64_t>(c.repeat); ++e) {
            const RawField field{i, c.byteOffset + e * size, c.slot + e};
            if (c.typeCode != TFLOAT) {
                flush();
                plan.fields.push_back(field);
                continue;
            }
            if (!run.empty() && run.back().offset + 4 != field.offset)
                flush();
            run.push_back(field);
            if (run.size() == 4) {
                FloatQuad quad;
                quad.offset = run[0].offset;
                for (int q = 0; q < 4; ++q)
                    quad.slots[q] = run[static_cast<std::size_t>(q)].slot;
                plan.quads.push_back(quad);
                run.clear();
            }
        }
    }
    flush();
}

} // namespace

std::string FitsTableSource::typeLabel(int typeCode)
{
    switch (typeCode) {
    case TBIT:
        return "Type: Bit";
    case TBYTE:
        return "Type: Byte";
    case TSBYTE:
        return "Type: SByte";
    case TLOGICAL:
        return "Type: Logical";
    case TSTRING:
        return "Type: String";
    case TUSHORT:
        return "Type: UShort";
    case TSHORT:
        return "Type: Short";
    case TUINT:
        return "Type: UInt";
    case TINT:
        return "Type: Int";
    case TULONG:
        return "Type: ULong";
    case TLONG:
        return "Type: Long";
    case TFLOAT:
        return "Type: Float";
    case TLONGLONG:
        return "Type: LongLong";
    case TDOUBLE:
        return "Type: Double";
    case TCOMPLEX:
        return "Type: Complex";
    case TDBLCOMPLEX:
        return "Type: Double Complex";
    default:
        return "Type: Unknown";
    }
}

int FitsTableSource::readHeader() { return 0; }

namespace {

// The text between the leading and the trailing blanks of size characters.
std::pair<const char*, std::size_t> trimBlanks(const char* text, std::size_t size)
{
    std::size_t begin = 0, end = size;
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return {text + begin, end - begin};
}

// Where the field of an ASCII-table column lies in a row, and its null
// text. A field outside the row is left to CFITSIO, which reports it.
// False on a CFITSIO error other than an absent TNULLn.
bool planAsciiField(FitsFile& file, ColumnPlan& c, long tbcol, const char* tform,
                    uint64_t rowBytes)
{
    int dataCode = 0, decimals = 0;
    long width = 0;
    if (fits_ascii_tform(const_cast<char*>(tform), &dataCode, &width, &decimals,
                         file.status()) != 0)
        return false;
    const uint64_t start = tbcol > 0 ? static_cast<uint64_t>(tbcol - 1) : rowBytes;
    c.asciiField =
        width > 0 && start < rowBytes && static_cast<uint64_t>(width) <= rowBytes - start;
    c.fieldStart = start;
    c.fieldWidth = width > 0 ? static_cast<uint64_t>(width) : 0;

    char nullText[FLEN_VALUE] = "";
    const std::string key = "TNULL" + std::to_string(c.number);
    if (fits_read_key_str(file.handle(), key.c_str(), nullText, nullptr, file.status()) != 0) {
        if (*file.status() != KEY_NO_EXIST)
            return false;
        file.clearStatus();
        return true;
    }
    const auto text = trimBlanks(nullText, std::strlen(nullText));
    c.hasNullText = true;
    c.nullText.assign(text.first, text.second);
    return true;
}

// An ASCII-table field that holds no number: the column's null text (the
// standard pads it with blanks to the field's width; writers place it on
// either side, so blanks do not count), or a field of asterisks, which
// Fortran-style writers print for a value that overflows the field. CFITSIO
// refuses the asterisks and compares the null text blanks included.
bool undefinedField(const unsigned char* field, const ColumnPlan& c)
{
    const auto text = trimBlanks(reinterpret_cast<const char*>(field), c.fieldWidth);
    if (c.hasNullText && text.second == c.nullText.size() &&
        std::memcmp(text.first, c.nullText.data(), text.second) == 0)
        return true;
    return text.second > 0 &&
           std::all_of(text.first, text.first + text.second, [](char x) { return x == '*'; });
}

// Reads the names, types and layout of the current HDU's columns and decides
// how each is converted. Prints one line and returns false on a CFITSIO error.
bool planColumns(FitsFile& file, const std::string& where, int hduType, float missingValue,
                 TablePlan& plan)
{
    fitsfile* const f = file.handle();
    plan.hduType = hduType;
    int count = 0;
    if (fits_get_num_cols(f, &count, file.status()) != 0) {
        std::cerr << "Cannot read the columns of " << where << ": " << file.errorText()
                  << std::endl;
        return false;
    }
    plan.columns.resize(static_cast<std::size_t>(count));

    // Successive searches for "*" walk the columns in order; CFITSIO reports
    // "not unique" while further columns match.
    for (int i = 1; i <= count; ++i) {
        char name[128] = "";
        int number = 0;
        fits_get_colname(f, CASESEN, const_cast<char*>("*"), name, &number, file.status());
        if ((file.failed() && *file.status() != COL_NOT_UNIQUE) || number != i) {
            std::cerr << "Cannot read the name of column " << i << " of " << where << ": "
                      << file.errorText() << std::endl;
            return false;
        }
        plan.columns[i - 1].name = name;
        plan.columns[i - 1].number = i;
    }
    file.clearStatus();

    long long naxis1 = 0;
    if (fits_read_key_lnglng(f, "NAXIS1", &naxis1, nullptr, file.status()) != 0) {
        std::cerr << "Cannot read NAXIS1 of " << where << ": " << file.errorText() << std::endl;
        return false;
    }
    plan.rowBytes = naxis1 > 0 ? static_cast<uint64_t>(naxis1) : 0;

    uint64_t offset = 0;
    bool layoutKnown = hduType == BINARY_TBL;
    for (ColumnPlan& c : plan.columns) {
        long long repeat = 0, width = 0;
        double scale = 1, zero = 0;
        long long nullCode = kNoNullCode;
        char tform[FLEN_VALUE] = "";
        if (fits_get_coltypell(f, c.number, &c.typeCode, &repeat, &width, file.status()) != 0) {
            std::cerr << "Cannot read the type of column " << c.number << " of " << where << ": "
                      << file.errorText() << std::endl;
            return false;
        }
        char ttype[FLEN_VALUE], tunit[FLEN_VALUE], tdisp[FLEN_VALUE], dtype[FLEN_VALUE];
        if (hduType == BINARY_TBL) {
            long long ignored = 0;
            fits_get_bcolparmsll(f, c.number, ttype, tunit, dtype, &ignored, &scale, &zero,
                                 &nullCode, tdisp, file.status());
        } else {
            long tbcol = 0;
            char nullText[FLEN_VALUE];
            fits_get_acolparms(f, c.number, ttype, &tbcol, tunit, tform, &scale, &zero,
                               nullText, tdisp, file.status());
            if (!planAsciiField(file, c, tbcol, tform, plan.rowBytes)) {
                std::cerr << "Cannot read the null text of column " << c.number << " of "
                          << where << ": " << file.errorText() << std::endl;
                return false;
            }
        }
        const std::string key = "TFORM" + std::to_string(c.number);
        if (hduType == BINARY_TBL)
            fits_read_key_str(f, key.c_str(), tform, nullptr, file.status());
        if (file.failed()) {
            std::cerr << "Cannot read the parameters of column " << c.number << " of " << where
                      << ": " << file.errorText() << std::endl;
            return false;
        }
        c.repeat = repeat > 0 ? repeat : 0;
        c.outputs = std::max<int64_t>(c.repeat, 1);

        const uint64_t bytes = fieldBytes(c.typeCode, repeat, width, tform);
        if (bytes == 0 && repeat > 0)
            layoutKnown = false;
        c.byteOffset = offset;
        offset += bytes;

        const bool scaled = scale != 1.0 || zero != 0.0;
        if (iCompare(FitsTableSource::typeLabel(c.typeCode), "Type: String") == 0) {
            c.conversion = Conversion::Text;
        } else if (c.repeat == 0 || readTypeOf(c.typeCode) == 0) {
            c.conversion = Conversion::Missing;
        } else {
            // A scaled column is read as its physical values: the storage
            // type would truncate them or clamp the unsigned conventions.
            // CFITSIO parses every ASCII field as a float64 and converts
            // it to an integer type with a cast that wraps at 2^63, so
            // ASCII columns are read as float64 too.
            c.readType = scaled || hduType == ASCII_TBL ? TDOUBLE : readTypeOf(c.typeCode);
            // An undefined element of any type holds the missing value.
            c.nullValue = missingValue;
            c.hasNullCode = nullCode != kNoNullCode;
            c.nullCode = nullCode;
            const bool raw = hduType == BINARY_TBL && !scaled &&
                             rawElementBytes(c.typeCode) != 0 &&
                             (!c.hasNullCode || nullCodeFits(c.typeCode, nullCode));
            c.conversion = raw ? Conversion::Raw : Conversion::Library;
        }
    }
    // Decoding from the rows' bytes needs every field where it was computed.
    if (!layoutKnown || offset != plan.rowBytes)
        for (ColumnPlan& c : plan.columns)
            if (c.conversion == Conversion::Raw)
                c.conversion = Conversion::Library;

    for (ColumnPlan& c : plan.columns) {
        plan.outputs += static_cast<uint64_t>(c.outputs);
        if (c.conversion == Conversion::Raw || c.conversion == Conversion::Library) {
            c.slot = plan.converted;
            plan.converted += static_cast<uint64_t>(c.outputs);
        }
        plan.anyRaw = plan.anyRaw || c.conversion == Conversion::Raw;
        if (c.conversion == Conversion::Library)
            plan.libraryElements = std::max(plan.libraryElements, static_cast<uint64_t>(c.repeat));
        c.asciiField = c.asciiField && c.conversion == Conversion::Library;
        if (c.asciiField)
            c.asciiIndex = plan.asciiFields++;
    }
    plan.floatNull = missingValue;
    planRawFields(plan);
    return true;
}

void appendOutputNames(const ColumnPlan& c, std::vector<std::string>& names)
{
    if (c.repeat <= 1) {
        names.push_back(c.name);
        return;
    }
    for (int64_t e = 0; e < c.repeat; ++e)
        names.push_back(c.name + "_" + std::to_string(e));
}

// Reads the elements of one Library column for rows [first, first + rows)
// through CFITSIO and stores them, converted, in the block buffer.
bool readLibraryColumn(FitsFile& file, const std::string& where, const ColumnPlan& c,
                       uint64_t first, uint64_t rows, std::vector<unsigned char>& bytes,
                       std::vector<char>& nulls, float* out, uint64_t outStride)
{
    const uint64_t n = rows * static_cast<uint64_t>(c.repeat);
    int anyNull = 0;
    if (fits_read_colnull(file.handle(), c.readType, c.number, static_cast<LONGLONG>(first + 1), 1,
                          static_cast<LONGLONG>(n), bytes.data(), nulls.data(), &anyNull,
                          file.status()) != 0) {
        std::cerr << "Cannot read column '" << c.name << "' (rows " << first + 1 << " to "
                  << first + rows << ") of " << where << ": " << file.errorText() << std::endl;
        return false;
    }
    if (!anyNull)
        std::fill(nulls.begin(), nulls.begin() + static_cast<std::ptrdiff_t>(n), 0);
    switch (c.readType) {
    case TBYTE:
        scatterElements<uint8_t>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    case TSHORT:
        scatterElements<int16_t>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    case TINT:
        scatterElements<int32_t>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    case TUINT:
        scatterElements<uint32_t>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    case TLONGLONG:
        scatterElements<long long>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    case TULONGLONG:
        scatterElements<unsigned long long>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    case TFLOAT:
        scatterElements<float>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    default:
        scatterElements<double>(bytes.data(), nulls.data(), rows, c, out, outStride);
        break;
    }
    return true;
}

// An ASCII column: its undefined fields (flagged in undefined, one flag a
// row) hold the missing value, and CFITSIO reads the runs of fields between
// them.
bool readAsciiColumn(FitsFile& file, const std::string& where, const ColumnPlan& c,
                     uint64_t first, uint64_t rows, const char* undefined,
                     std::vector<unsigned char>& bytes, std::vector<char>& nulls, float* out,
                     uint64_t outStride)
{
    for (uint64_t k = 0; k < rows;) {
        if (undefined[k]) {
            out[k++] = c.nullValue;
            continue;
        }
        uint64_t end = k + 1;
        while (end < rows && !undefined[end])
            ++end;
        if (!readLibraryColumn(file, where, c, first + k, end - k, bytes, nulls, out + k,
                               outStride))
            return false;
        k = end;
    }
    return true;
}

// The buffers of the row-block loop.
struct BlockBuffers {
    uint64_t rows = 0;     // rows per block
    uint64_t tileRows = 0; // rows per read of the rows' bytes
    BlockMemory raw;        // the bytes of tileRows rows, when columns are decoded or
                           // ASCII fields examined here
    BlockMemory values;     // converted output columns of a block
    BlockMemory missing;    // a block of missingValue
    BlockMemory text;       // a block of textValue
    std::vector<unsigned char> libraryBytes; // elements of a Library column, as read
    std::vector<char> nulls;                 // their null flags
    std::vector<char> undefined; // per ASCII field, a flag for each row of the block

    bool allocate(const TablePlan& plan, uint64_t blockRows, float missingValue, float textValue)
    {
        rows = blockRows;
        const uint64_t rowBytes = std::max<uint64_t>(1, plan.rowBytes);
        tileRows = std::min(rows, std::max<uint64_t>(1, kTileBytes / rowBytes));
        try {
            if (plan.anyRaw || plan.asciiFields > 0)
                raw.resize(tileRows * plan.rowBytes);
            values.resize(rows * plan.converted * sizeof(float));
            missing.resize(rows * sizeof(float));
            text.resize(rows * sizeof(float));
            libraryBytes.resize(rows * plan.libraryElements * 8);
            nulls.resize(rows * plan.libraryElements);
            undefined.resize(rows * plan.asciiFields);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::fill(missing.floats(), missing.floats() + rows, missingValue);
        std::fill(text.floats(), text.floats() + rows, textValue);
        return true;
    }
};

// Decodes the Raw columns of tile rows whose bytes are at raw into values,
// output column after output column, stride values apart.
void decodeTile(const TablePlan& plan, const unsigned char* raw, uint64_t tile, float* values,
                uint64_t stride)
{
    for (const FloatQuad& quad : plan.quads)
        decodeQuad(raw, plan.rowBytes, tile, quad, plan.floatNull, values, stride);
    for (const RawField& field : plan.fields)
        decodeElements(raw + field.offset, plan.rowBytes, tile, plan.columns[field.column],
                       values + field.slot * stride);
}

// Converts rows [first, first + rows) of every Raw and Library column into
// values, output column after output column, blockRows values apart.
bool fillBlock(FitsFile& file, const std::string& where, const TablePlan& plan,
               BlockBuffers& buffers, float* values, uint64_t first, uint64_t rows)
{
    const uint64_t stride = buffers.rows;
    // The rows' bytes come in tiles small enough to stay in cache until
    // every field of the tile is picked out of them.
    const uint64_t tileRows = buffers.tileRows;
    unsigned char* const raw = buffers.raw.bytes();
    const bool readsBytes = plan.anyRaw || plan.asciiFields > 0;
    for (uint64_t t0 = 0; readsBytes && t0 < rows; t0 += tileRows) {
        const uint64_t tile = std::min(tileRows, rows - t0);
        const uint64_t row = first + t0 + 1;
        if (fits_read_tblbytes(file.handle(), static_cast<LONGLONG>(row), 1,
                               static_cast<LONGLONG>(tile * plan.rowBytes), raw,
                               file.status()) != 0) {
            std::cerr << "Cannot read rows " << row << " to " << row + tile - 1 << " of " << where
                      << ": " << file.errorText() << std::endl;
            return false;
        }
        decodeTile(plan, raw, tile, values + t0, stride);
        for (const ColumnPlan& c : plan.columns) {
            if (!c.asciiField)
                continue;
            char* const undefined = buffers.undefined.data() + c.asciiIndex * stride + t0;
            for (uint64_t k = 0; k < tile; ++k)
                undefined[k] = undefinedField(raw + k * plan.rowBytes + c.fieldStart, c);
        }
    }
    for (const ColumnPlan& c : plan.columns) {
        if (c.conversion != Conversion::Library)
            continue;
        float* const out = values + c.slot * stride;
        const bool read =
            c.asciiField
                ? readAsciiColumn(file, where, c, first, rows,
                                  buffers.undefined.data() + c.asciiIndex * stride,
                                  buffers.libraryBytes, buffers.nulls, out, stride)
                : readLibraryColumn(file, where, c, first, rows, buffers.libraryBytes,
                                    buffers.nulls, out, stride);
        if (!read)
            return false;
    }
    return true;
}

// Writes a block through write(data, bytes, offset): output column j holds
// its rows at byte (j * columnRows + row) * 4. The converted columns of the
// block are blockRows values apart in values; missing and text hold a
// block's worth of missingValue and textValue.
template <typename Write>
bool writeBlock(const TablePlan& plan, const float* values, uint64_t blockRows,
                const float* missing, const float* text, uint64_t first, uint64_t rows,
                uint64_t columnRows, const Write& write)
{
    uint64_t j = 0;
    for (const ColumnPlan& c : plan.columns) {
        for (uint64_t e = 0; e < static_cast<uint64_t>(c.outputs); ++e, ++j) {
            const float* column = c.conversion == Conversion::Text      ? text
                                  : c.conversion == Conversion::Missing ? missing
                                      : values + (c.slot + e) * blockRows;
            if (!write(column, rows * sizeof(float), (j * columnRows + first) * 4))
                return false;
        }
    }
    return true;
}

// Writes of the direct road end on file offsets that are multiples of
// this: the page cache takes large aligned writes several times faster
// than writes that start and end inside its pages or its large folios,
// and the output columns begin wherever the rows before them end.
const uint64_t kWriteAlign = 64u << 10;

// Values of the runs of a fixed value (missing or text) that columns
// without converted values are written from.
const uint64_t kFillValues = 65536;

// The output columns of a table converted in blocks of rows, written a
// batch of consecutive blocks at a time: each column up to the last aligned
// offset its rows reach, in one call that takes the bytes left over by the
// batch before it and the batch's pieces of that column; the bytes beyond
// wait for the next batch.
class AlignedColumns {
public:
    // Every output column of plan, columnRows rows each. carried holds
    // kWriteAlign bytes for each converted column; missing and text hold
    // fillValues values each, set here (when the plan has such columns).
    AlignedColumns(const TablePlan& plan, uint64_t columnRows, unsigned char* carried,
                   float* missing, float* text, uint64_t fillValues, float missingValue,
                   float textValue)
        : plan_(plan), columnRows_(columnRows), fillValues_(fillValues), carried_(carried),
          missing_(missing), text_(text)
    {
        if (fillValues > 0) {
            std::fill(missing_, missing_ + fillValues_, missingValue);
            std::fill(text_, text_ + fillValues_, textValue);
        }
        for (uint64_t j = 0; j < plan.outputs; ++j)
            written_.push_back(j * columnRows * sizeof(float));
    }

    // Writes rows [first, first + rows) through fd: the batch's blocks of
    // blockRows rows (the last one possibly shorter) lie at
    // blockValues(k), k = 0, 1, ..., converted column slot s of a block
    // blockRows values after slot s - 1. False with errno set when a write
    // fails.
    template <typename BlockValues>
    bool writeBatch(int fd, uint64_t first, uint64_t rows, uint64_t blockRows,
                    const BlockValues& blockValues)
    {
        const bool last = first + rows == columnRows_;
        uint64_t j = 0;
        for (const ColumnPlan& c : plan_.columns) {
            for (uint64_t e = 0; e < static_cast<uint64_t>(c.outputs); ++e, ++j) {
                const uint64_t begin = (j * columnRows_ + first) * sizeof(float);
                const uint64_t end = begin + rows * sizeof(float);
                const uint64_t cut = last ? end : end / kWriteAlign * kWriteAlign;
                if (c.conversion != Conversion::Raw) {
                    const float* const fill =
                        c.conversion == Conversion::Text ? text_ : missing_;
                    while (written_[j] < cut) {
                        const uint64_t bytes =
                            std::min<uint64_t>(cut - written_[j], fillValues_ * sizeof(float));
                        if (!writeAt(fd, fill, bytes, static_cast<off_t>(written_[j])))
                            return false;
                        written_[j] += bytes;
                    }
                    continue;
                }
                unsigned char* const carry = carried_ + (c.slot + e) * kWriteAlign;
                const uint64_t carriedBytes = begin - written_[j];
                // The batch's piece of the column [from, to) in file bytes.
                pieces_.clear();
                const auto addPieces = [&](uint64_t from, uint64_t to) {
                    for (uint64_t k = 0; from < to; ++k) {
                        const uint64_t blockBegin = begin + k * blockRows * sizeof(float);
                        const uint64_t blockEnd =
                            std::min(end, blockBegin + blockRows * sizeof(float));
                        if (blockEnd <= from)
                            continue;
                        const unsigned char* const values = reinterpret_cast<const unsigned char*>(
                            blockValues(k) + (c.slot + e) * blockRows);
                        const uint64_t pieceEnd = std::min(to, blockEnd);
                        pieces_.push_back({const_cast<unsigned char*>(values) + (from - blockBegin),
                                           static_cast<std::size_t>(pieceEnd - from)});
                        from = pieceEnd;
                    }
                };
                const bool writes = cut > written_[j];
                if (writes) {
                    // The carried bytes end short of an aligned offset, so
                    // cut lies past begin.
                    pieces_.push_back({carry, static_cast<std::size_t>(carriedBytes)});
                    addPieces(begin, cut);
                    if (!writePiecesAt(fd, pieces_, static_cast<off_t>(written_[j])))
                        return false;
                    written_[j] = cut;
                    pieces_.clear();
                }
                // The bytes past the aligned offset wait, after those
                // carried still when nothing was written.
                addPieces(writes ? cut : begin, end);
                unsigned char* to = writes ? carry : carry + carriedBytes;
                for (const iovec& piece : pieces_) {
                    std::memcpy(to, piece.iov_base, piece.iov_len);
                    to += piece.iov_len;
                }
            }
        }
        return true;
    }

private:
    const TablePlan& plan_;
    uint64_t columnRows_;
    uint64_t fillValues_;   // values in missing_ and text_
    unsigned char* carried_; // per converted column, the bytes not yet written
    float* missing_;
    float* text_;
    std::vector<uint64_t> written_; // per output column, the file offset written up to
    std::vector<iovec> pieces_;
};

// A table whose converted columns are all Raw, read from its file directly
// in blocks of rows, decoded and written batch after batch: worker
// threads read and decode the blocks while this one writes them. -1 after
// a read failure, 1 after a write or memory failure, 0 when every row is
// written.
int convertDirect(const TablePlan& plan, const TableRows& input, const std::string& where,
                  PendingDataFile& output, const std::string& outputName, uint64_t nRows,
                  uint64_t blockRows, unsigned threads, float missingValue, float textValue)
{
    const uint64_t tileRows = std::min(blockRows, std::max<uint64_t>(1, kTileBytes / plan.rowBytes));
    const BlockPlan blocks = writerPlan((nRows + blockRows - 1) / blockRows,
                                        blockRows * sizeof(float), blockReaders(threads));
    // One piece of memory, large enough for 2 MiB pages: the tiles of the
    // reading threads, the slots, the bytes carried between batches and,
    // when some column holds a fixed value, a run of each fixed value.
    const unsigned tiles = std::max(blocks.workers, 1u);
    const uint64_t page = 4096;
    const uint64_t tileBytes = (tileRows * plan.rowBytes + page - 1) / page * page;
    const uint64_t slotBytes = (plan.converted * blockRows * sizeof(float) + page - 1) / page * page;
    bool fixedValues = false;
    for (const ColumnPlan& c : plan.columns)
        fixedValues = fixedValues || (c.conversion != Conversion::Raw && c.outputs > 0);
    const uint64_t fillValues = fixedValues ? kFillValues : 0;
    const uint64_t slotsStart = tiles * tileBytes;
    const uint64_t carryStart = slotsStart + blocks.slots * slotBytes;
    const uint64_t fillStart = carryStart + plan.converted * kWriteAlign;
    const uint64_t total = fillStart + 2 * fillValues * sizeof(float);
    BlockMemory memory;
    std::unique_ptr<AlignedColumns> columns;
    try {
        // Sizes this large never come from a table whose row fits in memory.
        if (tileBytes > (1ull << 40) || slotBytes > (1ull << 40) ||
            plan.converted > (1ull << 24) || total > SIZE_MAX)
            throw std::bad_alloc();
        memory.resize(static_cast<std::size_t>(std::max<uint64_t>(total, 2u << 20)));
        // The carried bytes and fixed values of a table of a few thousand
        // columns at most; wider ones fault in as they are used.
        if (total - carryStart <= (64u << 20))
            memory.populate(carryStart, total - carryStart);
        float* const fill = reinterpret_cast<float*>(memory.bytes() + fillStart);
        columns.reset(new AlignedColumns(plan, nRows, memory.bytes() + carryStart, fill,
                                         fill + fillValues, fillValues, missingValue,
                                         textValue));
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory to import " << where << " in blocks of " << blockRows
                  << " rows" << std::endl;
        return 1;
    }
    const auto slotValues = [&](uint64_t slot) {
        return reinterpret_cast<float*>(memory.bytes() + slotsStart + slot * slotBytes);
    };

    const auto readBlock = [&](uint64_t b, unsigned slot, unsigned worker, std::string& failure) {
        // The thread that first needs a buffer puts its pages in place.
        if (b < tiles)
            memory.populate(worker * tileBytes, tileBytes);
        if (b < blocks.slots)
            memory.populate(slotsStart + slot * slotBytes, slotBytes);
        unsigned char* const raw = memory.bytes() + worker * tileBytes;
        float* const values = slotValues(slot);
        const uint64_t first = b * blockRows;
        const uint64_t rows = std::min(blockRows, nRows - first);
        for (uint64_t t0 = 0; t0 < rows; t0 += tileRows) {
            const uint64_t tile = std::min(tileRows, rows - t0);
            std::string reason;
            if (!input.read(first + t0, tile, raw, reason)) {
                const uint64_t row = first + t0 + 1;
                failure = "Cannot read rows " + std::to_string(row) + " to " +
                          std::to_string(row + tile - 1) + " of " + where + ": " + reason;
                return false;
            }
            decodeTile(plan, raw, tile, values + t0, blockRows);
        }
        return true;
    };
    const auto writeBlocks = [&](uint64_t firstBlock, uint64_t count) {
        const uint64_t first = firstBlock * blockRows;
        const uint64_t rows = std::min(count * blockRows, nRows - first);
        errno = 0;
        if (columns->writeBatch(output.fd(), first, rows, blockRows, [&](uint64_t k) {
                return slotValues((firstBlock + k) % blocks.slots);
            }))
            return true;
        std::cerr << "Cannot write " << outputName << ": " << std::strerror(errno ? errno : EIO)
                  << std::endl;
        return false;
    };
    return runOrderedBlocks(blocks, readBlock, writeBlocks);
}

} // namespace

int FitsTableSource::readData()
{
    if (fitsHdu == -1)
        fitsHdu = 2;
    nCols = 0;

    FitsFile file;
    SelectedHdu hdu;
    if (!selectHdu(file, pointsFileName, fitsHdu, hdu))
        return -1;
    if (hdu.type == IMAGE_HDU) {
        std::cerr << "Invalid fits hdu type " << hdu.type << " The fits hdu is not a table."
                  << std::endl;
        return -1;
    }
    const std::string where = describeHdu(pointsFileName, hdu.number);
    long long rowCount = 0;
    if (fits_get_num_rowsll(file.handle(), &rowCount, file.status()) != 0) {
        std::cerr << "Cannot read the row count of " << where << ": " << file.errorText()
                  << std::endl;
        return -1;
    }
    nRows = rowCount > 0 ? static_cast<uint64_t>(rowCount) : 0;

    TablePlan plan;
    if (!planColumns(file, where, hdu.type, missingValue, plan))
        return -1;
    if (plan.outputs > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        std::cerr << where << " has " << plan.outputs << " column elements, more than a table holds"
                  << std::endl;
        return -1;
    }
    nCols = static_cast<int32_t>(plan.outputs);
    for (const ColumnPlan& c : plan.columns)
        appendOutputNames(c, fieldNames);
    if (nRows > 0)
        for (const ColumnPlan& c : plan.columns)
            if (c.conversion == Conversion::Missing && c.repeat > 0)
                std::cerr << "Invalid " << typeLabel(c.typeCode) << " in column '" << c.name
                          << "' ... putting MISSING_VALUE " << std::endl;

    // Whole rows per block, at least one whatever the width of a row.
    uint64_t blockRows = MAX_LOAD;
    if (plan.converted > 0)
        blockRows = std::min(blockRows, std::max<uint64_t>(1, kBlockValues / plan.converted));
    blockRows = std::max<uint64_t>(1, std::min(chunkRows(blockRows), nRows));

    PendingDataFile output;
    if (!output.create(pointsBinaryName))
        return 1;
    // After the last block: the input closed, the data file put in place,
    // the header written beside it.
    const auto finish = [&]() {
        if (!file.close()) {
            std::cerr << "Cannot close " << pointsFileName << ": " << file.errorText()
                      << std::endl;
            return -1;
        }
        if (!output.commit(fieldNames))
            return 1;
        return writeHeaderOrRemove(nRows, pointsBinaryName, fieldNames, cellSize, cellComp,
                                   headerTableOrVolume)
                   ? 0
                   : 1;
    };

    // A table whose converted columns are all decoded here is read from
    // its file directly, past CFITSIO's buffers.
    TableRows input;
    if (plan.anyRaw && plan.libraryElements == 0 && plan.asciiFields == 0 && nRows > 0 &&
        input.open(file, plan.rowBytes, nRows)) {
        uint64_t bytes = 0;
        if (!__builtin_mul_overflow(nRows, plan.outputs * sizeof(float), &bytes))
            allocateOutputSpace(output.fd(), bytes);
        const int status = convertDirect(plan, input, where, output, pointsBinaryName, nRows,
                                         blockRows, runSettings.threadCount(), missingValue,
                                         textValue);
        return status != 0 ? status : finish();
    }

    BlockBuffers buffers;
    if (!buffers.allocate(plan, blockRows, missingValue, textValue)) {
        std::cerr << "Not enough memory to import " << where << " in blocks of " << blockRows
                  << " rows" << std::endl;
        return 1;
    }

    // One thread: writing each block on a second thread while the next was
    // read made the import several times slower on a busy machine, where
    // every hand-over waits for the scheduler.
    float* const values = buffers.values.floats();
    for (uint64_t first = 0; first < nRows; first += blockRows) {
        const uint64_t rows = std::min(blockRows, nRows - first);
        if (!fillBlock(file, where, plan, buffers, values, first, rows))
            return -1;
        if (!writeBlock(plan, values, buffers.rows, buffers.missing.floats(),
                        buffers.text.floats(), first, rows, nRows,
                        [&output](const float* data, std::size_t bytes, uint64_t offset) {
                            return output.writeAt(data, bytes, offset);
                        }))
            return 1;
    }
    return finish();
}

} // namespace quarno
