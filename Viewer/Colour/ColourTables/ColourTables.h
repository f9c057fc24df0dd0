#ifndef QUARNO_COLOURTABLES_H
#define QUARNO_COLOURTABLES_H

// The byte rows of the named colour tables that are data rather than a
// formula: red, green, blue (alpha 1) or red, green, blue, alpha, each byte
// read as byte / 255. One table family per source file beside this header.

#include <array>
#include <cstdint>

namespace quarno {

using Rgb8 = std::array<std::uint8_t, 3>;
using Rgba8 = std::array<std::uint8_t, 4>;

extern const std::array<Rgb8, 256> kEFieldTable;
extern const std::array<Rgb8, 256> kGlowTable;
extern const std::array<Rgb8, 256> kPhysicsContourTable;
extern const std::array<Rgb8, 256> kSarTable;
extern const std::array<Rgb8, 256> kTemperatureTable;
extern const std::array<Rgb8, 10> kTenStepsTable;
extern const std::array<Rgba8, 256> kRun1Table;
extern const std::array<Rgba8, 256> kRun2Table;
extern const std::array<Rgba8, 256> kVolRenGlowTable;
extern const std::array<Rgba8, 256> kVolRenGreenTable;
extern const std::array<Rgba8, 4> kVolRenRgbTable;
extern const std::array<Rgba8, 8> kVolRenTwoLevelTable;

} // namespace quarno

#endif
