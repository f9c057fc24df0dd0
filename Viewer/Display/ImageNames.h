#ifndef QUARNO_IMAGENAMES_H
#define QUARNO_IMAGENAMES_H

// The names of the files an image series writes, and the check that its
// output name can be written at all.
//
// Default and user views append their view number to the output name;
// camera-path and slice-series frames append a seven-character frame number;
// the two eyes of CrystalEyes stereo add "_r" and "_l" to the name of their
// view. PNG files land in "./" or in the directory the output name gives:
// extensions are cut and suffixes added in the file name part alone, so a
// directory such as "a.png.d/" stays the directory it is.

#include <string>

namespace quarno {

// The output name's file name part cut before its first ".png", then before
// its first ".tga", its directory kept: the stem of frame names and the
// place of the cycle list.
std::string imageBaseName(const std::string& outputName);

// A frame number in decimal, zero-padded to seven characters (0000042);
// longer and negative numbers are written as they are.
std::string frameNumberText(long long frame);

// The name of one stereo eye (0 right "_r", 1 left "_l") of a view: the
// suffix goes before a ".png" the file name part holds, else at its end, so
// that the two eyes never share a file.
std::string eyeName(const std::string& viewName, int eye);

// The PNG file of a view: outputName's directory (prefixed with "./" unless
// it is absolute; "./" when it has none), then, without noDefault, the name
// up to its first ".png" with the view index and ".png" appended, or, with
// noDefault, the name with ".png" appended unless it holds one.
std::string pngFileName(const std::string& outputName, bool noDefault, int index);

// The cycle list of a series: the directory of baseName, "QSCycleImage",
// the cycle offset and ".txt".
std::string cycleListName(const std::string& baseName, int cycleOffset);

// Whether a file of this exact name can be written: a new file is created
// exclusively (never through a link) and removed again; an existing file is
// tested without being opened for writing and stays as it was; a link or
// device is judged by its directory; a directory cannot be an output name.
bool outputNameWritable(const std::string& outputName);

} // namespace quarno

#endif
