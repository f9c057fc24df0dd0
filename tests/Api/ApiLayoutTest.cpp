/* The record layouts of quarno.h, checked at compile time by a C++ compiler:
 * every field at its offset with its width, and every record's size, as
 * hosts built against the published layout expect them (x86_64); and every
 * null pointer the header lets a host pass, refused with one line. */
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ApiTables.h"
#include "HostCheck.h"
#include "quarno.h"

namespace quarno {}
using namespace quarno;

// Offsets and sizes are pinned separately because neither implies the other: a field that shrinks
// before an aligned neighbour can leave the later offsets as they were, and two swapped fields of
// equal size keep the record's total. A failed assertion stops the build with a message naming the
// field, so a mismatch never gets as far as a running test.
static_assert(offsetof(ImporterEnv, flags) == 0, "ImporterEnv.flags offset");
// The null pointer here is never followed. The operand of sizeof is not evaluated, so the cast
// only serves to name the member's type without needing an object of the record.
static_assert(sizeof((((ImporterEnv*)0)->flags)) == 4000, "ImporterEnv.flags size");
static_assert(offsetof(ImporterEnv, fformat) == 4000, "ImporterEnv.fformat offset");
static_assert(sizeof((((ImporterEnv*)0)->fformat)) == 64, "ImporterEnv.fformat size");
// The 4000 bytes of flags and the 64 of fformat put filepath at 4064. FilterEnv opens with the
// same three widths, 4000, 64 and 256, under other names, but the two records part further on and
// are not interchangeable.
static_assert(offsetof(ImporterEnv, filepath) == 4064, "ImporterEnv.filepath offset");
static_assert(sizeof((((ImporterEnv*)0)->filepath)) == 256, "ImporterEnv.filepath size");
static_assert(offsetof(ImporterEnv, out) == 4320, "ImporterEnv.out offset");
static_assert(sizeof((((ImporterEnv*)0)->out)) == 256, "ImporterEnv.out size");
static_assert(offsetof(ImporterEnv, userpwd) == 4576, "ImporterEnv.userpwd offset");
static_assert(sizeof((((ImporterEnv*)0)->userpwd)) == 256, "ImporterEnv.userpwd size");
static_assert(offsetof(ImporterEnv, binaryheader) == 4832, "ImporterEnv.binaryheader offset");
static_assert(sizeof((((ImporterEnv*)0)->binaryheader)) == 256, "ImporterEnv.binaryheader size");
// Four fields of 256 bytes end here, 4064 + 4 * 256 = 5088, and five of 512 bytes follow, which
// bring comp to 5088 + 5 * 512 = 7648. Widening one of them moves each field after it, so a host
// compiled against the old offsets would read the wrong bytes.
static_assert(offsetof(ImporterEnv, datasetlist) == 5088, "ImporterEnv.datasetlist offset");
static_assert(sizeof((((ImporterEnv*)0)->datasetlist)) == 512, "ImporterEnv.datasetlist size");
static_assert(offsetof(ImporterEnv, hyperslab) == 5600, "ImporterEnv.hyperslab offset");
static_assert(sizeof((((ImporterEnv*)0)->hyperslab)) == 512, "ImporterEnv.hyperslab size");
static_assert(offsetof(ImporterEnv, VO) == 6112, "ImporterEnv.VO offset");
static_assert(sizeof((((ImporterEnv*)0)->VO)) == 512, "ImporterEnv.VO size");
static_assert(offsetof(ImporterEnv, lfnout) == 6624, "ImporterEnv.lfnout offset");
static_assert(sizeof((((ImporterEnv*)0)->lfnout)) == 512, "ImporterEnv.lfnout size");
static_assert(offsetof(ImporterEnv, se) == 7136, "ImporterEnv.se offset");
static_assert(sizeof((((ImporterEnv*)0)->se)) == 512, "ImporterEnv.se size");
// comp and size take 12 bytes each and the two values after them 4 each, which adds up to 32 and
// brings npoints to 7680. That is a multiple of 8, so the 8-byte field needs no padding in front
// of it.
static_assert(offsetof(ImporterEnv, comp) == 7648, "ImporterEnv.comp offset");
static_assert(sizeof((((ImporterEnv*)0)->comp)) == 12, "ImporterEnv.comp size");
static_assert(offsetof(ImporterEnv, size) == 7660, "ImporterEnv.size offset");
static_assert(sizeof((((ImporterEnv*)0)->size)) == 12, "ImporterEnv.size size");
static_assert(offsetof(ImporterEnv, missingvalue) == 7672, "ImporterEnv.missingvalue offset");
static_assert(sizeof((((ImporterEnv*)0)->missingvalue)) == 4, "ImporterEnv.missingvalue size");
static_assert(offsetof(ImporterEnv, textvalue) == 7676, "ImporterEnv.textvalue offset");
static_assert(sizeof((((ImporterEnv*)0)->textvalue)) == 4, "ImporterEnv.textvalue size");
static_assert(offsetof(ImporterEnv, npoints) == 7680, "ImporterEnv.npoints offset");
static_assert(sizeof((((ImporterEnv*)0)->npoints)) == 8, "ImporterEnv.npoints size");
// The last field ends at 7680 + 8 = 7688, exactly the record's size, so there is no padding at the
// tail. A field appended to the record would leave the offsets above intact and be caught by this
// line alone.
static_assert(sizeof(ImporterEnv) == 7688, "ImporterEnv size");
static_assert(offsetof(FilterEnv, flags) == 0, "FilterEnv.flags offset");
static_assert(sizeof((((FilterEnv*)0)->flags)) == 4000, "FilterEnv.flags size");
static_assert(offsetof(FilterEnv, op) == 4000, "FilterEnv.op offset");
static_assert(sizeof((((FilterEnv*)0)->op)) == 64, "FilterEnv.op size");
// Eleven fields of 256 bytes run from here to infilesB, and 4064 + 11 * 256 = 6880 is where
// numbinA begins. Since their widths are equal, exchanging two of them would change no size at
// all; only the offset assertions tell them apart.
static_assert(offsetof(FilterEnv, file) == 4064, "FilterEnv.file offset");
static_assert(sizeof((((FilterEnv*)0)->file)) == 256, "FilterEnv.file size");
static_assert(offsetof(FilterEnv, field) == 4320, "FilterEnv.field offset");
static_assert(sizeof((((FilterEnv*)0)->field)) == 256, "FilterEnv.field size");
static_assert(offsetof(FilterEnv, outcol) == 4576, "FilterEnv.outcol offset");
static_assert(sizeof((((FilterEnv*)0)->outcol)) == 256, "FilterEnv.outcol size");
static_assert(offsetof(FilterEnv, start) == 4832, "FilterEnv.start offset");
static_assert(sizeof((((FilterEnv*)0)->start)) == 256, "FilterEnv.start size");
static_assert(offsetof(FilterEnv, out) == 5088, "FilterEnv.out offset");
static_assert(sizeof((((FilterEnv*)0)->out)) == 256, "FilterEnv.out size");
static_assert(offsetof(FilterEnv, newnames) == 5344, "FilterEnv.newnames offset");
static_assert(sizeof((((FilterEnv*)0)->newnames)) == 256, "FilterEnv.newnames size");
static_assert(offsetof(FilterEnv, out2) == 5600, "FilterEnv.out2 offset");
static_assert(sizeof((((FilterEnv*)0)->out2)) == 256, "FilterEnv.out2 size");
static_assert(offsetof(FilterEnv, points) == 5856, "FilterEnv.points offset");
static_assert(sizeof((((FilterEnv*)0)->points)) == 256, "FilterEnv.points size");
static_assert(offsetof(FilterEnv, volume) == 6112, "FilterEnv.volume offset");
static_assert(sizeof((((FilterEnv*)0)->volume)) == 256, "FilterEnv.volume size");
static_assert(offsetof(FilterEnv, infilesA) == 6368, "FilterEnv.infilesA offset");
static_assert(sizeof((((FilterEnv*)0)->infilesA)) == 256, "FilterEnv.infilesA size");
static_assert(offsetof(FilterEnv, infilesB) == 6624, "FilterEnv.infilesB offset");
static_assert(sizeof((((FilterEnv*)0)->infilesB)) == 256, "FilterEnv.infilesB size");
// The two numbin fields differ in width, 20 bytes for A and 256 for B, although their names pair
// them. Code that fills both must take the limit from each field's own sizeof; the larger limit
// applied to numbinA would run on into numbinB, which starts at 6900.
static_assert(offsetof(FilterEnv, numbinA) == 6880, "FilterEnv.numbinA offset");
static_assert(sizeof((((FilterEnv*)0)->numbinA)) == 20, "FilterEnv.numbinA size");
static_assert(offsetof(FilterEnv, numbinB) == 6900, "FilterEnv.numbinB offset");
static_assert(sizeof((((FilterEnv*)0)->numbinB)) == 256, "FilterEnv.numbinB size");
static_assert(offsetof(FilterEnv, center) == 7156, "FilterEnv.center offset");
static_assert(sizeof((((FilterEnv*)0)->center)) == 256, "FilterEnv.center size");
static_assert(offsetof(FilterEnv, radius) == 7412, "FilterEnv.radius offset");
static_assert(sizeof((((FilterEnv*)0)->radius)) == 256, "FilterEnv.radius size");
// The three 512-byte fields VO, lfnout and se stand in the same order as in ImporterEnv, but there
// they start at 6112 and here at 7668. The distance differs from record to record, so they have to
// be reached through the right record type.
static_assert(offsetof(FilterEnv, VO) == 7668, "FilterEnv.VO offset");
static_assert(sizeof((((FilterEnv*)0)->VO)) == 512, "FilterEnv.VO size");
static_assert(offsetof(FilterEnv, lfnout) == 8180, "FilterEnv.lfnout offset");
static_assert(sizeof((((FilterEnv*)0)->lfnout)) == 512, "FilterEnv.lfnout size");
static_assert(offsetof(FilterEnv, se) == 8692, "FilterEnv.se offset");
static_assert(sizeof((((FilterEnv*)0)->se)) == 512, "FilterEnv.se size");
static_assert(offsetof(FilterEnv, newres) == 9204, "FilterEnv.newres offset");
static_assert(sizeof((((FilterEnv*)0)->newres)) == 256, "FilterEnv.newres size");
// perc and perc2 are 20-byte fields here, whereas perc in AsyncJob is a 4-byte one. The shared
// name does not mean a shared representation, so a value cannot be copied from one to the other
// byte by byte.
static_assert(offsetof(FilterEnv, perc) == 9460, "FilterEnv.perc offset");
static_assert(sizeof((((FilterEnv*)0)->perc)) == 20, "FilterEnv.perc size");
static_assert(offsetof(FilterEnv, perc2) == 9480, "FilterEnv.perc2 offset");
static_assert(sizeof((((FilterEnv*)0)->perc2)) == 20, "FilterEnv.perc2 size");
// Five fields of 64 bytes follow, from threshold to gridSpacing: 9500 + 5 * 64 = 9820, the offset
// of iseed.
static_assert(offsetof(FilterEnv, threshold) == 9500, "FilterEnv.threshold offset");
static_assert(sizeof((((FilterEnv*)0)->threshold)) == 64, "FilterEnv.threshold size");
static_assert(offsetof(FilterEnv, startingcell) == 9564, "FilterEnv.startingcell offset");
static_assert(sizeof((((FilterEnv*)0)->startingcell)) == 64, "FilterEnv.startingcell size");
static_assert(offsetof(FilterEnv, resolution) == 9628, "FilterEnv.resolution offset");
static_assert(sizeof((((FilterEnv*)0)->resolution)) == 64, "FilterEnv.resolution size");
static_assert(offsetof(FilterEnv, gridOrigin) == 9692, "FilterEnv.gridOrigin offset");
static_assert(sizeof((((FilterEnv*)0)->gridOrigin)) == 64, "FilterEnv.gridOrigin size");
static_assert(offsetof(FilterEnv, gridSpacing) == 9756, "FilterEnv.gridSpacing offset");
static_assert(sizeof((((FilterEnv*)0)->gridSpacing)) == 64, "FilterEnv.gridSpacing size");
// Eight fields of 20 bytes run from iseed to numrows and end at 9820 + 8 * 20 = 9980. Many of
// these offsets, 9860 for box among them, are not multiples of 8, so a member that needs 8-byte
// alignment could not take the place of one without introducing padding.
static_assert(offsetof(FilterEnv, iseed) == 9820, "FilterEnv.iseed offset");
static_assert(sizeof((((FilterEnv*)0)->iseed)) == 20, "FilterEnv.iseed size");
static_assert(offsetof(FilterEnv, skip) == 9840, "FilterEnv.skip offset");
static_assert(sizeof((((FilterEnv*)0)->skip)) == 20, "FilterEnv.skip size");
static_assert(offsetof(FilterEnv, box) == 9860, "FilterEnv.box offset");
static_assert(sizeof((((FilterEnv*)0)->box)) == 20, "FilterEnv.box size");
static_assert(offsetof(FilterEnv, numbin) == 9880, "FilterEnv.numbin offset");
static_assert(sizeof((((FilterEnv*)0)->numbin)) == 20, "FilterEnv.numbin size");
static_assert(offsetof(FilterEnv, outvalue) == 9900, "FilterEnv.outvalue offset");
static_assert(sizeof((((FilterEnv*)0)->outvalue)) == 20, "FilterEnv.outvalue size");
static_assert(offsetof(FilterEnv, invalue) == 9920, "FilterEnv.invalue offset");
static_assert(sizeof((((FilterEnv*)0)->invalue)) == 20, "FilterEnv.invalue size");
static_assert(offsetof(FilterEnv, size) == 9940, "FilterEnv.size offset");
static_assert(sizeof((((FilterEnv*)0)->size)) == 20, "FilterEnv.size size");
static_assert(offsetof(FilterEnv, numrows) == 9960, "FilterEnv.numrows offset");
static_assert(sizeof((((FilterEnv*)0)->numrows)) == 20, "FilterEnv.numrows size");
static_assert(offsetof(FilterEnv, rangerowsA) == 9980, "FilterEnv.rangerowsA offset");
static_assert(sizeof((((FilterEnv*)0)->rangerowsA)) == 64, "FilterEnv.rangerowsA size");
static_assert(offsetof(FilterEnv, rangerowsB) == 10044, "FilterEnv.rangerowsB offset");
static_assert(sizeof((((FilterEnv*)0)->rangerowsB)) == 64, "FilterEnv.rangerowsB size");
// After the two 64-byte rangerows fields the width falls back to 20 bytes for nine fields, from
// rangerows2 to histogram: 10108 + 9 * 20 = 10288. rangerows2 and rangerows3 are therefore less
// than a third as wide as rangerowsA and rangerowsB.
static_assert(offsetof(FilterEnv, rangerows2) == 10108, "FilterEnv.rangerows2 offset");
static_assert(sizeof((((FilterEnv*)0)->rangerows2)) == 20, "FilterEnv.rangerows2 size");
static_assert(offsetof(FilterEnv, rangerows3) == 10128, "FilterEnv.rangerows3 offset");
static_assert(sizeof((((FilterEnv*)0)->rangerows3)) == 20, "FilterEnv.rangerows3 size");
static_assert(offsetof(FilterEnv, numcells) == 10148, "FilterEnv.numcells offset");
static_assert(sizeof((((FilterEnv*)0)->numcells)) == 20, "FilterEnv.numcells size");
static_assert(offsetof(FilterEnv, nsigma) == 10168, "FilterEnv.nsigma offset");
static_assert(sizeof((((FilterEnv*)0)->nsigma)) == 20, "FilterEnv.nsigma size");
static_assert(offsetof(FilterEnv, volumesplit) == 10188, "FilterEnv.volumesplit offset");
static_assert(sizeof((((FilterEnv*)0)->volumesplit)) == 20, "FilterEnv.volumesplit size");
static_assert(offsetof(FilterEnv, numoftables) == 10208, "FilterEnv.numoftables offset");
static_assert(sizeof((((FilterEnv*)0)->numoftables)) == 20, "FilterEnv.numoftables size");
static_assert(offsetof(FilterEnv, numoftables2) == 10228, "FilterEnv.numoftables2 offset");
static_assert(sizeof((((FilterEnv*)0)->numoftables2)) == 20, "FilterEnv.numoftables2 size");
static_assert(offsetof(FilterEnv, size2) == 10248, "FilterEnv.size2 offset");
static_assert(sizeof((((FilterEnv*)0)->size2)) == 20, "FilterEnv.size2 size");
static_assert(offsetof(FilterEnv, histogram) == 10268, "FilterEnv.histogram offset");
static_assert(sizeof((((FilterEnv*)0)->histogram)) == 20, "FilterEnv.histogram size");
// Seven fields of 256 bytes begin here, with pos standing among the ones named as list files, and
// they end at 10288 + 7 * 256 = 12080, where compute starts.
static_assert(offsetof(FilterEnv, appendListFile) == 10288, "FilterEnv.appendListFile offset");
static_assert(sizeof((((FilterEnv*)0)->appendListFile)) == 256, "FilterEnv.appendListFile size");
static_assert(offsetof(FilterEnv, limitsListFile) == 10544, "FilterEnv.limitsListFile offset");
static_assert(sizeof((((FilterEnv*)0)->limitsListFile)) == 256, "FilterEnv.limitsListFile size");
static_assert(offsetof(FilterEnv, geometryListFile) == 10800, "FilterEnv.geometryListFile offset");
static_assert(sizeof((((FilterEnv*)0)->geometryListFile)) == 256, "FilterEnv.geometryListFile size");
static_assert(offsetof(FilterEnv, mrGeometryListFile) == 11056, "FilterEnv.mrGeometryListFile offset");
static_assert(sizeof((((FilterEnv*)0)->mrGeometryListFile)) == 256, "FilterEnv.mrGeometryListFile size");
static_assert(offsetof(FilterEnv, pos) == 11312, "FilterEnv.pos offset");
static_assert(sizeof((((FilterEnv*)0)->pos)) == 256, "FilterEnv.pos size");
static_assert(offsetof(FilterEnv, mergeListFile) == 11568, "FilterEnv.mergeListFile offset");
static_assert(sizeof((((FilterEnv*)0)->mergeListFile)) == 256, "FilterEnv.mergeListFile size");
static_assert(offsetof(FilterEnv, visualListFile) == 11824, "FilterEnv.visualListFile offset");
static_assert(sizeof((((FilterEnv*)0)->visualListFile)) == 256, "FilterEnv.visualListFile size");
static_assert(offsetof(FilterEnv, compute) == 12080, "FilterEnv.compute offset");
static_assert(sizeof((((FilterEnv*)0)->compute)) == 512, "FilterEnv.compute size");
// The tail of the record mixes its widths: 64 for geometry, 256 for dimvox, twice 64, then twice
// 256. From 12592 that makes 12592 + 960 = 13552, the size asserted for the whole record, so
// nothing is left over at the end.
static_assert(offsetof(FilterEnv, geometry) == 12592, "FilterEnv.geometry offset");
static_assert(sizeof((((FilterEnv*)0)->geometry)) == 64, "FilterEnv.geometry size");
static_assert(offsetof(FilterEnv, dimvox) == 12656, "FilterEnv.dimvox offset");
static_assert(sizeof((((FilterEnv*)0)->dimvox)) == 256, "FilterEnv.dimvox size");
static_assert(offsetof(FilterEnv, trackplanedist) == 12912, "FilterEnv.trackplanedist offset");
static_assert(sizeof((((FilterEnv*)0)->trackplanedist)) == 64, "FilterEnv.trackplanedist size");
static_assert(offsetof(FilterEnv, innerdist) == 12976, "FilterEnv.innerdist offset");
static_assert(sizeof((((FilterEnv*)0)->innerdist)) == 64, "FilterEnv.innerdist size");
static_assert(offsetof(FilterEnv, outpoints) == 13040, "FilterEnv.outpoints offset");
static_assert(sizeof((((FilterEnv*)0)->outpoints)) == 256, "FilterEnv.outpoints size");
static_assert(offsetof(FilterEnv, outvol) == 13296, "FilterEnv.outvol offset");
static_assert(sizeof((((FilterEnv*)0)->outvol)) == 256, "FilterEnv.outvol size");
static_assert(sizeof(FilterEnv) == 13552, "FilterEnv size");
// Unlike the two records before it, this one depends on the platform's data model: the 8-byte
// widths of thread, env and env2 hold on x86_64, and a 32-bit build would be expected to fail
// here.
static_assert(offsetof(AsyncJob, thread) == 0, "AsyncJob.thread offset");
static_assert(sizeof((((AsyncJob*)0)->thread)) == 8, "AsyncJob.thread size");
static_assert(offsetof(AsyncJob, pid) == 8, "AsyncJob.pid offset");
static_assert(sizeof((((AsyncJob*)0)->pid)) == 4, "AsyncJob.pid size");
static_assert(offsetof(AsyncJob, state) == 12, "AsyncJob.state offset");
static_assert(sizeof((((AsyncJob*)0)->state)) == 4, "AsyncJob.state size");
static_assert(offsetof(AsyncJob, error) == 16, "AsyncJob.error offset");
static_assert(sizeof((((AsyncJob*)0)->error)) == 4, "AsyncJob.error size");
// error ends at byte 20 but env starts at 24. The 4 bytes between them are padding that aligns the
// 8-byte env, so a new 4-byte member placed right after error would fit there without moving
// anything that follows.
static_assert(offsetof(AsyncJob, env) == 24, "AsyncJob.env offset");
static_assert(sizeof((((AsyncJob*)0)->env)) == 8, "AsyncJob.env size");
static_assert(offsetof(AsyncJob, env2) == 32, "AsyncJob.env2 offset");
static_assert(sizeof((((AsyncJob*)0)->env2)) == 8, "AsyncJob.env2 size");
static_assert(offsetof(AsyncJob, perc) == 40, "AsyncJob.perc offset");
static_assert(sizeof((((AsyncJob*)0)->perc)) == 4, "AsyncJob.perc size");
static_assert(offsetof(AsyncJob, mode) == 44, "AsyncJob.mode offset");
static_assert(sizeof((((AsyncJob*)0)->mode)) == 4, "AsyncJob.mode size");
static_assert(sizeof(AsyncJob) == 48, "AsyncJob size");
static_assert(offsetof(TableMetaData, type) == 0, "TableMetaData.type offset");
static_assert(sizeof((((TableMetaData*)0)->type)) == 20, "TableMetaData.type size");
// The 20 bytes of type and the 4 of nCols add up to 24, so the 8-byte nRows is aligned without
// padding. Widening type by even one byte would push both of them along.
static_assert(offsetof(TableMetaData, nCols) == 20, "TableMetaData.nCols offset");
static_assert(sizeof((((TableMetaData*)0)->nCols)) == 4, "TableMetaData.nCols size");
static_assert(offsetof(TableMetaData, nRows) == 24, "TableMetaData.nRows offset");
static_assert(sizeof((((TableMetaData*)0)->nRows)) == 8, "TableMetaData.nRows size");
static_assert(offsetof(TableMetaData, cellNumber) == 32, "TableMetaData.cellNumber offset");
static_assert(sizeof((((TableMetaData*)0)->cellNumber)) == 12, "TableMetaData.cellNumber size");
static_assert(offsetof(TableMetaData, cellSize) == 44, "TableMetaData.cellSize offset");
static_assert(sizeof((((TableMetaData*)0)->cellSize)) == 12, "TableMetaData.cellSize size");
static_assert(offsetof(TableMetaData, endianity) == 56, "TableMetaData.endianity offset");
static_assert(sizeof((((TableMetaData*)0)->endianity)) == 24, "TableMetaData.endianity size");
// colNames and ranges take 8 bytes each inside the record, whatever the number of columns, so the
// data they lead to is not part of the 4192 bytes. Copying the record copies these two members and
// not what lies behind them.
static_assert(offsetof(TableMetaData, colNames) == 80, "TableMetaData.colNames offset");
static_assert(sizeof((((TableMetaData*)0)->colNames)) == 8, "TableMetaData.colNames size");
static_assert(offsetof(TableMetaData, ranges) == 88, "TableMetaData.ranges offset");
static_assert(sizeof((((TableMetaData*)0)->ranges)) == 8, "TableMetaData.ranges size");
// The file name is stored in the record itself and makes up 4096 of its 4192 bytes. It comes last,
// so a change to its width would move no other field and would show only in its own size and in
// the total.
static_assert(offsetof(TableMetaData, fileName) == 96, "TableMetaData.fileName offset");
static_assert(sizeof((((TableMetaData*)0)->fileName)) == 4096, "TableMetaData.fileName size");
static_assert(sizeof(TableMetaData) == 4192, "TableMetaData size");

// C linkage keeps the symbol's name unmangled, so that this declaration can be joined at link time
// to a definition compiled as C.
extern "C" int quarnoHeaderIsC(void);

namespace {

using namespace quarno_test;

// A null record, job, name, column list or buffer: the function's failure
// result, one line naming the function and the argument, nothing changed
// and nothing left in the working directory.
void nullPointers()
{
    // The scratch directory has to exist before the table is written, since t.bin is a relative
    // name and the checks on the directory's entries expect to find it there.
    ScratchWorkDir dir;
    writeQbtTable("t.bin", {"X", "Y"}, {{1, 2}, {3, 4}});
    // Both records are initialised so that cases passing them as the valid partner of a null
    // argument can fail for one reason only, the null one.
    ImporterEnv importer;
    QI_Init(&importer);
    FilterEnv filter;
    QF_Init(&filter);
    AsyncJob job;
    TableMetaData meta;
    // Only the name is filled in and the other members stay unset. That is enough because each
    // case that passes this record also passes a null argument and expects a refusal.
    std::strcpy(meta.fileName, "t.bin");
    // The value -1 does not occur in the table, which holds 1 to 4, so a read that reached the
    // buffer in spite of a refusal would be visible.
    float buffer[2] = {-1, -1};
    // The second entry is null on purpose. Cases asking for one column use only the first entry,
    // while the case asking for two must find the gap and name it as buffers[1].
    float* buffers[2] = {buffer, nullptr};
    unsigned columns[2] = {0, 1};
    // Each case gives a label, the call, the result expected and the beginning of the message. The
    // expected result varies with the function: 1 for the plain setup calls, QI_LOAD_FAILED for
    // imports, QA_FAILED for job calls, QS_NO_TABLE or QS_READ_REFUSED for table reads. Functions
    // without a result are wrapped by returningNothing and expect 0, so for them the message
    // carries the proof. Both QA_DirectImage cases also pass null as the first argument, yet the
    // message must name the importer record or the job.
    const std::vector<NullPointerCase> cases = {
        {"QI_Init", [] { return QI_Init(nullptr); }, 1, "QI_Init: the record"},
        {"QI_SetAtt", [] { return QI_SetAtt(nullptr, QI_SET_FFORMAT, "ascii"); }, 1,
         "QI_SetAtt: the record"},
        {"QI_Clean", [] { return QI_Clean(nullptr); }, 1, "QI_Clean: the record"},
        {"QI_Import", [] { return QI_Import(nullptr); }, QI_LOAD_FAILED, "QI_Import: the record"},
        {"QF_Init", [] { return QF_Init(nullptr); }, 1, "QF_Init: the record"},
        {"QF_Clean", [] { return QF_Clean(nullptr); }, 1, "QF_Clean: the record"},
        {"QF_SetAtt", [] { return QF_SetAtt(nullptr, QF_SET_OP, "randomizer"); }, 1,
         "QF_SetAtt: the record"},
        {"QF_Filter", [] { return QF_Filter(nullptr); }, 1, "QF_Filter: the record"},
        {"QA_Init", returningNothing([] { QA_Init(nullptr); }), 0, "QA_Init: the job"},
        {"QA_SetMultiThread", returningNothing([] { QA_SetMultiThread(nullptr); }), 0,
         "QA_SetMultiThread: the job"},
        {"QA_SetMultiProc", returningNothing([] { QA_SetMultiProc(nullptr); }), 0,
         "QA_SetMultiProc: the job"},
        {"QA_GetState", [] { return QA_GetState(nullptr); }, QA_FAILED, "QA_GetState: the job"},
        {"QA_GetError", [] { return QA_GetError(nullptr); }, QA_FAILED, "QA_GetError: the job"},
        {"QA_Wait", [] { return QA_Wait(nullptr); }, QA_FAILED, "QA_Wait: the job"},
        {"QA_Import record", [&] { return QA_Import(nullptr, &job); }, QA_FAILED,
         "QA_Import: the record"},
        {"QA_Import job", [&] { return QA_Import(&importer, nullptr); }, QA_FAILED,
         "QA_Import: the job"},
        {"QA_Filter record", [&] { return QA_Filter(nullptr, &job); }, QA_FAILED,
         "QA_Filter: the record"},
        {"QA_Filter job", [&] { return QA_Filter(&filter, nullptr); }, QA_FAILED,
         "QA_Filter: the job"},
        {"QI_Import_Thread", returningNothing([] { QI_Import_Thread(nullptr); }), 0,
         "QI_Import_Thread: the job"},
        {"QF_Filter_Thread", returningNothing([] { QF_Filter_Thread(nullptr); }), 0,
         "QF_Filter_Thread: the job"},
        {"QS_QBTMetaData record", [] { return QS_QBTMetaData(nullptr, 1, "t"); }, QS_NO_TABLE,
         "QS_QBTMetaData: the record"},
        {"QS_QBTMetaData name", [&] { return QS_QBTMetaData(&meta, 1, nullptr); }, QS_NO_TABLE,
         "QS_QBTMetaData: the name"},
        {"QS_QBTPointers record",
         [&] { return QS_QBTPointers(nullptr, columns, 1, 0, 1, buffers); }, QS_READ_REFUSED,
         "QS_QBTPointers: the record"},
        {"QS_QBTPointers columns",
         [&] { return QS_QBTPointers(&meta, nullptr, 1, 0, 1, buffers); }, QS_READ_REFUSED,
         "QS_QBTPointers: the columns"},
        {"QS_QBTPointers buffers",
         [&] { return QS_QBTPointers(&meta, columns, 1, 0, 1, nullptr); }, QS_READ_REFUSED,
         "QS_QBTPointers: the buffers"},
        {"QS_QBTPointers one buffer",
         [&] { return QS_QBTPointers(&meta, columns, 2, 0, 1, buffers); }, QS_READ_REFUSED,
         "QS_QBTPointers: the buffers[1]"},
        {"QS_QBTAllColumn record", [&] { return QS_QBTAllColumn(nullptr, 0, buffer); },
         QS_READ_REFUSED, "QS_QBTAllColumn: the record"},
        {"QS_QBTAllColumn buffer", [&] { return QS_QBTAllColumn(&meta, 0, nullptr); },
         QS_READ_REFUSED, "QS_QBTAllColumn: the buffer"},
        {"QS_QBTPartialColumn record",
         [&] { return QS_QBTPartialColumn(nullptr, 0, buffer, 0, 1); }, QS_READ_REFUSED,
         "QS_QBTPartialColumn: the record"},
        {"QS_QBTPartialColumn buffer",
         [&] { return QS_QBTPartialColumn(&meta, 0, nullptr, 0, 1); }, QS_READ_REFUSED,
         "QS_QBTPartialColumn: the buffer"},
        {"QS_DirectImage", [] { return QS_DirectImage(nullptr, nullptr, 50); }, QI_LOAD_FAILED,
         "QS_DirectImage: the importer record"},
        {"QA_DirectImage importer", [&] { return QA_DirectImage(nullptr, nullptr, 50, &job); },
         QA_FAILED, "QA_DirectImage: the importer record"},
        {"QA_DirectImage job", [&] { return QA_DirectImage(nullptr, &importer, 50, nullptr); },
         QA_FAILED, "QA_DirectImage: the job"},
        {"QS_DirectImage_Thread", returningNothing([] { QS_DirectImage_Thread(nullptr); }), 0,
         "QS_DirectImage_Thread: the job"},
        {"createProcessDirectImage", [] { return createProcessDirectImage(nullptr); },
         QA_FAILED, "createProcessDirectImage: the job"},
        {"QS_DirectImage_Process", returningNothing([] { QS_DirectImage_Process(nullptr); }), 0,
         "QS_DirectImage_Process: the job"},
    };
    // The cases hold the job by reference and have not run yet, so initialising it here is early
    // enough. It must happen before the copy, which is the state the calls are compared with.
    QA_Init(&job);
    const AsyncJob before = job;
    const ImporterEnv importerBefore = importer;
    // The callback checks what the cases share: the job, the importer record, the buffer and the
    // directory. A refused call that set a state in the job before noticing its other argument was
    // null would differ from the copy here.
    runNullPointerCases(cases, [&] {
        CHECK(std::memcmp(&job, &before, sizeof job) == 0);
        CHECK(std::memcmp(&importer, &importerBefore, sizeof importer) == 0);
        CHECK(buffer[0] == -1 && buffer[1] == -1);
        // The table and its header file are the only entries allowed, so a log or a partial output
        // left by a refused call would appear as an additional word in the joined list.
        CHECK_EQ(joinWords(dir.entries()), std::string("t.bin|t.bin.head"));
    });

    // A job whose record is null runs its work on it: the work's failure
    // result, in a thread and in a child.
    QA_Init(&job);
    // The thread function is called directly, on the test's own thread, so its work is complete
    // when it returns and the state can be read without a wait.
    std::string err = captureStderr([&] { QI_Import_Thread(&job); });
    // The state is QA_FINISHED and not QA_FAILED because the work did run to its end. That it
    // failed is told by the error code alone, so a host has to look at both.
    CHECK_EQ(QA_GetState(&job), static_cast<int>(QA_FINISHED));
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QI_LOAD_FAILED));
    // The whole text is compared, newline included, so a second message from the thread wrapper
    // would fail the check as well.
    CHECK_EQ(err, "QI_Import: the record pointer is null; nothing done\n");
    // The job still carries the finished state and the error of the first run. Without a fresh
    // start the error check after the child could pass on the old value.
    QA_Init(&job);
    // The captured text is dropped here; the capture only keeps the expected complaint out of the
    // test's own output.
    captureStderr([&] {
        // A result of 0 means that the child was started, not that its work succeeded. The null
        // job in the cases above is refused with QA_FAILED instead, before there is any work to
        // report on.
        CHECK_EQ(createProcessDirectImage(&job), 0);
        // QA_Wait hands back the status in the form used by the POSIX wait calls on Linux, with
        // the exit code in bits 8 to 15. An exit code of 1 would arrive as 256, hence the shift.
        // QA_GetError below gives the same code without it.
        CHECK_EQ(QA_Wait(&job), QI_LOAD_FAILED << 8);
    });
    CHECK_EQ(QA_GetError(&job), static_cast<int>(QI_LOAD_FAILED));
    // The directory is checked once more because these two runs went past the null job test and
    // into the work itself, which must not leave an output file either.
    CHECK_EQ(joinWords(dir.entries()), std::string("t.bin|t.bin.head"));
}

} // namespace

int main(int argc, char** argv)
{
    // The scenario names are matched against the command line, so renaming one also means changing
    // whatever starts this program with it.
    return quarno_test::runScenario(argc, argv, {
        {"layout", [] {
             // The layouts are settled at compile time; at run time the C
             // and C++ units agree on the codes.
             CHECK(quarnoHeaderIsC());
             // The numbers are written out because hosts compile them in: a renumbered constant
             // would still agree with itself here but not with a host built earlier. They are not
             // consecutive, 16 being absent from the four, so code should compare with the names
             // and not count through a range.
             CHECK_EQ(static_cast<int>(QA_RUNNING), 13);
             CHECK_EQ(static_cast<int>(QA_FAILED), 14);
             CHECK_EQ(static_cast<int>(QA_FINISHED), 15);
             CHECK_EQ(static_cast<int>(QA_IDLE), 17);
         }},
        {"null_pointers", nullPointers},
    });
}
