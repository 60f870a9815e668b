// Density field exports when a copy runs out of memory: a copy gives no field, and an edit
// of a field that another instance shares leaves both instances as they were.

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "SparseGrid/GrainAllocator.h"
#include "Utilities/DensityField.h"
#include "Utilities/Handle.h"
#include "Utilities/VoxelSize.h"

#include <gtest/gtest.h>

using namespace Kv;
using namespace Kv::FlatInterface;

extern "C" void DensityField__Dispose(void* pHandle);
extern "C" bool Operand__bIsObject(void* pHandle);

namespace
{

bool s_bRefuseFlatPages = false;
bool bFlatPageGate()
{
    return !s_bRefuseFlatPages;
}

// Pages are refused while the object lives.
class CNoPages
{
public:
    CNoPages() : m_pfnOld(CGrainAllocator::pfnSetPageGate(&bFlatPageGate)) { s_bRefuseFlatPages = true; }
    ~CNoPages()
    {
        s_bRefuseFlatPages = false;
        CGrainAllocator::pfnSetPageGate(m_pfnOld);
    }

private:
    CGrainAllocator::FPageGate m_pfnOld;
};

class FlatDensity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hSize = VoxelSize_VoxelSize(1.0f);
        m_hField = DensityField_DensityField(TYIntegerBox<int>({0, 0, 0}, {64, 64, 64}), m_hSize);
        for (int i = 0; i < 40; ++i)
            DensityField_SetRawValue(m_hField, {i, i, i}, uint16_t(1000 + i));
        YClearThreadError();
    }
    void TearDown() override
    {
        DensityField__Dispose(m_hField);
        DensityField__Dispose(m_hSize);
    }
    CDensityField* poFieldOf(void* hField) const
    {
        return poObjectOf<CDensityInstance>("test", hField)->poField().get();
    }

    void* m_hSize = nullptr;
    void* m_hField = nullptr;
};

} // namespace

TEST_F(FlatDensity, FailedCopyGivesAnEmptyHandleAndKeepsTheSource)
{
    void* hCopy;
    {
        CNoPages oNoPages;
        hCopy = DensityField_DensityField2(m_hField);
    }
    EXPECT_EQ("CopyDensity: Out of memory", strYLastError(true));
    EXPECT_FALSE(Operand__bIsObject(hCopy));
    DensityField__Dispose(hCopy);
    EXPECT_EQ(1005, DensityField_ushGetRawValue(m_hField, {5, 5, 5}));

    // With memory the copy holds the values.
    YClearThreadError();
    hCopy = DensityField_DensityField2(m_hField);
    EXPECT_EQ("", strYLastError(true));
    EXPECT_EQ(1039, DensityField_ushGetRawValue(hCopy, {39, 39, 39}));
    DensityField__Dispose(hCopy);
}

TEST_F(FlatDensity, EditOfASharedFieldWithoutMemoryChangesNeitherInstance)
{
    void* hOther =
        pNewHandle(std::make_shared<CDensityInstance>(*poObjectOf<CDensityInstance>("test", m_hField)));
    ASSERT_EQ(poFieldOf(m_hField), poFieldOf(hOther));
    CDensityField* poShared = poFieldOf(m_hField);
    {
        CNoPages oNoPages;
        DensityField_SetRawValue(m_hField, {5, 5, 5}, 7);
        DensityField_Sphere(m_hField, TY3Vector<float>(20, 30, 20), 5, true, false);
        DensityField_Clear(m_hField);
    }
    EXPECT_EQ("CopyDensity: Out of memory", strYLastError(true));
    // Both still share the untouched field, gradients flag included.
    EXPECT_EQ(poShared, poFieldOf(m_hField));
    EXPECT_EQ(poShared, poFieldOf(hOther));
    EXPECT_EQ(1005, DensityField_ushGetRawValue(m_hField, {5, 5, 5}));
    EXPECT_EQ(1039, DensityField_ushGetRawValue(hOther, {39, 39, 39}));
    EXPECT_EQ(0, DensityField_ushGetRawValue(m_hField, {20, 30, 20}));

    // With memory the edit goes to a field of the edited instance's own.
    YClearThreadError();
    DensityField_SetRawValue(m_hField, {5, 5, 5}, 7);
    EXPECT_EQ("", strYLastError(true));
    EXPECT_NE(poShared, poFieldOf(m_hField));
    EXPECT_EQ(7, DensityField_ushGetRawValue(m_hField, {5, 5, 5}));
    EXPECT_EQ(1005, DensityField_ushGetRawValue(hOther, {5, 5, 5}));
    DensityField__Dispose(hOther);
}

// A voxel write that fails reports and still marks the gradients invalid, for each of the
// four writers.
TEST_F(FlatDensity, FailedVoxelWritesReportAndInvalidateTheGradients)
{
    // The window is whole bricks: 0 to 256.
    const TY3IntVector<int> vecOutside(300, 0, 0);
    const struct
    {
        const char* szText;
        void (*pfnWrite)(void*, TY3IntVector<int>);
    } aCases[] = {
        {"SetRawValue", [](void* h, TY3IntVector<int> v) { DensityField_SetRawValue(h, v, 9); }},
        {"SetValue", [](void* h, TY3IntVector<int> v) { DensityField_SetValue(h, v, 0); }},
        {"BooleanRawValue", [](void* h, TY3IntVector<int> v) { DensityField_BooleanRawValue(h, v, 9, 0); }},
        {"BooleanValue", [](void* h, TY3IntVector<int> v) { DensityField_BooleanValue(h, v, 0, 0); }},
    };
    for (const auto& c : aCases)
    {
        poFieldOf(m_hField)->m_bGradientsValid = true;
        YClearThreadError();
        c.pfnWrite(m_hField, vecOutside);
        EXPECT_EQ(QString(c.szText) + ": Voxel coordinates out of range, or out of memory.",
                  strYLastError(true));
        EXPECT_FALSE(DensityField_bGradientsValid(m_hField)) << c.szText;
    }
}
