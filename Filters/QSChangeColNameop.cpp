#include "QSChangeColNameop.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

// The first name that occurs twice, or "" when all are distinct.
std::string firstRepeatedName(const std::vector<std::string>& names)
{
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (!seen.insert(name).second)
            return name;
    return std::string();
}

} // namespace

bool QSChangeColNameop::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << "qschangecolnameop: No input table is given" << std::endl;
        return false;
    }
    if (isOptionMissing(*this, "field")) {
        std::cerr << "Invalid parameter field. Operation aborted" << std::endl;
        return false;
    }
    if (isOptionMissing(*this, "newnames")) {
        std::cerr << "Invalid parameter newnames. Operation aborted" << std::endl;
        return false;
    }

    // Pairing is by position among the field words that name a column: a
    // word that names none does not use up a new name.
    std::vector<uint32_t> columns;
    for (const ListedColumn& column :
         findListedColumns(*input, getParameterAsString("field"), "--field"))
        columns.push_back(column.id);
    const std::vector<std::string> newNames = splitWords(getParameterAsString("newnames"));
    std::vector<std::string> names;
    for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c)
        names.push_back(input->getColName(c));
    const std::size_t renamed = std::min(columns.size(), newNames.size());
    for (std::size_t k = 0; k < renamed; ++k)
        names[columns[k]] = newNames[k];

    // The store refuses to read a header with two equal names, so such a
    // rename would make the table unreadable.
    const std::string repeated = firstRepeatedName(names);
    if (!repeated.empty()) {
        std::cerr << "Invalid parameter newnames: the column name " << repeated
                  << " would occur twice in " << input->getLocator() << ". Operation aborted"
                  << std::endl;
        return false;
    }

    // The header is written as the store holds it, byte-order word
    // included, with only the names changed.
    QSTable header;
    header.setLocator(input->getLocator());
    header.setType(input->getType());
    header.setEndiannes(input->getEndiannes());
    header.setNumberOfRows(input->getNumberOfRows());
    if (input->getIsVolume()) {
        const uint32_t* cells = input->getCellNumber();
        const float* sizes = input->getCellSize();
        header.setIsVolume(true);
        header.setCellNumber(cells[0], cells[1], cells[2]);
        header.setCellSize(sizes[0], sizes[1], sizes[2]);
    }
    for (const std::string& name : names)
        header.addCol(name);
    // The store replaces the header file whole, so a failed write leaves
    // the old one.
    if (!header.writeHeader()) {
        std::cerr << "qschangecolnameop: Cannot write the table header " << input->getLocator()
                  << ".head. Operation aborted." << std::endl;
        return false;
    }
    for (std::size_t k = 0; k < renamed; ++k)
        input->setColName(columns[k], newNames[k]);
    outFilenames.push_back(input->getLocator());
    return true;
}

void QSChangeColNameop::printHelp()
{
    std::cout << "Chage the column name in a QBT\n"
              << "\n"
              << "Usage: QuarnoFilters --op changecolname --field column_names --newnames "
                 "new_names [--history] [--historyfile filename.xml] [--help] [--file] "
                 "inputFile.bin\n"
              << "\n"
              << "Example: QuarnoFilters --op changecolname --field X_r Y_r --newnames X_n Y_n "
                 "--file inputFile.bin\n"
              << "Note: \n"
              << "--field Valid columns names.\n"
              << "--newnames New column names.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
