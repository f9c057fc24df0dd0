#ifndef QUARNO_VIEWERTESTSUPPORT_H
#define QUARNO_VIEWERTESTSUPPORT_H

// Helpers of the viewer's option tests: a scratch directory with a small
// points table, parameter files written into it, and one parse through the
// option setter with everything it produced.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OptionsParse.h"
#include "QSTable.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// Replaces every "TABLE" in text by table.
inline std::string withTable(std::string text, const std::string& table)
{
    for (std::size_t at = text.find("TABLE"); at != std::string::npos;
         at = text.find("TABLE", at + table.size()))
        text.replace(at, 5, table);
    return text;
}

// A scratch directory holding "t.bin": three float columns x, y, z of four
// rows, with its header.
class ViewerScratch {
public:
    ViewerScratch() : table_(dir_.file("t.bin"))
    {
        QSTable table;
        table.setLocator(table_);
        table.setType("float");
        table.setEndiannes("little");
        table.setNumberOfRows(4);
        std::vector<std::vector<float>> columns = {
            {0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
        std::vector<float*> data;
        for (const char* name : {"x", "y", "z"})
            table.addCol(name);
        for (auto& column : columns)
            data.push_back(column.data());
        EXPECT_TRUE(table.writeTable(data.data()));
    }

    const std::string& table() const { return table_; }
    const ScratchDir& dir() const { return dir_; }

    // Writes a parameter file (TABLE stands for the table's path) and
    // returns its path.
    std::string parameterFile(const std::string& content,
                              const std::string& name = "view.par") const
    {
        const std::string path = dir_.file(name);
        writeFile(path, withTable(content, table_));
        return path;
    }

    std::vector<std::string> arguments(const std::vector<std::string>& words) const
    {
        std::vector<std::string> replaced;
        for (const std::string& word : words)
            replaced.push_back(withTable(word, table_));
        return replaced;
    }

private:
    ScratchDir dir_;
    std::string table_;
};

} // namespace quarno_test

#endif
