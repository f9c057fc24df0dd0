// The image series of a run: how many views, which pipeline renders them,
// what each file is called, which camera or slice each view takes and, for a
// camera path or slice series, the list file of the images.
//
// A run succeeds only when every view it asked for was saved: a pipe that
// fails, an image that could not be written or a list that could not be
// written ends the series with 12 (after one line), and only images that
// were written are listed and recorded.

#include "Series/ViewerRun.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Series/CycleFile.h"
#include "FileIO.h"
#include "Display/ImageNames.h"
#include "Table/InMemoryTable.h"
#include "Pipes/KaleiroPipe.h"
#include "scene/host_threads.h"
#include "support/error_handling.h"
#include "Pipes/PipeRegistry.h"
#include "Display/PrivateDisplay.h"

namespace quarno {

namespace {

constexpr int kViewFailed = 12;
constexpr int kSeriesRefused = -1;

bool userCamera(const QuarnoServerOptions& options)
{
    return options.camAzimuth != 0.0 || options.camElevation != 0.0 || options.zoom != 1.0;
}

// The list of a series' images, written whole at the end of the series with
// the frames that were saved. A list of that name from an earlier series is
// replaced, as the series always did, but not without a word.
class CycleList {
public:
    bool open(const std::string& path, std::ostream& errors)
    {
        path_ = path;
        struct stat existing {};
        replacing_ = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
        if (file_.open(path))
            return true;
        errors << "Cannot write the cycle list " << path << ": " << file_.reason() << std::endl;
        return false;
    }
    bool isOpen() const { return !path_.empty(); }
    void add(const std::string& name) { lines_ += name + "\n"; }
    bool finish(std::ostream& errors)
    {
        if (!isOpen())
            return true;
        const bool written = file_.write(lines_.data(), lines_.size()) && file_.commit();
        if (!written) {
            errors << "Cannot write the cycle list " << path_ << ": " << file_.reason()
                   << std::endl;
            file_.discard();
        } else if (replacing_) {
            errors << "Warning: the cycle list " << path_ << " was replaced" << std::endl;
        }
        path_.clear();
        return written;
    }

private:
    OutputFile file_;
    std::string path_;
    std::string lines_;
    bool replacing_ = false;
};

// Runs one pipe of a view inside the failure boundary of the series: the
// renderer's exception and a failed allocation fail the view, never the
// process.
template <typename Body>
bool guarded(std::ostream& errors, Body&& body)
{
    try {
        return body();
    } catch (const VelmarError&) {
        // The renderer has printed its own report.
        errors << "The ray-tracer failed: view not rendered" << std::endl;
    } catch (const std::bad_alloc&) {
        errors << "Not enough memory to render the view" << std::endl;
    } catch (const std::exception& failure) {
        errors << "The view failed: " << failure.what() << std::endl;
    }
    return false;
}

// A pipe kept from one view for the next; released (destroyAll, then
// deleted) on every way out.
struct KeptPipe {
    std::unique_ptr<Pipe> pipe;
    PipeKind kind = PipeKind::Points;

    KeptPipe() = default;
    KeptPipe(const KeptPipe&) = delete;
    KeptPipe& operator=(const KeptPipe&) = delete;
    ~KeptPipe() { release(); }

    void release()
    {
        if (pipe)
            pipe->destroyAll();
        pipe.reset();
    }
};

} // namespace

void ViewerRun::startDisplay()
{
    display.start();
}

int ViewerRun::images()
{
    // The display goes with the series, on every way out, after the pipe
    // kept for the views (a local declared later, so released before).
    struct StopDisplay {
        PendingDisplay& display;
        ~StopDisplay() { display.stop(); }
    } stopAtEnd{display};
    if (!checkOutputsSpareInputs(options, frames, inputs, errors))
        return kOutputOverInput;
    if (!outputNameWritable(options.outputName)) {
        errors << "Invalid output filename or directory. Viewer aborted" << std::endl;
        return kSeriesRefused;
    }
    if (options.inMemoryTable && !checkInMemoryColumns(options, errors))
        return kViewFailed;

    const std::string baseName = imageBaseName(options.outputName);
    const std::string runOutputName = options.outputName;
    CycleList cycleList;
    if (options.cycle && !cycleList.open(cycleListName(baseName, options.cycleOffset), errors))
        return kSeriesRefused;
    // Waited for when the first window draws: a private server started by
    // startDisplay comes up while the table is read and the scene built.
    display.start();

    std::size_t cycleEntry = 0;
    if (options.cycle && options.cycleSkipFrom >= 0 && options.cycleSkipTo > options.cycleSkipFrom)
        cycleEntry = static_cast<std::size_t>(options.cycleSkipFrom);
    const CycleSeries series = cycleSeriesOf(options);
    const std::size_t entriesInUse = frameCount(frames, series);

    // The camera of a camera-path entry; a value read as "NULL" is unset
    // and the pipe keeps the camera of the frame before.
    const auto applyCameraEntry = [this](std::size_t entry) {
        options.camAzimuth = frames.azimuths[entry];
        options.camElevation = frames.elevations[entry];
        options.zoom = frames.zooms[entry];
        if (options.zoom < 0.0)
            errors << "Warning: negative zoom value is given, could be ignored." << std::endl;
        if (options.camPosSet && entry < frames.posX.size())
            options.camPos = {frames.posX[entry], frames.posY[entry], frames.posZ[entry]};
        if (options.camFocalPointSet && entry < frames.focalX.size())
            options.camFocalPoint = {frames.focalX[entry], frames.focalY[entry],
                                     frames.focalZ[entry]};
        if (options.camRollSet && entry < frames.rolls.size())
            options.camRoll = frames.rolls[entry];
    };

    // The pipe of the views before, kept while the views that follow differ
    // from it only in camera: it turns its scene to each of them. It is
    // released before the display it draws on.
    KeptPipe kept;

    // One view: drawn by the kept pipe when it may turn to it, otherwise by
    // a pipe constructed with the options as they are now; saved, and the
    // saved name recorded. A pipe that may serve the views after this one
    // is kept, any other released.
    const auto renderOne = [this, &kept](PipeKind kind, bool cameraOnly) {
        return guarded(errors, [&] {
            std::unique_ptr<Pipe> pipe;
            if (cameraOnly && kept.pipe && kept.kind == kind && kept.pipe->turnToView(options))
                pipe = std::move(kept.pipe);
            kept.release();
            if (!pipe) {
                pipe = makePipe(kind, options, errors);
                if (!pipe)
                    return false;
                pipe->useDisplay(display);
                if (pipe->createPipe() < 0) {
                    pipe->destroyAll();
                    return false;
                }
            }
            const std::string name = pipe->saveImageAsPng(options.viewIndex);
            if (cameraOnly && !name.empty()) {
                kept.pipe = std::move(pipe);
                kept.kind = kind;
            } else {
                pipe->destroyAll();
            }
            if (name.empty())
                return false;
            producedImages.push_back(name);
            return true;
        });
    };

    // A pipe that needs a display and the name of the one it draws on.
    const auto connect = [this](Pipe& pipe) {
        const DisplaySession* session = display.wait(errors);
        return session && pipe.useDisplay(session->name());
    };

    int views = 0;
    // No display refuses the series as a whole, before its first image.
    const auto fail = [&cycleList, this] {
        if (display.failed())
            return kSeriesRefused;
        cycleList.finish(errors);
        return kViewFailed;
    };

    if (options.kaleiroMode) {
        // Said once for the run, not by each image's ray-tracer job.
        const std::string threadWarning = threadEnvironmentWarning();
        if (!threadWarning.empty())
            errors << threadWarning << std::endl;
        if (!options.cycle)
            options.imageCount = 1;
        for (int frame = 0; frame < options.imageCount; ++frame) {
            if (options.cycle) {
                if (cycleEntry >= frames.azimuths.size())
                    break;
                applyCameraEntry(cycleEntry);
                options.outputName =
                    baseName + frameNumberText(static_cast<long long>(options.cycleOffset) + frame);
                options.viewIndex = 4;
                ++cycleEntry;
            } else {
                options.viewIndex = userCamera(options) ? 4 : 0;
                // The ray-tracer appends the scene number and the extension.
                const std::string tga = ".tga";
                if (options.outputName.size() >= tga.size() &&
                    options.outputName.compare(options.outputName.size() - tga.size(), tga.size(),
                                               tga) == 0)
                    options.outputName.resize(options.outputName.size() - tga.size());
            }
            std::vector<std::string> frameImages;
            const bool rendered = guarded(errors, [&] {
                std::unique_ptr<Pipe> camera = makePipe(PipeKind::RendererCamera, options, errors);
                if (!camera || !connect(*camera))
                    return false;
                camera->getCamera(&kaleiroCamera);
                options.kaleiroCamPosition = kaleiroCamera.position;
                options.kaleiroCamLookAt = kaleiroCamera.focalPoint;
                options.kaleiroCamSky = kaleiroCamera.viewUp;
                if (!options.camFovSet)
                    options.camFov = kaleiroCamera.viewAngle;
                camera.reset();
                std::unique_ptr<Pipe> handOver =
                    makePipe(PipeKind::RendererHandOver, options, errors);
                if (!handOver)
                    return false;
                const int result = handOver->createPipe();
                // The files the ray-tracer wrote, also when a later scene of
                // the view failed.
                if (const auto* rayTracer = dynamic_cast<const KaleiroPipe*>(handOver.get()))
                    frameImages = rayTracer->writtenImages();
                return result >= 0;
            });
            for (const std::string& image : frameImages) {
                producedImages.push_back(image);
                if (options.cycle)
                    cycleList.add(image);
            }
            if (!rendered)
                return fail();
            ++views;
        }
    } else {
        for (int k = 0; k <= options.imageCount; ++k) {
            if (options.cycle) {
                if (k == options.imageCount || cycleEntry >= entriesInUse)
                    break;
                if (series == CycleSeries::CameraPath) {
                    applyCameraEntry(cycleEntry);
                } else if (series == CycleSeries::SlicePositions) {
                    options.slicePosition = frames.slicePositions[cycleEntry];
                } else {
                    std::istringstream plane(frames.sliceLines[cycleEntry]);
                    for (double& value : options.slicePlanePointXyz)
                        plane >> value;
                    for (double& value : options.slicePlaneNormalXyz)
                        plane >> value;
                }
                options.outputName =
                    baseName + frameNumberText(static_cast<long long>(options.cycleOffset) + k);
                options.viewIndex = 4;
                ++cycleEntry;
            } else {
                options.outputName = runOutputName;
                options.viewIndex = options.noDefault == "yes" && userCamera(options) ? 4 : k;
            }
            const std::string viewName = options.outputName;
            const bool crystalEyes = options.stereoMode == "CrystalEyes";
            const int passes = options.stereo && crystalEyes ? 2 : 1;
            for (int pass = 0; pass < passes; ++pass) {
                if (crystalEyes) {
                    options.stereoEye = pass;
                    options.outputName = eyeName(viewName, pass);
                }
                if (options.vtkImage == "yes") {
                    // An image-data export writes its own file and no PNG.
                    const bool exported = guarded(errors, [&] {
                        std::unique_ptr<Pipe> pipe =
                            makePipe(PipeKind::ImageData, options, errors);
                        if (!pipe || !connect(*pipe))
                            return false;
                        const int result = pipe->createPipe();
                        pipe->destroyAll();
                        return result >= 0;
                    });
                    if (!exported)
                        return fail();
                    break;
                }
                const PipeKind kind = choosePipe(options);
                if (kind == PipeKind::Slicer)
                    options.viewIndex = 4;
                // Default views, a user view and camera-path frames change
                // nothing but the camera and the name; a stereo pair and a
                // slice series change the scene.
                const bool cameraOnly = passes == 1 && kind != PipeKind::Slicer &&
                                        (!options.cycle || series == CycleSeries::CameraPath);
                if (!renderOne(kind, cameraOnly))
                    return fail();
                // A slice is one still image.
                if (kind == PipeKind::Slicer)
                    break;
            }
            ++views;
            if (options.cycle)
                cycleList.add(viewName + ".png");
        }
    }

    if (!cycleList.finish(errors))
        return kViewFailed;
    if (views == 0) {
        errors << "No image made: the cycle file " << options.cycleFile
               << " holds no frame to render" << std::endl;
        return kViewFailed;
    }
    return 0;
}

} // namespace quarno
