/*
 * Connects recipes to the interactive scene by forwarding density and geometry to the global
 * IRecipeProject, or asking it to clear or restore them. The project may be absent, so each shaper
 * tests the pointer and still reports success without it. Density previews go along with the
 * recipe's returns, while geometry is sent item by item as duplicates that carry their own display
 * settings.
 */
#include "Objects/PreviewShapers.h"

#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Runtime/Translation.h"

#include <algorithm>

namespace Kv
{

namespace
{
KV_REGISTER_SHAPER(CPreviewDensity, "PreviewDensity", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CClearDensity, "ClearDensity", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CPreviewGeometry, "PreviewGeometry", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CClearGeometry, "ClearGeometry", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CClearSpecificGeometry, "ClearSpecificGeometry", SHAPER_TYPE_OUTPUT);
KV_REGISTER_SHAPER(CRestoreGeometry, "RestoreGeometry", SHAPER_TYPE_OUTPUT);

// Value min(i, n - 1) of the list; the default for an empty list.
template <typename T> T tRepeatingLast(const std::vector<T>& a, std::size_t i, const T& tDefault)
{
    // For two values and i = 5, min(5, 1) picks the second one. The test for an empty list has to
    // come first, because size() - 1 would wrap around and the index would be out of range.
    return a.empty() ? tDefault : a[std::min(i, a.size() - 1)];
}

// The project is installed with the engine library; a program without it previews nothing.
IRecipeProject* poProject()
{
    return IRecipeProject::poGlobal();
}
} // namespace

// ---- PreviewDensity ----

QString CPreviewDensity::strDescription()
{
    return YTr(
        "In interactive applications, previews the density object on the 3D scene. Only one density can "
        "be shown at a time.");
}

bool CPreviewDensity::bRun(const CCall& oCall, IYActionProgress*)
{
    const std::shared_ptr<CDensityInstance>& poInstance = oCall[m_poInput];
    if (!poInstance)
        return false;
    // A missing project is no failure, so the same recipe also runs in a program without a scene;
    // a null instance is what makes this call fail.
    if (IRecipeProject* po = poProject())
        po->UpdateDensityMainResult(poInstance, oCall.oRecipe().poWriteReturns(__FILE__, __LINE__));
    return true;
}

// ---- ClearDensity ----

QString CClearDensity::strDescription()
{
    return YTr("In interactive applications, clears the previewed density object.");
}

bool CClearDensity::bProduceResult(const YEnvironment&, CRecipe* poRecipe, IYActionProgress*)
{
    // This override gets the recipe as a plain pointer, so it is tested along with the project
    // before its returns are used.
    if (IRecipeProject* po = poProject(); po && poRecipe)
        po->ClearDensityMainResult(poRecipe->poWriteReturns(__FILE__, __LINE__));
    return true;
}

// ---- PreviewGeometry ----

QString CPreviewGeometry::strDescription()
{
    return YTr("In interactive applications, adds the input object(s) to the 3D scene's preview geometry "
               "list.") +
           strParameterLines();
}

// The flag and colour lists run parallel to the geometry list by position, and each repeats its
// last value when it is shorter. An empty geometry list adds nothing and succeeds.
bool CPreviewGeometry::bRun(const CCall& oCall, IYActionProgress*)
{
    const TGeometryList& apoGeometry = oCall[m_apoGeometry];
    const std::vector<bool>& abSelectable = oCall[m_abSelectable];
    const std::vector<bool>& abSelected = oCall[m_abSelected];
    const std::vector<QString>& astrColor = oCall[m_astrColor];
    IRecipeProject* poTarget = poProject();
    for (std::size_t i = 0; i < apoGeometry.size(); ++i)
    {
        // A skipped null still uses up its position: in a, null, c the last item keeps index 2 and
        // takes the third flag and colour, so the lists stay aligned.
        if (!apoGeometry[i])
            continue;
        // Index, selection and colour are set on a duplicate, because the input instance still
        // belongs to the recipe and must not change through being previewed.
        std::shared_ptr<CGeometryInstance> poCopy = apoGeometry[i]->poDuplicate();
        if (!poCopy)
            continue;
        poCopy->nOriginalIndex = int32_t(i);
        // With empty lists the item is not selectable, is marked as selected and gets an empty
        // colour text.
        poCopy->SetSelectable(tRepeatingLast(abSelectable, i, false));
        poCopy->SetSelected(tRepeatingLast(abSelected, i, true));
        poCopy->SetColor(tRepeatingLast(astrColor, i, QString()));
        // The project is tested only here, so without one the duplicates are made and then
        // dropped.
        if (poTarget)
            poTarget->AddPreviewGeometry(poCopy);
    }
    return true;
}

// ---- ClearGeometry ----

QString CClearGeometry::strDescription()
{
    return YTr(
        "In interactive applications, causes the 3D scene to be cleared the next time any preview geometry "
        "is added or when the recipe has finished processing.");
}

bool CClearGeometry::bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*)
{
    // Clears without regard to the recipe or its arguments, which is why both are left unnamed in
    // the signature.
    if (IRecipeProject* po = poProject())
        po->ClearPreviewGeometry();
    return true;
}

// ---- ClearSpecificGeometry ----

QString CClearSpecificGeometry::strDescription()
{
    return YTr(
        "In interactive applications, causes the specified geometry object(s) to be cleared the next time "
        "any preview geometry is added or when the recipe has finished processing. Any other identical "
        "geometry objects will also be cleared.");
}

bool CClearSpecificGeometry::bRun(const CCall& oCall, IYActionProgress*)
{
    // The geometry to clear is read from the call only when there is a project to pass it to.
    if (IRecipeProject* po = poProject())
        po->ClearSpecificPreviewGeometry(oCall[m_poClear]);
    return true;
}

// ---- RestoreGeometry ----

QString CRestoreGeometry::strDescription()
{
    return YTr("In interactive applications, restores any preview geometry added in a previous recipe.");
}

bool CRestoreGeometry::bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*)
{
    // What comes back is up to the project, which holds the earlier previews; nothing is kept in
    // this class between calls.
    if (IRecipeProject* po = poProject())
        po->RestorePreviewGeometry();
    return true;
}

} // namespace Kv
