#include "Table/ColumnResolution.h"

#include <array>
#include <cstddef>
#include <ostream>
#include <string>

#include "StringUtils.h"

namespace quarno {

namespace {

// The columns searched: nCols of them, never more than the header named.
int columnCount(const QuarnoServerOptions& options)
{
    const auto named = static_cast<int>(options.columnNames.size());
    return options.nCols < named ? options.nCols : named;
}

// The first column whose name equals name, ASCII case ignored; -1 for none.
int findColumn(const QuarnoServerOptions& options, const std::string& name)
{
    for (int column = 0; column < columnCount(options); ++column) {
        if (iCompare(options.columnNames[static_cast<std::size_t>(column)], name) == 0)
            return column;
    }
    return -1;
}

// Looks a name up when it is in use; a name that is no column draws the
// warning and, when the caller asks for it, is dropped so that no later
// reader takes it for a column.
enum class Unknown { KeepName, DropName };

void resolveOptional(const QuarnoServerOptions& options, std::string& name, int& index,
                     const char* warning, Unknown unknown, std::ostream& errors)
{
    if (name == "none")
        return;
    const int column = findColumn(options, name);
    if (column >= 0) {
        index = column;
        return;
    }
    errors << warning << name << std::endl;
    if (unknown == Unknown::DropName)
        name = "none";
}

// False after the message when the name is no column.
bool resolveRequired(const QuarnoServerOptions& options, const std::string& name, int& index,
                     const char* error, std::ostream& errors)
{
    const int column = findColumn(options, name);
    if (column < 0) {
        errors << error << name << std::endl;
        return false;
    }
    index = column;
    return true;
}

struct AxisChoice {
    const char* option;              // as the message names it
    std::array<const char*, 5> marks; // any one of them qualifies a column
    std::string QuarnoServerOptions::*name;
    int QuarnoServerOptions::*index;
    int defaultPosition;
};

const std::array<AxisChoice, 3> kAxes = {{
    {"x", {"X", "x", "DE", "De", "de"}, &QuarnoServerOptions::xField,
     &QuarnoServerOptions::xColumn, 0},
    {"y", {"Y", "y", "RA", "Ra", "ra"}, &QuarnoServerOptions::yField,
     &QuarnoServerOptions::yColumn, 1},
    {"z", {"Z", "z", "MAG", "Mag", "mag"}, &QuarnoServerOptions::zField,
     &QuarnoServerOptions::zColumn, 2},
}};

bool carriesMark(const std::string& columnName, const AxisChoice& axis)
{
    for (const char* mark : axis.marks) {
        if (columnName.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

// An axis nobody named: the first column whose name carries one of the
// axis's marks (case matters here, so "dEc" is no x), else the column at the
// axis's usual position, whose index the axis has already.
void chooseAxis(QuarnoServerOptions& options, const AxisChoice& axis)
{
    std::string& name = options.*axis.name;
    if (axis.defaultPosition < columnCount(options))
        name = options.columnNames[static_cast<std::size_t>(axis.defaultPosition)];
    for (int column = 0; column < columnCount(options); ++column) {
        const std::string& columnName = options.columnNames[static_cast<std::size_t>(column)];
        if (carriesMark(columnName, axis)) {
            options.*axis.index = column;
            name = columnName;
            return;
        }
    }
}

bool resolveAxes(QuarnoServerOptions& options, std::ostream& errors)
{
    for (const AxisChoice& axis : kAxes) {
        if (options.*axis.name == "none") {
            chooseAxis(options, axis);
            continue;
        }
        const std::string message = std::string("Invalid column name in --") + axis.option +
                                    " option: ";
        if (!resolveRequired(options, options.*axis.name, options.*axis.index, message.c_str(),
                             errors))
            return false;
    }
    return true;
}

// Every column is visited, a later match overwriting an earlier one, and a
// column is given to the first component whose name it matches; so a name
// repeated among the components leaves the later component unresolved.
void resolveVector(QuarnoServerOptions& options, std::ostream& errors)
{
    if (options.vector != "yes" || options.vxField == "none" || options.vyField == "none" ||
        options.vzField == "none")
        return;
    int matches = 0;
    for (int column = 0; column < columnCount(options); ++column) {
        const std::string& name = options.columnNames[static_cast<std::size_t>(column)];
        if (iCompare(name, options.vxField) == 0)
            options.vxColumn = column;
        else if (iCompare(name, options.vyField) == 0)
            options.vyColumn = column;
        else if (iCompare(name, options.vzField) == 0)
            options.vzColumn = column;
        else
            continue;
        ++matches;
    }
    if (matches != 3)
        errors << "Severe Warning: One or more invalid vector fields vx=" << options.vxField
               << " vy=" << options.vyField << " vz=" << options.vzField << std::endl;
}

bool resolveVolumeFields(QuarnoServerOptions& options, std::ostream& errors)
{
    if (options.volume != "yes")
        return true;
    struct VolumeField {
        const std::string& technique;
        const std::string& name;
        int& index;
        const char* error;
    };
    const VolumeField fields[] = {
        {options.vRendering, options.vRenderingField, options.vRenderingFieldColumn,
         "Error. Invalid volume rendering field name: "},
        {options.slice, options.sliceField, options.sliceFieldColumn,
         "Error. Invalid  slice field name: "},
        {options.isosurface, options.isosurfaceField, options.isosurfaceFieldColumn,
         "Error. Invalid  isosurface field name: "},
    };
    for (const VolumeField& field : fields) {
        if (field.technique != "yes" || field.name == "none")
            continue;
        if (!resolveRequired(options, field.name, field.index, field.error, errors))
            return false;
    }
    return true;
}

void resolveRendererColumns(QuarnoServerOptions& options, std::ostream& errors)
{
    if (!options.kaleiroMode)
        return;
    struct RendererColumn {
        std::string& name;
        int& index;
        const char* warning;
    };
    const RendererColumn columns[] = {
        {options.kaleiroHsmlField, options.kaleiroHsmlColumn,
         "Warning. Invalid Kaleiro  HSML field name: "},
        {options.kaleiroIntensityField, options.kaleiroIntensityColumn,
         "Warning. Invalid Kaleiro Intensity field name: "},
        {options.kaleiroSmoothField, options.kaleiroSmoothColumn,
         "Warning. Invalid Kaleiro smoothing field name: "},
        {options.kaleiroIField, options.kaleiroIColumn,
         "Warning. Invalid Kaleiro Intensity field name: "},
        {options.kaleiroC1Field, options.kaleiroC1Column,
         "Warning. Invalid Kaleiro Color 1 field name: "},
        {options.kaleiroC2Field, options.kaleiroC2Column,
         "Warning. Invalid Kaleiro Color 2 field name: "},
        {options.kaleiroC3Field, options.kaleiroC3Column,
         "Warning. Invalid Kaleiro Color 3 field name: "},
        {options.kaleiroColorField, options.kaleiroColorColumn,
         "Warning. Invalid Kaleiro Color field name: "},
    };
    for (const RendererColumn& column : columns)
        resolveOptional(options, column.name, column.index, column.warning, Unknown::DropName,
                        errors);
}

} // namespace

bool resolveColumns(QuarnoServerOptions& options, std::ostream& errors)
{
    if (options.volume != "yes" && !resolveAxes(options, errors))
        return false;
    resolveVector(options, errors);
    if (options.scaleGlyphs == "yes" && options.glyphShape != 0)
        resolveOptional(options, options.radiusScalar, options.radiusScalarColumn,
                        "Warning. Inavild radius scalar name: ", Unknown::DropName, errors);
    if (options.scaleGlyphs == "yes" && options.glyphShape != 0 && options.glyphShape != 1)
        resolveOptional(options, options.heightScalar, options.heightScalarColumn,
                        "Warning. Invalid height scalar name: ", Unknown::DropName, errors);
    if (!resolveVolumeFields(options, errors))
        return false;
    if (options.color == "yes")
        resolveOptional(options, options.colorScalar, options.colorScalarColumn,
                        "Warning. Invalid color field name: ", Unknown::KeepName, errors);
    resolveRendererColumns(options, errors);
    return true;
}

} // namespace quarno
