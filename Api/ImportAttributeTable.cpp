/*
 * Ties each import attribute code to its importer option, the kind of its value and the place of
 * that value in the record. QI_SetAtt looks a code up here and writes through the offset and
 * width, while the runner walks the same lines in order and turns those with a set flag into
 * arguments. The table is constant, so threads can read it at once without a lock.
 */
#include "ImportAttributeTable.h"

#include <cstddef>
#include <iterator>

namespace quarno {

// Expands to two initialisers, the member's offset and its size, so the two cannot come from
// different members. For a text field the size includes the terminating zero.
#define IMPORT_FIELD(member) offsetof(ImporterEnv, member), sizeof(ImporterEnv::member)

namespace {

// The order of the lines is the order of the importer's arguments. Lines with 0, 0 have no single
// field: a switch is only a flag, and the volume goes to comp and size by name.
const ImportAttribute kTable[] = {
    {QI_SET_FFORMAT, "QI_SET_FFORMAT", "--fformat", ImportValue::FormatWord, IMPORT_FIELD(fformat)},
    {QI_SET_OUT, "QI_SET_OUT", "--out", ImportValue::Text, IMPORT_FIELD(out)},
    {QI_SET_VOLUME, "QI_SET_VOLUME", "--volume", ImportValue::Volume, 0, 0},
    {QI_SET_USERPWD, "QI_SET_USERPWD", "--userpwd", ImportValue::Text, IMPORT_FIELD(userpwd)},
    {QI_SET_BINARYHEADER, "QI_SET_BINARYHEADER", "--binaryheader", ImportValue::Text,
     IMPORT_FIELD(binaryheader)},
    {QI_SET_MISSINGVALUE, "QI_SET_MISSINGVALUE", "--missingvalue", ImportValue::Float,
     IMPORT_FIELD(missingvalue)},
    {QI_SET_TEXTVALUE, "QI_SET_TEXTVALUE", "--textvalue", ImportValue::Float,
     IMPORT_FIELD(textvalue)},
    {QI_SET_BIGENDIAN, "QI_SET_BIGENDIAN", "--bigendian", ImportValue::Switch, 0, 0},
    {QI_SET_DOUBLE, "QI_SET_DOUBLE", "--double", ImportValue::Switch, 0, 0},
    {QI_SET_NPOINTS, "QI_SET_NPOINTS", "--npoints", ImportValue::Count, IMPORT_FIELD(npoints)},
    {QI_SET_DATASETLIST, "QI_SET_DATASETLIST", "--datasetlist", ImportValue::DatasetWords,
     IMPORT_FIELD(datasetlist)},
    {QI_SET_HYPERSLAB, "QI_SET_HYPERSLAB", "--hyperslab", ImportValue::DatasetWords,
     IMPORT_FIELD(hyperslab)},
    {QI_SET_VO, "QI_SET_VO", "--VO", ImportValue::Text, IMPORT_FIELD(VO)},
    {QI_SET_LFNOUT, "QI_SET_LFNOUT", "--lfnout", ImportValue::Text, IMPORT_FIELD(lfnout)},
    {QI_SET_SE, "QI_SET_SE", "--se", ImportValue::Text, IMPORT_FIELD(se)},
    {QI_SET_FILEPATH, "QI_SET_FILEPATH", "", ImportValue::InputPath, IMPORT_FIELD(filepath)},
};

} // namespace

// The interface's own list, as quarno.h documents it: the importer's
// program-only words are left out and "xml" stays in, so it is not made
// from the importer's registry; a test keeps the two in step.
const char* const kImportFormatWords[] = {"ascii",    "csv",       "binary",   "qoz",
                                          "fitstable", "gadget",   "hdf5",     "rawpoints",
                                          "rawgrids",  "xml",      "votable",  "zeltra",
                                          "ramses",    nullptr};

// A null result is no error to QI_SetAtt, which then sets the flag alone.
const ImportAttribute* findImportAttribute(int code)
{
    for (const ImportAttribute& attribute : kTable)
        if (attribute.code == code)
            return &attribute;
    return nullptr;
}

const ImportAttribute* importAttributes() { return kTable; }

std::size_t importAttributeCount() { return std::size(kTable); }

} // namespace quarno
