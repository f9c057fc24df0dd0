#ifndef QUARNO_VIEWERIMAGESUPPORT_H
#define QUARNO_VIEWERIMAGESUPPORT_H

// Helpers of the viewer's image tests: small QBT tables written byte by byte
// (either byte order), the viewer program run with DISPLAY unset, and the
// facts a test reads from a PNG without any golden file: its size, its
// pixels, and the extent of what differs from the background.

#include <sys/wait.h>
#include <unistd.h>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PngPicture.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

extern char** environ;

namespace quarno_test {

// A QBT table: data file at dataPath (float32 columns one after the other)
// and its header, in the given byte order.
inline void writeViewerTable(const std::string& dataPath, const std::vector<std::string>& names,
                             const std::vector<std::vector<float>>& columns,
                             bool bigEndian = false)
{
    std::string data;
    for (const std::vector<float>& column : columns) {
        for (float value : column) {
            char bytes[4];
            std::memcpy(bytes, &value, 4);
            if (bigEndian)
                std::reverse(bytes, bytes + 4);
            data.append(bytes, 4);
        }
    }
    writeFile(dataPath, data);
    std::string header = "float\n" + std::to_string(names.size()) + "\n" +
                         std::to_string(columns.empty() ? 0 : columns[0].size()) + "\n" +
                         (bigEndian ? "big" : "little") + "\n";
    for (const std::string& name : names)
        header += name + "\n";
    writeFile(dataPath + ".head", header);
}

// A cloud of rows points on a fixed pseudo-random walk (no seed state
// shared with anything else): columns X, Y, Z.
inline std::vector<std::vector<float>> cloudColumns(int rows)
{
    std::vector<std::vector<float>> columns(3);
    std::uint32_t state = 12345u;
    for (int i = 0; i < rows; ++i) {
        for (auto& column : columns) {
            state = state * 1664525u + 1013904223u;
            column.push_back(static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f);
        }
    }
    return columns;
}

// Starts the viewer in workingDir with DISPLAY removed from its environment
// and the given "NAME=value" entries added, its output streams going to
// outPath and errPath. Returns the child's process id.
inline pid_t startViewerProgram(const std::vector<std::string>& arguments,
                                const std::string& workingDir,
                                const std::vector<std::string>& extraEnvironment,
                                const std::string& outPath, const std::string& errPath)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.push_back(*entry);
    }
    for (const std::string& entry : extraEnvironment) {
        const std::string key = entry.substr(0, entry.find('=') + 1);
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&key](const std::string& e) {
                                             return e.compare(0, key.size(), key) == 0;
                                         }),
                          environment.end());
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = arguments;
    std::string program = QUARNO_VIEWER_PATH;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(workingDir.c_str()) != 0)
            _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// Runs the viewer to its end as startViewerProgram starts it.
inline ProgramRun runViewerProgram(const std::vector<std::string>& arguments,
                                   const std::string& workingDir,
                                   const std::vector<std::string>& extraEnvironment = {})
{
    ScratchDir capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
    ProgramRun run;
    const pid_t child =
        startViewerProgram(arguments, workingDir, extraEnvironment, outPath, errPath);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// Width and height from a PNG's header; {0, 0} when it is no PNG.
inline std::array<int, 2> pngSize(const std::string& path)
{
    const std::string bytes = readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return {0, 0};
    const auto number = [&bytes](std::size_t at) {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {number(16), number(20)};
}

// The box around every pixel that differs from the background.
struct Extent {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    long pixels = 0;
    int width() const { return pixels ? maxX - minX + 1 : 0; }
    int height() const { return pixels ? maxY - minY + 1 : 0; }
};

inline Extent foreground(const Picture& picture, const Rgb& background = {0, 0, 0})
{
    Extent extent;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == background)
                continue;
            ++extent.pixels;
            extent.minX = std::min(extent.minX, x);
            extent.maxX = std::max(extent.maxX, x);
            extent.minY = std::min(extent.minY, y);
            extent.maxY = std::max(extent.maxY, y);
        }
    }
    return extent;
}

} // namespace quarno_test

#endif
