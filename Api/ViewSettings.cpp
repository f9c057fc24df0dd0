// QV_Init, QV_Clean, QV_SetAtt, the in-memory registrations and the
// ray-tracer hand-over of the view family.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "ApiText.h"
#include "FileRegistry.h"
#include "RunGuard.h"
#include "TemporaryNames.h"
#include "ViewSettings.h"
#include "quarnoview.h"

namespace quarno {

namespace {

// Fills a QuarnoViewer record from a host program: attributes given as text, columns held in host
// memory and a parameter file for the ray-tracer. The record's flags are the shared state, indexed
// by attribute code minus 1000. QV_SetAtt raises the flag of a code and then hands the value to
// applyAttribute, where a refused value is reported and its flag taken down again. The
// registration functions test a request with checkRegistration before they change the record, then
// store names, row count and array pointers. QV_Init must come first, since the other calls read
// counts and flags from the record. Renderer keys also need QV_EnableKaleiro before them, because
// they are appended to the file it creates.
constexpr int kFirstCode = 1000;
constexpr int kLastCode = 1999;

// The index is not checked here: a code outside 1000 to 1999 would reach past the intended range,
// so QV_SetAtt tests the code first. Code 1005 gives flags[5]. The result is a reference, so
// callers assign through it.
int& flag(QuarnoViewer* viewer, int code) { return viewer->flags[code - kFirstCode]; }

std::string codeText(int code) { return std::to_string(code); }

// A text longer than its field is refused whole: a name cut short would
// name another column or file.
bool storeText(QuarnoViewer* viewer, int code, char* field, std::size_t width,
               const std::string& value)
{
    if (storeField(field, width, value))
        return true;
    // The limit reported is one less than the width because the field also holds the terminating
    // zero.
    reportLine("QV_SetAtt: the value of code " + codeText(code) + " is longer than " +
               std::to_string(width - 1) + " characters; attribute ignored");
    // QV_SetAtt raised this flag before the value was looked at; it must go down again, or the
    // attribute would count as set with the field's former text.
    flag(viewer, code) = 0;
    return false;
}

// Splits at white space. A text that is empty or blank gives an empty vector, which callers must
// test before they use the size minus one as an index.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> found;
    std::string word;
    while (in >> word)
        found.push_back(word);
    return found;
}

// Three name fields from the words of value: a missing word repeats the
// last one, an empty value gives three empty names. All three fit, or none
// is changed.
void storeWords(QuarnoViewer* viewer, int code, char* a, char* b, char* c, std::size_t width,
                const std::string& value)
{
    const std::vector<std::string> found = words(value);
    std::string names[3];
    // With "px py" the loop gives px, py, py; a fourth word would be ignored. The empty case is
    // tested first because found.size() - 1 would wrap round on an empty vector.
    for (int i = 0; i < 3; ++i)
        names[i] = found.empty() ? std::string()
                                 : found[static_cast<std::size_t>(i) < found.size() ? i
                                                                                    : found.size() - 1];
    for (const std::string& name : names)
        if (name.size() >= width) {
            storeText(viewer, code, a, width, name); // reports and clears the flag
            return;
        }
    // The width passed in is that of the first field and is used for the three of them, so the
    // fields of one group must be equally wide.
    storeField(a, width, names[0]);
    storeField(b, width, names[1]);
    storeField(c, width, names[2]);
}

// The comparison is exact, case included, so "Red" does not match "red" and an empty value matches
// none of the words.
bool keywordAllowed(const std::string& value, std::initializer_list<const char*> allowed)
{
    for (const char* word : allowed)
        if (value == word)
            return true;
    return false;
}

// On a refusal the field keeps its former word and the flag goes down. The refusal text is printed
// directly in front of the value, so it has to end with a blank.
void storeKeyword(QuarnoViewer* viewer, int code, char* field, std::size_t width,
                  const std::string& value, const char* refusal,
                  std::initializer_list<const char*> allowed)
{
    if (!keywordAllowed(value, allowed)) {
        reportLine(refusal + value);
        flag(viewer, code) = 0;
        return;
    }
    storeField(field, width, value);
}

// An initializer_list only refers to its array. Declared at namespace scope, the array lives as
// long as the list does, so the list can be handed to storeKeyword by value at any later time.
const std::initializer_list<const char*> kColours = {"yellow", "red",   "green", "blue",
                                                     "white",  "black", "cyan",  "violet"};

// Fields are filled in the order listed, and those beyond the numbers found keep their values. For
// QV_SET_CAMERA, "30 45" sets azimuth and elevation and leaves the zoom; "30 abc" sets azimuth 30
// and elevation 0 and also leaves the zoom.
template <typename T> void readInto(const std::string& value, std::initializer_list<T*> fields)
{
    std::vector<double> numbers;
    readNumberFields(value, fields.size(), numbers);
    std::size_t i = 0;
    for (T* field : fields) {
        if (i >= numbers.size())
            break;
        *field = static_cast<T>(numbers[i++]);
    }
}

// An int field takes the number read only when its whole part is an int
// (not NaN): converting any other is undefined. false leaves the field as
// it was; a value without a number is read as for the other fields.
bool readIntInto(const std::string& value, int* field)
{
    std::vector<double> numbers;
    readNumberFields(value, 1, numbers);
    if (numbers.empty())
        return true;
    // The bounds are open and one step outside int, because the conversion drops the fraction:
    // 2147483647.5 passes and becomes 2147483647, while 2147483648 is refused. The test is written
    // as a negated "inside" so that NaN, which fails both comparisons, is refused as well.
    if (!(numbers[0] > INT_MIN - 1.0 && numbers[0] < INT_MAX + 1.0))
        return false;
    *field = static_cast<int>(numbers[0]);
    return true;
}

// A NaN fails both comparisons and is returned as it came.
double clamp(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

// The key of each renderer code in the ray-tracer's parameter file; null
// for the codes that write no line.
const char* rendererKey(int code)
{
    switch (code) {
    case QV_SET_INTENSITYLOG: return "intensity_log0";
    case QV_SET_INTENSITYMIN: return "intensity_min0";
    case QV_SET_INTENSITYMAX: return "intensity_max0";
    case QV_SET_SIZEFIX: return "size_fix0";
    case QV_SET_SIZEFAC: return "size_fac0";
    case QV_SET_COLORISVECTOR: return "color_is_vector0";
    case QV_SET_XRES: return "xres";
    case QV_SET_YRES: return "yres";
    case QV_SET_FOV: return "fov";
    case QV_SET_GRAYABSORPTION: return "gray_absorption";
    case QV_SET_BRIGHTNESS: return "brightness0";
    case QV_SET_COLORLOG: return "color_log0";
    case QV_SET_SKYX: return "sky_x";
    case QV_SET_SKYY: return "sky_y";
    case QV_SET_SKYZ: return "sky_z";
    default: return nullptr;
    }
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped: if 12
// of 30 bytes are taken, the next call starts at byte 12 with 18 left. An interrupted call is
// repeated; a result of 0 counts as failure, so the loop cannot spin without progress.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Adds "key=value" to the end of the renderer's file. Setting the same code twice leaves both
// lines there, the later one below. A code without a key returns quietly and keeps its flag.
void appendRendererKey(QuarnoViewer* viewer, int code, const std::string& value)
{
    const char* key = rendererKey(code);
    if (!key)
        return;
    const std::string file =
        fieldText(viewer->kaleiroParameterFile, sizeof viewer->kaleiroParameterFile);
    if (file.empty()) {
        reportLine("QV_SetAtt: code " + codeText(code) +
                   " needs a renderer parameter file; call QV_EnableKaleiro first");
        flag(viewer, code) = 0;
        return;
    }
    // One value, one line: a line end inside it would add keys of its own.
    if (value.find_first_of("\r\n") != std::string::npos) {
        reportLine("QV_SetAtt: the value of code " + codeText(code) +
                   " holds a line end; attribute ignored");
        flag(viewer, code) = 0;
        return;
    }
    // The whole text is built before the file is opened. QV_SET_COLORLOG carries its value to two
    // keys, so "1" gives the lines color_log0=1 and color_asinh0=1.
    std::string lines = std::string(key) + "=" + value + "\n";
    if (code == QV_SET_COLORLOG)
        lines += "color_asinh0=" + value + "\n";
    // The file was made by QV_EnableKaleiro; it is never created here, so
    // a file that QV_Clean removed is not brought back unregistered.
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    bool written = fd >= 0 && writeAll(fd, lines);
    // The result of close counts too, since some file systems report a failed write only there.
    // The descriptor is closed whether or not writeAll succeeded.
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written) {
        reportLine("QV_SetAtt: cannot write the renderer parameter file " + file + ": " +
                   std::strerror(errno));
        flag(viewer, code) = 0;
    }
}

// Runs with the flag of the code already raised by QV_SetAtt. A case that accepts its value just
// stores it; a case that refuses must clear the flag itself. A new attribute that takes a value
// needs a case here, otherwise its text is dropped and just the flag remains.
void applyAttribute(QuarnoViewer* v, int code, const std::string& value)
{
    switch (code) {
    // QV_Clean zeroes the flags, including the one QV_SetAtt has just raised for this code.
    case QV_SET_CLEAN: QV_Clean(v); return;
    case QV_SET_XYZ:
        storeWords(v, code, v->xField, v->yField, v->zField, sizeof v->xField, value);
        return;
    case QV_SET_VXYZ:
        storeWords(v, code, v->vxField, v->vyField, v->vzField, sizeof v->vxField, value);
        return;
    case QV_SET_COLORSCALAR: storeText(v, code, v->colorScalar, sizeof v->colorScalar, value); return;
    case QV_SET_SLICE:
        // Slice, isosurface and volume rendering exclude one another: choosing one takes down the
        // flags of the other two, so the last one set wins. The value is not read.
        flag(v, QV_SET_ISOSURFACE) = 0;
        flag(v, QV_SET_VRENDERING) = 0;
        return;
    case QV_SET_ISOSURFACE:
        flag(v, QV_SET_SLICE) = 0;
        flag(v, QV_SET_VRENDERING) = 0;
        return;
    case QV_SET_VRENDERING:
        flag(v, QV_SET_SLICE) = 0;
        flag(v, QV_SET_ISOSURFACE) = 0;
        return;
    case QV_SET_COLORTABLE: storeText(v, code, v->colorTable, sizeof v->colorTable, value); return;
    case QV_SET_VRENDERINGFIELD:
        // The name goes into two fields, so its length is tested against colorScalar before either
        // is written. It replaces a name given earlier by QV_SET_COLORSCALAR, which makes the
        // order of those two calls matter.
        if (value.size() >= sizeof v->colorScalar) {
            storeText(v, code, v->vRenderingField, sizeof v->vRenderingField, value);
            return;
        }
        storeField(v->vRenderingField, sizeof v->vRenderingField, value);
        storeField(v->colorScalar, sizeof v->colorScalar, value);
        return;
    case QV_SET_SLICEFIELD: storeText(v, code, v->sliceField, sizeof v->sliceField, value); return;
    case QV_SET_ISOSURFACEFIELD:
        storeText(v, code, v->isosurfaceField, sizeof v->isosurfaceField, value);
        return;
    case QV_SET_SLICEPLANE:
        storeKeyword(v, code, v->slicePlane, sizeof v->slicePlane, value,
                     "Invalid value QV_SET_SLICEPLANE ", {"x", "y", "z"});
        return;
    case QV_SET_SLICEPOSITION:
        storeText(v, code, v->slicePosition, sizeof v->slicePosition, value);
        return;
    case QV_SET_OUT: storeText(v, code, v->outputName, sizeof v->outputName, value); return;
    case QV_SET_CAMAZIM: readInto<double>(value, {&v->camAzimuth}); return;
    case QV_SET_CAMELEV: readInto<double>(value, {&v->camElevation}); return;
    case QV_SET_ZOOM: readInto<double>(value, {&v->zoom}); return;
    case QV_SET_CAMERA: readInto<double>(value, {&v->camAzimuth, &v->camElevation, &v->zoom}); return;
    case QV_SET_IMAGESIZE:
        storeKeyword(v, code, v->imageSize, sizeof v->imageSize, value,
                     "Invalid value QV_SET_IMAGESIZE ", {"small", "medium", "large"});
        return;
    case QV_SET_BACKCOLOR:
        storeKeyword(v, code, v->backColor, sizeof v->backColor, value,
                     "Invalid value QV_SET_BACKCOLOR ", kColours);
        return;
    case QV_SET_ONECOLOR:
        storeKeyword(v, code, v->oneColor, sizeof v->oneColor, value,
                     "Invalid value QV_SET_ONECOLOR ", kColours);
        return;
    case QV_SET_COLORRANGE: readInto<float>(value, {&v->colorRangeFrom, &v->colorRangeTo}); return;
    case QV_SET_COLORRANGEFROM: readInto<float>(value, {&v->colorRangeFrom}); return;
    case QV_SET_COLORRANGETO: readInto<float>(value, {&v->colorRangeTo}); return;
    case QV_SET_STEREO:
        storeKeyword(v, code, v->stereoMode, sizeof v->stereoMode, value,
                     "Invalid value QV_SET_STEREO ", {"RedBlue", "CrystalEyes", "Anaglyph"});
        return;
    case QV_SET_ANAGLYPHMASK:
        storeText(v, code, v->anaglyphMask, sizeof v->anaglyphMask, value);
        return;
    case QV_SET_ANAGLYPHSAT:
        readInto<float>(value, {&v->anaglyphSaturation});
        // Clamped after reading, so "1.7" becomes 1. With a blank value the field keeps its former
        // number, and that number is clamped instead.
        v->anaglyphSaturation = static_cast<float>(clamp(v->anaglyphSaturation, 0.0, 1.0));
        return;
    case QV_SET_CYCLEOFFSET:
        // A refused number leaves the former offset in place; just the flag is cleared.
        if (!readIntInto(value, &v->cycleOffset)) {
            reportLine("QV_SetAtt: the value of code " + codeText(code) +
                       " is no number of int range; attribute ignored");
            flag(v, code) = 0;
        }
        return;
    case QV_SET_GLYPHS:
        storeKeyword(v, code, v->glyphs, sizeof v->glyphs, value, "Invalid value QV_SET_GLYPHS ",
                     {"pixel", "sphere", "cone", "cylinder", "cube"});
        return;
    case QV_SET_RADIUS: readInto<double>(value, {&v->radius}); return;
    case QV_SET_HEIGHT: readInto<double>(value, {&v->height}); return;
    case QV_SET_RADIUSSCALAR: storeText(v, code, v->radiusScalar, sizeof v->radiusScalar, value); return;
    case QV_SET_HEIGHTSCALAR: storeText(v, code, v->heightScalar, sizeof v->heightScalar, value); return;
    case QV_SET_OPACITY: readInto<double>(value, {&v->opacity}); return;
    case QV_SET_OPACITYTF:
        readInto<float>(value, {&v->opacityTF[0], &v->opacityTF[1], &v->opacityTF[2]});
        return;
    case QV_SET_ISOSURFACEVALUE:
        readInto<double>(value, {&v->isosurfaceValue});
        v->isosurfaceValue = clamp(v->isosurfaceValue, 0.0, 255.0);
        return;
    case QV_SET_ISOSMOOTH: storeText(v, code, v->isoSmooth, sizeof v->isoSmooth, value); return;
    case QV_SET_SLICEPLANEPOINT:
        storeText(v, code, v->slicePlanePoint, sizeof v->slicePlanePoint, value);
        return;
    case QV_SET_SLICEPLANENORMAL:
        storeText(v, code, v->slicePlaneNormal, sizeof v->slicePlaneNormal, value);
        return;
    case QV_SET_VECTORSCALEFACTOR: readInto<double>(value, {&v->vectorScaleFactor}); return;
    case QV_SET_VECTORSCALE:
        // The fraction is dropped before the test, so "1.9" is accepted as 1. A blank value
        // changes nothing and the number already held is tested. Unlike the cycle offset, a
        // refused value does not leave the old number: the field becomes -1.
        if (!readIntInto(value, &v->vectorScale) ||
            (v->vectorScale != 0 && v->vectorScale != 1)) {
            reportLine("Invalid QV_SET_VECTORSCALE value " + value);
            v->vectorScale = -1;
            flag(v, code) = 0;
        }
        return;
    case QV_SET_CLEARINTERNAL:
        // With QV_SET_INTERNAL down, QV_SET_PATH is accepted again.
        for (int internal : {QV_SET_INTERNAL, QV_SET_INTERNALXYZ, QV_SET_INTERNALVECT,
                             QV_SET_INTERNALCOLORSCALAR, QV_SET_INTERNALRADIUSSCALAR,
                             QV_SET_INTERNALHEIGHTSCALAR, QV_SET_INTERNALVOLUME})
            flag(v, internal) = 0;
        return;
    case QV_SET_VO: storeText(v, code, v->vo, sizeof v->vo, value); return;
    case QV_SET_LFNOUT: storeText(v, code, v->lfnOut, sizeof v->lfnOut, value); return;
    case QV_SET_SE: storeText(v, code, v->se, sizeof v->se, value); return;
    case QV_SET_PATH:
        // Columns registered from memory take precedence over a table path. The path is refused
        // until QV_SET_CLEARINTERNAL or QV_Clean takes the QV_SET_INTERNAL flag down.
        if (flag(v, QV_SET_INTERNAL) == 1) {
            reportLine("SET_INTERNAL is present. SET_PATH ignored");
            flag(v, code) = 0;
            return;
        }
        storeText(v, code, v->tablePath, sizeof v->tablePath, value);
        return;
    case QV_SET_CAMPOS:
        readInto<double>(value, {&v->camPos[0], &v->camPos[1], &v->camPos[2]});
        return;
    case QV_SET_CAMFP:
        readInto<double>(value, {&v->camFocalPoint[0], &v->camFocalPoint[1], &v->camFocalPoint[2]});
        return;
    case QV_SET_CLIPRANGE: readInto<double>(value, {&v->clipRange[0], &v->clipRange[1]}); return;
    default:
        // Relies on the renderer codes being numbered between these two. A new code inside the
        // range also needs a key in rendererKey to write a line; codes outside it that have no
        // case are plain switches, with the flag as their whole effect.
        if (code >= QV_SET_INTENSITYLOG && code <= QV_SET_SKYZ)
            appendRendererKey(v, code, value);
        return;
    }
}

} // namespace

// White space is the separator: "30,45" gives 30 and then 0, because no number begins at the
// comma. The vector is emptied first and may come back shorter than count, so callers must check
// its size.
void readNumberFields(const std::string& text, std::size_t count, std::vector<double>& numbers)
{
    numbers.clear();
    const char* at = text.c_str();
    while (numbers.size() < count) {
        // strtod would skip this white space itself, but then a trailing blank could not be told
        // from a bad word: "30 " would give an extra 0 where the next field should keep its value.
        while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f' ||
               *at == '\v')
            ++at;
        if (*at == '\0')
            return; // this field and the ones after it keep their values
        char* end = nullptr;
        const double number = std::strtod(at, &end);
        // strtod leaves end at the start when it converts nothing. Stopping here also keeps the
        // loop from trying the same place again.
        if (end == at) {
            numbers.push_back(0.0); // no number where one belongs: 0, the rest kept
            return;
        }
        numbers.push_back(number);
        at = end;
    }
}

} // namespace quarno

using namespace quarno;

// Must run before the record's first use, as the registrations trust nCols and nRows. It forgets
// the record's former contents without removing files registered for it; QV_Clean does that.
extern "C" int QV_Init(QuarnoViewer* viewer)
{
    if (!argumentsGiven("QV_Init", {{"record", viewer}}))
        return 1;
    // Every field is cleared, not only the flags: nothing a record held
    // before can turn into an option or a renderer file.
    std::memset(viewer, 0, sizeof *viewer);
    storeField(viewer->cycleFile, sizeof viewer->cycleFile,
               drawTemporaryName(kSecondStamp, "_cycle.par"));
    return 0;
}

// Files are looked up by the address of the record, the same key QV_EnableKaleiro registers them
// under. Apart from the flags, the record's fields are left as they are.
extern "C" int QV_Clean(QuarnoViewer* viewer)
{
    if (!argumentsGiven("QV_Clean", {{"record", viewer}}))
        return 1;
    std::memset(viewer->flags, 0, sizeof viewer->flags);
    viewFiles().removeFilesOf(viewer);
    return 0;
}

extern "C" int QV_SetAtt(QuarnoViewer* viewer, int code, const char* value)
{
    if (!argumentsGiven("QV_SetAtt", {{"record", viewer}}))
        return 1;
    // This test guards the flags array, since flag() subtracts 1000 without looking.
    if (code < kFirstCode || code > kLastCode) {
        reportLine("Invalid QV_SetAtt parameter code: " + codeText(code));
        reportLine("SetAtt ignored" + codeText(code));
        return 1;
    }
    // Raised before the value is applied, not after: applyAttribute may clear it on a refusal or
    // through QV_SET_CLEAN, and raising it later would undo that.
    flag(viewer, code) = 1;
    // A null value counts as empty text: a text attribute is emptied, a number attribute keeps its
    // value, and a keyword attribute is refused.
    applyAttribute(viewer, code, value ? std::string(value) : std::string());
    return 0;
}

// ---- Tables in memory ----

namespace {

// The column registered under name, or -1.
int registeredIndex(const QuarnoViewer* v, const std::string& name)
{
    // Bounded by the array size as well as by nCols, so a count that is too large cannot lead the
    // search past the names.
    for (int i = 0; i < v->nCols && i < QV_MAX_COLUMNS; ++i)
        if (name == fieldText(v->columnNames[i], sizeof v->columnNames[i]))
            return i;
    return -1;
}

// Makes its tests without changing the record, so a refused call leaves it as it was. With
// rowsFixed false the row count is not compared with the registered columns; a negative count is
// refused either way.
bool checkRegistration(QuarnoViewer* v, const char* function,
                       const std::vector<std::string>& names, int rows, bool rowsFixed)
{
    // An upper bound: a new name given twice in one call counts twice, though registerColumn gives
    // it one place. nCols therefore cannot pass QV_MAX_COLUMNS.
    int fresh = 0;
    for (const std::string& name : names)
        if (registeredIndex(v, name) < 0)
            ++fresh;
    if (v->nCols + fresh > QV_MAX_COLUMNS) {
        reportLine(std::string(function) + ": the record holds at most " +
                   std::to_string(QV_MAX_COLUMNS) + " columns; nothing registered");
        return false;
    }
    for (const std::string& name : names)
        if (name.size() >= sizeof v->columnNames[0]) {
            reportLine(std::string(function) + ": column name longer than " +
                       std::to_string(sizeof v->columnNames[0] - 1) +
                       " characters; nothing registered");
            return false;
        }
    // The count is compared only when columns are registered and nRows is not 0; before that, the
    // first registration is free to choose it.
    if (rows < 0 || (rowsFixed && v->nRows != 0 && v->nCols > 0 && rows != v->nRows)) {
        reportLine(std::string(function) + ": " + std::to_string(rows) +
                   " values where the registered columns hold " + std::to_string(v->nRows) +
                   "; nothing registered");
        return false;
    }
    return true;
}

// Follows the rule of storeWords, so the same text gives the same three names here and through
// QV_SET_XYZ.
std::vector<std::string> threeNames(const char* text)
{
    const std::vector<std::string> found = words(text ? text : "");
    std::vector<std::string> names(3);
    for (std::size_t i = 0; i < 3; ++i)
        names[i] = found.empty() ? std::string() : found[i < found.size() ? i : found.size() - 1];
    return names;
}

// A name registered again takes the new array in its old place: the
// viewer finds columns by name, so a second column of that name would
// never be read.
void registerColumn(QuarnoViewer* v, float* data, const std::string& name)
{
    const int existing = registeredIndex(v, name);
    if (existing >= 0) {
        // Only the pointer is kept. The array stays the host's and must outlive its use through
        // this record.
        v->columnData[existing] = data;
        return;
    }
    // Room and name length are not tested again here; checkRegistration must have accepted the
    // name first. nCols goes up last because it is the index of the new place until then.
    storeField(v->columnNames[v->nCols], sizeof v->columnNames[0], name);
    v->columnData[v->nCols] = data;
    ++v->nCols;
}

int setTriple(QuarnoViewer* v, const char* function, float* a, float* b, float* c,
              const char* names, int nPoints, bool coordinates)
{
    if (!argumentsGiven(function, {{"record", v}, {"first array", a}, {"second array", b},
                                   {"third array", c}, {"names", names}}))
        return 1;
    const std::vector<std::string> three = threeNames(names);
    // The coordinates fix the row count; vectors must match what is there.
    if (!checkRegistration(v, function, three, nPoints, !coordinates))
        return 1;
    if (coordinates) {
        // The comparison that checkRegistration was told to leave out for coordinates. It stands
        // before the first change to the record, so a refusal leaves flags and fields untouched.
        if (v->nCols > 0 && v->nRows != 0 && nPoints != v->nRows) {
            reportLine(std::string(function) + ": " + std::to_string(nPoints) +
                       " values where the registered columns hold " + std::to_string(v->nRows) +
                       "; nothing registered");
            return 1;
        }
        // Coordinates from memory take the place of a table path set earlier. Vectors and scalars
        // leave that flag alone.
        flag(v, QV_SET_PATH) = 0;
        flag(v, QV_SET_INTERNALXYZ) = 1;
        v->nRows = nPoints;
        storeField(v->xField, sizeof v->xField, three[0]);
        storeField(v->yField, sizeof v->yField, three[1]);
        storeField(v->zField, sizeof v->zField, three[2]);
    } else {
        flag(v, QV_SET_INTERNALVECT) = 1;
        flag(v, QV_SET_VECTOR) = 1;
        // Vectors may be registered before the coordinates; they then set the row count, and the
        // coordinates that follow must match it.
        if (v->nRows == 0)
            v->nRows = nPoints;
        storeField(v->vxField, sizeof v->vxField, three[0]);
        storeField(v->vyField, sizeof v->vyField, three[1]);
        storeField(v->vzField, sizeof v->vzField, three[2]);
    }
    flag(v, QV_SET_INTERNAL) = 1;
    registerColumn(v, a, three[0]);
    registerColumn(v, b, three[1]);
    registerColumn(v, c, three[2]);
    return 0;
}

// field names the record's text field of the column, so that a null record
// is refused before any field of it is reached.
int setScalar(QuarnoViewer* v, const char* function, int ownFlag,
              char (QuarnoViewer::*field)[256], float* data, const char* name, int nPoints)
{
    if (!argumentsGiven(function, {{"record", v}, {"array", data}, {"name", name}}))
        return 1;
    const std::string text = name ? name : "";
    if (!checkRegistration(v, function, {text}, nPoints, true))
        return 1;
    flag(v, QV_SET_INTERNAL) = 1;
    flag(v, ownFlag) = 1;
    if (v->nRows == 0)
        v->nRows = nPoints;
    // The pointer to member keeps the array type, so sizeof gives the full 256 characters and not
    // the size of a pointer.
    storeField(v->*field, sizeof(v->*field), text);
    registerColumn(v, data, text);
    return 0;
}

} // namespace

extern "C" int QV_SetXYZ(QuarnoViewer* v, float* x, float* y, float* z, const char* names,
                         int nPoints)
{
    return setTriple(v, "QV_SetXYZ", x, y, z, names, nPoints, true);
}

// Also raises QV_SET_VECTOR, which QV_SetXYZ does not touch.
extern "C" int QV_SetVect(QuarnoViewer* v, float* vx, float* vy, float* vz, const char* names,
                          int nPoints)
{
    return setTriple(v, "QV_SetVect", vx, vy, vz, names, nPoints, false);
}

extern "C" int QV_SetColorScalar(QuarnoViewer* v, float* values, const char* name, int nPoints)
{
    return setScalar(v, "QV_SetColorScalar", QV_SET_INTERNALCOLORSCALAR,
                     &QuarnoViewer::colorScalar, values, name, nPoints);
}

extern "C" int QV_SetRadiusScalar(QuarnoViewer* v, float* values, const char* name, int nPoints)
{
    return setScalar(v, "QV_SetRadiusScalar", QV_SET_INTERNALRADIUSSCALAR,
                     &QuarnoViewer::radiusScalar, values, name, nPoints);
}

extern "C" int QV_SetHeightScalar(QuarnoViewer* v, float* values, const char* name, int nPoints)
{
    return setScalar(v, "QV_SetHeightScalar", QV_SET_INTERNALHEIGHTSCALAR,
                     &QuarnoViewer::heightScalar, values, name, nPoints);
}

extern "C" int QV_SetVolume(QuarnoViewer* v, float* values, const char* name,
                            const char* cellCounts, const char* cellSizes)
{
    if (!argumentsGiven("QV_SetVolume", {{"record", v}, {"array", values}, {"name", name},
                                         {"cell counts", cellCounts}, {"cell sizes", cellSizes}}))
        return 1;
    const std::string text = name;
    // The array comes without a row count, so 0 is passed and no comparison is made; the count
    // follows from the cells below.
    if (!checkRegistration(v, "QV_SetVolume", {text}, 0, false))
        return 1;
    flag(v, QV_SET_PATH) = 0;
    flag(v, QV_SET_INTERNAL) = 1;
    flag(v, QV_SET_INTERNALVOLUME) = 1;
    // One volume name serves rendering, isosurface and slice alike, replacing names set earlier
    // for any of the three.
    storeField(v->vRenderingField, sizeof v->vRenderingField, text);
    storeField(v->isosurfaceField, sizeof v->isosurfaceField, text);
    storeField(v->sliceField, sizeof v->sliceField, text);
    registerColumn(v, values, text);
    readInto<double>(cellCounts, {&v->compSize[0], &v->compSize[1], &v->compSize[2]});
    // Has to follow the reading of the cell counts: "32 32 32" gives 32768 rows, and a scalar of
    // 1000 values registered afterwards is refused. A count missing from the text keeps the value
    // already in compSize and enters the product.
    v->nRows = static_cast<int>(v->compSize[0] * v->compSize[1] * v->compSize[2]);
    readInto<double>(cellSizes, {&v->cellSize[0], &v->cellSize[1], &v->cellSize[2]});
    return 0;
}

// ---- Ray-tracer hand-over ----

extern "C" int QV_EnableKaleiro(QuarnoViewer* v)
{
    if (!argumentsGiven("QV_EnableKaleiro", {{"record", v}}))
        return 1;
    // Created now, exclusively: the renderer keys append to a file that is
    // the record's own.
    const std::string file = createTemporaryFile(kMinuteStamp, "_kaleiro.par");
    // The name must also fit its field. When the file exists but its name cannot be stored, it is
    // unlinked below, as it is not yet registered and QV_Clean would not find it.
    if (file.empty() || !storeField(v->kaleiroParameterFile, sizeof v->kaleiroParameterFile, file)) {
        reportLine(std::string("QV_EnableKaleiro: cannot create the renderer parameter file: ") +
                   std::strerror(errno));
        if (!file.empty())
            unlink(file.c_str());
        return 1;
    }
    // From here QV_Clean removes the file. A second call creates another file, and later renderer
    // keys go to that one.
    viewFiles().add(v, file);
    flag(v, QV_SET_KALEIRO) = 1;
    // The ray-tracer and the QV_SET_VOLUME flag exclude each other at this point; a later
    // QV_SetAtt may raise that flag again.
    flag(v, QV_SET_VOLUME) = 0;
    return 0;
}
