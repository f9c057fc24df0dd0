#ifndef QUARNO_IMPORTERTESTSUPPORT_H
#define QUARNO_IMPORTERTESTSUPPORT_H

// Helpers shared by the importer reader tests: one reader run the way the
// loader drives it, and text tables imported in a scratch directory.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImportOptions.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// ---- Any reader ----

struct Outcome {
    int header = -99;
    int data = -99; // not run when the header was refused
    std::string out;
    std::string err;
};

// The loader's order: readData only after readHeader returned 0.
template <class Reader>
Outcome runReader(Reader& reader)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.header = reader.readHeader();
    if (outcome.header == 0)
        outcome.data = reader.readData();
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

// ---- Text tables ----

// The values the text readers are given for a missing value and for a word
// that is not a number.
const float kMissing = -99.0f;
const float kText = -77.0f;

// Sets a text reader up to import input into the plain float table output.
template <class Reader>
void configureTextImport(Reader& reader, const std::string& input, const std::string& output)
{
    quarno::ImportOptions options;
    options.input = input;
    options.output = output;
    options.missingValue = kMissing;
    options.textValue = kText;
    reader.setImportOptions(options);
}

struct Import {
    int header = -1;
    int data = -1; // -1: readData was not called
    std::string err;
    std::vector<float> values; // the data file
    std::string head;          // the header file
    std::vector<std::string> names;
    uint64_t rows = 0;
    std::vector<std::string> left; // files in the directory after the run
};

struct Tuning {
    uint64_t chunkRows = 0;
    std::size_t blockBytes = 0;
    unsigned workers = 0;
};

// Imports text as in.txt to out.bin in a fresh directory, the way the
// loader drives a reader.
template <class Reader>
Import importWith(const std::string& text, Tuning tuning = {})
{
    ScratchDir dir;
    writeFile(dir.file("in.txt"), text);
    Reader reader;
    configureTextImport(reader, dir.file("in.txt"), dir.file("out.bin"));
    if (tuning.chunkRows)
        reader.setChunkRows(tuning.chunkRows);
    if (tuning.blockBytes)
        reader.setReadBlockBytes(tuning.blockBytes);
    if (tuning.workers)
        reader.setWorkerCount(tuning.workers);
    Import run;
    testing::internal::CaptureStderr();
    run.header = reader.readHeader();
    if (run.header == 0)
        run.data = reader.readData();
    run.err = testing::internal::GetCapturedStderr();
    run.values = bytesToFloats(readFile(dir.file("out.bin")));
    run.head = readFile(dir.file("out.bin.head"));
    run.names = reader.getFieldNames();
    run.rows = reader.getNRows();
    run.left = dir.entries();
    return run;
}

inline void expectSameImport(const Import& run, const Import& reference)
{
    EXPECT_EQ(run.header, reference.header);
    EXPECT_EQ(run.data, reference.data);
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(floatBytes(run.values), floatBytes(reference.values));
    EXPECT_EQ(run.head, reference.head);
}

} // namespace quarno_test

#endif
