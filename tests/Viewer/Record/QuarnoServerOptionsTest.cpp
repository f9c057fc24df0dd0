/*
 * Checks the start values of an options record and who owns the memory behind it. Records come
 * from an OptionsSetter that has been given no arguments, or are made empty and assigned. Copying
 * a record shares its camera arrays and column memory instead of duplicating them, so a write
 * through one copy shows in the others. The tests watch the release through weak pointers, which
 * expire once the last record or setter holding the memory lets go.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Options/OptionsSetter.h"
#include "Record/QuarnoServerOptions.h"

namespace quarno {}
using namespace quarno;

using quarno::OptionsSetter;
using quarno::QuarnoServerOptions;

namespace {

// Position and focal point hold three numbers each, the roll a single one. The helper also serves
// after the setter is gone, where reading the arrays relies on the record alone keeping them
// alive.
void expectUnsetCamera(const QuarnoServerOptions& options)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(options.camPosUsed[i], OptionsSetter::INVALID_CAM);
        EXPECT_EQ(options.camFocalPointUsed[i], OptionsSetter::INVALID_CAM);
    }
    EXPECT_EQ(options.camRollUsed[0], OptionsSetter::INVALID_CAM);
}

TEST(QuarnoServerOptions, OptionalTextsStartAsNoneExceptThreeEmptyOnes)
{
    std::ostringstream errors, notices;
    const OptionsSetter setter(errors, notices);
    const QuarnoServerOptions options = setter.returnOptions();
    EXPECT_EQ(options.se, "");
    EXPECT_EQ(options.kaleiroParameterFile, "");
    EXPECT_EQ(options.historyFile, "");
    // The loop goes over addresses, so a failure shows the wrong text but not which field held it.
    for (const std::string* text :
         {&options.cycleFile, &options.inputFile, &options.xField, &options.yField,
          &options.zField, &options.colorScalar, &options.stereoMode, &options.vxField,
          &options.scale, &options.noDefault, &options.vector, &options.color,
          &options.volume, &options.vRendering, &options.slice, &options.isosurface,
          &options.radiusScalar, &options.heightScalar, &options.colorTable,
          &options.slicePlane, &options.slicePlaneNormal, &options.slicePlanePoint,
          &options.vtkImage, &options.vtkImSize, &options.mode, &options.vo, &options.lfnOut})
        EXPECT_EQ(*text, "none");
    EXPECT_EQ(options.outputName, "QuarnoServerImage");
    EXPECT_EQ(options.scenario, "etna");
    EXPECT_EQ(options.vectorScaleFactor, OptionsSetter::INVALID_DREAD);
    EXPECT_TRUE(options.preloadData);
    EXPECT_FALSE(options.history);
    EXPECT_FALSE(options.dataInMemory);
    // No column memory exists at the start; it has to be created before a column can be added.
    EXPECT_EQ(options.memoryColumns, nullptr);
    expectUnsetCamera(options);
    EXPECT_TRUE(setter.lastArgumentIsInput());
    EXPECT_TRUE(setter.historyEntries().empty());
}

TEST(QuarnoServerOptions, CopiesShareTheCameraOutput)
{
    std::ostringstream errors, notices;
    OptionsSetter setter(errors, notices);
    {
        // This copy ends with the block, so the values written through it can be seen later only
        // because the setter holds the same arrays.
        QuarnoServerOptions pipelineCopy = setter.returnOptions();
        pipelineCopy.camPosUsed[2] = 7.5;
        pipelineCopy.camRollUsed[0] = -30.0;
    }
    const QuarnoServerOptions later = setter.returnOptions();
    EXPECT_EQ(later.camPosUsed[2], 7.5);
    EXPECT_EQ(later.camRollUsed[0], -30.0);
    EXPECT_EQ(later.camFocalPointUsed[0], OptionsSetter::INVALID_CAM);

    // A record made empty and then assigned shares the setter's arrays, and
    // its own first ones are released by the assignment.
    QuarnoServerOptions assigned;
    // A weak pointer does not keep the array alive; a shared one here would stop it from ever
    // expiring.
    std::weak_ptr<double[]> own = assigned.camPosUsed;
    assigned = setter.returnOptions();
    EXPECT_TRUE(own.expired());
    EXPECT_EQ(assigned.camPosUsed.get(), later.camPosUsed.get());
}

TEST(QuarnoServerOptions, ArraysLiveAsLongAsAnyHolder)
{
    QuarnoServerOptions survivor;
    std::weak_ptr<double[]> arrays;
    {
        std::ostringstream errors, notices;
        OptionsSetter setter(errors, notices);
        survivor = setter.returnOptions();
        arrays = survivor.camFocalPointUsed;
    }
    // Fatal on failure, because the next check reads through these arrays.
    ASSERT_FALSE(arrays.expired());
    expectUnsetCamera(survivor);
    // The survivor is the last holder by now, so giving it a fresh record's arrays must free the
    // old ones.
    survivor = QuarnoServerOptions();
    EXPECT_TRUE(arrays.expired());
}

TEST(QuarnoServerOptions, ColumnMemoryIsSharedAndOwnedOnce)
{
    QuarnoServerOptions options;
    options.memoryColumns = std::make_shared<quarno::ColumnMemory>();
    const float host[2] = {5.0f, 6.0f};
    EXPECT_EQ(options.memoryColumns->addOwned({1.0f, 2.0f, 3.0f}), 0);
    EXPECT_EQ(options.memoryColumns->addBorrowed(host), 1);
    // Slots 0 and 1 are taken, so these columns get slots 2 to 51, and slot 51 holds the value 49
    // four times.
    for (int i = 0; i < 50; ++i) // growth moves the owned columns
        options.memoryColumns->addOwned(std::vector<float>(4, float(i)));

    std::weak_ptr<quarno::ColumnMemory> memory = options.memoryColumns;
    QuarnoServerOptions copy = options;
    // Only the copy holds the column memory after this, and the slots must still be readable
    // through it.
    options = QuarnoServerOptions();
    ASSERT_FALSE(memory.expired());
    EXPECT_EQ(copy.memoryColumns->slot(0)[2], 3.0f);
    // Compares addresses: a borrowed column is the caller's own array, not a copy, so the caller
    // must keep it alive while the slot is in use.
    EXPECT_EQ(copy.memoryColumns->slot(1), host);
    EXPECT_EQ(copy.memoryColumns->slot(51)[3], 49.0f);
    // An index past the last slot or below 0 gives a null pointer, not an error.
    EXPECT_EQ(copy.memoryColumns->slot(52), nullptr);
    EXPECT_EQ(copy.memoryColumns->slot(-1), nullptr);
    copy = QuarnoServerOptions();
    EXPECT_TRUE(memory.expired());
}

} // namespace
