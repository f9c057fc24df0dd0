// Options that say what the viewer reads and writes and how a run goes,
// rather than what a picture shows: the input table, the output names, the
// ray-tracer mode, the history record, the mode and scenario words, the
// default views, the preload, two obsolete words and, in the parameter file
// only, the splatted-image settings.

#include <ostream>

#include "Options/OptionGroupSupport.h"
#include "Options/OptionTable.h"
#include "Options/Parfile.h"
#include "StringUtils.h"

namespace quarno {

namespace {

using Values = OptionValueList;

// ---- Command line ----

void setOut(OptionTarget& t, const Values& v) { t.options.outputName = v[0]; }
void setLfnOut(OptionTarget& t, const Values& v) { t.options.lfnOut = v[0]; }
void setVo(OptionTarget& t, const Values& v) { t.options.vo = v[0]; }
void setSe(OptionTarget& t, const Values& v) { t.options.se = v[0]; }
void setMode(OptionTarget& t, const Values& v) { t.options.mode = v[0]; }
void setScenario(OptionTarget& t, const Values& v) { t.options.scenario = v[0]; }

// The command-line form leaves the volume switch as it is: the completion
// refuses the ray-tracer for a volume with its own notice.
void setKaleiro(OptionTarget& t, const Values& v)
{
    t.options.kaleiroMode = true;
    t.options.vRendering = "none";
    t.options.kaleiroParameterFile = v[0];
}

void setHistory(OptionTarget& t, const Values&)
{
    t.options.history = true;
    t.options.historyFile = "hist.xml";
}

void setHistoryFile(OptionTarget& t, const Values& v)
{
    t.options.history = true;
    t.options.historyFile = v[0];
}

void setNoDefault(OptionTarget& t, const Values&) { t.options.noDefault = "yes"; }
void setLargeImage(OptionTarget& t, const Values&) { t.options.preloadData = false; }

void noteSavePar(OptionTarget& t, const Values&)
{
    t.notices << "--savepar obsolete option. No more active." << std::endl;
}

void noteLoadPar(OptionTarget& t, const Values&)
{
    t.notices << "--loadpar obsolete option. No more active." << std::endl;
}

void setFile(OptionTarget& t, const Values& v)
{
    t.options.inputFile = v[0];
    t.lastArgIsInput = false;
}


// ---- Parameter file ----

// "kaleiro=yes" makes this file the ray-tracer's parameter file too, so one
// file carries the viewer's keys and the renderer's.
bool readKaleiro(ParameterFileTarget& t)
{
    if (t.file.find<std::string>("kaleiro", "none") != "yes")
        return true;
    t.options.kaleiroMode = true;
    t.options.kaleiroParameterFile = t.path;
    t.options.vRendering = "none";
    t.options.volume = "none";
    t.history["kaleiro"] = t.path;
    return true;
}

bool readInput(ParameterFileTarget& t)
{
    if (!t.file.param_present("input")) {
        t.errors << "No input filename is given." << std::endl;
        return false;
    }
    t.options.inputFile = t.file.find<std::string>("input", "");
    return true;
}

// Reads a text key into field (fallback when absent) and records the stored
// text under the key when the file holds it.
void readRecordedText(ParameterFileTarget& t, const char* key, const char* fallback,
                      std::string& field)
{
    field = t.file.find<std::string>(key, fallback);
    if (t.file.param_present(key))
        t.history[key] = field;
}

bool readVo(ParameterFileTarget& t)
{
    readRecordedText(t, "VO", "none", t.options.vo);
    return true;
}

bool readOut(ParameterFileTarget& t)
{
    t.options.outputName = t.file.find<std::string>("out", "QuarnoServerImage");
    return true;
}

bool readLfnOut(ParameterFileTarget& t)
{
    readRecordedText(t, "lfnout", "none", t.options.lfnOut);
    return true;
}

bool readSe(ParameterFileTarget& t)
{
    readRecordedText(t, "se", "", t.options.se);
    return true;
}

// The one key of the group whose value is trimmed on both sides. A slice
// read earlier sets it back: the completion turns the default views off for
// a slice itself.
bool readNoDefault(ParameterFileTarget& t)
{
    const bool on = trim(t.file.find<std::string>("nodefault", "none"), " ") == "yes";
    t.options.noDefault = on ? "yes" : "none";
    if (on)
        t.history["nodefault"] = "yes";
    if (t.options.slice == "yes")
        t.options.noDefault = "none";
    return true;
}

bool readLargeImage(ParameterFileTarget& t)
{
    if (t.file.find<std::string>("largeimage", "no") == "yes") {
        t.options.preloadData = false;
        t.history["largeimage"] = "yes";
    }
    return true;
}

// Read after every volume technique and after "kaleiro": the splatted image
// wins over all of them.
bool readVtkImage(ParameterFileTarget& t)
{
    t.options.vtkImage = t.file.find<std::string>("vtkimage", "none");
    if (t.options.vtkImage == "yes") {
        t.options.vRendering = "none";
        t.options.isosurface = "none";
        t.options.slice = "none";
        t.options.kaleiroMode = false;
    }
    return true;
}

bool readVtkImSize(ParameterFileTarget& t)
{
    t.options.vtkImSize = t.file.find<std::string>("vtkimsize", "128 128 128");
    return true;
}

bool readVtkGausExp(ParameterFileTarget& t)
{
    numberKey(t, "vtkgausexp", -1.0f, t.options.vtkGausExp);
    return true;
}

bool readVtkScale(ParameterFileTarget& t)
{
    numberKey(t, "vtkscale", 1.0f, t.options.vtkScale);
    return true;
}

bool readVtkSpacingFact(ParameterFileTarget& t)
{
    numberKey(t, "vtkspacingfact", 1.0f, t.options.vtkSpacingFact);
    return true;
}

bool readVtkEcc(ParameterFileTarget& t)
{
    numberKey(t, "vtkecc", 1.0f, t.options.vtkEcc);
    return true;
}

// The value of "history" is not looked at: the key alone switches it on.
bool readHistory(ParameterFileTarget& t)
{
    if (t.file.param_present("history")) {
        t.options.history = true;
        t.options.historyFile = "hist.xml";
    }
    return true;
}

bool readHistoryFile(ParameterFileTarget& t)
{
    if (t.file.param_present("historyfile")) {
        t.options.history = true;
        t.options.historyFile = t.file.find<std::string>("historyfile", "");
    }
    return true;
}

bool readMode(ParameterFileTarget& t)
{
    readRecordedText(t, "mode", "none", t.options.mode);
    return true;
}

bool readScenario(ParameterFileTarget& t)
{
    readRecordedText(t, "scenario", "etna", t.options.scenario);
    return true;
}


} // namespace

// --file checks nothing, but its value may still be missing: that ends the
// parse, as the input is then not known.
const std::vector<CommandLineOption>& runCommandLineOptions()
{
    static const std::vector<CommandLineOption> rows = {
        {"kaleiro", false, 1, ValueCheck::Text, Refusal::Fatal, setKaleiro, recordValues},
        {"out", false, 1, ValueCheck::Text, Refusal::Ignored, setOut, recordValues},
        {"lfnout", false, 1, ValueCheck::Text, Refusal::Ignored, setLfnOut, recordValues},
        {"VO", false, 1, ValueCheck::Text, Refusal::Ignored, setVo, recordValues},
        {"se", false, 1, ValueCheck::Text, Refusal::Ignored, setSe, recordValues},
        {"nodefault", false, 0, ValueCheck::None, Refusal::Fatal, setNoDefault, recordYes},
        {"largeimage", false, 0, ValueCheck::None, Refusal::Fatal, setLargeImage, recordYes},
        {"savepar", false, 0, ValueCheck::None, Refusal::Fatal, noteSavePar, recordNothing},
        {"loadpar", false, 0, ValueCheck::None, Refusal::Fatal, noteLoadPar, recordNothing},
        {"mode", false, 1, ValueCheck::Text, Refusal::Fatal, setMode, recordValues},
        {"scenario", false, 1, ValueCheck::Text, Refusal::Fatal, setScenario, recordValues},
        {"history", false, 0, ValueCheck::None, Refusal::Fatal, setHistory, recordNothing},
        {"historyfile", false, 1, ValueCheck::Text, Refusal::Fatal, setHistoryFile, recordNothing},
        {"file", false, 1, ValueCheck::None, Refusal::Fatal, setFile, recordNothing},
    };
    return rows;
}

const std::vector<ParameterKey>& runParameterKeys()
{
    static const std::vector<ParameterKey> rows = {
        {"kaleiro", readKaleiro},
        {"input", readInput},
        {"VO", readVo},
        {"out", readOut},
        {"lfnout", readLfnOut},
        {"se", readSe},
        {"nodefault", readNoDefault},
        {"largeimage", readLargeImage},
        {"vtkimage", readVtkImage},
        {"vtkimsize", readVtkImSize},
        {"vtkgausexp", readVtkGausExp},
        {"vtkscale", readVtkScale},
        {"vtkspacingfact", readVtkSpacingFact},
        {"vtkecc", readVtkEcc},
        {"history", readHistory},
        {"historyfile", readHistoryFile},
        {"mode", readMode},
        {"scenario", readScenario},
    };
    return rows;
}

} // namespace quarno
