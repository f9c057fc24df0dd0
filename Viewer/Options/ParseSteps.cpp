#include "Options/OptionsSetter.h"

#include "Colour/ColourChoice.h"
#include "Colour/LookTables.h"
#include "Series/CycleFile.h"
#include "Table/ColumnResolution.h"
#include "Table/InMemoryTable.h"
#include "Table/RendererColumns.h"
#include "Table/ViewerTableHeader.h"

// The steps of a parse that need the table, the side files or the colour
// tables. Each hands the record to the folder that does the work, so that
// the table, colour and cycle code stands on the record alone and knows
// nothing of the setter.

namespace quarno {

bool OptionsSetter::setInternalData(const InMemoryTable* viewer)
{
    return takeOverInMemoryTable(options, viewer, errors);
}

void OptionsSetter::setColorLut()
{
    // Any name but a table's is a palette file the parse reads.
    if (options.colorTable != "none" && !namedColourTableIndex(options.colorTable))
        inputs.push_back({"palette file", options.colorTable});
    chooseColourTable(options, errors);
}

void OptionsSetter::setGlyphs()
{
    chooseGlyphShape(options);
}

bool OptionsSetter::readCycleFile()
{
    inputs.push_back({"cycle file", options.cycleFile});
    CycleFrames read;
    const bool readable = readCycleEntries(options, read, errors);
    appendFrames(frames, read);
    return readable;
}

void OptionsSetter::readKaleiroColumn()
{
    readRendererColumns(options, errors);
}

bool OptionsSetter::readHeader()
{
    return readViewerTableHeader(options, errors);
}

void OptionsSetter::tryToSetDimension()
{
    guessVolumeSides(options);
}

bool OptionsSetter::setAxisScalarVectorAndVolumesFields()
{
    return resolveColumns(options, errors);
}

void OptionsSetter::setNumberImages()
{
    options.imageCount = countImages(options, frameCount(frames, cycleSeriesOf(options)));
}

} // namespace quarno
