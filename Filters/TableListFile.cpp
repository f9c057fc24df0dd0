#include "TableListFile.h"


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "LargePages.h"
#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

bool isListBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits the list text into words. A word that starts with a double quote
// runs to the next unescaped double quote and may hold blanks (a backslash
// before a quote or a backslash stands for that character), so that any
// file name can be listed; every other word ends at white space, quotes inside it
// included. false for a quote left open.
bool splitListWords(const std::string& text, std::vector<std::string>& words)
{
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isListBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::string word;
        if (text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size() && !closed) {
                const char c = text[i++];
                if (c == '"')
                    closed = true;
                else if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\'))
                    word += text[i++];
                else
                    word += c;
            }
            if (!closed)
                return false;
        } else {
            while (i < text.size() && !isListBlank(text[i]))
                word += text[i++];
        }
        words.push_back(word);
    }
    return true;
}

} // namespace

bool readListWords(const std::string& listPath, std::vector<std::string>& words)
{
    std::ifstream list(listPath, std::ios::binary);
    if (!list) {
        std::cerr << "Cannot open table list file" << listPath << std::endl;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    if (list.bad()) {
        std::cerr << "Cannot read table list file " << listPath << std::endl;
        return false;
    }
    if (!splitListWords(text, words)) {
        std::cerr << "Invalid table list file " << listPath << ": a quoted name is not closed"
                  << std::endl;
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
            touchPages(aligned, rowsPerChunk * sizeof(float));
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

} // namespace quarno
