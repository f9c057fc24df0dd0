#ifndef QUARNO_OPTIONSSETTER_H
#define QUARNO_OPTIONSSETTER_H

// Turns the viewer's arguments into one finished options record: either a
// command line (options, the input table last unless --file names it) or
// the path of one key=value parameter file. It reports every refused value,
// collects in its history map what the run's history record will carry,
// reads the frames of a cycle file, and hands out copies of the record.
// The run (Series/ViewerRun.h) copies what a successful parse finished.
//
// One setter serves one run and is driven from one thread; it writes its
// messages to the two streams it is given, never to the process's own.

#include <iosfwd>
#include <string>
#include <vector>

#include "Options/OptionTable.h"
#include "Record/QuarnoServerOptions.h"
#include "Series/CycleFile.h"
#include "Series/RunFiles.h"

namespace quarno {

struct InMemoryTable;

class OptionsSetter {
public:
    // A camera value that nobody supplied.
    static constexpr double INVALID_CAM = kInvalidCam;
    // A float cycle value that was not given.
    static constexpr float INVALID_READ = kInvalidRead;
    // A double value that was not given.
    static constexpr double INVALID_DREAD = kInvalidDouble;

    // errors takes the error lines and most of the usage text (standard error
    // in the program); notices the few lines meant for standard output.
    OptionsSetter(std::ostream& errors, std::ostream& notices);
    OptionsSetter(const OptionsSetter&) = delete;
    OptionsSetter& operator=(const OptionsSetter&) = delete;

    // The arguments without the program name. 0 when the record is complete
    // and usable, -1 otherwise (after the message lines that say why); "--help"
    // anywhere prints the usage text and gives -1.
    int parseOption(std::vector<std::string> arguments);

    // A copy that shares the camera-output arrays and the column memory.
    QuarnoServerOptions returnOptions() const { return options; }

    void showHelp();

    // Option name without dashes to the value the history record carries.
    const HistoryMap& historyEntries() const { return historyMap; }
    // False once --file has named the input.
    bool lastArgumentIsInput() const { return lastArgIsInput; }
    // The frames read from the cycle file; empty without a series.
    const CycleFrames& cycleFrames() const { return frames; }
    // The files the parse read or will have the run read (parameter file,
    // option list, palette, cycle file, ray-tracer parameters, table and
    // header), which the run must not write over.
    const std::vector<RunInput>& inputsRead() const { return inputs; }

    // Parses an option list saved as a ".txt" file (option and value per
    // line, the input table last); the parse's result, or -1 after one line
    // when the file cannot be read or is no ".txt" file.
    int loadParameters(const std::string& path);
    // Takes over a table that a host program holds in memory, before the
    // parse; false after one line when the record is refused.
    bool setInternalData(const InMemoryTable* viewer);
    // True once a table was handed over in memory.
    bool internalData() const { return options.inMemoryTable; }

private:
    int parseCommandLine(const std::vector<std::string>& arguments);
    int parseParameterFile(const std::string& path);
    // Reconciles the options and checks the input; the result of the parse.
    int completeParse();

    // The resolution steps of the completion, in the order it calls them.
    // Each reports its own problems on the error stream; only the header
    // reader, the column resolution and the cycle reader can end the parse.
    void setColorLut();
    void setGlyphs();
    // False when the cycle file cannot be opened: a series without its
    // frames is no run, so the parse ends with -1.
    bool readCycleFile();
    void readKaleiroColumn();
    bool readHeader();
    void tryToSetDimension();
    bool setAxisScalarVectorAndVolumesFields();
    void setNumberImages();

    QuarnoServerOptions options;
    CycleFrames frames;
    bool lastArgIsInput = true;
    HistoryMap historyMap;
    std::vector<RunInput> inputs;
    std::ostream& errors;
    std::ostream& notices;
};

} // namespace quarno

#endif
