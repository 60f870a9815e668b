/*
 * Align and AutoOrient both work on a duplicate of their input and return that, so the caller's
 * instance keeps its placement. Align first reduces its text argument to a heuristic number, a
 * dental flag and an up vector, and then takes one branch: centring, a heuristic orientation, the
 * dental search, a reset or an up direction. Where the part must stand on the plate, the turn
 * comes first and the drop to Z = 0 last, because the drop measures the box of the turned part.
 * AutoOrient only repeats the rotation of the heuristic already stored in the instance and leaves
 * its position alone.
 */
#include "Transform/OrientationShapers.h"

#include "DensityField/DensityField.h"
#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "Math/Matrix44.h"
#include "Math/VectorFromString.h"
#include "Mesh/AlignmentHeuristic.h"
#include "Runtime/Environment.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"
#include "Transform/DentalAlignment.h"
#include "Transform/TransformFamily.h"

#include <cmath>

namespace Kv
{

namespace
{

KV_REGISTER_SHAPER(CAlign, "Align", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CAutoOrient, "AutoOrient", SHAPER_TYPE_FILTER);

// Moves the instance up or down so that its final box stands on Z = 0.
void PlaceOnPlate(CGeometryInstance& o)
{
    const TY3Vector<float> vecPosition = o.vecPosition();
    // Subtracting the box's lowest Z works from either side: with position z = 4 and a box bottom
    // at -3 the new z is 7, with a bottom at 3 it is 1. X and Y are kept.
    o.SetPosition(TY3Vector<float>(vecPosition.x, vecPosition.y, vecPosition.z - o.oFinalBBox().vecMin.z), 0);
}

// Turns a U-shaped part about Z so that its opening faces -Y; silently nothing when it
// voxelizes to nothing, with a warning when no opening shows.
void DentalAlign(const std::shared_ptr<CAssemblyInstance>& poCopy, CRecipe* poRecipe,
                 IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityField> poField = oVoxelizeGeometry(poCopy, poRecipe, poProgress, nullptr, 0.0f);
    if (!poField || poField->bIsEmpty())
        return;
    const std::optional<float> oAngle = oDentalOpeningAngle(*poField);
    if (!oAngle)
    {
        // Only a warning: the caller still returns the copy, unturned, and the recipe goes on.
        YReportWarning(QStringLiteral("Align: ") + YTr("Failed to calculate Dental2D alignment"));
        return;
    }
    const TY3Vector<float> vecRotation = poCopy->vecRotation();
    // The extra 90 degrees bring the opening to -Y instead of +X: an opening found at 0 degrees is
    // turned by -90, one found at 90 degrees by -180. Only the Z angle changes, so the part keeps
    // its tilt.
    poCopy->SetRotation(TY3Vector<float>(vecRotation.x, vecRotation.y, vecRotation.z - (*oAngle + 90.0f)), 0);
}

} // namespace

// ---- Align ----

TShaperParameterList CAlign::aGetReturns()
{
    return {std::make_shared<CAssemblyParameter>(QString(), false)};
}

void CAlign::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    IShaper::ApplyTypeRestrictions(apoParameters, apoReturns);
}

QString CAlign::strDescription()
{
    return YTr("Aligns the input assembly based on a particular algorithm or a provided 'up' vector. ") +
           strParameterLines() +
           YTr("\nNote that some alignments (i.e. `center` or `dental2D`) can be combined with others in "
               "multiple subsequent Align() recipe steps.\n");
}

bool CAlign::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    auto poCopy = std::make_shared<CAssemblyInstance>(*oCall[m_poInput]);
    const QString& strAlignment = oCall[m_strAlignment];

    int h = 0;
    TY3Vector<float> vecUp(0, 0, 0);
    const bool bDental = strAlignment.compare(QLatin1String("dental2d"), Qt::CaseInsensitive) == 0;
    if (strAlignment.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
    {
        const IRecipeProject* poProject = IRecipeProject::poGlobal();
        // Without a project "auto" ends up as eAlignNone with a zero up vector, and so takes the
        // same reset path as "none".
        h = poProject ? int(poProject->eAlignmentHeuristic()) : int(eAlignNone);
    }
    else
    {
        h = int(eAlignmentHeuristicFromString(strAlignment));
        // The lookup's eAlignNone may mean "none", "dental2D", an up vector or an unknown word.
        // The vector parser therefore runs last, when the known words are ruled out, and fills
        // vecUp as a side effect; text that fails there too is an error.
        if (h == eAlignNone && !bDental &&
            strAlignment.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0 &&
            !bYVectorFromString(strAlignment, &vecUp))
        {
            ReportShaperError(oCall.strShaper(),
                              QStringLiteral("Unknown alignment heuristic: ") + strAlignment);
            return false;
        }
    }

    if (h == eAlignCenter)
    {
        // Centring is a pure move that keeps rotation and stored heuristic: a box from (10, 20, 5)
        // to (30, 40, 25) gives the shift (20, 30, 5), which puts its middle over the origin and
        // its bottom on Z = 0.
        const TYAxisAlignedBox<float> o = poCopy->oFinalBBox();
        const TY3Vector<float> vecShift((o.vecMin.x + o.vecMax.x) / 2, (o.vecMin.y + o.vecMax.y) / 2,
                                        o.vecMin.z);
        poCopy->SetPosition(poCopy->vecPosition() - vecShift, 0);
    }
    else if (h >= 2)
    {
        // The heuristic must be stored before the rotation is fetched, since the rotation is
        // looked up for the stored heuristic.
        poCopy->SetAlignment(EAlignmentHeuristic(h));
        poCopy->SetRotationFromData(0);
        PlaceOnPlate(*poCopy);
    }
    else
    {
        // From here on the orientation no longer comes from a heuristic, so the stored one is
        // cleared.
        poCopy->SetAlignment(eAlignNone);
        if (bDental)
            DentalAlign(poCopy, &oCall.oRecipe(), poProgress);
        else if (std::fabs(vecUp.x) <= 1e-6f && std::fabs(vecUp.y) <= 1e-6f && std::fabs(vecUp.z) <= 1e-6f)
        {
            // A zero up vector means that no direction was given, or that "0" was given for all
            // three components; both return the part to its original position and rotation.
            poCopy->SetPosition(TY3Vector<float>(0, 0, 0), 0);
            poCopy->SetRotation(TY3Vector<float>(0, 0, 0), 0);
        }
        else
        {
            // The rotation that takes +Z onto the up direction, read back as angles.
            TY44Matrix<float> mat;
            mat.Orient(vecUp, eYAxisZ);
            float m[3][3];
            // The matrix stores its columns one after another, so row r of column c sits at 4 * c
            // + r; vecEulerDegrees expects m[row][column].
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[r][c] = mat.m[4 * c + r];
            const TY3Vector<float> v = vecEulerDegrees(m, 1e-6f);
            poCopy->SetRotation(TY3Vector<float>(-v.x, -v.y, -v.z), 0);
            PlaceOnPlate(*poCopy);
        }
    }
    oCall.bAssignReturn(0, poCopy, false);
    return true;
}

// ---- AutoOrient ----

TShaperParameterList CAutoOrient::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

void CAutoOrient::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)
{
    BindReturnToInput(apoParameters, apoReturns);
}

QString CAutoOrient::strDescription()
{
    return IShaper::strDescription();
}

bool CAutoOrient::bRun(const CCall& oCall, IYActionProgress*)
{
    std::shared_ptr<CGeometryInstance> poCopy = oCall[m_poInput]->poDuplicate();
    // No move to the plate follows, unlike in Align, so the turned object may end above or below Z
    // = 0.
    poCopy->SetRotationFromData(0);
    oCall.bAssignReturn(0, poCopy, false);
    return true;
}

} // namespace Kv
