#ifndef QUARNO_RUNSETTINGS_H
#define QUARNO_RUNSETTINGS_H

namespace quarno {

// The CPUs this process may run on, as its affinity mask says (narrowed by
// taskset, a container's CPU set or the host program), not the machine's
// processor count. At least 1.
unsigned availableCpus();

// What one importer or filters run is given besides its options. The
// entries take one per run and hand it on (the loader to the reader, the
// dispatcher to the operation), so that runs on threads of one process each
// keep their own and nothing is set for the whole process.
struct RunSettings {
    // Most threads one step of the run keeps busy at once, the calling
    // thread included; 1 starts no thread at all (0 counts as 1). The
    // default keeps every CPU the process may use busy and no more: eight
    // runs started side by side on an eight-CPU host each get eight, not
    // the machine's count times their own thread caps.
    unsigned threads = availableCpus();

    unsigned threadCount() const { return threads > 0 ? threads : 1; }
};

} // namespace quarno

#endif
