#include "CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "FileIdentity.h"
#include "HDF5Selection.h"
#include "ImportFiles.h"
#include "NumberWords.h"
#include "QbtHeader.h"
#include "RemoteDownload.h"
#include "SourceRegistry.h"
#include "StringUtils.h"
#include "UnsetMarkers.h"

namespace quarno {

namespace {

bool startsWith(const std::string& text, const char* head)
{
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

bool isRemote(const std::string& path)
{
    return startsWith(path, "http://") || startsWith(path, "sftp://") ||
           startsWith(path, "ftp://");
}

// The two paths name one file, whether or not it exists yet.
bool samePath(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path first = fs::absolute(a, error).lexically_normal();
    const fs::path second = fs::absolute(b, error).lexically_normal();
    return first == second || fs::equivalent(first, second, error);
}

// What a number option's value must be, for its refusal message.
const char* expectedNumber(int32_t) { return "a whole number from -2147483648 to 2147483647"; }
const char* expectedNumber(uint64_t) { return "a whole number from 0 to 18446744073709551615"; }
const char* expectedNumber(float) { return "a decimal number within the float range"; }
const char* expectedNumber(double) { return "a decimal number within the double range"; }

// The value as one whole number of the field's type, or false after one line
// naming the option and the value: a misread number must not steer a run.
template <typename T>
bool readNumber(const std::string& option, const std::string& text, T& field)
{
    if (parseNumberWord(text, field))
        return true;
    std::cerr << "Invalid value \"" << text << "\" of option " << option << ": "
              << expectedNumber(T()) << " is expected" << std::endl;
    return false;
}

// A word that may stand as an option's value, such as -5 or -.5, rather
// than an option of its own.
bool isNegativeNumber(const std::string& word)
{
    return word.size() > 1 && word[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The format words are listed as worded since the first version, not made
// from the registry, whose order and words differ; a test keeps them in step.
const char* const kUsage[] = {
    "QuarnoImporter Version 2.1.1 June 28th 2013 ",
    " --fformat   [typefile]  (mandatory) Select file type: ascii, csv, votable, binary, qoz, "
    "gadget, xml, rawpoints, rawgrids, fitstable, fitsimage, hdf5, zeltra, ramses",
    "[pathfile] (mandatory) Absolute path file. Path must be the last command( "
    "/home/user/myfile.ascii)",
    "--out [filename]   (optional) Change default file name  and or directory ( --out "
    "/home/user/myfile.bin )  ",
    "--volume  (optional)  if you want a table for volume.Is mandatory if you want select cell "
    "size and/or computational cell size ",
    "--sizex [double] --sizey [double]  --sizez [double]  (optional)  if you want  select cell "
    "size(--sizex 1 --sizey 1  --sizez 1 ). If you use this command --volume is mandatory .If "
    "don't use this commands default size is 1 1 1 ",
    "--compx [double] --compy [double] --compz [double]  (optional)  if you want  select "
    "computational cell size. If the mathematical product of this tree values is different "
    "from field size the created output will be a table.",
    "--bigendian (optional) use this command only if 'gadget' and 'qoz' format file are big "
    "endian",
    "--double (optional) use this command only if the 'qoz' format file has double data type",
    "--npoints (optional) use this command only to set the number of points in the 'qoz' "
    "format file ",
    "--datasetlist  use this command only to select datasets in hdf5 file",
    "--hyperslab  use this command only to select dataset hyperslab in hdf5 file",
    "--history (optional) create an XML file which contains the history of operations "
    "performed (default create hist.xml file)",
    "--historyfile [filename]   (optional) Change default history file name  and or directory ",
};

} // namespace

CommandLine::CommandLine() : missingValue(unsetMissingValue()), textValue(unsetTextValue()) {}

void CommandLine::showHelp()
{
    std::cout << '\n';
    for (const char* line : kUsage)
        std::cout << line << "\n\n";
    std::cout << std::flush;
}

std::string CommandLine::resolvePath(const std::string& path) const
{
    if (baseDir.empty() || path.empty() || path[0] == '/' || isRemote(path))
        return path;
    return baseDir + path;
}

bool CommandLine::download(const std::string& url, const std::string& localPath,
                           std::string* actual, bool avoidWanted)
{
    const std::string name = getName(localPath);
    if (name.empty() || name == "." || name == "..") {
        std::cerr << "The URL " << redactUrl(url) << " names no file to download" << std::endl;
        return false;
    }
    const std::string wanted = resolvePath(localPath);
    std::string local = wanted;
    if (actual ? !remoteDownloadFresh(url, userPwd, wanted, avoidWanted, local)
               : !remoteDownloadFiles(url, userPwd, wanted))
        return false;
    downloads.push_back(local);
    // A fresh name lies in the same directory as the wanted one.
    if (actual)
        *actual = getDir(localPath) + getName(local);
    return true;
}

void CommandLine::removeDownloads()
{
    for (const std::string& path : downloads)
        std::remove(path.c_str());
    downloads.clear();
}

int CommandLine::parseOption(std::vector<std::string> arguments)
{
    const std::size_t n = arguments.size();
    if (n == 0)
        return -1;

    // Takes the value after option i; false after the "Error on" line when
    // there is none or (with the dash test) it starts with "-".
    const auto takeValue = [&](std::size_t& i, bool dashTest, bool echoValue,
                               std::string& value) {
        const std::string& option = arguments[i];
        if (i + 1 >= n || (dashTest && arguments[i + 1][0] == '-')) {
            std::cerr << "Error on " << option << " argument: "
                      << (echoValue && i + 1 < n ? arguments[i + 1] : "") << std::endl;
            return false;
        }
        value = arguments[++i];
        return true;
    };
    // The run of a multi-valued option: values up to the next option or the
    // input (the last element), which is never part of the run.
    const auto takeRun = [&](std::size_t& i, std::vector<std::string>& values) {
        std::string first;
        if (!takeValue(i, true, true, first))
            return false;
        values.assign(1, first);
        while (i + 1 < n - 1 && arguments[i + 1][0] != '-')
            values.push_back(arguments[++i]);
        return true;
    };

    // The options given that only some readers read, once each, in the
    // order given.
    const std::vector<std::string> specific = readerSpecificOptions();
    std::vector<std::string> givenSpecific;

    for (std::size_t i = 0; i < n; ++i) {
        const std::string& option = arguments[i];
        std::string value;
        if (i + 1 < n && std::find(specific.begin(), specific.end(), option) != specific.end() &&
            std::find(givenSpecific.begin(), givenSpecific.end(), option) == givenSpecific.end())
            givenSpecific.push_back(option);
        if (option == "--missingvalue") {
            if (!takeValue(i, false, true, value))
                return -1;
            if (!readNumber(option, value, missingValue))
                return -1;
        } else if (option == "--textvalue") {
            if (!takeValue(i, false, true, value))
                return -1;
            if (!readNumber(option, value, textValue))
                return -1;
        } else if (option == "--userpwd") {
            // The rejected value may be a password: it is never echoed.
            if (!takeValue(i, true, false, value))
                return -1;
            userPwd = value;
        } else if (option == "--volume") {
            tableOrVolume = "volume";
        } else if (option == "--fformat") {
            if (!takeValue(i, true, true, fileType))
                return -1;
        } else if (option == "--binaryheader") {
            if (!takeValue(i, true, true, binaryHeader))
                return -1;
        } else if (option == "--fitshdunum") {
            if (!takeValue(i, true, true, value))
                return -1;
            if (!readNumber(option, value, fitsHdu))
                return -1;
        } else if (option == "--bigendian") {
            endianity = "big";
        } else if (option == "--out") {
            if (i + 2 == n) {
                std::cerr << "Output file and input file cannot be have the same filename"
                          << std::endl;
                return -1;
            }
            if (!takeValue(i, true, true, outFile))
                return -1;
        } else if (option == "--sizex" || option == "--sizey" || option == "--sizez") {
            if (!takeValue(i, true, true, value))
                return -1;
            if (!readNumber(option, value, cellSize[option[6] - 'x']))
                return -1;
        } else if (option == "--compx" || option == "--compy" || option == "--compz") {
            if (!takeValue(i, true, true, value))
                return -1;
            if (!readNumber(option, value, cellComp[option[6] - 'x']))
                return -1;
        } else if (option == "--npoints") {
            if (!takeValue(i, true, true, value))
                return -1;
            if (!readNumber(option, value, nPoints))
                return -1;
        } else if (option == "--datasetlist") {
            std::vector<std::string> values;
            if (!takeRun(i, values))
                return -1;
            for (const std::string& name : values)
                datasetList += name + " ";
        } else if (option == "--hyperslab") {
            std::vector<std::string> values;
            if (!takeRun(i, values))
                return -1;
            // A value may hold several words, as a parameter file gives
            // them; a quoted dataset name stays one word.
            std::vector<std::string> words;
            for (const std::string& value : values) {
                const std::vector<std::string> split = splitDatasetWords(value);
                words.insert(words.end(), split.begin(), split.end());
            }
            std::string group;
            int inGroup = 0;
            for (const std::string& word : words) {
                group += quoteDatasetWord(word) + " ";
                if (++inGroup == 3) {
                    hyperslab.push_back(group);
                    group.clear();
                    inGroup = 0;
                }
            }
            if (inGroup > 0)
                hyperslab.push_back(group);
        } else if (option == "--double") {
            dataType = "double";
        } else if (option == "--VO") {
            if (!takeValue(i, true, true, vo))
                return -1;
        } else if (option == "--lfnout") {
            if (!takeValue(i, true, true, lfnOut))
                return -1;
            uploadLfn = true;
        } else if (option == "--se") {
            if (!takeValue(i, true, true, se))
                return -1;
        } else if (option == "--history") {
            history = true;
        } else if (option == "--historyfile") {
            history = true;
            if (!takeValue(i, true, true, historyFile))
                return -1;
        } else if (i + 1 < n) {
            // Not an option of the importer, and not the input (the last
            // element): said, then skipped, with the values that follow an
            // unknown option.
            if (option.size() > 1 && option[0] == '-' && !isNegativeNumber(option)) {
                std::cerr << "Warning: option " << option
                          << " is not known to QuarnoImporter; it is ignored" << std::endl;
                while (i + 2 < n && (arguments[i + 1].empty() || arguments[i + 1][0] != '-' ||
                                     isNegativeNumber(arguments[i + 1])))
                    ++i;
            } else {
                std::cerr << "Warning: argument " << option
                          << " belongs to no option; it is ignored" << std::endl;
            }
        }
    }

    // Said with the warnings about unknown options: a value the chosen
    // reader never looks at must not pass for one that was used.
    for (const std::string& option : givenSpecific)
        if (!readerReadsOption(fileType, option))
            std::cerr << "Warning: option " << option << " is not read by the " << fileType
                      << " reader; it is ignored" << std::endl;

    pathFile = arguments[n - 1];
    if (uploadLfn && !startsWith(lfnOut, "lfn://")) {
        std::cerr << "Invalid output logical file name: " << lfnOut << std::endl;
        return -1;
    }
    datasetList = trim(datasetList, " ");

    // Probed without creating anything in the user's directory.
    const std::string outDir = outFile != "nopath" ? getDir(outFile) : std::string();
    if (outFile != "nopath") {
        const std::string probe = resolvePath(outDir.empty() ? "." : outDir);
        if (access(probe.c_str(), W_OK | X_OK) != 0) {
            std::cerr << "Output file directory does not exist" << std::endl;
            return -1;
        }
        // The ".bin" added to a name without it would otherwise put the
        // table beside the directory under another name.
        std::error_code error;
        if (std::filesystem::is_directory(resolvePath(outFile), error)) {
            std::cerr << "The output " << outFile << " is a directory" << std::endl;
            return -1;
        }
    }

    if (isRemote(pathFile)) {
        const std::string url = pathFile;
        // A name taken in the output directory (by a file, or by the output
        // itself; for a binary input, by the header beside it too) gives a
        // fresh name: the input is fetched, never refused or put over a file.
        const std::string wanted = outDir + getName(url);
        const bool taken = samePath(resolvePath(wanted), resolvePath(settleOutputPath())) ||
                           (fileType == "binary" && binaryHeader == "noheader" &&
                            access(resolvePath(wanted + ".head").c_str(), F_OK) == 0);
        std::string local;
        if (!download(url, wanted, &local, taken)) {
            std::cerr << "Remote download failed" << std::endl;
            return -1;
        }
        pathFile = remoteFile = local;
        sourceUrl = url;
        if (fileType == "binary") {
            bool fetched = true;
            if (binaryHeader == "noheader") {
                fetched = download(url + ".head", local + ".head");
            } else if (isRemote(binaryHeader)) {
                const std::string headerUrl = binaryHeader;
                binaryHeader = outDir + getName(headerUrl);
                fetched = download(headerUrl, binaryHeader);
            }
            if (!fetched) {
                std::cerr << "Remote header download failed" << std::endl;
                return -1;
            }
        }
    }
    if (isRemote(binaryHeader)) {
        const std::string headerUrl = binaryHeader;
        binaryHeader = outDir + getName(headerUrl);
        if (!download(headerUrl, binaryHeader)) {
            std::cout << "Remote header download failed" << std::endl;
            return -1;
        }
    }
    if (startsWith(pathFile, "lfn://")) {
        // Refused by the download function with a message of its own.
        remoteDownloadFiles(pathFile, vo, resolvePath(outDir + getName(pathFile)));
        std::cerr << "Remote download failed" << std::endl;
        return -1;
    }

    if (tableOrVolume == "volume" &&
        (cellComp[0] <= 0 || cellComp[1] <= 0 || cellComp[2] <= 0) && fileType != "binary" &&
        fileType != "hdf5" && fileType != "fitsimage") {
        std::cerr << "A volume must  have valid x y and z mesh point dimensions" << std::endl;
        return -1;
    }
    // A ramses input names the stem of its files, never a file itself.
    if (fileType != "ramses") {
        const std::string kind = unreadableInputKind(resolvePath(pathFile));
        if (!kind.empty()) {
            std::cerr << "the path is incorrect, please try again  or --help for help : "
                      << pathFile << " is " << kind << std::endl;
            return -1;
        }
    }
    if (fileType != "fitstable" && fileType != "ramses" && fileType != "fitsimage") {
        std::ifstream input(resolvePath(pathFile));
        if (!input) {
            std::cerr << "the path is incorrect, please try again  or --help for help : "
                      << pathFile << std::endl;
            return -1;
        }
    }
    return 0;
}

void CommandLine::settleOutputParts(std::string& dir, std::string& name) const
{
    dir = outputDir;
    name = outputName;
    if (outFile == "nopath")
        return;
    if (outFile.find('/') == std::string::npos) {
        name = outFile;
        return;
    }
    dir = getDir(outFile);
    if (dir[0] != '/')
        dir = "./" + dir;
    name = getName(outFile);
}

std::string CommandLine::settleOutputPath() const
{
    std::string dir, name;
    settleOutputParts(dir, name);
    return dir + completeBinName(name);
}

} // namespace quarno
