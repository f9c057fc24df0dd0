#ifndef QUARNO_ZELTRASOURCE_H
#define QUARNO_ZELTRASOURCE_H

#include "AbstractSource.h"

namespace quarno {

// Reader of the format word "zeltra": a text list of muon events of a
// four-plane detector, one event of ten numbers per line (event number, the
// x and y crossings of the four planes in cm, the energy in GeV/c), as a
// table of ten columns in that order. Lines that are empty after blanks and
// tabs, and lines beginning "#", are not events. The muon-tomography filter
// takes the columns by position, so their order is part of the format.
class ZeltraSource : public AbstractSource {
public:
    // Counts the event lines into nRows: 0, or 1 after one line when the
    // file cannot be read or holds no event.
    int readHeader() override;
    // Converts the events chunk by chunk straight into their columns, then
    // writes the header: 0, or 1 after one line (nothing left behind). A
    // word that is not a number becomes textValue with a warning line; the
    // cells of a line short of words become missingValue, with a warning
    // only for the empty word that white space other than blanks (a
    // carriage return) leaves after the last word.
    int readData() override;
};

} // namespace quarno

#endif
