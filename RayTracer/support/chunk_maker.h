#ifndef QUARNO_KALEIRO_CHUNK_MAKER_H
#define QUARNO_KALEIRO_CHUNK_MAKER_H

namespace quarno {

// Cuts a count into consecutive chunks of at most a fixed size, in order.
class chunkMaker {
private:
    unsigned long s_full, s_chunk, offset;

public:
    chunkMaker(unsigned long s_full_, unsigned long s_chunk_)
        : s_full(s_full_), s_chunk(s_chunk_), offset(0)
    {
    }

    // The next chunk's start and size; false (arguments untouched) when the
    // count is used up.
    bool getNext(unsigned long& start, unsigned long& size)
    {
        if (offset >= s_full)
            return false;
        start = offset;
        size = (s_full - offset < s_chunk) ? s_full - offset : s_chunk;
        offset += s_chunk;
        return true;
    }
};

} // namespace quarno

#endif
