// What the density families' checks need of C++: two instances sharing one field (as an
// engine copy of an instance makes them), the recipe's voxel size, and the layer of a field
// read voxel by voxel to compare a slice with. Test code only; never shipped.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "GeometryInstance/DensityInstance.h"
#include "Project/Project.h"
#include "Utilities/Handle.h"

#include <memory>

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

using namespace Kv;
using namespace Kv::FlatInterface;

// A new handle on a second instance that shares the field of the handle's instance; null
// for a handle without a density instance.
FLAT_TEST void* FlatTest_pSharedDensity(void* hField)
{
    try
    {
        const std::shared_ptr<CDensityInstance> po =
            poObjectOf<CDensityInstance>("FlatTest_pSharedDensity", hField);
        if (!po)
            return nullptr;
        return pNewHandle(std::make_shared<CDensityInstance>(*po));
    }
    catch (...)
    {
        return nullptr;
    }
}

// Whether the two handles' instances hold the very same field object.
FLAT_TEST bool FlatTest_bSameField(void* hA, void* hB)
{
    const std::shared_ptr<CDensityInstance> poA = poObjectOf<CDensityInstance>("FlatTest_bSameField", hA);
    const std::shared_ptr<CDensityInstance> poB = poObjectOf<CDensityInstance>("FlatTest_bSameField", hB);
    return poA && poB && poA->poField() == poB->poField();
}

FLAT_TEST void FlatTest_SetRecipeVoxelsPerUnit(float fVoxelsPerUnit)
{
    CProject::oGlobal().SetVoxelsPerUnit(fVoxelsPerUnit);
}

FLAT_TEST float FlatTest_fRecipeVoxelsPerUnit()
{
    return CProject::oGlobal().oVoxelSize().m_fVoxelsPerUnit;
}

// The values of the slice that differ from layer z of the field, read voxel by voxel over
// the slice's rectangle, and from the engine's own slice of that layer; -1 for an invalid
// handle or a rectangle other than the field's window.
FLAT_TEST long long FlatTest_nSliceMismatches(void* hField, int z, void* hSlice)
{
    const std::shared_ptr<CDensityInstance> poInstance =
        poObjectOf<CDensityInstance>("FlatTest_nSliceMismatches", hField);
    const std::shared_ptr<CDensityField::CZSlice> poSlice =
        poObjectOf<CDensityField::CZSlice>("FlatTest_nSliceMismatches", hSlice);
    if (!poInstance || !poSlice)
        return -1;
    const CDensityField& oField = *poInstance->poField();
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const TYIntegerRect<int> rc = poSlice->m_rc;
    if (rc.vecMin.x != oWindow.vecMin.x || rc.vecMin.y != oWindow.vecMin.y ||
        rc.vecMax.x != oWindow.vecMax.x || rc.vecMax.y != oWindow.vecMax.y)
        return -1;
    const std::shared_ptr<CDensityField::CZSlice> poEngine = oField.oGetSlice(z, nullptr, false);
    long long n = 0;
    for (int y = rc.vecMin.y; y < rc.vecMax.y; ++y)
        for (int x = rc.vecMin.x; x < rc.vecMax.x; ++x)
        {
            const unsigned short t = poSlice->tGetValue({x, y});
            if (t != oField.tGetValue({x, y, z}) || t != poEngine->tGetValue({x, y}))
                ++n;
        }
    return n;
}
