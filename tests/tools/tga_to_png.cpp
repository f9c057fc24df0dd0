// Turns a 24-bit TGA image (as the ray-tracer writes it: uncompressed or
// run-length encoded, either origin) into a PNG file that any image viewer
// opens. The demonstration uses it so that no image converter has to be
// installed.
// Usage: tga_to_png <input.tga> <output.png>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkUnsignedCharArray.h>

#include "FileIO.h"
#include "FileIdentity.h"
#include "../RayTracer/ImageDecoders.h"

namespace {

bool readBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad())
        return false;
    bytes = all.str();
    return true;
}

// VTK's rows run bottom to top; the decoded image's top to bottom.
void fillImage(const kaleiro_test::DecodedImage& decoded, vtkImageData* image)
{
    image->SetDimensions(decoded.width, decoded.height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* pixels = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int y = 0; y < decoded.height; ++y) {
        unsigned char* row = pixels + std::size_t(decoded.height - 1 - y) * decoded.width * 3;
        for (int x = 0; x < decoded.width; ++x) {
            const kaleiro_test::Rgb& p = decoded.at(x, y);
            row[3 * x] = p.r;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.b;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "Usage: tga_to_png <input.tga> <output.png>\n";
        return 1;
    }
    const std::string input = argv[1], output = argv[2];
    if (quarno::sameFile(input, output)) {
        std::cerr << "tga_to_png: " << input << " and " << output << " are the same file\n";
        return 1;
    }
    std::string bytes;
    if (!readBytes(input, bytes)) {
        std::cerr << "tga_to_png: cannot read " << input << "\n";
        return 1;
    }
    kaleiro_test::DecodedImage decoded;
    try {
        decoded = kaleiro_test::decodeTga(bytes);
    } catch (const std::exception& e) {
        std::cerr << "tga_to_png: " << input << ": " << e.what() << "\n";
        return 1;
    }
    if (decoded.width == 0 || decoded.height == 0) {
        std::cerr << "tga_to_png: " << input << ": an empty image\n";
        return 1;
    }

    vtkNew<vtkImageData> image;
    fillImage(decoded, image);
    // Encoded in memory, so that the file goes through the same write-then-
    // rename as every other output and an old PNG stays whole on failure.
    vtkNew<vtkPNGWriter> writer;
    writer->SetInputData(image);
    writer->WriteToMemoryOn();
    writer->Write();
    vtkUnsignedCharArray* png = writer->GetResult();
    if (writer->GetErrorCode() != 0 || png == nullptr || png->GetNumberOfTuples() == 0) {
        std::cerr << "tga_to_png: cannot encode " << input << " as PNG\n";
        return 1;
    }
    quarno::OutputFile file;
    if (!file.open(output) ||
        !file.write(png->GetPointer(0), std::size_t(png->GetNumberOfTuples())) || !file.commit()) {
        std::cerr << "Cannot write " << output << ": " << file.reason() << "\n";
        file.discard();
        return 1;
    }
    return 0;
}
