#ifndef QUARNO_PARSECOMPLETION_H
#define QUARNO_PARSECOMPLETION_H

// Internal to the option setter: the steps of a finished parse that need
// nothing but the record, in the order the completion runs them. They turn
// the options into one consistent choice (which volume technique, which
// slice plane, stereo or not) and the texts of the slice plane and the
// splatted image into numbers; the option setter calls the resolution steps
// that need the table and the side files between them.

#include <iosfwd>

#include "Record/QuarnoServerOptions.h"

namespace quarno {

// The data file's name always carries ".bin": appended when the text occurs
// nowhere in it.
void addInputExtension(QuarnoServerOptions& options);

// Settles the competing choices: the ray-tracer neither normalises nor
// renders volumes (the refusal goes to notices), volume rendering wins over
// an isosurface and an isosurface over a slice, a slice is one still image
// without stereo, an axis plane overrides an arbitrary one, and a slice
// without any plane is dropped. Bad plane letters go to errors.
void reconcileTechniques(QuarnoServerOptions& options, std::ostream& errors,
                         std::ostream& notices);

// Reads the splatted image's three dimensions from vtkImSize when a
// splatted image is made, and the arbitrary slice plane's normal and point
// when no axis plane is used; a text short of numbers is warned about once
// per missing number and the missing ones keep their values.
void readOptionNumbers(QuarnoServerOptions& options, std::ostream& errors);

// The splatted image's size, when one is made: false after one line when
// one of its first three words is no positive whole number; numbers after
// the third are warned about.
bool checkImageDataSize(const QuarnoServerOptions& options, std::ostream& errors);

// A camera that stands on its focal point, or a clipping range whose near
// plane is not nearer than its far one, shows nothing: false after one line.
bool checkCamera(const QuarnoServerOptions& options, std::ostream& errors);

// An image size word the views do not know, and the vector view's fixed
// large window in place of another size: one warning naming the size used.
void warnImageSize(const QuarnoServerOptions& options, std::ostream& errors);

// Colour options that the run will not use: in ray-tracer mode the colour
// scalar (the renderer's parameter file decides the colours), and without
// --color the colour table, range and logarithmic scale, except the range
// and scale that volume rendering and slices take without it, and the
// colour scalar, for which no colour scale is set up. One warning each.
void warnUnusedColourOptions(const QuarnoServerOptions& options, std::ostream& errors);

// A warning, no failure: column resolution then picks the axes itself.
void warnUnassignedAxes(const QuarnoServerOptions& options, std::ostream& errors);

// A volume needs a technique, and the technique its column. False after the
// error line.
bool checkVolumeTechnique(const QuarnoServerOptions& options, std::ostream& errors);

// A reversed colour range is dropped whole; equal ends pass.
void checkColourRange(QuarnoServerOptions& options, std::ostream& errors);

} // namespace quarno

#endif
