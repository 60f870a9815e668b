/*
 * Post offsets and post Z rotations, until now only noted on a density instance, are worked into
 * the voxels here. Both shapers turn the offset into whole voxels and the rotation into quarter
 * turns, create an empty field for the placed box, and unite the source into it with that turn and
 * offset. The result goes into a new instance built from the field alone, so the transform is not
 * applied a second time. ApplyPostTransformation stays in the voxel size of its input, while
 * UniteList brings each field to the recipe's voxel size first.
 */
#include "Transform/PostTransformBaking.h"

#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "Resampling/VoxelIntResampler.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <cmath>
#include <new>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CApplyPostTransformation, "ApplyPostTransformation", SHAPER_TYPE_FILTER);

KV_REGISTER_SHAPER(CUniteList, "UniteList", SHAPER_TYPE_FILTER);

// A new empty field, or none when the window cannot be had.
std::shared_ptr<CDensityField> poNewField(const TYIntegerBox<int>& oWindow, const CVoxelSize& oVoxelSize)
{
    // The window is checked as it will be after growing to whole bricks, before anything is
    // allocated. This path returns nothing without setting an error here, whereas running out of
    // memory sets one.
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oWindow)))
        return nullptr;
    try
    {
        return std::make_shared<CDensityField>(oWindow, oVoxelSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QStringLiteral("Out of memory"));
        return nullptr;
    }
}

} // namespace

int nQuarterTurns(float fDegrees)
{
    // Adding a half before the floor sends ties upwards: 45 degrees gives 1, but -45 gives 0.
    const int q = int(std::floor(fDegrees / 90.0f + 0.5f));
    // The remainder of a negative number is negative in C++, hence the second step: -90 degrees
    // gives q = -1, then -1 + 4 = 3, while 450 degrees gives 5 and then 1.
    return ((q % 4) + 4) % 4;
}

TYIntegerBox<int> oPlacedBox(TYIntegerBox<int> oBox, int nTurns, const TY3IntVector<int>& vecOffset)
{
    // The turn is about the grid's origin and must come before the offset; the other way round the
    // offset itself would be turned too.
    oBox.Rotate90DegreesAroundZAxis(nTurns);
    oBox.vecMin = oBox.vecMin + vecOffset;
    oBox.vecMax = oBox.vecMax + vecOffset;
    return oBox;
}

// ---- ApplyPostTransformation ----

TShaperParameterList CApplyPostTransformation::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CApplyPostTransformation::strDescription()
{
    return YTr("Applies any post-voxelization translations and rotations to the density.") +
           strParameterLines() + QStringLiteral("\n");
}

bool CApplyPostTransformation::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    const std::shared_ptr<CDensityField> poField = poInput->poField();
    if (!poField)
        return false;
    // The offset is counted in voxels of the field's own grid, not the recipe's: at 10 voxels per
    // unit an offset of 1.26 becomes 12.6 and then 13 voxels.
    const float v = poField->oVoxelSize().m_fVoxelsPerUnit;
    const TY3Vector<float> p = poInput->vecPostOffset();
    const TY3IntVector<int> vecOffset(int(std::round(v * p.x)), int(std::round(v * p.y)),
                                      int(std::round(v * p.z)));
    const int q = nQuarterTurns(poInput->fPostZRotation());
    // The new field is empty, so the union amounts to a turned and shifted copy of the input. The
    // window is computed from the same q and vecOffset that the union gets; the two must stay in
    // step.
    std::shared_ptr<CDensityField> poResult =
        poNewField(oPlacedBox(poField->oDataWindow(), q, vecOffset), poField->oVoxelSize());
    if (!poResult || !poResult->bBooleanOperationOffset(poField, vecOffset, q, BOOLEAN_UNION))
        return false;
    const float r = oCall.oRecipe().m_oVoxelSize.m_fVoxelsPerUnit;
    // A differing resolution is only reported. The result is returned in the input's voxel size,
    // without resampling.
    if (v != r)
        YReportWarning(QStringLiteral("ApplyPostTransformation: Density resolution is ") +
                       QString::asprintf("%f", double(v)) + QStringLiteral(" VPU while recipe is set to ") +
                       QString::asprintf("%f", double(r)) + QStringLiteral(" VPU."));
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poResult, nullptr));
    return true;
}

// ---- UniteList ----

TShaperParameterList CUniteList::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CUniteList::strDescription()
{
    return YTr("Unites all density fields in the input list into a single density field. Any "
               "post-voxelization offsets and rotations will be applied during this process.") +
           strParameterLines() + QStringLiteral("\n");
}

bool CUniteList::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const QString& strName = oCall.strShaper();
    const TDensityList& apoInputs = oCall[m_apoInputs];
    // An empty list has nothing to unite; an instance without a field would stand for it.
    if (apoInputs.empty())
    {
        YSetError(strName + QStringLiteral(": The list holds no density field to unite."));
        return false;
    }
    const CVoxelSize oRecipeSize = oCall.oRecipe().m_oVoxelSize;
    const float r = oRecipeSize.m_fVoxelsPerUnit;
    std::shared_ptr<CDensityField> poResult;
    // The return is assigned after the loop, so a failure at any entry leaves the recipe without a
    // partial union.
    for (const std::shared_ptr<CDensityInstance>& poInstance : apoInputs)
    {
        // A null entry and an instance without a field are treated alike: both end the whole run
        // instead of being skipped.
        std::shared_ptr<CDensityField> poField = poInstance ? poInstance->poField() : nullptr;
        if (!poField)
        {
            YSetError(strName + QStringLiteral(": The list holds no density field to unite."));
            return false;
        }
        // Whole voxels of the recipe's grid, halves away from zero as everywhere else post
        // offsets become voxels (rounding p r - 0.5 would move every unshifted field by -1).
        const TY3Vector<float> p = poInstance->vecPostOffset();
        const TY3IntVector<int> vecOffset(int(std::round(p.x * r)), int(std::round(p.y * r)),
                                          int(std::round(p.z * r)));
        const int q = nQuarterTurns(poInstance->fPostZRotation());
        if (!poResult)
        {
            // The first field's window in the recipe's grid fixes where the result starts.
            const TYIntegerBox<int> o = poField->oDataWindow();
            const float s = poField->oVoxelSize().m_fVoxelSize;
            // Maps a voxel index through its centre. With equal voxel sizes s * r is 1 and index 7
            // stays 7; with s = 0.1 and r = 5, index 10 gives 10.5 * 0.5 - 0.5 = 4.75, which
            // rounds to 5.
            auto fnMap = [s, r](int b) { return int(std::round((float(b) + 0.5f) * s * r - 0.5f)); };
            const TYIntegerBox<int> oMapped(
                TY3IntVector<int>(fnMap(o.vecMin.x), fnMap(o.vecMin.y), fnMap(o.vecMin.z)),
                TY3IntVector<int>(fnMap(o.vecMax.x), fnMap(o.vecMax.y), fnMap(o.vecMax.z)));
            poResult = poNewField(oPlacedBox(oMapped, q, vecOffset), oRecipeSize);
            if (!poResult)
                return false;
        }
        // Resampling has to come before the union because vecOffset counts voxels of the recipe's
        // grid. Only the local pointer is replaced, so the instance in the list keeps its original
        // field.
        if (poField->oVoxelSize().m_fVoxelsPerUnit != poResult->oVoxelSize().m_fVoxelsPerUnit)
        {
            TVoxelIntResampler<CDensityField> oResampler;
            poField = oResampler.poResample(poField, poResult->oVoxelSize(), poProgress);
            if (!poField)
                return false;
        }
        if (!poResult->bBooleanOperationOffset(poField, vecOffset, q, BOOLEAN_UNION))
            return false;
    }
    // The shaper is list-aware and takes the entire list in one run, so it wraps the single result
    // in an operand itself and assigns it through the list return.
    auto poOperand =
        std::make_shared<CGeometryOperand>(std::make_shared<CDensityInstance>(poResult, nullptr));
    oCall.oRecipe().bAssignListReturn(oCall.oArguments(), 0, poOperand, nullptr);
    return true;
}

} // namespace Kv
