// Labelled-block snapshots: the Gadget-2 layout in which every data block is
// preceded by a label record, in either byte order, possibly split over
// several files.

#include "readers/gadget_reader.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "support/mpi_support.h"
#include "support/normalizer.h"
#include "support/string_utils.h"
#include "readers/reader.h"
#include "readers/reader_support.h"

namespace quarno {

using namespace reader_detail;

namespace {

constexpr char kUnit[] = "reader/gadget_reader";
constexpr int kTypes = 6;
// The header fields read end with HubbleParam at payload byte 160.
constexpr int kHeaderBytesRead = 160;
// Six set bits, one for each particle type: the mask of a block that holds a section for every
// type, as positions, velocities and identifiers are read.
constexpr unsigned kAllTypes = 63;

// The fields lie at arbitrary offsets in a byte buffer, so the value is copied out rather than
// read through a cast pointer, and only the copy is reversed.
template <typename T> T decode(const unsigned char* bytes, bool swap)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if (swap)
        byteswap(value);
    return value;
}

// Two kinds of count live side by side. Offsets inside the file need raw, because the file holds
// all particles; array slots need npart, because only the sampled ones are stored. With a divisor
// of 3, raw 10 gives npart 3.
struct Header {
    unsigned raw[kTypes];   // particles of each type in this file, as stored
    unsigned npart[kTypes]; // the same divided by the sampling divisor
    unsigned nall[kTypes];  // particles of each type in the snapshot, divided alike
    double time = 0, boxsize = 0;
    int length = 0;         // payload bytes of the header block
};

// Where a data record's payload lies in the file.
struct Payload {
    // Absolute file position of the first payload byte, just behind the 4-byte leading marker.
    int64 start = 0;
    int64 length = 0;
};

// With the stream on a found block's leading marker: checks both markers
// against the length the label gives and leaves the stream at the payload.
void checkPayload(bifstream& file, const std::string& name, int length, Payload& payload)
{
    const std::string what = "block " + name;
    const std::int32_t lead = readValue<std::int32_t>(file, kUnit, what);
    // Taken after the leading marker has been read, so it points at the data itself.
    payload.start = int64(file.tellg());
    payload.length = length;
    seekChecked(file, payload.start + length, kUnit, what);
    const std::int32_t trail = readValue<std::int32_t>(file, kUnit, what);
    if (lead != length || trail != length)
        VELMAR_FAIL(kUnit, "The record markers of block " + name + " in '" + file.filename() +
                               "' are " + std::to_string(lead) + " and " + std::to_string(trail) +
                               ", its label gives " + std::to_string(length));
    // readHeader reads on from here; readSection does not depend on the stream position, as it
    // passes absolute offsets.
    seekChecked(file, payload.start, kUnit, what);
}

// False when the file has no block of that name.
bool locateBlock(bifstream& file, const std::string& name, Payload& payload)
{
    // The search gives -8 for a missing block and 0 for one that is present but empty, so an empty
    // block still counts as located and its caller has to look at the length.
    const int length = gadget_find_block(file, name);
    if (length < 0)
        return false;
    checkPayload(file, name, length, payload);
    return true;
}

// Picks the fields out of the HEAD payload at fixed byte offsets: counts in this file at 0, time
// at 72, snapshot counts at 96, box size at 128, then three cosmology values. Those three go into
// params as a side effect, so after several files the values of the last header read remain.
void readHeader(bifstream& file, paramfile& params, unsigned d, Header& h)
{
    const bool sampler = params.find<bool>("sampler", false);
    // The divisor passed in has no effect unless the sampler key is set.
    const unsigned divisor = sampler ? d : 1;
    h.length = gadget_find_block(file, "HEAD");
    // Covers both a missing block and an empty one.
    if (h.length <= 0)
        VELMAR_FAIL(kUnit, "Header block not found");
    Payload payload;
    checkPayload(file, "HEAD", h.length, payload);
    // Without this test a short header would fill the last fields from its trailing marker and the
    // records behind it.
    if (h.length < kHeaderBytesRead)
        VELMAR_FAIL(kUnit, "The header of '" + file.filename() + "' holds " +
                               std::to_string(h.length) + " bytes, fewer than the " +
                               std::to_string(kHeaderBytesRead) + " of its fields");
    unsigned char bytes[kHeaderBytesRead];
    getChecked(file, bytes, kHeaderBytesRead, kUnit, "block HEAD");
    // Read only now because the block search may have flipped the byte order. The buffer is read
    // as single bytes, which the stream does not reverse, so each field is reversed in decode.
    const bool swap = file.swapOnRead;
    for (int t = 0; t < kTypes; ++t) {
        h.raw[t] = decode<uint32>(bytes + 4 * t, swap);
        // Rounds down, and readSection stores exactly this many elements: raw 10 with divisor 3
        // keeps elements 0, 3 and 6.
        h.npart[t] = h.raw[t] / divisor;
        h.nall[t] = decode<uint32>(bytes + 96 + 4 * t, swap) / divisor;
    }
    h.time = decode<double>(bytes + 72, swap);
    h.boxsize = decode<double>(bytes + 128, swap);
    params.setParam("omega", decode<double>(bytes + 136, swap));
    params.setParam("lambda", decode<double>(bytes + 144, swap));
    params.setParam("hubble", decode<double>(bytes + 152, swap));
}

// One entry of the type list and the keys that describe its blocks.
struct Entry {
    // The particle type in the snapshot, not the position in the list. Two entries may name the
    // same type; its particles are then counted and stored twice, once under each entry.
    int type = 0;
    // A size_fix other than 0 is the radius itself and makes the size block unnecessary; size_fac
    // applies only to radii read from the file.
    float size_fix = 1.f, size_fac = 1.f, color_fac = 1.f;
    std::string size_label, color_label, intensity_label;
    // Bit u is set when the block holds a section for type u. Only the bits below the entry's own
    // type influence the offset.
    unsigned size_present = 0, color_present = 0, intensity_present = 0;
    bool color_is_vector = false;
};

// The key suffix is the position i in the list, so ptype0 = 4 makes size_fix0 and color_label0
// describe type 4.
Entry readEntry(paramfile& params, int i)
{
    const std::string n = dataToString(i);
    Entry e;
    e.type = params.find<int>("ptype" + n, 0);
    // Type numbers outside 0 to 5 have no count in the header.
    if (e.type < 0 || e.type >= kTypes)
        VELMAR_FAIL(kUnit, "ptype" + n + " is " + std::to_string(e.type) +
                               ": particle types are 0 to 5");
    e.size_fix = params.find<float>("size_fix" + n, 1.f);
    e.size_label = params.find<std::string>("size_label" + n, "XXXX");
    e.size_fac = params.find<float>("size_fac" + n, 1.f);
    // The mask defaults to the type number itself read as a mask.
    e.size_present = unsigned(params.find<int>("size_present" + n, e.type));
    // When the file has no block with the label, colours fall back to white and intensities to 1,
    // while a size block that is needed but missing ends the read.
    e.color_label = params.find<std::string>("color_label" + n, "XXXX");
    e.color_is_vector = params.find<bool>("color_is_vector" + n, false);
    e.color_fac = params.find<float>("color_fac" + n, 1.f);
    e.color_present = unsigned(params.find<int>("color_present" + n, e.type));
    e.intensity_label = params.find<std::string>("intensity_label" + n, "XXXX");
    e.intensity_present = unsigned(params.find<int>("intensity_present" + n, e.type));
    return e;
}

// Byte offset within a payload of type t's section: the sections of the
// lower types that the mask says the block holds come first.
int64 sectionOffset(const Header& h, int t, unsigned mask, int64 elementBytes)
{
    // Counts with raw, since skipped particles still take up room in the file, and in 64 bits,
    // since a 32-bit count times 12 bytes can pass 4 GB. With 100 particles of type 0 and 12 bytes
    // each, type 1 starts at 1200 when bit 0 is set and at 0 when it is not.
    int64 offset = 0;
    for (int u = 0; u < t; ++u)
        if ((mask >> u) & 1u)
            offset += int64(h.raw[u]) * elementBytes;
    return offset;
}

// Reads type t's section of a located block: elements 0, step, 2 step, ...
// (h.npart[t] of them) go to put, on the host threads.
template <typename T, typename Put>
void readSection(bifstream& file, const Payload& payload, const std::string& block,
                 const Header& h, int t, unsigned mask, tsize width, unsigned step, Put put)
{
    // Bytes of one particle's entry: three floats make 12, a single float 4.
    const int64 elementBytes = int64(width * sizeof(T));
    const int64 offset = sectionOffset(h, t, mask, elementBytes);
    const int64 count = h.raw[t];
    // Checked against the length before any read, or a wrong mask or label would run into the next
    // block. With 100 particles of type 0 and 50 of type 1, type 1 in a 1800-byte POS block needs
    // 1200 + 600 = 1800 and just fits.
    if (offset + count * elementBytes > payload.length)
        VELMAR_FAIL(kUnit, "Block " + block + " of '" + file.filename() + "' holds " +
                               std::to_string(payload.length) + " bytes, too few for the " +
                               std::to_string(count) + " particles of type " + std::to_string(t));
    // The elements go straight from the file to the particles on every
    // host thread.
    readElementsShared<T>(file.filename(), file.swapOnRead, payload.start + offset, tsize(count),
                          width, step, h.npart[t], kUnit, "block " + block, put);
}

// Hands out this task's array slots in order, one section at a time.
class Dealer {
public:
    // The pointer to the message is kept, not a copy, so the text must outlive the dealer; the
    // callers pass string literals.
    Dealer(tsize total, const char* leftover) : total_(total), leftover_(leftover) {}
    tsize take(tsize n, const bifstream& file)
    {
        // Written as a subtraction so that the sum of next_ and n cannot overflow. The difference
        // itself cannot wrap, because next_ never passes total_.
        if (n > total_ - next_)
            VELMAR_FAIL(kUnit, "'" + file.filename() +
                                   "' holds more particles than were counted: the snapshot "
                                   "changed while it was read");
        // The caller gets the first slot of its range: with a total of 150, taking 100 gives 0 and
        // then taking 50 gives 100.
        const tsize at = next_;
        next_ += n;
        return at;
    }
    // The counterpart of the test in take: too few particles would leave slots at the end of the
    // array that no file filled.
    void finish() const
    {
        if (next_ != total_)
            VELMAR_FAIL(kUnit, leftover_);
    }

private:
    tsize total_, next_ = 0;
    const char* leftover_;
};

// Reads one snapshot in several passes over the same files, one pass per quantity. Each pass walks
// files and entries in the same order with a new Dealer, and that alone makes slot k mean the same
// particle in positions, sizes, colours, identifiers and velocities; a pass that skipped a take
// would shift everything behind it. An object serves a single read, because the file names and
// entries are appended and not reset.
class SnapshotReader {
public:
    SnapshotReader(paramfile& params, int mode, std::vector<particle_sim>& p,
                   std::vector<uint32>& id, std::vector<vec3f>& vel)
        : params_(params), mode_(mode), p_(p), id_(id), vel_(vel)
    {
    }
    void read(int snr, double& time, double& boxsize);

private:
    unsigned samplingDivisor();
    void readSettings(int snr);
    void shareWork();
    void countParticles();
    void chooseForAnalysis(const Header& h);
    void printAnalysis();

    template <typename Body> void forEachFile(Body body);
    void readPositions();
    void readVelocities();
    void readIds();
    void readSizes();
    void readColours();
    void readIntensities();

    paramfile& params_;
    // 0 reads particles only, 1 and above adds identifiers, 2 and above adds velocities as well.
    int mode_;
    std::vector<particle_sim>& p_;
    std::vector<uint32>& id_;
    std::vector<vec3f>& vel_;

    // The sampling step: 1 keeps every particle, 3 keeps every third.
    unsigned d_ = 1;
    bool swap_ = false, analysis_ = false;
    int numfiles_ = 1, readparallel_ = 1;
    std::vector<std::string> names_; // every file of the snapshot
    std::vector<Entry> entries_;
    // Work sharing: per task the first file it reads (-1: none), the task
    // that serves it (-1: itself) and the particles it ends with.
    int nTaskPerRead_ = 1, nFilePerRead_ = 1;
    std::vector<int> thisTaskReads_, dataFromTask_;
    std::vector<int64> nPartThis_;
    // The size of this task's arrays; set to 0 after an analysis so that the later passes expect
    // nothing.
    tsize mine_ = 0;
    // The analysis choice: -1 none, else the type to visualise, and its
    // snapshot total.
    int choice_ = -1;
    // Used as a divisor in printAnalysis only when type 1 was chosen, which requires its total to
    // be above 0.
    double choiceTotal_ = 0;
    double time_ = 0, boxsize_ = 0;
};

// Turns the percentage sample_factor into a step. Every doubtful setting falls back to 1, a full
// read, with a message instead of a failure.
unsigned SnapshotReader::samplingDivisor()
{
    if (!params_.find<bool>("sampler", false))
        return 1;
    // Identifiers and velocities are read with step 1, so with interpolation the particles must be
    // unsampled too, or the arrays would not match slot by slot.
    if (mode_ != 0) {
        std::cout << " Cannot sample and interpolate. No sampling occuring" << std::endl;
        return 1;
    }
    const int factor = params_.find<int>("sample_factor", 100);
    const char* const explanation =
        "Data is sampled in fractions, valid sample factors are 1/2, 1/3, 1/4, 1/5 etc\n"
        "Expressed as a percentage in the parameter file, ie. 50, 33, 25, 20 etc\n";
    // Keeps 0 out of the division below.
    if (factor < 1 || factor > 100) {
        std::cout << "Sample factor given is not a valid percentage, no sampling occuring\n"
                  << explanation << std::flush;
        return 1;
    }
    // Integer division: 50 gives 2, 33 gives 3, and 30 also gives 3. Anything above 50 gives 1,
    // which means no sampling.
    const unsigned d = unsigned(100 / factor);
    if (d < 2) {
        std::cout << "No sampling occuring.\n" << explanation << std::flush;
        return 1;
    }
    return d;
}

// Builds the list of file names and the list of entries. The snapshot number appears twice in a
// path when snapdir is given: once in the directory name and once behind infile.
void SnapshotReader::readSettings(int snr)
{
    const std::string infile = params_.find<std::string>("infile");
    const std::string snapdir = params_.find<std::string>("snapdir", "");
    const std::string datadir = params_.find<std::string>("datadir", "");
    numfiles_ = params_.find<int>("numfiles", 1);
    readparallel_ = params_.find<int>("readparallel", 1);
    swap_ = params_.find<bool>("swap_endian", false);
    // Looked up without a default, unlike the optional keys around it.
    analysis_ = params_.find<bool>("AnalyzeSimulationOnly");

    std::string base;
    if (!datadir.empty())
        base += datadir + "/";
    if (!snapdir.empty())
        base += snapdir + intToString(snr, 3) + "/";
    base += infile + intToString(snr, 3);
    // Only a snapshot in several files has the .0, .1, ... endings. A count of 0 or less leaves
    // the list empty, and shareWork then refuses it, as at least one reader is required.
    if (numfiles_ == 1)
        names_.push_back(base);
    else
        for (int k = 0; k < numfiles_; ++k)
            names_.push_back(base + "." + dataToString(k));

    // The work-sharing checks divide by readparallel.
    if (readparallel_ < 1)
        VELMAR_FAIL(kUnit, "readparallel is " + std::to_string(readparallel_) +
                               ": at least one task must read");
    // With 0 entries the reader still opens the files and reads their headers, but it counts and
    // stores no particles.
    const int ptypes = params_.find<int>("ptypes", 1);
    if (ptypes < 0)
        VELMAR_FAIL(kUnit, "ptypes is " + std::to_string(ptypes) + ": it counts list entries");
    for (int i = 0; i < ptypes; ++i)
        entries_.push_back(readEntry(params_, i));
}

// Splits tasks and files into readparallel equal groups. The first task of each group reads the
// group's files, the others are marked as served by it.
void SnapshotReader::shareWork()
{
    const int nTasks = mpiMgr.num_ranks();
    if (numfiles_ < readparallel_)
        VELMAR_FAIL(kUnit, "Number of files must be larger or equal number of parallel reads ...");
    if (numfiles_ % readparallel_ != 0)
        VELMAR_FAIL(kUnit, "Number of files must be a multiple of number of parallel reads ...");
    if (nTasks < readparallel_)
        VELMAR_FAIL(kUnit, "Number of tasks must be larger or equal number of parallel reads ...");
    if (nTasks % readparallel_ != 0)
        VELMAR_FAIL(kUnit, "Number of tasks must be a multiple of number of parallel reads ...");
    // The checks above make both quotients exact and at least 1, so the remainder in the loop
    // below is defined and no file is left over.
    nTaskPerRead_ = nTasks / readparallel_;
    nFilePerRead_ = numfiles_ / readparallel_;
    thisTaskReads_.assign(tsize(nTasks), -1);
    dataFromTask_.assign(tsize(nTasks), -1);
    nPartThis_.assign(tsize(nTasks), 0);
    int lastReader = 0;
    // With 4 tasks, 2 readers and 4 files, each group has 2 tasks and 2 files: thisTaskReads_
    // becomes 0, -1, 2, -1 and dataFromTask_ becomes -1, 0, -1, 2.
    for (int j = 0; j < nTasks; ++j) {
        if (j % nTaskPerRead_ == 0) {
            thisTaskReads_[tsize(j)] = (j / nTaskPerRead_) * nFilePerRead_;
            lastReader = j;
        } else
            dataFromTask_[tsize(j)] = lastReader;
    }
}

// Prefers gas and takes type 1 only when the snapshot has no gas. With neither, the entries from
// the parameter file stay as they are and choice_ remains -1.
void SnapshotReader::chooseForAnalysis(const Header& h)
{
    if (h.nall[0] > 0) {
        std::cout << "To vizualize the gas particles add/change the following lines to the "
                     "parameter file:\nptypes=1\nAnalyzeSimulationOnly=FALSE\nptype0=0\n"
                     "size_fix0=0\nsize_label0=HSML\ncolor_label0=U"
                  << std::endl;
        choice_ = 0;
    } else if (h.nall[1] > 0) {
        std::cout << "To vizualize the dm particles add/change following lines to the "
                     "parameter file:\nptypes=1\nAnalyzeSimulationOnly=FALSE\nptype0=1\n"
                     "color_label0=VEL\ncolor_present0=63\ncolor_is_vector0=TRUE\n"
                     "color_log0=FALSE\ncolor_asinh0=TRUE"
                  << std::endl;
        choice_ = 1;
    } else
        return;
    // The total of the whole snapshot, because a single file may hold only part of the type, or
    // none of it.
    choiceTotal_ = h.nall[choice_];
    // Replaces the configured list, so that counting and reading positions cover the chosen type
    // alone.
    entries_.assign(1, Entry());
    entries_[0].type = choice_;
}

// The master opens every file of every group and works out how many particles each task ends with;
// the other tasks leave at once and get the result from the broadcast in read. The counts size the
// arrays, so they must follow the same entries as the later passes.
void SnapshotReader::countParticles()
{
    if (!mpiMgr.master())
        return;
    static const char* const kSummary[kTypes] = {
        "    Type 0 (gas):   ", "    Type 1 (dm):    ", "    Type 2 (bndry): ",
        "    Type 3 (bndry): ", "    Type 4 (stars): ", "    Type 5 (BHs):   "};
    bool firstFile = true;
    for (int g = 0; g < readparallel_; ++g) {
        int64 count = 0;
        for (int f = 0; f < nFilePerRead_; ++f) {
            const std::string& name = names_[tsize(g * nFilePerRead_ + f)];
            bifstream file;
            openOrFail(file, name, swap_, kUnit, "could not open input file! <" + name + ">");
            Header h;
            readHeader(file, params_, d_, h);
            // Every particle has a position: counts beyond the file are
            // refused before the particles are allocated.
            std::uint64_t inFile = 0;
            // Sums all six types, wanted or not, in 64 bits because six 32-bit counts can exceed
            // 32 bits. The 12 passed below is the size of one position, three floats.
            for (int t = 0; t < kTypes; ++t)
                inFile += h.raw[t];
            checkRoom(file, 0, inFile, 12, kUnit, "block POS");
            time_ = h.time;
            boxsize_ = h.boxsize;
            if (firstFile) {
                std::cout << "    Total number of particles in file :" << std::endl;
                for (int t = 0; t < kTypes; ++t)
                    std::cout << kSummary[t] << h.nall[t] << std::endl;
                // Has to happen before the entries are counted below, since it may replace them.
                if (analysis_)
                    chooseForAnalysis(h);
                firstFile = false;
            }
            // Adds the sampled counts, the same numbers the passes later take from their Dealer.
            for (const Entry& e : entries_)
                count += h.npart[e.type];
        }
        // The group's last task takes what the even split leaves.
        const int64 each = count / nTaskPerRead_;
        for (int k = 0; k < nTaskPerRead_; ++k)
            nPartThis_[tsize(g * nTaskPerRead_ + k)] =
                (k == nTaskPerRead_ - 1) ? count - each * (nTaskPerRead_ - 1) : each;
    }
}

// Opens each of this task's files afresh, reads its header and calls body with the stream, the
// header and the index of the file within the task's share. A return inside body ends the work on
// that file only; the loop goes on with the next one.
template <typename Body> void SnapshotReader::forEachFile(Body body)
{
    const int rank = mpiMgr.rank();
    const int firstFile = thisTaskReads_[tsize(rank)];
    // One task reads everything; a task without files would wait for
    // transfers that the single-task facade cannot make.
    if (firstFile < 0)
        VELMAR_FAIL(kUnit, "Should not be executed without MPI support !!!");
    for (int f = 0; f < nFilePerRead_; ++f) {
        const std::string& name = names_[tsize(firstFile + f)];
        bifstream file;
        openOrFail(file, name, swap_, kUnit, "could not open input file! <" + name + ">");
        Header h;
        // Comes before body because finding the header settles the byte order of the stream, which
        // body passes on to the threaded reads.
        readHeader(file, params_, d_, h);
        time_ = h.time;
        boxsize_ = h.boxsize;
        body(file, h, f);
    }
}

// Fills coordinates, type and the active flag. It is the one particle pass that always runs in
// full, as the analysis needs the positions too.
void SnapshotReader::readPositions()
{
    if (mpiMgr.master() && !analysis_)
        std::cout << " Reading positions ..." << std::endl;
    Dealer dealer(mine_, "Some particles were left when reading positions ...");
    forEachFile([&](bifstream& file, const Header& h, int) {
        // Without entries no POS block is demanded.
        if (entries_.empty())
            return;
        Payload pos;
        if (!locateBlock(file, "POS", pos))
            VELMAR_FAIL(kUnit, "Block POS not found in '" + file.filename() + "'");
        for (tsize i = 0; i < entries_.size(); ++i) {
            const int t = entries_[i].type;
            const tsize at = dealer.take(h.npart[t], file);
            readSection<float>(file, pos, "POS", h, t, kAllTypes, 3, d_,
                               [&](tsize k, const float* v) {
                                   // k counts the stored elements, not those in the file, and each
                                   // k has its own slot, so the host threads do not write to the
                                   // same particle.
                                   particle_sim& q = p_[at + k];
                                   q.x = v[0];
                                   q.y = v[1];
                                   q.z = v[2];
                                   // The index in the entry list, not the snapshot's type number:
                                   // with ptype0 = 4 the stars carry type 0, which ties them to
                                   // the keys that end in 0.
                                   q.type = std::uint16_t(i);
                                   q.active = false;
                               });
        }
    });
    dealer.finish();
}

// Called for mode 2 and above. Sampling is off in these modes, so the step of 1 fits the undivided
// counts in npart.
void SnapshotReader::readVelocities()
{
    if (mpiMgr.master() && !analysis_)
        std::cout << " Reading velocities ..." << std::endl;
    Dealer dealer(mine_, "Some particles were left when reading velocities ...");
    forEachFile([&](bifstream& file, const Header& h, int) {
        // The state after an analysis: no entries and a total of 0, so finish is satisfied as
        // well.
        if (entries_.empty())
            return;
        Payload block;
        if (!locateBlock(file, "VEL", block))
            VELMAR_FAIL(kUnit, "Block VEL not found in '" + file.filename() + "'");
        for (const Entry& e : entries_) {
            const tsize at = dealer.take(h.npart[e.type], file);
            readSection<float>(file, block, "VEL", h, e.type, kAllTypes, 3, 1,
                               [&](tsize k, const float* v) {
                                   vel_[at + k] = vec3f(v[0], v[1], v[2]);
                               });
        }
    });
    dealer.finish();
}

// Stores the identifiers as 32-bit values and then adjusts them by type; types other than 0 and 4
// keep the value in the file.
void SnapshotReader::readIds()
{
    if (mpiMgr.master() && !analysis_)
        std::cout << " Reading ids ..." << std::endl;
    const std::string label = params_.find<std::string>("id_label", "ID");
    Dealer dealer(mine_, "Some particles were left when reading IDs ...");
    forEachFile([&](bifstream& file, const Header& h, int) {
        if (entries_.empty())
            return;
        Payload block;
        if (!locateBlock(file, label, block))
            VELMAR_FAIL(kUnit, "Block " + label + " not found in '" + file.filename() + "'");
        for (const Entry& e : entries_) {
            const tsize at = dealer.take(h.npart[e.type], file);
            readSection<uint32>(file, block, label, h, e.type, kAllTypes, 1, 1,
                                [&](tsize k, const uint32* v) { id_[at + k] = *v; });
            // Gas and star identifiers share their number range in the
            // snapshot; moving the stars up keeps the two apart.
            const tsize n = h.npart[e.type];
            if (e.type == 0) {
                std::cout << " WARNING: Patching IDs for gas particles!" << std::endl;
                // Clears the two highest bits, so 0x40000005 becomes 5. Runs after the whole
                // section has been stored.
                setEach(n, [&](tsize k) { id_[at + k] &= 0x3FFFFFFFu; });
            } else if (e.type == 4) {
                std::cout << " WARNING: Patching IDs for star particles!" << std::endl;
                // Adds 2^29, so 5 becomes 0x20000005; the unsigned sum would wrap past 32 bits
                // rather than fail.
                setEach(n, [&](tsize k) { id_[at + k] += 0x20000000u; });
            }
        }
    });
    dealer.finish();
}

// Sets every radius from the constant size_fix or from a block times size_fac. The block is looked
// up only when size_fix is 0, and then it must exist.
void SnapshotReader::readSizes()
{
    if (mpiMgr.master() && !analysis_)
        std::cout << " Reading smoothing ..." << std::endl;
    Dealer dealer(p_.size(), "Some particles were left when reading sizes ...");
    forEachFile([&](bifstream& file, const Header& h, int) {
        for (const Entry& e : entries_) {
            const tsize n = h.npart[e.type];
            // Taken before the choice between constant and block, so that the slots move on in
            // either case.
            const tsize at = dealer.take(n, file);
            if (e.size_fix != 0.f) {
                setEach(n, [&](tsize k) { p_[at + k].r = e.size_fix; });
                continue;
            }
            Payload block;
            if (!locateBlock(file, e.size_label, block))
                VELMAR_FAIL(kUnit, "Size block " + e.size_label + " not found in '" +
                                       file.filename() + "'");
            const float fac = e.size_fac;
            readSection<float>(file, block, e.size_label, h, e.type, e.size_present, 1, d_,
                               [&](tsize k, const float* v) { p_[at + k].r = *v * fac; });
        }
    });
    dealer.finish();
}

// Fills the colour from a scalar or a three-component block. A missing or empty block is no
// failure here, only a message and a default.
void SnapshotReader::readColours()
{
    if (mpiMgr.master() && !analysis_)
        std::cout << " Reading colors ..." << std::endl;
    Dealer dealer(p_.size(), "Some particles were left when reading colors ...");
    forEachFile([&](bifstream& file, const Header& h, int) {
        for (const Entry& e : entries_) {
            const tsize n = h.npart[e.type];
            const tsize at = dealer.take(n, file);
            Payload block;
            if (!locateBlock(file, e.color_label, block) || block.length < 1) {
                if (mpiMgr.master())
                    std::cout << " Cannot find color field <" << e.color_label << "> ..."
                              << std::endl;
                // The default is stored as it stands; color_fac applies only to values from the
                // file.
                setEach(n, [&](tsize k) { p_[at + k].e = COLOUR(1.f, 1.f, 1.f); });
                continue;
            }
            const float fac = e.color_fac;
            // A vector fills all three components. A scalar goes into the first and leaves the
            // others at 0: a value of 1.5 with color_fac 2 is stored as (3, 0, 0).
            if (e.color_is_vector)
                readSection<float>(file, block, e.color_label, h, e.type, e.color_present, 3,
                                   d_, [&](tsize k, const float* v) {
                                       p_[at + k].e = COLOUR(v[0] * fac, v[1] * fac, v[2] * fac);
                                   });
            else
                readSection<float>(file, block, e.color_label, h, e.type, e.color_present, 1,
                                   d_, [&](tsize k, const float* v) {
                                       p_[at + k].e = COLOUR(*v * fac, 0.f, 0.f);
                                   });
        }
    });
    dealer.finish();
}

// Works like readColours with one float per particle, but there is no factor, and the default for
// a missing or empty block is 1.
void SnapshotReader::readIntensities()
{
    if (mpiMgr.master() && !analysis_)
        std::cout << " Reading intensity ..." << std::endl;
    Dealer dealer(p_.size(), "Some particles were left when reading intensities ...");
    forEachFile([&](bifstream& file, const Header& h, int f) {
        for (tsize i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            const tsize n = h.npart[e.type];
            const tsize at = dealer.take(n, file);
            Payload block;
            if (!locateBlock(file, e.intensity_label, block) || block.length < 1) {
                // Limits the message to the first entry of the first file, so a snapshot in many
                // files does not repeat it.
                if (mpiMgr.master() && i == 0 && f == 0)
                    std::cout << " Cannot find intensity field <" << e.intensity_label
                              << "> ..." << std::endl;
                setEach(n, [&](tsize k) { p_[at + k].I = 1.f; });
                continue;
            }
            readSection<float>(file, block, e.intensity_label, h, e.type, e.intensity_present,
                               1, d_, [&](tsize k, const float* v) { p_[at + k].I = *v; });
        }
    });
    dealer.finish();
}

// Derives a starting camera from the bounding box of all tasks' particles and prints it as
// parameter lines. For type 1 it also suggests a radius, a fifth of the mean spacing: a box of 100
// x 100 x 100 with 1000000 particles gives a spacing of 1 and size_fix0=0.2.
void SnapshotReader::printAnalysis()
{
    Normalizer<float> nx, ny, nz;
    for (const particle_sim& q : p_) {
        nx.collect(q.x);
        ny.collect(q.y);
        nz.collect(q.z);
    }
    // Every task has to take part in these reductions, which is why the test for the master comes
    // only after them.
    mpiMgr.allreduce(nx.minv, MPI_Manager::Min);
    mpiMgr.allreduce(ny.minv, MPI_Manager::Min);
    mpiMgr.allreduce(nz.minv, MPI_Manager::Min);
    mpiMgr.allreduce(nx.maxv, MPI_Manager::Max);
    mpiMgr.allreduce(ny.maxv, MPI_Manager::Max);
    mpiMgr.allreduce(nz.maxv, MPI_Manager::Max);
    if (!mpiMgr.master())
        return;
    // One operand is widened before each subtraction, so the differences are formed in double
    // precision.
    const double dx = double(nx.maxv) - nx.minv, dy = double(ny.maxv) - ny.minv,
                 dz = double(nz.maxv) - nz.minv;
    const double cx = (double(nx.minv) + nx.maxv) / 2, cy = (double(ny.minv) + ny.maxv) / 2,
                 cz = (double(nz.minv) + nz.maxv) / 2;
    // A particle's share of the bounding box gives a typical spacing.
    if (choice_ == 1)
        std::cout << "size_fix0=" << std::cbrt(dx * dy * dz / choiceTotal_) / 5 << std::endl;
    // The camera looks at the centre from 1.5 box depths along y: for y from 0 to 10 the centre is
    // 5 and camera_y is 5 + 15 = 20.
    std::cout << "camera_x=" << cx << "\ncamera_y=" << cy + 1.5 * dy << "\ncamera_z=" << cz
              << "\nlookat_x=" << cx << "\nlookat_y=" << cy << "\nlookat_z=" << cz
              << "\nsky_x=0\nsky_y=0\nsky_z=1\nfov=30\npictype=0\noutfile=demo.tga\n"
                 "xres=800\ncolorbar=TRUE\n";
    if (choice_ == 0)
        std::cout << "palette0=palettes/OldKaleiro.pal\n";
    std::cout << "brightness0=2.0" << std::endl;
}

// Runs the passes in the order they depend on: the divisor is needed for every header, the
// settings for the work sharing, the counts for the array sizes, and the arrays for the passes
// that fill them.
void SnapshotReader::read(int snr, double& time, double& boxsize)
{
    d_ = samplingDivisor();
    readSettings(snr);
    shareWork();
    countParticles();
    // Only the master has counted; without this the other tasks would size their arrays with the
    // zeros from shareWork.
    mpiMgr.bcastRaw(nPartThis_.data(), nPartThis_.size());
    mpiMgr.bcast(boxsize_);
    const int rank = mpiMgr.rank();
    if (mpiMgr.master() && !analysis_) {
        std::cout << " Reading " << numfiles_ << " files by " << readparallel_ << " tasks ... "
                  << std::endl
                  << " Task " << rank << "/" << mpiMgr.num_ranks() << std::endl
                  << " NTaskPerRead/NFilePerRead " << nTaskPerRead_ << "," << nFilePerRead_
                  << std::endl;
        std::cout << " ThisTaskReads";
        for (int v : thisTaskReads_)
            std::cout << "," << v;
        std::cout << std::endl << " DataFromTask";
        for (int v : dataFromTask_)
            std::cout << "," << v;
        std::cout << std::endl << " NPartThis";
        for (int64 v : nPartThis_)
            std::cout << "," << v;
        std::cout << std::endl;
    }
    mine_ = tsize(nPartThis_[tsize(rank)]);
    // All arrays are sized before the first pass, since the passes store by index and do not grow
    // them.
    resizeFresh(p_, mine_);
    if (mode_ >= 1)
        resizeFresh(id_, mine_);
    if (mode_ >= 2)
        resizeFresh(vel_, mine_);

    readPositions();
    // Printing the suggestions is the whole result of an analysis. Clearing the entries, the
    // arrays and mine_ together lets the passes below run through with nothing to store and still
    // satisfy their Dealers; clearing only some of them would make finish fail.
    if (analysis_) {
        printAnalysis();
        entries_.clear();
        p_.resize(0);
        if (mode_ >= 1)
            id_.resize(0);
        if (mode_ >= 2)
            vel_.resize(0);
        mine_ = 0;
    }
    if (mode_ >= 2)
        readVelocities();
    if (mode_ >= 1)
        readIds();
    readSizes();
    readColours();
    readIntensities();
    // Written last, so a read that throws leaves the caller's two values untouched.
    time = time_;
    boxsize = boxsize_;
}

} // namespace

// Walks the file from label record to label record until the name matches. A label record is the
// marker 8, four characters, the size S of the data record with its two markers, and 8 again. On a
// match the stream stands on the data record's leading marker and the payload length S - 8 is
// returned: 150 positions give S = 1808 and a result of 1800.
int gadget_find_block(bifstream& file, const std::string& name)
{
    // An end-of-file state left by an earlier read would make the seeks below fail.
    file.clear();
    const int64 size = fileSize(file, kUnit);
    // Each search starts at the beginning, so blocks can be asked for in any order.
    file.rewind();
    std::int32_t S = 0;
    // S doubles as the flag: it is reset to 0 after each block that does not match, so a value
    // other than 0 means found.
    while (!file.eof() && S == 0) {
        std::int32_t marker = 0;
        file >> marker;
        if (!file) {
            // Nothing read at all means the last record ended exactly at the end of the file; one
            // to three bytes mean it was cut off.
            if (file.gcount() == 0)
                break; // the end of the file: no such block
            failShortFile(file, kUnit, "a label record");
        }
        if (marker != 8) {
            // The first label record tells the byte order.
            file.clear();
            file.rewind();
            // The new order stays with the stream, so later searches in this file read 8 at once.
            // A wrong marker further on also ends up here: the first marker, read correctly
            // before, now comes out reversed as 134217728, and the search fails below.
            file.flipSwap();
            marker = readValue<std::int32_t>(file, kUnit, "the first label record");
            if (marker != 8)
                VELMAR_FAIL(kUnit, "wrong structure in GADGET file: " + dataToString(marker));
        }
        char text[4];
        getChecked(file, text, 4, kUnit, "a label record");
        std::string label(text, 4);
        // Labels are padded with blanks to four characters, so "POS " has to become "POS" to
        // match. For a label of blanks only, the search gives npos, npos + 1 wraps to 0 and the
        // label becomes empty.
        label.erase(label.find_last_not_of(' ') + 1);
        S = readValue<std::int32_t>(file, kUnit, "label record " + label);
        const std::int32_t closing = readValue<std::int32_t>(file, kUnit, "label record " + label);
        if (closing != 8)
            VELMAR_FAIL(kUnit, "The label record " + label + " in '" + file.filename() +
                                   "' ends with the marker " + std::to_string(closing) +
                                   " instead of 8");
        // A size below the data record's two markers would not move the
        // search past the record, or would move it back.
        if (S < 8)
            VELMAR_FAIL(kUnit, "The label record " + label + " in '" + file.filename() +
                                   "' gives the block size " + std::to_string(S) +
                                   ", below 8");
        // Compared with the file size because a seek past the end does not fail by itself; a
        // cut-off file would otherwise look like one without the block.
        const int64 end = int64(file.tellg()) + S;
        if (end > size)
            failShortFile(file, kUnit, "block " + label);
        if (label != name) {
            file.skip(S);
            S = 0;
        }
    }
    // Resets the state after an unsuccessful search, so the caller can go on using the stream for
    // another block.
    if (file.eof())
        file.clear();
    // With S still 0 this gives -8, the negative value that callers take as not found.
    return S - 8;
}

// Gives the header to callers outside the snapshot reader and returns its payload length. Both
// arrays must have room for six counts, which come back divided by d when the sampler key is set.
// The cosmology values are written to params here as well.
int gadget_read_header(bifstream& file, unsigned int npart[6], double& time, unsigned int nall[6],
                       double& boxsize, paramfile& params, int d)
{
    Header h;
    // A d of 0 or less becomes 1, so the division of the counts is defined and no negative number
    // turns into a huge unsigned one.
    readHeader(file, params, d > 1 ? unsigned(d) : 1u, h);
    for (int t = 0; t < kTypes; ++t) {
        npart[t] = h.npart[t];
        nall[t] = h.nall[t];
    }
    time = h.time;
    boxsize = h.boxsize;
    return h.length;
}

void gadget_reader(paramfile& params, int interpol_mode, std::vector<particle_sim>& p,
                   std::vector<uint32>& id, std::vector<vec3f>& vel, int snr, double& time,
                   double& boxsize)
{
    // Touches only the arrays the mode fills; with mode 0 the caller's id and vel keep their
    // contents.
    const auto releaseAll = [&] {
        releaseMemory(p);
        if (interpol_mode >= 1)
            releaseMemory(id);
        if (interpol_mode >= 2)
            releaseMemory(vel);
    };
    // Frees the old snapshot first, so that it does not take up memory next to the new one.
    releaseAll();
    try {
        SnapshotReader(params, interpol_mode, p, id, vel).read(snr, time, boxsize);
    } catch (...) {
        // The arrays may be sized but only partly filled at this point; the caller gets them empty
        // along with the original exception.
        releaseAll();
        throw;
    }
}

} // namespace quarno
