#include "Table/RendererColumns.h"

#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "support/error_handling.h"
#include "support/string_utils.h"

namespace quarno {

namespace {

struct RendererKey {
    const char* key;
    std::string QuarnoServerOptions::*field;
};

const RendererKey kRendererKeys[] = {
    {"label_intensity", &QuarnoServerOptions::kaleiroIntensityField},
    {"label_color", &QuarnoServerOptions::kaleiroColorField},
    {"label_hsml", &QuarnoServerOptions::kaleiroHsmlField},
    {"r_col", &QuarnoServerOptions::kaleiroSmoothField},
    {"I_col", &QuarnoServerOptions::kaleiroIField},
    {"C1_col", &QuarnoServerOptions::kaleiroC1Field},
    {"C2_col", &QuarnoServerOptions::kaleiroC2Field},
    {"C3_col", &QuarnoServerOptions::kaleiroC3Field},
};

// The renderer's own words ("T", "true", ".TRUE.", ...); a value that is
// none of them leaves the camera to the viewer, as the renderer refuses it.
bool readSwitchWord(const std::string& text)
{
    bool value = false;
    try {
        stringToData(text, value);
    } catch (const VelmarError&) {
        return false;
    }
    return value;
}

std::string valueOf(const std::map<std::string, std::string>& parameters, const char* key,
                    const char* fallback)
{
    const auto found = parameters.find(key);
    return found == parameters.end() ? fallback : found->second;
}

} // namespace

void readRendererColumns(QuarnoServerOptions& options, std::ostream& errors)
{
    if (!std::ifstream(options.kaleiroParameterFile).is_open()) {
        errors << "Invalid Kaleiro parameter file" << std::endl;
        return;
    }
    // The renderer's own reader, so that both programs read the same file
    // the same way (blanks around "=", comments, the last definition wins).
    std::map<std::string, std::string> parameters;
    try {
        parse_file(options.kaleiroParameterFile, parameters);
    } catch (const VelmarError&) {
        errors << "Invalid Kaleiro parameter filename" << std::endl;
        return;
    }
    for (const RendererKey& entry : kRendererKeys)
        options.*entry.field = valueOf(parameters, entry.key, "none");
    options.autocalcCam = readSwitchWord(valueOf(parameters, "autocalc_cam", "false"));
    if (options.colorScalar == "none")
        options.colorScalar = options.kaleiroC1Field;
}

} // namespace quarno
