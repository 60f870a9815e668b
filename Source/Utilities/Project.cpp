/*
 * Carries the flat interface's calls to the process's one project, which is fetched through
 * oProject() whenever it is needed. Bodies run inside Call, tCall, szCallText or pCallHandle,
 * which receive the export's name, and the getters of plain values also name a fallback. Handles
 * coming in are resolved with poObjectOf, and an empty result ends the call before the project is
 * touched. Two families share a helper: the four recipe setters and the five Return forms. The
 * asset counts are the only part with a lock of its own, since changing one takes a read and then
 * a write.
 */
#include "Utilities/Project.h"

#include "CustomShapers/CustomShaperInterface.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "Project/Project.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Utilities/Handle.h"

#include <QByteArray>

#include <limits>
#include <mutex>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace ProjectBodies
{
namespace
{

CProject& oProject()
{
    return CProject::oGlobal();
}

namespace
{

// The common path of the four recipe setters, told apart from the two-parameter and
// three-parameter SetRecipe by its number of arguments. bWithData says whether hCustomData is
// meant to be used at all, so a setter without data passes a null handle that is never looked up.
void SetRecipe(const char* szExport, const char* szRecipe, void* hCustomData, bool bWithData, bool bTemporary)
{
    Call(szExport,
         [&]
         {
             QByteArray oData;
             if (bWithData)
             {
                 // When custom data was announced but the handle holds none, the call ends here
                 // and the present recipe stays, rather than being replaced by one with empty
                 // data.
                 const std::shared_ptr<QByteArray> poData = poObjectOf<QByteArray>(szExport, hCustomData);
                 if (!poData)
                     return;
                 oData = *poData;
             }
             oProject().SetRecipe(strFromApi(szRecipe), oData, bTemporary);
         });
}

// Return value nIndex: a new operand of the instance's type holding a duplicate of it. The
// numbered forms take only instances of their type, so the type is the one they name.
template <class TInstance> void Return(const char* szExport, int nIndex, void* hGeometry)
{
    Call(szExport,
         [&]
         {
             const std::shared_ptr<TInstance> poInstance = poObjectOf<TInstance>(szExport, hGeometry);
             if (!poInstance)
                 return;
             // The type is asked of the instance, not taken from TInstance: through the general
             // geometry form a lattice still yields a lattice operand.
             const IOperand::EOperandType eType = poInstance->eOperandType();
             // A type for which no operand can be created ends the call with the return slot
             // unchanged.
             std::shared_ptr<IOperand> poOperand = IOperand::poCreateForType(eType);
             if (!poOperand)
                 return;
             // The operand gets a duplicate, so the app may go on changing its own handle without
             // altering the value already returned. Returning one assembly at index 0 and again at
             // index 1 gives two independent copies.
             poOperand->m_apoItems.push_back(poInstance->poDuplicate());
             oProject().Return(nIndex, std::move(poOperand));
         });
}

// The asset manager changes one count at a time through its hooks; a read and a write
// together are kept whole against other callers of these exports.
std::mutex& oRefCountMutex()
{
    // A function-local static is created on first use, and the language guarantees that this
    // happens once even when several threads arrive together.
    static std::mutex s_oMutex;
    return s_oMutex;
}

int nRefCount(const QString& strName)
{
    // The table is held in a local of its own, so the iterator stays valid while it is read. An
    // asset that is not listed counts as 0.
    const TYAssetRefCounts oCounts = oYGetAssetRefCounts();
    const auto it = oCounts.find(strName);
    return it == oCounts.end() ? 0 : it->second;
}

int nChangeRefCount(const char* szExport, const char* szAsset, int iDelta)
{
    // Only the sign of iDelta matters; the count moves by one step at most. The answer is the
    // count after the change, and the fallback is 0.
    return tCall(szExport, 0,
                 [&]
                 {
                     const QString strName = strFromApi(szAsset);
                     // Held from the read to the write. Without it two increases could both read 2
                     // and both write 3, losing one.
                     std::lock_guard oLock(oRefCountMutex());
                     int n = nRefCount(strName);
                     // The count stops at both ends instead of overflowing or going below zero: at
                     // 1, a decrease gives 0, and a further decrease gives 0 again. The result is
                     // written back even when it did not change.
                     if (iDelta > 0 && n < std::numeric_limits<int>::max())
                         ++n;
                     else if (iDelta < 0 && n > 0)
                         --n;
                     YSetAssetRefCount(strName, n);
                     return n;
                 });
}

} // namespace

// ---- Recipe ----

void SetRecipe(const char* szExport, const char* szRecipe)
{
    SetRecipe(szExport, szRecipe, nullptr, false, false);
}

void SetRecipe2(const char* szExport, const char* szRecipe, void* hCustomData)
{
    SetRecipe(szExport, szRecipe, hCustomData, true, false);
}

void SetTemporaryRecipe(const char* szExport, const char* szRecipe)
{
    SetRecipe(szExport, szRecipe, nullptr, false, true);
}

void SetTemporaryRecipe2(const char* szExport, const char* szRecipe, void* hCustomData)
{
    SetRecipe(szExport, szRecipe, hCustomData, true, true);
}

int32_t PurgeTemporaryRecipe(const char* szExport)
{
    // What is purged are the project's redo steps. The returned 0 is fixed and says nothing about
    // whether there were any.
    Call(szExport, [] { oProject().PurgeRedoSteps(); });
    return 0;
}

void AbortCurrentRecipe(const char* szExport)
{
    // Raises the recipe's abort flag and returns without waiting. A caller that needs the work to
    // have ended has to follow with WaitForRecipeThread.
    Call(szExport, [] { *oProject().oRecipe().m_pbAbort = true; });
}

void WaitForRecipeThread(const char* szExport)
{
    Call(szExport,
         [&]
         {
             if (oProject().bOnRecipeThread())
             {
                 YSetError(QLatin1String(szExport) + QStringLiteral(": called on the recipe thread, which "
                                                                    "would wait for itself; not waiting"));
                 return;
             }
             // The action stack comes first. In the reverse order, actions still on the stack
             // could go on after the wait for the thread had already returned.
             oProject().WaitUntilIdle();
             oProject().WaitForRecipeThread();
         });
}

bool bRecipeThreadRunning(const char* szExport)
{
    return tCall(szExport, false, [] { return oProject().bRecipeThreadRunning(); });
}

// ---- Properties ----

void SetProperty(const char* szExport, const char* szKey, const char* szValue)
{
    Call(szExport, [&] { oProject().SetProperty(strFromApi(szKey), strFromApi(szValue)); });
}

char* strGetProperty(const char* szExport, const char* szKey, const char* szDefault)
{
    return szCallText(szExport,
                      [&] { return oProject().strGetProperty(strFromApi(szKey), strFromApi(szDefault)); });
}

double dGetProperty(const char* szExport, const char* szKey, double dDefault)
{
    return tCall(szExport, dDefault, [&] { return oProject().dGetProperty(strFromApi(szKey), dDefault); });
}

bool bGetProperty(const char* szExport, const char* szKey, bool bDefault)
{
    return tCall(szExport, bDefault, [&] { return oProject().bGetProperty(strFromApi(szKey), bDefault); });
}

void OverrideMaterialProperty(const char* szExport, const char* szKey, const char* szValue)
{
    // Overrides are kept by the recipe rather than written to the material, so the CMaterial
    // behind an oMaterial handle is not what this call addresses.
    Call(szExport,
         [&] { oProject().oRecipe().OverrideMaterialProperty(strFromApi(szKey), strFromApi(szValue)); });
}

void ClearOverriddenProperty(const char* szExport, const char* szKey)
{
    Call(szExport, [&] { oProject().oRecipe().ClearOverriddenProperty(strFromApi(szKey)); });
}

void* oGetCustomData(const char* szExport)
{
    return pCallHandle(szExport,
                       []
                       {
                           CRecipe& oRecipe = oProject().oRecipe();
                           // oRead only describes the read lock and where it was asked for; the
                           // lock_guard is what takes and releases it. The lock has to cover the
                           // copy, since a recipe set on another thread could replace the data
                           // meanwhile. The handle then owns its own QByteArray and does not
                           // follow later recipes.
                           YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
                           std::lock_guard oGuard(oRead);
                           return std::make_shared<QByteArray>(oRecipe.m_oCustomData);
                       });
}

// ---- Resolution and set-up ----

void SetVoxelsPerUnit(const char* szExport, float fVoxelsPerUnit)
{
    Call(szExport,
         [&]
         {
             // The resolution is set in two places, the project and the custom shaper interface.
             // Both have to get the same value, or app shapers would work at another resolution
             // than the project; SetVoxelSize keeps the same pairing.
             oProject().SetVoxelsPerUnit(fVoxelsPerUnit);
             CCustomShaperInterface::SetVoxelsPerUnit(fVoxelsPerUnit);
         });
}

void SetVoxelSize(const char* szExport, float fVoxelSize)
{
    Call(szExport,
         [&]
         {
             oProject().SetVoxelSize(fVoxelSize);
             CCustomShaperInterface::SetVoxelSize(fVoxelSize);
         });
}

float fVoxelsPerUnit(const char* szExport)
{
    // The fallback is 0, so a caller should test the answer before dividing by it.
    return tCall(szExport, 0.0f, [] { return oProject().fVoxelsPerUnit(); });
}

double dLayerThickness(const char* szExport)
{
    return tCall(szExport, 0.0, [] { return oProject().dLayerThickness(); });
}

char* strPrintingProfile(const char* szExport)
{
    return szCallText(szExport, [] { return oProject().strPrintingProfile(); });
}

char* strFileName(const char* szExport)
{
    return szCallText(szExport, [] { return oProject().strProjectFile(); });
}

void* oPrinter(const char* szExport)
{
    return pCallHandle(szExport, [] { return oProject().poPrinter(); });
}

void* oMaterial(const char* szExport)
{
    return pCallHandle(szExport, [] { return oProject().poMaterial(); });
}

bool bWasModified(const char* szExport)
{
    return tCall(szExport, false, [] { return oProject().bWasModified(); });
}

void MarkAsUnmodified(const char* szExport)
{
    Call(szExport, [] { oProject().MarkAsUnmodified(); });
}

// ---- Previews ----

void AddPreviewGeometry(const char* szExport, void* hGeometry, const char* szColor, bool bSelectable,
                        bool bSelected)
{
    Call(szExport,
         [&]
         {
             const std::shared_ptr<CGeometryInstance> poInstance =
                 poObjectOf<CGeometryInstance>(szExport, hGeometry);
             if (!poInstance)
                 return;
             // Selection and colour are set before the instance is handed over, so the project
             // receives it complete. They are set on the handle's own instance, not on a
             // duplicate, and therefore remain on it after the call.
             poInstance->SetSelectable(bSelectable);
             poInstance->SetSelected(bSelected);
             poInstance->SetColor(strFromApi(szColor));
             oProject().AddPreviewGeometry(poInstance);
         });
}

void ClearPreviewGeometry(const char* szExport, bool bUpdateNow)
{
    Call(szExport,
         [&]
         {
             oProject().ClearPreviewGeometry();
             // With bUpdateNow false no immediate update is requested. Someone clearing three
             // geometries one by one can pass false, false, true and ask for just one update.
             if (bUpdateNow)
                 oProject().UpdatePreviewGeometryNow();
         });
}

void ClearSpecificPreviewGeometry(const char* szExport, void* hGeometry, bool bUpdateNow)
{
    Call(szExport,
         [&]
         {
             const std::shared_ptr<CGeometryInstance> poInstance =
                 poObjectOf<CGeometryInstance>(szExport, hGeometry);
             if (!poInstance)
                 return;
             // The project is given the instance itself to find its preview, so the caller should
             // pass the geometry it added, not a duplicate of it.
             oProject().ClearSpecificPreviewGeometry(poInstance);
             if (bUpdateNow)
                 oProject().UpdatePreviewGeometryNow();
         });
}

void RestorePreviewGeometry(const char* szExport)
{
    Call(szExport, [] { oProject().RestorePreviewGeometry(); });
}

bool bHasPreviewedDensity(const char* szExport)
{
    return tCall(szExport, false, [] { return oProject().bHasPreviewedDensity(); });
}

void* oGetPreviewedDensity(const char* szExport)
{
    // The declared return type turns the density into a plain operand item, so the handle is made
    // for IOperand::IItem.
    return pCallHandle(
        szExport, []() -> std::shared_ptr<IOperand::IItem> { return oProject().oGetPreviewedDensity(); });
}

// ---- Returns ----

void Return(const char* szExport, int nIndex, void* hGeometry)
{
    // The explicit template argument selects the helper above rather than this function.
    // CGeometryInstance is the widest of the geometry forms, while Return2, Return3 and Return5
    // each accept one kind.
    Return<CGeometryInstance>(szExport, nIndex, hGeometry);
}

void Return2(const char* szExport, int nIndex, void* hAssembly)
{
    Return<CAssemblyInstance>(szExport, nIndex, hAssembly);
}

void Return3(const char* szExport, int nIndex, void* hLattice)
{
    Return<CLatticeInstance>(szExport, nIndex, hLattice);
}

void Return4(const char* szExport, int nIndex, void* hDensityField)
{
    Return<CDensityInstance>(szExport, nIndex, hDensityField);
}

void Return5(const char* szExport, int nIndex, void* hCloud)
{
    Return<COrientedPointCloudInstance>(szExport, nIndex, hCloud);
}

// ---- Assets and variables ----

void SetRefCount(const char* szExport, const char* szAsset, int iCount)
{
    Call(szExport,
         [&]
         {
             // Takes the same lock as nChangeRefCount. Otherwise a count set to 10 between another
             // caller's read of 2 and its write of 3 would be lost.
             std::lock_guard oLock(oRefCountMutex());
             YSetAssetRefCount(strFromApi(szAsset), iCount);
         });
}

int nIncreaseRefCount(const char* szExport, const char* szAsset)
{
    return nChangeRefCount(szExport, szAsset, 1);
}

int nDecreaseRefCount(const char* szExport, const char* szAsset)
{
    return nChangeRefCount(szExport, szAsset, -1);
}

int nGetRefCount(const char* szExport, const char* szAsset)
{
    // A single read needs no lock here, but the answer may be out of date by the time the caller
    // uses it, so the counts are better changed with the increase and decrease calls than by
    // reading and setting.
    return tCall(szExport, 0, [&] { return nRefCount(strFromApi(szAsset)); });
}

char* strGetVariables(const char* szExport)
{
    return szCallText(szExport,
                      []
                      {
                          // A copy of the list taken under the store's lock: variables made
                          // meanwhile by other threads are simply not in it.
                          QStringList astrNames;
                          // Names are put in lower case and joined with commas and no spaces:
                          // Width and Height come out as "width,height".
                          for (const std::shared_ptr<YVariable>& po : YEnvironment::oGlobal().apoVariables())
                              astrNames.push_back(po->strName().toLower());
                          return astrNames.join(QLatin1Char(','));
                      });
}

} // namespace
} // namespace ProjectBodies

// The include has to come last: it uses the bodies above, which cannot be reached from another
// source file.
#define KV_FLAT_LIST "Utilities/ProjectExports.inc"
#define KV_FLAT_BODIES ProjectBodies
#include "Utilities/FlatDefine.inc"
