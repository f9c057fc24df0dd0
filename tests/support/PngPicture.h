#ifndef QUARNO_PNGPICTURE_H
#define QUARNO_PNGPICTURE_H

// A PNG file's pixels as an independent reader (VTK's) decodes them, for
// tests that check pictures without golden files.

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include <array>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno_test {

using Rgb = std::array<int, 3>;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row by row from the bottom, as VTK reads them

    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline Picture readPicture(const std::string& path)
{
    Picture picture;
    if (!fileExists(path))
        return picture;
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkImageData* image = reader->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    const int components = image->GetNumberOfScalarComponents();
    if (components < 3)
        return picture;
    picture.width = dims[0];
    picture.height = dims[1];
    const auto* bytes = static_cast<const unsigned char*>(image->GetScalarPointer());
    for (int i = 0; i < dims[0] * dims[1]; ++i)
        picture.pixels.push_back({bytes[i * components], bytes[i * components + 1],
                                  bytes[i * components + 2]});
    return picture;
}

} // namespace quarno_test

#endif
