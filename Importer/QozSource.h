#ifndef QUARNO_QOZSOURCE_H
#define QUARNO_QOZSOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractSource.h"

namespace quarno {

class InputFile;

// Reader of the format word "qoz": positions and velocities of N points
// stored as raw 4- or 8-byte reals (N x, y, z triples, then N vx, vy, vz
// triples), as one table of the columns X, Y, Z, Vx, Vy, Vz. The input is
// either a qoz descriptor (a text file beginning "qozDesc" that gives the
// value type, N, the byte order and the data files, local or remote) or one
// data file, described then by --npoints, --double and --bigendian.
class QozSource : public AbstractSource {
public:
    // Classifies the input and lists its data files. 0, or 1 after one line
    // when the input cannot be opened or a descriptor cannot be read.
    int readHeader() override;
    // Writes one table per data file: 0 on success (also when there is no
    // data file), 1 when a data file cannot be read completely or an output
    // cannot be written, -1 when a remote data file cannot be fetched. A
    // failed import leaves none of its tables behind.
    int readData() override;

    // The data files to convert, in order (filled by readHeader).
    const std::vector<std::string>& dataFileList() const { return dataFiles; }

private:
    int readDescriptor();
    // The table path of every data file; false after one line when two
    // would share one or a table would replace an input.
    bool planTables(const std::string& givenOutput, std::vector<std::string>& tables) const;
    int convertFile(const InputFile& input, const std::string& table);

    std::vector<std::string> dataFiles;
};

} // namespace quarno

#endif
