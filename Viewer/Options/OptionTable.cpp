// The viewer's option table: the groups' rows joined, looked up by word or
// key, and the one order in which the parameter file's keys are read.

#include "Options/OptionTable.h"

#include "Record/OptionValues.h"

namespace quarno {

namespace {

// Every group's rows and keys; a group joins the viewer with one entry in
// each list.
const std::vector<const std::vector<CommandLineOption>*>& commandLineGroups()
{
    // Built at the first call, so the group functions run then and not during static
    // initialisation. The list holds addresses, so each group's vector must outlive every lookup.
    // The order counts: findCommandLineOption returns the first row that matches.
    static const std::vector<const std::vector<CommandLineOption>*> groups = {
        &runCommandLineOptions(),    &columnCommandLineOptions(), &volumeCommandLineOptions(),
        &cameraCommandLineOptions(), &imageCommandLineOptions(),
    };
    return groups;
}

const std::vector<const std::vector<ParameterKey>*>& parameterKeyGroups()
{
    static const std::vector<const std::vector<ParameterKey>*> groups = {
        &runParameterKeys(),    &columnParameterKeys(), &volumeParameterKeys(),
        &cameraParameterKeys(), &imageParameterKeys(),
    };
    return groups;
}

const std::map<std::string, const ParameterKey*>& parameterKeysByName()
{
    // The map points into the groups' own vectors, so those must not grow or be replaced once this
    // has been built.
    static const std::map<std::string, const ParameterKey*> byName = [] {
        std::map<std::string, const ParameterKey*> keys;
        for (const auto* group : parameterKeyGroups())
            for (const ParameterKey& key : *group)
                keys.emplace(key.key, &key);
        return keys;
    }();
    return byName;
}

} // namespace

std::optional<std::string> recordNothing(const QuarnoServerOptions&, const OptionValueList&)
{
    // Without an entry the command-line walk leaves the history map untouched, so an earlier entry
    // under the same name survives.
    return std::nullopt;
}

std::optional<std::string> recordYes(const QuarnoServerOptions&, const OptionValueList&)
{
    return std::string("yes");
}

std::optional<std::string> recordValues(const QuarnoServerOptions&, const OptionValueList& values)
{
    // Values "1", "2", "3" become "1 2 3". An empty list gives an empty string, which is still
    // recorded, unlike nullopt.
    return joinWords(values);
}

bool passesCheck(ValueCheck check, const std::string& value)
{
    switch (check) {
    case ValueCheck::None:
        return true;
    case ValueCheck::Text:
        return passesTextCheck(value);
    case ValueCheck::Number:
        return passesNumberCheck(value);
    case ValueCheck::ExponentMinus:
        return passesExponentMinusCheck(value);
    }
    // Reached only by a value outside the enumerators, which is refused.
    return false;
}

bool passesCheck(const CommandLineOption& option, const std::string& value)
{
    return passesCheck(option.check, value) && fitsNumber(option.number, value);
}

const CommandLineOption* findCommandLineOption(const std::string& word)
{
    // Turns away an empty word and a lone "-" before word[1] is read.
    if (word.size() < 2 || word[0] != '-')
        return nullptr;
    const bool doubleDash = word[1] == '-';
    // Both "--name" and "-name" leave "name" to compare. A row without singleDashToo is passed
    // over for the second form, and the search goes on.
    const std::string name = word.substr(doubleDash ? 2 : 1);
    for (const auto* group : commandLineGroups())
        for (const CommandLineOption& option : *group)
            if (name == option.name && (doubleDash || option.singleDashToo))
                return &option;
    return nullptr;
}

const std::vector<std::string>& parameterKeyOrder()
{
    // parseParameterFile walks this list and not the groups, so a key that has a reader but is
    // missing here is never read. A key listed without a reader is skipped. Where two keys set the
    // same field, moving one past the other changes which value remains.
    static const std::vector<std::string> order = {
        "volume", "vector", "kaleiro", "input", "VO", "out", "lfnout", "se",
        "cycle", "cycleoffset", "cycle_skip_from", "cycle_skip_to",
        "colorrangeto", "colorrangefrom",
        "stereo", "anaglyphsat", "anaglyphmask",
        "x", "x_coordinate", "y", "y_coordinate", "z", "z_coordinate",
        "onecolor", "showbox", "showlut", "backcolor", "imagesize", "showaxes", "wireframe",
        "vectorline", "isosmooth",
        "vx", "vx_coordinate", "vy", "vy_coordinate", "vz", "vz_coordinate", "scale",
        "vrendering", "slice", "isosurface", "shadow", "vrenderingfield", "slicefield",
        "isosurfacefield", "isosurfacevalue", "sliceplane", "sliceposition",
        "sliceplanenormal", "sliceplanepoint",
        "camazim", "camfov", "camelev", "zoom", "campos", "camfp", "camroll",
        "nodefault", "largeimage",
        "color", "colorscalar", "colortable", "opacity", "logscale",
        "glyphs", "scaleglyphs", "radius", "radiusscalar", "height", "heightscalar",
        "vectorscalefactor", "vectorscale",
        "vtkimage", "vtkimsize", "vtkgausexp", "vtkscale", "vtkspacingfact", "vtkecc",
        "history", "historyfile", "mode", "scenario",
        "opacityTF", "cliplarge", "cliprange",
    };
    return order;
}

const ParameterKey* findParameterKey(const std::string& key)
{
    const auto& byName = parameterKeysByName();
    const auto entry = byName.find(key);
    return entry == byName.end() ? nullptr : entry->second;
}

} // namespace quarno
