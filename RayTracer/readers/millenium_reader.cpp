// Plain snapshots in the fixed block order of the Millennium simulation:
// no labels, no mass block; records located by counting.

#include "readers/millenium_reader.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "readers/reader.h"
#include "readers/reader_support.h"

namespace quarno {

using namespace reader_detail;

namespace {

// Passed with each failure raised here, so that messages name this reader.
constexpr char kUnit[] = "reader/millenium_reader";
// The header's count array, the loops over types and the range check on ptype all rest on this.
// The text "0 to 5" and the mask 63 (six bits set) in the position pass spell the same number out
// and have to change with it.
constexpr int kTypes = 6;
// A 256-byte payload between two 4-byte length words: 4 + 256 + 4 = 264. The record after it
// therefore starts at byte 264.
constexpr int kHeaderRecord = 264;
// Raised in two cases by forEachFile: for a task that has no files of its own, and when a file
// deals more particles than the task has slots for.
const char* const kMPIOnly = "Should not be executed without MPI support !!!";

// Takes a T from raw header bytes at any offset. The copy through memcpy is needed because fields
// need not be aligned: the 8-byte time sits at byte 76, which is no multiple of 8, so reading it
// through a cast pointer would be undefined.
template <typename T> T decode(const unsigned char* bytes, bool swap)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if (swap)
        byteswap(value);
    return value;
}

// N of the record lengths: the counts that are above 0.
int64 particlesInFile(const int* npart)
{
    // Summed in 64 bits, since six int counts together can exceed an int.
    int64 n = 0;
    for (int t = 0; t < kTypes; ++t)
        if (npart[t] > 0)
            n += npart[t];
    return n;
}

// Steps over a record of width bytes per particle (0: the IDs, whose width
// the length word tells), checking both length words.
void stepOver(bifstream& file, const int* npart, const char* name, int64 width)
{
    const std::string what = std::string(name) + " record";
    const std::int32_t a = readValue<std::int32_t>(file, kUnit, what);
    const int64 n = particlesInFile(npart);
    // With 100 particles, an ID record of 800 bytes is above 400, so the width becomes 8, and one
    // of 400 bytes gives 4. Any other length still picks one of the two widths and then fails the
    // length check below, as 600 does: it picks 8, and 800 is expected.
    if (width == 0)
        width = (a > 4 * n) ? 8 : 4;
    // The trailing word is looked for where the leading one says the record
    // ends, so that a record of another width is named as such rather than
    // read out of step.
    file.skip(a >= 0 ? a : width * n);
    const std::int32_t b = readValue<std::int32_t>(file, kUnit, what);
    const std::string pair = " ! (" + std::to_string(a) + "," + std::to_string(b) + ")";
    // The pair is compared first, so that a record out of step is reported as such. Only matching
    // words go on to the comparison with the particle counts. A negative leading word cannot pass
    // both checks, because width * n is never below 0.
    if (a != b)
        VELMAR_FAIL(kUnit, std::string(name) + " skip is not matched" + pair);
    if (a != width * n)
        VELMAR_FAIL(kUnit,
                    std::string(name) + " skip length is not " + std::to_string(width * n) + pair);
}

// Where a record's data lie: start is the absolute file position just after the leading length
// word, and length is the number of bytes up to the trailing one. Keeping the absolute start lets
// several entries read from one opened record in any order.
struct Payload {
    int64 start = 0;
    int64 length = 0;
};

// With the stream on a record's leading length word: checks it against the
// trailing one and leaves the stream at the payload.
Payload openRecord(bifstream& file, const char* name)
{
    // Unlike stepOver, this does not compare the length with the particle counts, because a record
    // may hold values for some types only. readValues checks instead that the wanted range fits.
    const std::string what = std::string(name) + " record";
    Payload payload;
    const std::int32_t lead = readValue<std::int32_t>(file, kUnit, what);
    // Taken after the length word was read and before the jump to the trailing word, so it is the
    // payload's first byte.
    payload.start = int64(file.tellg());
    payload.length = lead;
    if (lead >= 0) {
        seekChecked(file, payload.start + lead, kUnit, what);
        const std::int32_t trail = readValue<std::int32_t>(file, kUnit, what);
        if (trail == lead) {
            seekChecked(file, payload.start, kUnit, what);
            return payload;
        }
        VELMAR_FAIL(kUnit, "The length words of the " + what + " in '" + file.filename() +
                               "' differ (" + std::to_string(lead) + "," +
                               std::to_string(trail) + ")");
    }
    // Nothing is returned after either failure, so VELMAR_FAIL has to leave the function.
    VELMAR_FAIL(kUnit, "The " + what + " in '" + file.filename() + "' has the negative length " +
                           std::to_string(lead));
}

// Reads the count values of type t of an opened record: the values of every
// lower type with particles and its bit set in mask come first.
template <typename Put>
void readValues(bifstream& file, const Payload& payload, const char* name, const int* npart,
                int t, unsigned mask, int width, Put put)
{
    // Values lie type after type, 4 bytes per float. With counts 10, 20, 0, 5 for types 0 to 3, t
    // = 3, mask 11 (bits 0, 1 and 3) and width 1, types 0 and 1 are passed over and the offset is
    // (10 + 20) * 1 * 4 = 120. The bit of t itself is not looked at.
    int64 offset = 0;
    for (int s = 0; s < t; ++s)
        if (npart[s] > 0 && ((mask >> s) & 1u))
            offset += int64(npart[s]) * width * 4;
    const int64 count = npart[t] > 0 ? npart[t] : 0;
    // Checked before seeking, because a range that is too long would run into the trailing length
    // word and the next record. A count of 0 passes as long as the offset lies within the record.
    if (offset + count * width * 4 > payload.length)
        VELMAR_FAIL(kUnit, "The " + std::string(name) + " record of '" + file.filename() +
                               "' holds " + std::to_string(payload.length) +
                               " bytes, too few for the " + std::to_string(count) +
                               " particles of type " + std::to_string(t));
    seekChecked(file, payload.start + offset, kUnit, std::string(name) + " record");
    // put receives the index within this type, from 0, and a pointer to width floats. Callers add
    // their own first slot to the index.
    readElements<float>(file, tsize(count), tsize(width), 1, tsize(count), kUnit,
                        std::string(name) + " record", put);
}

// Locates the record of a colour or intensity source (0 velocities, 1
// densities, 2 velocity dispersions) and returns its name.
const char* locateQuantity(bifstream& file, int field)
{
    // Filled by the search and then dropped: they are the same header counts the caller already
    // holds as npart.
    int counts[kTypes];
    if (field == 0) {
        gadget_find_vel(file, counts);
        return "Velocity";
    }
    if (field == 1) {
        gadget_find_density(file, counts);
        return "Density";
    }
    // Every field other than 0 and 1 ends up here, which is why readSettings refuses values
    // outside 0 to 2 beforehand.
    gadget_find_veldisp(file, counts);
    return "Velocity dispersion";
}

// One numbered group of settings, from ptype0 on. The *_present members are bit masks for
// readValues: bit s says that type s has values in that record. Leaving out the bit of a lower
// type that does have values makes the read start too early, and this goes unnoticed as long as
// the range fits. With color_field and color_is_vector both left at their defaults an entry is
// refused, so a parameter file has to set at least one of them.
struct Entry {
    int type = 1;
    float size_fix = 1.f, size_fac = 1.f, color_fac = 1.f, intensity_fac = 1.f;
    unsigned size_present = 0, color_present = 0, intensity_present = 0;
    int color_field = 0, intensity_field = 0;
    bool color_is_vector = false;
};

// Reads a snapshot in four passes over this task's files: positions, sizes, colours and
// intensities. read() runs the steps in a fixed order, since sharing the work needs the settings,
// counting needs the shares, and the particle array is sized from the count. Each pass walks files
// and entries in the same order, so a given slot means the same particle in all four.
class PlainReader {
public:
    PlainReader(paramfile& params, std::vector<particle_sim>& p, double* time)
        : params_(params), p_(p), time_(time)
    {
    }
    void read();

private:
    void readSettings();
    void shareWork();
    void countParticles();
    template <typename Body>
    void forEachFile(const char* heading, const std::string& leftover, bool announce, Body body);
    // f numbers the files of the whole snapshot from 0, not those of one task. A snapshot of
    // several files is named infile.0, infile.1 and so on, while a single file carries no suffix.
    std::string fileName(int f) const
    {
        return numfiles_ > 1 ? infile_ + "." + dataToString(f) : infile_;
    }
    template <typename Print> void echo(Print print) const;

    paramfile& params_;
    // Owned by the caller and sized once in read(). Its size must not change between passes,
    // because forEachFile compares it with the number of particles dealt.
    std::vector<particle_sim>& p_;
    // Must not be null, as countParticles prints through it. gadget_millenium_reader supplies a
    // local double when its own caller gave none.
    double* time_;

    std::string infile_;
    int numfiles_ = 1, readparallel_ = 1;
    bool swap_ = true;
    std::vector<Entry> entries_;
    int nTaskPerRead_ = 1, nFilePerRead_ = 1;
    // Both are indexed by rank, and each rank has a value in just one of them, with -1 in the
    // other: the first file number for a task that reads, or the rank of its reader for one that
    // does not.
    std::vector<int> thisTaskReads_, dataFromTask_;
    // Particles per rank, counted once for each entry that selects their type.
    std::vector<int64> nPartThis_;
};

void PlainReader::readSettings()
{
    numfiles_ = params_.find<int>("numfiles", 1);
    // The byte order comes from the parameter file and is not detected. A wrong choice shows up in
    // the header check of the first file opened.
    swap_ = params_.find<bool>("swap_endian", true);
    infile_ = params_.find<std::string>("infile");
    readparallel_ = params_.find<int>("readparallel", 1);
    const int ptypes = params_.find<int>("ptypes", 1);
    // Has to come before shareWork, which divides by this value.
    if (readparallel_ < 1)
        VELMAR_FAIL(kUnit, "readparallel is " + std::to_string(readparallel_) +
                               ": at least one task must read");
    if (ptypes < 0)
        VELMAR_FAIL(kUnit, "ptypes is " + std::to_string(ptypes) + ": it counts list entries");
    // The same particle type may appear in several entries. Each entry then gets its own range of
    // particles, so they are stored once per entry. With ptypes 0 the list stays empty and no
    // particles are produced.
    for (int i = 0; i < ptypes; ++i) {
        const std::string n = dataToString(i);
        Entry e;
        e.type = params_.find<int>("ptype" + n, 1);
        if (e.type < 0 || e.type >= kTypes)
            VELMAR_FAIL(kUnit, "ptype" + n + " is " + std::to_string(e.type) +
                                   ": particle types are 0 to 5");
        e.size_fix = params_.find<float>("size_fix" + n, 1.f);
        e.size_fac = params_.find<float>("size_fac" + n, 1.f);
        e.size_present = unsigned(params_.find<int>("size_present" + n, e.type));
        e.color_field = params_.find<int>("color_field" + n, 0);
        e.color_is_vector = params_.find<bool>("color_is_vector" + n, false);
        e.color_fac = params_.find<float>("color_fac" + n, 1.f);
        e.color_present = unsigned(params_.find<int>("color_present" + n, 0));
        e.intensity_field = params_.find<int>("intensity_field" + n, 0);
        e.intensity_fac = params_.find<float>("intensity_fac" + n, 1.f);
        e.intensity_present = unsigned(params_.find<int>("intensity_present" + n, 0));
        // Settled here rather than after the positions were read.
        const std::string field = std::to_string(e.color_field);
        if (e.color_field == 0 && !e.color_is_vector)
            VELMAR_FAIL(kUnit, "Color type " + field + " has to be declared as a vector !!!");
        if ((e.color_field == 1 || e.color_field == 2) && e.color_is_vector)
            VELMAR_FAIL(kUnit, "Color type " + field + " has not to be declared as a vector !!!");
        // A field outside 0 to 2 passes both vector checks above, whatever color_is_vector says,
        // and is caught here.
        if (e.color_field < 0 || e.color_field > 2)
            VELMAR_FAIL(kUnit, "Color type " + field + " not known !!!");
        if (e.intensity_field < 0 || e.intensity_field > 2)
            VELMAR_FAIL(kUnit,
                        "Intensity type " + std::to_string(e.intensity_field) + " not known !!!");
        entries_.push_back(e);
    }
}

void PlainReader::shareWork()
{
    const int nTasks = mpiMgr.num_ranks();
    if (mpiMgr.master()) {
        // Together these four rules make both quotients below exact and at least 1, so each file
        // has one reader and each reader serves the same number of tasks.
        if (numfiles_ < readparallel_)
            VELMAR_FAIL(kUnit,
                        "Number of files must be larger or equal number of parallel reads ...");
        if (numfiles_ % readparallel_ != 0)
            VELMAR_FAIL(kUnit,
                        "Number of files must be a multiple of number of parallel reads ...");
        if (nTasks < readparallel_)
            VELMAR_FAIL(kUnit,
                        "Number of tasks must be larger or equal number of parallel reads ...");
        if (nTasks % readparallel_ != 0)
            VELMAR_FAIL(kUnit,
                        "Number of tasks must be a multiple of number of parallel reads ...");
    }
    nTaskPerRead_ = nTasks / readparallel_;
    nFilePerRead_ = numfiles_ / readparallel_;
    thisTaskReads_.assign(tsize(nTasks), -1);
    dataFromTask_.assign(tsize(nTasks), -1);
    nPartThis_.assign(tsize(nTasks), 0);
    int lastReader = 0;
    // With 8 tasks, 4 files and readparallel 2 there are 4 tasks and 2 files per reader. Rank 0
    // starts at file 0 and rank 4 at file 2; ranks 1 to 3 point to rank 0, and ranks 5 to 7 to
    // rank 4.
    for (int i = 0; i < nTasks; ++i) {
        if (i % nTaskPerRead_ == 0 && (readparallel_ > 1 || i == 0)) {
            thisTaskReads_[tsize(i)] = (i / nTaskPerRead_) * nFilePerRead_;
            lastReader = i;
        } else
            dataFromTask_[tsize(i)] = lastReader;
    }
}

void PlainReader::countParticles()
{
    if (!mpiMgr.master())
        return;
    // One round per reader: adds up the selected particles in that reader's files, then divides
    // the sum among the tasks of its group. Needs the vectors sized by shareWork.
    for (int g = 0; g < readparallel_; ++g) {
        int64 total = 0;
        for (int f = 0; f < nFilePerRead_; ++f) {
            const std::string name = fileName(g * nFilePerRead_ + f);
            bifstream file;
            openOrFail(file, name, swap_, kUnit, "could not open input file! <" + name + ">");
            int npart[kTypes];
            // The time is overwritten by each header, so the value printed below is that of the
            // last file.
            gadget_plain_read_header(file, npart, time_);
            // Every particle has a position: counts beyond the file are
            // refused before the particles are allocated.
            std::uint64_t inFile = 0;
            for (int t = 0; t < kTypes; ++t)
                inFile += std::uint64_t(npart[t]);
            // 12 bytes are the three floats of one position. All types are counted here, not just
            // the selected ones, because the position record holds every particle of the file.
            checkRoom(file, 0, inFile, 12, kUnit, "Position record");
            file.close();
            // Adding per entry rather than per type matches the way the passes deal particles,
            // where each entry takes its own share.
            for (const Entry& e : entries_)
                total += npart[e.type];
        }
        // The last task of the group takes the remainder: 10 particles over 4 tasks give 2, 2, 2
        // and 4.
        const int64 each = total / nTaskPerRead_;
        for (int k = 0; k < nTaskPerRead_; ++k)
            nPartThis_[tsize(g * nTaskPerRead_ + k)] =
                (k == nTaskPerRead_ - 1) ? total - each * (nTaskPerRead_ - 1) : each;
    }
    std::cout << " Timestamp from file : " << *time_ << std::endl;
}

// The common frame of a reading pass: every file of this task in order,
// opened with the swap choice and its header read, then
// body(file, npart, take), where take(n) deals the next n of this task's
// particles. leftover is the failure when the files held fewer particles
// than were counted ("(j)" stands for the number dealt).
template <typename Body>
void PlainReader::forEachFile(const char* heading, const std::string& leftover, bool announce,
                              Body body)
{
    const int rank = mpiMgr.rank();
    if (mpiMgr.master())
        std::cout << heading << std::endl;
    if (thisTaskReads_[tsize(rank)] < 0)
        VELMAR_FAIL(kUnit, kMPIOnly);
    const tsize mine = p_.size();
    // Next free slot. With entries for types 0 and 1, a first file holding 10 and 5 of them and a
    // second holding 3 and 2, the ranges start at 0, 10, 15 and 18, and the pass ends at 20.
    tsize j = 0;
    // A file that now holds more particles than were counted would deal
    // them to another task.
    const auto take = [&](tsize n) {
        // j never exceeds mine, so the unsigned difference cannot wrap, whereas a sum j + n could.
        if (n > mine - j)
            VELMAR_FAIL(kUnit, kMPIOnly);
        const tsize at = j;
        j += n;
        return at;
    };
    for (int f = 0; f < nFilePerRead_; ++f) {
        const std::string name = fileName(thisTaskReads_[tsize(rank)] + f);
        if (announce)
            std::cout << " Task: " << rank << " reading file " << name << std::endl;
        bifstream file;
        openOrFail(file, name, swap_, kUnit, "could not open input file! <" + name + ">");
        int npart[kTypes];
        // Read again in every pass, because the body needs this file's counts to deal slots and to
        // find offsets.
        gadget_plain_read_header(file, npart, time_);
        body(file, npart, take);
    }
    // A body has to call take for each entry even when it reads nothing from the file. Otherwise
    // the cursor falls short and the pass fails here.
    if (j != mine) {
        std::string message = leftover;
        // Only the text of the position pass contains the mark: after 12 particles "(j)..."
        // becomes "(12)...". The other texts are used unchanged.
        const std::string::size_type mark = message.find("(j)");
        if (mark != std::string::npos)
            message.replace(mark, 3, "(" + std::to_string(j) + ")");
        VELMAR_FAIL(kUnit, message);
    }
}

template <typename Print> void PlainReader::echo(Print print) const
{
    // front() and back() are undefined on an empty vector, which is what a run without entries or
    // without selected particles gives.
    if (p_.empty())
        return;
    std::cout << "   -> ";
    print(p_.front());
    std::cout << std::endl << "   -> ";
    print(p_.back());
    std::cout << std::endl;
}

void PlainReader::read()
{
    readSettings();
    shareWork();
    countParticles();
    const int rank = mpiMgr.rank();
    if (mpiMgr.master()) {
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
    // The array gets its final size before the first pass, since the passes only write to existing
    // slots.
    resizeFresh(p_, tsize(nPartThis_[tsize(rank)]));

    // Positions: one sweep per file.
    forEachFile(" Reading positions ...", "Some Particles were left when reading positions (j)...",
                true, [&](bifstream& file, const int* npart, const auto& take) {
                    // Without entries nothing is dealt, and the position record need not be looked
                    // for.
                    if (entries_.empty())
                        return;
                    int counts[kTypes];
                    gadget_find_pos(file, counts);
                    const Payload pos = openRecord(file, "Position");
                    for (tsize i = 0; i < entries_.size(); ++i) {
                        const int t = entries_[i].type;
                        const tsize at = take(tsize(npart[t]));
                        // The mask 63 has the bits of all six types set, so every lower type with
                        // particles counts towards the offset: positions are stored for each
                        // particle.
                        readValues(file, pos, "Position", npart, t, 63u, 3,
                                   [&](tsize k, const float* v) {
                                       particle_sim& q = p_[at + k];
                                       q.x = v[0];
                                       q.y = v[1];
                                       q.z = v[2];
                                       // This is the index of the entry, not the particle type in
                                       // the snapshot: if the first entry selects type 4, its
                                       // particles get 0 here.
                                       q.type = std::uint16_t(i);
                                       q.active = false;
                                   });
                    }
                });
    echo([](const particle_sim& q) { std::cout << q.x << "," << q.y << "," << q.z; });

    // Sizes: fixed, or the smoothing lengths times a factor.
    forEachFile(" Reading smoothing ...", "Some Particles were left when reading sizes ...", false,
                [&](bifstream& file, const int* npart, const auto& take) {
                    for (const Entry& e : entries_) {
                        const tsize n = tsize(npart[e.type]);
                        const tsize at = take(n);
                        // Any size_fix other than 0 wins, and the smoothing record is then not
                        // touched for this entry. As the default is 1, reading the lengths from
                        // the file requires size_fix to be set to 0.
                        if (e.size_fix != 0.f) {
                            setEach(n, [&](tsize k) { p_[at + k].r = e.size_fix; });
                            continue;
                        }
                        int counts[kTypes];
                        // Searched afresh for each entry, because the previous read left the
                        // stream inside the record, while openRecord needs it on the leading
                        // length word.
                        gadget_find_hsml(file, counts);
                        const Payload hsml = openRecord(file, "HSML");
                        const float fac = e.size_fac;
                        readValues(file, hsml, "HSML", npart, e.type, e.size_present, 1,
                                   [&](tsize k, const float* v) { p_[at + k].r = *v * fac; });
                    }
                });
    echo([](const particle_sim& q) { std::cout << q.r; });

    // Colours: the velocity vector, the density or the velocity dispersion.
    forEachFile(" Reading colors ...", "Some Particles were left when reading colors ...", false,
                [&](bifstream& file, const int* npart, const auto& take) {
                    for (const Entry& e : entries_) {
                        const tsize at = take(tsize(npart[e.type]));
                        const char* record = locateQuantity(file, e.color_field);
                        const Payload payload = openRecord(file, record);
                        const float fac = e.color_fac;
                        // After the checks in readSettings the vector case is the velocities with
                        // three floats per particle, and the other case is a record with one float
                        // per particle, which goes into the first colour component with the other
                        // two at 0.
                        if (e.color_is_vector)
                            readValues(file, payload, record, npart, e.type, e.color_present, 3,
                                       [&](tsize k, const float* v) {
                                           p_[at + k].e =
                                               COLOUR(v[0] * fac, v[1] * fac, v[2] * fac);
                                       });
                        else
                            readValues(file, payload, record, npart, e.type, e.color_present, 1,
                                       [&](tsize k, const float* v) {
                                           p_[at + k].e = COLOUR(*v * fac, 0.f, 0.f);
                                       });
                    }
                });
    echo([](const particle_sim& q) { std::cout << q.e.r << "," << q.e.g << "," << q.e.b; });

    // Intensities: 1, the density or the velocity dispersion.
    forEachFile(" Reading intensity ...", "Some Particles were left when reading intensities ...",
                false, [&](bifstream& file, const int* npart, const auto& take) {
                    for (const Entry& e : entries_) {
                        const tsize n = tsize(npart[e.type]);
                        const tsize at = take(n);
                        // Field 0 means a constant here, not the velocities it selects for
                        // colours. intensity_fac is not applied to it.
                        if (e.intensity_field == 0) {
                            setEach(n, [&](tsize k) { p_[at + k].I = 1.f; });
                            continue;
                        }
                        const char* record = locateQuantity(file, e.intensity_field);
                        const Payload payload = openRecord(file, record);
                        const float fac = e.intensity_fac;
                        readValues(file, payload, record, npart, e.type, e.intensity_present, 1,
                                   [&](tsize k, const float* v) { p_[at + k].I = *v * fac; });
                    }
                });
    echo([](const particle_sim& q) { std::cout << q.I; });
}

} // namespace

// Reads the header from the start of the file and leaves the stream on the leading length word of
// the position record. npart needs room for six values; time may be null.
void gadget_plain_read_header(bifstream& file, int* npart, double* time)
{
    // An earlier read may have left an error or end-of-file state, which would make the rewind
    // fail, so it is cleared first.
    file.clear();
    file.rewind();
    unsigned char bytes[kHeaderRecord];
    getChecked(file, bytes, kHeaderRecord, kUnit, "the header record");
    // The header arrives as raw bytes, so the stream's swap choice has to be applied by hand to
    // every field.
    const bool swap = file.swapOnRead;
    const std::int32_t a = decode<std::int32_t>(bytes, swap), b = decode<std::int32_t>(bytes + 260, swap);
    const std::string pair = " ! (" + std::to_string(a) + "," + std::to_string(b) + ")";
    if (a != b)
        VELMAR_FAIL(kUnit, "Header is not matched" + pair);
    // This is also where a wrong byte order shows: 256 read with its bytes reversed is 65536, and
    // both length words agree on it.
    if (a != 256)
        VELMAR_FAIL(kUnit, "Header length is not 256" + pair);
    for (int t = 0; t < kTypes; ++t) {
        npart[t] = decode<std::int32_t>(bytes + 4 + 4 * t, swap);
        // A negative count would move every later section backwards.
        if (npart[t] < 0)
            VELMAR_FAIL(kUnit, "The header of '" + file.filename() + "' gives type " +
                                   std::to_string(t) + " the negative particle count " +
                                   std::to_string(npart[t]));
    }
    // Byte 76 of the record is byte 72 of the payload, as the leading length word takes the first
    // 4.
    if (time)
        *time = decode<double>(bytes + 76, swap);
}

void gadget_find_pos(bifstream& file, int* npart) { gadget_plain_read_header(file, npart, nullptr); }

// Each search builds on the one before it and so starts again at the header, which makes it
// independent of where the stream stood. For 100 particles with 4-byte IDs the records start at
// 264 (positions), 1472 (velocities), 2680 (IDs), 3088 (smoothing lengths), 3496 (densities) and
// 3904 (velocity dispersions): each step adds the payload and 8 bytes of length words.
void gadget_find_vel(bifstream& file, int* npart)
{
    gadget_find_pos(file, npart);
    stepOver(file, npart, "Position", 12);
}

void gadget_find_id(bifstream& file, int* npart)
{
    gadget_find_vel(file, npart);
    stepOver(file, npart, "Velocity", 12);
}

void gadget_find_mass(bifstream& file, int* npart)
{
    gadget_find_id(file, npart);
    // Width 0 lets the record's own length decide between 4-byte and 8-byte IDs.
    stepOver(file, npart, "ID", 0);
}

// No mass record is stored, so the place after the IDs is already the smoothing record and nothing
// is stepped over.
void gadget_find_hsml(bifstream& file, int* npart) { gadget_find_mass(file, npart); }

void gadget_find_density(bifstream& file, int* npart)
{
    gadget_find_hsml(file, npart);
    stepOver(file, npart, "HSML", 4);
}

void gadget_find_veldisp(bifstream& file, int* npart)
{
    gadget_find_density(file, npart);
    stepOver(file, npart, "Density", 4);
}

void gadget_millenium_reader(paramfile& params, std::vector<particle_sim>& p, int, double* time)
{
    double scratch = 0;
    // PlainReader writes and prints the time through this pointer, so a caller that passes null
    // gets a throwaway target.
    double* const timeOut = time ? time : &scratch;
    replaceParticles(p, [&](std::vector<particle_sim>& out) {
        PlainReader(params, out, timeOut).read();
    });
}

} // namespace quarno
