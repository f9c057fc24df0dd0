#include "TableListFile.h"


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "OperationSupport.h"
#include "QSTable.h"

bool readListWords(const std::string& listPath, std::vector<std::string>& words)
{
    std::ifstream list(listPath);
    if (!list) {
        std::cerr << "Cannot open table list file" << listPath << std::endl;
        return false;
    }
    std::string word;
    while (list >> word)
        words.push_back(word);
    if (list.bad()) {
        std::cerr << "Cannot read table list file " << listPath << std::endl;
        return false;
    }
    return true;
}

bool CopyBuffer::allocate(const QSTableOp& op, uint64_t& rowsPerChunk)
{
    // One page of slack, so that the values can start on a page boundary.
    const uint64_t pageValues = 4096 / sizeof(float);
    rowsPerChunk = std::min(rowsPerChunk, kCopyChunkValues);
    for (;;) {
        storage = allocateValues(op, rowsPerChunk + pageValues);
        if (storage) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(storage.get());
            aligned = reinterpret_cast<float*>((start + 4095) & ~static_cast<uintptr_t>(4095));
            return true;
        }
        if (rowsPerChunk <= 10000) {
            rowsPerChunk = 0;
            std::cerr << "Bad **fArray allocation. Select Column terminated" << std::endl;
            return false;
        }
        rowsPerChunk -= 10000;
    }
}

bool copyRows(QSTable& source, uint32_t column, uint64_t fromRow, uint64_t toRow, QSTable& target,
              uint32_t outColumn, uint64_t outRow, float* buffer)
{
    const uint64_t rows = toRow - fromRow + 1;
    const int32_t read = source.getColumn(&column, 1, fromRow, toRow, &buffer);
    if (read < 0)
        return false;
    if (static_cast<uint64_t>(read) != rows) {
        std::cerr << "Cannot read rows " << fromRow << " to " << toRow << " of column " << column
                  << " of table " << source.getLocator() << std::endl;
        return false;
    }
    const int32_t written = target.putColumn(&outColumn, 1, outRow, outRow + rows - 1, &buffer);
    if (written < 0)
        return false;
    if (static_cast<uint64_t>(written) != rows) {
        std::cerr << "Cannot write rows " << outRow << " to " << outRow + rows - 1
                  << " of column " << outColumn << " of table " << target.getLocator()
                  << std::endl;
        return false;
    }
    return true;
}

