// An app's shaper registered through the flat exports with a native body, run as steps of
// the project's recipe on the recipe thread: the body reads its arguments and returns its
// results through the same exports a C# body calls.

#include "Project/Project.h"
#include "Utilities/DensityField.h"
#include "Utilities/ShaperInterface.h"
#include "Utilities/TypedParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

// A handle holds one share of its object and any family's dispose releases it, so this pair also
// serves the fields, sizes and parameters below.
KV_API void ShaperInstance__Dispose(void* hHandle);
KV_API bool ShaperInstance__bIsObject(void* hHandle);

namespace
{

// Results the bodies leave for the test. A body is a plain function pointer and can capture
// nothing, hence the static instance. strLabel and vec are not atomic, so they may be read only
// after the recipe thread has been waited for.
struct SReads
{
    std::atomic<bool> bDensity{false};
    std::atomic<int> iCount{0};
    std::string strLabel;
    TY3Vector<float> vec{0, 0, 0};
    std::atomic<std::thread::id> idThread;
    std::atomic<bool> bOutputFound{false};
};
SReads s_oReads;

// The raw value 40000 at voxel (1, 1, 1) is the mark that bOutputBody looks for two steps later.
// Both local handles are released after the return call, so the returned result has to outlive
// them.
bool bMakeBody()
{
    void* hSize = ShaperInterface_oVoxelSize();
    void* hField = DensityField_DensityField(TYIntegerBox<int>({0, 0, 0}, {4, 4, 4}), hSize);
    DensityField_SetRawValue(hField, {1, 1, 1}, 40000);
    ShaperInterface_Return5(0, hField);
    ShaperInstance__Dispose(hField);
    ShaperInstance__Dispose(hSize);
    return true;
}

// Stores what it read instead of asserting, and succeeds only if all four arguments were found.
// The density is handed on as it came, so the mark set by bMakeBody reaches the output step.
bool bFilterBody()
{
    s_oReads.idThread = std::this_thread::get_id();
    bool bFound = false;
    void* hField = ShaperInterface_oGetDensityArgument("denInput", &bFound);
    s_oReads.bDensity = bFound && ShaperInstance__bIsObject(hField);
    bool bCount = false;
    // The recipe passes 4, which is within 1 to 5 and differs from the 3 given at registration, so
    // reading 4 shows that the recipe's argument arrived.
    s_oReads.iCount = ShaperInterface_iGetIntArgument("nCount", &bCount, 1, 5);
    bool bLabel = false;
    char* szLabel = ShaperInterface_strGetStringArgument("strLabel", &bLabel);
    // The label is copied before the C string is freed, because the caller owns that string.
    s_oReads.strLabel = szLabel;
    std::free(szLabel);
    bool bVector = false;
    s_oReads.vec = ShaperInterface_vecGetVectorArgument("vecOffset", &bVector);
    if (bFound)
        ShaperInterface_Return5(0, hField);
    ShaperInstance__Dispose(hField);
    return bFound && bCount && bLabel && bVector;
}

bool bOutputBody()
{
    bool bFound = false;
    void* hField = ShaperInterface_oGetDensityArgument("denInput", &bFound);
    s_oReads.bOutputFound = bFound && DensityField_ushGetRawValue(hField, {1, 1, 1}) == 40000;
    ShaperInstance__Dispose(hField);
    return bFound;
}

// Registers the shaper first, since parameters and return are attached by its name. Each parameter
// handle is released here, so callers pass freshly created ones and must not use them afterwards.
void Register(const char* szName, const char* szKind, bool (*fnBody)(),
              std::initializer_list<void*> ahParameters, bool bReturnsDensity)
{
    ShaperInterface_RegisterShaper(szName, szKind, "native body", fnBody);
    for (void* h : ahParameters)
    {
        ShaperInterface_RegisterParameter(szName, h);
        ShaperInstance__Dispose(h);
    }
    if (bReturnsDensity)
    {
        void* h = DensityParameter_DensityParameter("");
        ShaperInterface_RegisterReturn(szName, h);
        ShaperInstance__Dispose(h);
    }
}

} // namespace

TEST(FlatShapers, AppShaperRunsAsAStepOfTheProjectRecipeOnTheRecipeThread)
{
    Register("FlatNativeMake", "filter", bMakeBody, {}, true);
    Register("FlatNativeFilter", "filter", bFilterBody,
             {DensityParameter_DensityParameter("denInput"),
              IntSliderParameter_IntSliderParameter("nCount", "Count", 3, 1, 5, ""),
              StringEditBoxParameter_StringEditBoxParameter("strLabel", "Label", "", "", false),
              FloatVector3Parameter_FloatVector3Parameter("vecOffset", "Offset", "mm", {0, 0, 0})},
             true);
    Register("FlatNativeOutput", "output", bOutputBody, {DensityParameter_DensityParameter("denInput")},
             false);

    Kv::CProject& oProject = Kv::CProject::oGlobal();
    oProject.SetRecipe("a = FlatNativeMake(); b = FlatNativeFilter(a, 4, \"native\", vector(1,2,3)); "
                       "FlatNativeOutput(b);",
                       QByteArray(), false);
    oProject.WaitUntilIdle();
    // One step for each of the three statements; a different count ends the test before anything
    // runs.
    ASSERT_EQ(3u, oProject.oRecipe().m_oSteps.size());
    oProject.StartRecipeThread();
    // This wait must come before the checks below, which read what the bodies wrote on the other
    // thread.
    oProject.WaitForRecipeThread();

    EXPECT_NE(std::this_thread::get_id(), s_oReads.idThread.load());
    EXPECT_TRUE(s_oReads.bDensity);
    EXPECT_EQ(4, s_oReads.iCount);
    EXPECT_EQ("native", s_oReads.strLabel);
    EXPECT_EQ(TY3Vector<float>(1, 2, 3), s_oReads.vec);
    EXPECT_TRUE(s_oReads.bOutputFound);
}
