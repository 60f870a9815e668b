// The smallest example: a script that only sets the resolution and runs the empty recipe.

#include "ExampleRunner.h"

#include <gtest/gtest.h>

TEST(HelloExample, RunsTheEmptyRecipe)
{
    if (!bProgramCanStart())
        GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
    const SExampleRun o = oRunExample(".", "hello.kvscript");
    EXPECT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_TRUE(o.strLog.contains("Processing recipe with a voxel size of 10.00 voxels per unit."))
        << o.strLog.toStdString();
    EXPECT_FALSE(o.bLoggedError()) << o.strLog.toStdString();
}
