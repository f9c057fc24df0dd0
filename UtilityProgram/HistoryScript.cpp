#include "HistoryScript.h"

#include <tinyxml.h>

#include <cctype>
#include <set>

#include "HDF5Selection.h"
#include "ParametersParser.h"

namespace quarno {

namespace {

// How one program's recorded run becomes its command line.
enum class OutputRule {
    FirstOutput,   // "--out" with the first output (the importer writes one)
    OutParameter,  // "--out" with the recorded out option, else from the images
    // "--out" with the recorded out option, else with each output (a record
    // from before the option was kept, or of a run that changed its input
    // in place)
    OutParameterElseEveryOutput,
};

struct ProgramRules {
    const char* name;
    bool inputLast;                   // the input as last argument, not "--file"
    OutputRule output;
    std::set<std::string> switches;   // written without value, whatever recorded
    bool unknownIsSwitch;             // a value "unknown" marks a switch
    std::set<std::string> wordLists;  // values split into one argument per word
    // The word lists hold dataset names as the importer records them: a name
    // with blanks in double quotes, which the split takes off.
    bool datasetWords;
    // Recorded name -> option word, where the record's name differs.
    std::vector<std::pair<std::string, std::string>> renamed;
};

const std::vector<ProgramRules>& programRules()
{
    static const std::vector<ProgramRules> rules = {
        {"QuarnoImporter", true, OutputRule::FirstOutput,
         {"volume", "bigendian", "double"}, false,
         {"datasetlist", "hyperslab"}, true,
         {{"vo", "VO"}}},
        {"QuarnoFilters", false, OutputRule::OutParameterElseEveryOutput, {}, true, {}, false,
         {}},
        {"QuarnoViewer", false, OutputRule::OutParameter,
         {"scale", "vector", "volume", "vrendering", "shadow", "slice", "isosurface", "showbox",
          "showlut", "showaxes", "wireframe", "vectorline", "color", "logscale", "scaleglyphs",
          "nodefault", "largeimage", "cliplarge"},
         false,
         {"anaglyphmask", "sliceplanenormal", "sliceplanepoint", "campos", "camfp", "cliprange",
          "opacityTF"},
         false, {}},
    };
    return rules;
}

const ProgramRules* findProgram(const std::string& name)
{
    for (const ProgramRules& rules : programRules())
        if (name == rules.name)
            return &rules;
    return nullptr;
}

bool isOptionName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// For messages: a recorded text on one line, control characters shown as ?.
std::string printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return shown;
}

// A path as one argument that no program reads as an option.
std::string pathWord(const std::string& path)
{
    const std::string clean = dropUrlCredentials(path);
    return !clean.empty() && clean[0] == '-' ? "./" + clean : clean;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Removes up to count decimal digits from the end of text; false when it
// does not end in at least one.
bool dropDigits(std::string& text, std::size_t count)
{
    std::size_t dropped = 0;
    while (dropped < count && !text.empty() &&
           std::isdigit(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
        ++dropped;
    }
    return dropped > 0;
}

// The image name the viewer was given, worked out from the first image it
// wrote, for records that lack it: a default or user view appends its view
// number (one digit), a cycle frame seven digits, a single view nothing;
// stereo adds "_r" or "_l" beside the number. "" when the image does not
// have that form.
std::string imageNameOf(std::string image, bool cycle, bool singleView)
{
    if (!endsWith(image, ".png"))
        return std::string();
    image.resize(image.size() - 4);
    const auto dropStereo = [&image] {
        if (endsWith(image, "_r") || endsWith(image, "_l"))
            image.resize(image.size() - 2);
    };
    if (cycle) {
        dropStereo();
        if (!dropDigits(image, 7))
            return std::string();
    } else if (!singleView) {
        if (!dropDigits(image, 1))
            return std::string();
        dropStereo();
    }
    return image;
}

struct RecordedParam {
    std::string name;
    std::string value;
};

class CommandReader {
public:
    CommandReader(const std::string& source, std::string& problem)
        : source_(source), problem_(problem)
    {
    }

    // The attribute's value; false (problem set) when the element lacks it.
    bool attribute(const TiXmlElement* element, const char* name, std::string& value)
    {
        const char* text = element->Attribute(name);
        if (!text) {
            problem_ = "Invalid history file " + source_ + ": line " +
                       std::to_string(element->Row()) + ": <" + element->ValueStr() +
                       "> has no " + name + " attribute";
            return false;
        }
        value = text;
        return true;
    }

    bool badName(const TiXmlElement* element, const std::string& name)
    {
        problem_ = "Invalid history file " + source_ + ": line " +
                   std::to_string(element->Row()) + ": option name \"" + printable(name) +
                   "\" is not made of letters, digits and underscores";
        return false;
    }

private:
    const std::string& source_;
    std::string& problem_;
};

// The words of one command line, unquoted.
bool commandWords(const TiXmlElement* command, const ProgramRules& rules,
                  CommandReader& reader, std::vector<std::string>& words)
{
    std::vector<RecordedParam> params;
    std::vector<std::string> inputs, outputs;
    for (const TiXmlElement* child = command->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const std::string& kind = child->ValueStr();
        if (kind == "param") {
            RecordedParam param;
            if (!reader.attribute(child, "name", param.name) ||
                !reader.attribute(child, "value", param.value))
                return false;
            if (!isOptionName(param.name))
                return reader.badName(child, param.name);
            params.push_back(param);
        } else if (kind == "input" || kind == "output") {
            std::string value;
            if (!reader.attribute(child, "value", value))
                return false;
            // The writer records an empty input for a run that named none.
            if (!value.empty())
                (kind == "input" ? inputs : outputs).push_back(value);
        }
    }

    words.assign(1, rules.name);
    std::string outValue;
    bool outRecorded = false;
    for (const RecordedParam& param : params) {
        // Credentials go to a download alone, never into a script.
        if (param.name == "userpwd")
            continue;
        if ((rules.output == OutputRule::OutParameter ||
             rules.output == OutputRule::OutParameterElseEveryOutput) &&
            param.name == "out") {
            outValue = param.value;
            outRecorded = true;
            continue;
        }
        std::string option = param.name;
        for (const auto& rename : rules.renamed)
            if (option == rename.first)
                option = rename.second;
        words.push_back("--" + option);
        if (rules.switches.count(param.name) ||
            (rules.unknownIsSwitch && param.value == "unknown"))
            continue;
        const std::string value = dropUrlCredentials(param.value);
        if (rules.wordLists.count(param.name)) {
            for (const std::string& word :
                 rules.datasetWords ? splitDatasetWords(value) : splitWords(value))
                words.push_back(word);
        } else {
            words.push_back(value);
        }
    }

    if (!rules.inputLast)
        for (const std::string& input : inputs) {
            words.push_back("--file");
            words.push_back(pathWord(input));
        }
    switch (rules.output) {
    case OutputRule::FirstOutput:
        if (!outputs.empty()) {
            words.push_back("--out");
            words.push_back(pathWord(outputs.front()));
        }
        break;
    case OutputRule::OutParameterElseEveryOutput:
        if (outRecorded) {
            words.push_back("--out");
            words.push_back(pathWord(outValue));
            break;
        }
        for (const std::string& output : outputs) {
            words.push_back("--out");
            words.push_back(pathWord(output));
        }
        break;
    case OutputRule::OutParameter:
        if (!outRecorded && !outputs.empty()) {
            bool cycle = false, singleView = false;
            for (const RecordedParam& param : params) {
                cycle = cycle || param.name == "cycle";
                singleView = singleView || param.name == "nodefault";
            }
            outValue = imageNameOf(outputs.front(), cycle, singleView);
        }
        if (!outValue.empty()) {
            words.push_back("--out");
            words.push_back(pathWord(outValue));
        }
        break;
    }
    if (rules.inputLast && !inputs.empty())
        words.push_back(pathWord(inputs.front()));
    return true;
}

} // namespace

std::string quoteShellWord(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string dropUrlCredentials(const std::string& text)
{
    std::string result = text;
    std::string::size_type at = 0;
    while ((at = result.find("://", at)) != std::string::npos) {
        const std::string::size_type authority = at + 3;
        std::string::size_type end = authority;
        while (end < result.size() && result[end] != '/' && result[end] != '?' &&
               result[end] != '#' && !std::isspace(static_cast<unsigned char>(result[end])))
            ++end;
        const std::string::size_type userEnd = result.rfind('@', end == 0 ? 0 : end - 1);
        if (userEnd != std::string::npos && userEnd >= authority && userEnd < end)
            result.erase(authority, userEnd + 1 - authority);
        at = authority;
    }
    return result;
}

bool buildHistoryScript(const std::string& xmlText, const std::string& source,
                        HistoryScript& script, std::string& problem)
{
    // TinyXML reads UTF-8 by whole characters, stepping over the length
    // that a lead byte announces even where the text ends: a character cut
    // short at the end, or before a NUL byte, sends it past the buffer.
    // Neither belongs in an XML document.
    if (xmlText.find('\0') != std::string::npos) {
        problem = "Invalid history file " + source + ": the text holds a NUL byte";
        return false;
    }
    for (std::size_t back = 1; back <= 3 && back <= xmlText.size(); ++back) {
        const unsigned char lead = static_cast<unsigned char>(xmlText[xmlText.size() - back]);
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        if (length > back) {
            problem = "Invalid history file " + source +
                      ": the text ends inside a UTF-8 character";
            return false;
        }
    }
    TiXmlDocument doc;
    const char* rest = doc.Parse(xmlText.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (doc.Error()) {
        // TinyXML knows the line of some errors only.
        problem = "Invalid history file " + source + ": " +
                  (doc.ErrorRow() > 0 ? "line " + std::to_string(doc.ErrorRow()) + ": " : "") +
                  doc.ErrorDesc();
        return false;
    }
    // TinyXML stops quietly at text after the last top-level node.
    if (rest && std::string(rest).find_first_not_of(" \t\n\r") != std::string::npos) {
        problem = "Invalid history file " + source + ": text after the document";
        return false;
    }
    const TiXmlElement* history = doc.FirstChildElement("history");
    if (!history) {
        problem = "Cannot find 'history' node";
        return false;
    }

    CommandReader reader(source, problem);
    script.text = "#!/bin/bash\n";
    script.notes.clear();
    for (const TiXmlElement* command = history->FirstChildElement("command"); command;
         command = command->NextSiblingElement("command")) {
        std::string program;
        if (!reader.attribute(command, "value", program))
            return false;
        const ProgramRules* rules = findProgram(program);
        if (!rules) {
            script.notes.push_back("Skipped command \"" + printable(program) + "\" at line " +
                                   std::to_string(command->Row()) + " of " + source +
                                   ": only QuarnoImporter, QuarnoFilters and QuarnoViewer "
                                   "runs are replayed");
            continue;
        }
        std::vector<std::string> words;
        if (!commandWords(command, *rules, reader, words))
            return false;
        std::string line;
        for (const std::string& word : words)
            line += (line.empty() ? "" : " ") + quoteShellWord(word);
        script.text += line + "\n";
    }
    return true;
}

} // namespace quarno
