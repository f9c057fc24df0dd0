#ifndef QUARNO_HISTORYSCRIPT_H
#define QUARNO_HISTORYSCRIPT_H

// Internal to the utility program: a processing history (the XML that the
// importer, the filters and the viewer append to) turned into the text of a
// shell script with one command line per recorded run.
//
// The history may come from anyone, and the script is meant to be run, so
// nothing in it reaches the shell as code: only the three programs that
// record histories are replayed (any other command is skipped with a note),
// every word is single-quoted, option names must be letters, digits and
// underscores, and the user:password part of a URL is dropped, as is a
// recorded userpwd option. The line of each program is the one that makes it
// parse the run again as it was recorded:
// - QuarnoImporter: options, "--out" with the output, the input last;
//   switches (volume, bigendian, double) without value; only the values of
//   datasetlist and hyperslab are split into words, as the importer reads
//   them (a name in double quotes is one word, without its quotes).
// - QuarnoFilters: options (an "unknown" value is a switch, written without
//   value), "--file" with the input, "--out" with each output. Values stay
//   one word: the filters join the words of a value with blanks anyway, and
//   a path keeps its blanks.
// - QuarnoViewer: options (switches without value; the values of the
//   options that take several numbers or words split into words), "--file"
//   with the input, "--out" with the recorded out option; a record without
//   one (older files) takes the image name from the first image output.
// Paths that begin with a dash get "./" before them, so that no program
// takes them for an option.

#include <string>
#include <vector>

namespace quarno {

struct HistoryScript {
    std::string text;               // the whole script
    std::vector<std::string> notes; // one line per command skipped
};

// Builds the script from the XML text of a history file (named source in
// messages). false with problem set (one line) when the text is not a
// history: not well-formed XML (a NUL byte or a UTF-8 character cut short at
// the end included), no top-level history element, an element
// without the attribute its line needs, an option name that is not made of
// letters, digits and underscores.
bool buildHistoryScript(const std::string& xmlText, const std::string& source,
                        HistoryScript& script, std::string& problem);

// word between single quotes, a quote inside written as '\''.
std::string quoteShellWord(const std::string& word);

// text with the user information ("user:password@") removed from every URL
// it holds ("scheme://user:password@host/path" gives "scheme://host/path").
std::string dropUrlCredentials(const std::string& text);

} // namespace quarno

#endif
