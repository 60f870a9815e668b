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

namespace
{

CProject& oProject()
{
    return CProject::oGlobal();
}

void SetRecipe(const char* szExport, const char* szRecipe, void* hCustomData, bool bWithData, bool bTemporary)
{
    Call(szExport,
         [&]
         {
             QByteArray oData;
             if (bWithData)
             {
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
             const IOperand::EOperandType eType = poInstance->eOperandType();
             std::shared_ptr<IOperand> poOperand = IOperand::poCreateForType(eType);
             if (!poOperand)
                 return;
             poOperand->m_apoItems.push_back(poInstance->poDuplicate());
             oProject().Return(nIndex, std::move(poOperand));
         });
}

// The asset manager changes one count at a time through its hooks; a read and a write
// together are kept whole against other callers of these exports.
std::mutex& oRefCountMutex()
{
    static std::mutex s_oMutex;
    return s_oMutex;
}

int nRefCount(const QString& strName)
{
    const TYAssetRefCounts oCounts = oYGetAssetRefCounts();
    const auto it = oCounts.find(strName);
    return it == oCounts.end() ? 0 : it->second;
}

int nChangeRefCount(const char* szExport, const char* szAsset, int iDelta)
{
    return tCall(szExport, 0,
                 [&]
                 {
                     const QString strName = strFromApi(szAsset);
                     std::lock_guard oLock(oRefCountMutex());
                     int n = nRefCount(strName);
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

void Project_SetRecipe(const char* szRecipe)
{
    SetRecipe("Project_SetRecipe", szRecipe, nullptr, false, false);
}

void Project_SetRecipe2(const char* szRecipe, void* hCustomData)
{
    SetRecipe("Project_SetRecipe2", szRecipe, hCustomData, true, false);
}

void Project_SetTemporaryRecipe(const char* szRecipe)
{
    SetRecipe("Project_SetTemporaryRecipe", szRecipe, nullptr, false, true);
}

void Project_SetTemporaryRecipe2(const char* szRecipe, void* hCustomData)
{
    SetRecipe("Project_SetTemporaryRecipe2", szRecipe, hCustomData, true, true);
}

int32_t Project_PurgeTemporaryRecipe()
{
    Call("Project_PurgeTemporaryRecipe", [] { oProject().PurgeRedoSteps(); });
    return 0;
}

void Project_AbortCurrentRecipe()
{
    Call("Project_AbortCurrentRecipe", [] { *oProject().oRecipe().m_pbAbort = true; });
}

void Project_WaitForRecipeThread()
{
    Call("Project_WaitForRecipeThread",
         []
         {
             if (oProject().bOnRecipeThread())
             {
                 YSetError(QStringLiteral("Project_WaitForRecipeThread: called on the recipe thread, which "
                                          "would wait for itself; not waiting"));
                 return;
             }
             oProject().WaitUntilIdle();
             oProject().WaitForRecipeThread();
         });
}

bool Project_bRecipeThreadRunning()
{
    return tCall("Project_bRecipeThreadRunning", false, [] { return oProject().bRecipeThreadRunning(); });
}

// ---- Properties ----

void Project_SetProperty(const char* szKey, const char* szValue)
{
    Call("Project_SetProperty", [&] { oProject().SetProperty(strFromApi(szKey), strFromApi(szValue)); });
}

char* Project_strGetProperty(const char* szKey, const char* szDefault)
{
    return szCallText("Project_strGetProperty",
                      [&] { return oProject().strGetProperty(strFromApi(szKey), strFromApi(szDefault)); });
}

double Project_dGetProperty(const char* szKey, double dDefault)
{
    return tCall("Project_dGetProperty", dDefault,
                 [&] { return oProject().dGetProperty(strFromApi(szKey), dDefault); });
}

bool Project_bGetProperty(const char* szKey, bool bDefault)
{
    return tCall("Project_bGetProperty", bDefault,
                 [&] { return oProject().bGetProperty(strFromApi(szKey), bDefault); });
}

void Project_OverrideMaterialProperty(const char* szKey, const char* szValue)
{
    Call("Project_OverrideMaterialProperty",
         [&] { oProject().oRecipe().OverrideMaterialProperty(strFromApi(szKey), strFromApi(szValue)); });
}

void Project_ClearOverriddenProperty(const char* szKey)
{
    Call("Project_ClearOverriddenProperty",
         [&] { oProject().oRecipe().ClearOverriddenProperty(strFromApi(szKey)); });
}

void* Project_oGetCustomData()
{
    return pCallHandle("Project_oGetCustomData",
                       []
                       {
                           CRecipe& oRecipe = oProject().oRecipe();
                           YReadWriteMutex::CReadLock oRead(oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
                           std::lock_guard oGuard(oRead);
                           return std::make_shared<QByteArray>(oRecipe.m_oCustomData);
                       });
}

// ---- Resolution and set-up ----

void Project_SetVoxelsPerUnit(float fVoxelsPerUnit)
{
    Call("Project_SetVoxelsPerUnit",
         [&]
         {
             oProject().SetVoxelsPerUnit(fVoxelsPerUnit);
             CCustomShaperInterface::SetVoxelsPerUnit(fVoxelsPerUnit);
         });
}

void Project_SetVoxelSize(float fVoxelSize)
{
    Call("Project_SetVoxelSize",
         [&]
         {
             oProject().SetVoxelSize(fVoxelSize);
             CCustomShaperInterface::SetVoxelSize(fVoxelSize);
         });
}

float Project_fVoxelsPerUnit()
{
    return tCall("Project_fVoxelsPerUnit", 0.0f, [] { return oProject().fVoxelsPerUnit(); });
}

double Project_dLayerThickness()
{
    return tCall("Project_dLayerThickness", 0.0, [] { return oProject().dLayerThickness(); });
}

char* Project_strPrintingProfile()
{
    return szCallText("Project_strPrintingProfile", [] { return oProject().strPrintingProfile(); });
}

char* Project_strFileName()
{
    return szCallText("Project_strFileName", [] { return oProject().strProjectFile(); });
}

void* Project_oPrinter()
{
    return pCallHandle("Project_oPrinter", [] { return oProject().poPrinter(); });
}

void* Project_oMaterial()
{
    return pCallHandle("Project_oMaterial", [] { return oProject().poMaterial(); });
}

bool Project_bWasModified()
{
    return tCall("Project_bWasModified", false, [] { return oProject().bWasModified(); });
}

void Project_MarkAsUnmodified()
{
    Call("Project_MarkAsUnmodified", [] { oProject().MarkAsUnmodified(); });
}

// ---- Previews ----

void Project_AddPreviewGeometry(void* hGeometry, const char* szColor, bool bSelectable, bool bSelected)
{
    Call("Project_AddPreviewGeometry",
         [&]
         {
             const std::shared_ptr<CGeometryInstance> poInstance =
                 poObjectOf<CGeometryInstance>("Project_AddPreviewGeometry", hGeometry);
             if (!poInstance)
                 return;
             poInstance->SetSelectable(bSelectable);
             poInstance->SetSelected(bSelected);
             poInstance->SetColor(strFromApi(szColor));
             oProject().AddPreviewGeometry(poInstance);
         });
}

void Project_ClearPreviewGeometry(bool bUpdateNow)
{
    Call("Project_ClearPreviewGeometry",
         [&]
         {
             oProject().ClearPreviewGeometry();
             if (bUpdateNow)
                 oProject().UpdatePreviewGeometryNow();
         });
}

void Project_ClearSpecificPreviewGeometry(void* hGeometry, bool bUpdateNow)
{
    Call("Project_ClearSpecificPreviewGeometry",
         [&]
         {
             const std::shared_ptr<CGeometryInstance> poInstance =
                 poObjectOf<CGeometryInstance>("Project_ClearSpecificPreviewGeometry", hGeometry);
             if (!poInstance)
                 return;
             oProject().ClearSpecificPreviewGeometry(poInstance);
             if (bUpdateNow)
                 oProject().UpdatePreviewGeometryNow();
         });
}

void Project_RestorePreviewGeometry()
{
    Call("Project_RestorePreviewGeometry", [] { oProject().RestorePreviewGeometry(); });
}

bool Project_bHasPreviewedDensity()
{
    return tCall("Project_bHasPreviewedDensity", false, [] { return oProject().bHasPreviewedDensity(); });
}

void* Project_oGetPreviewedDensity()
{
    return pCallHandle("Project_oGetPreviewedDensity",
                       []() -> std::shared_ptr<IOperand::IItem>
                       { return oProject().oGetPreviewedDensity(); });
}

// ---- Returns ----

void Project_Return(int nIndex, void* hGeometry)
{
    Return<CGeometryInstance>("Project_Return", nIndex, hGeometry);
}

void Project_Return2(int nIndex, void* hAssembly)
{
    Return<CAssemblyInstance>("Project_Return2", nIndex, hAssembly);
}

void Project_Return3(int nIndex, void* hLattice)
{
    Return<CLatticeInstance>("Project_Return3", nIndex, hLattice);
}

void Project_Return4(int nIndex, void* hDensityField)
{
    Return<CDensityInstance>("Project_Return4", nIndex, hDensityField);
}

void Project_Return5(int nIndex, void* hCloud)
{
    Return<COrientedPointCloudInstance>("Project_Return5", nIndex, hCloud);
}

// ---- Assets and variables ----

void Project_SetRefCount(const char* szAsset, int iCount)
{
    Call("Project_SetRefCount",
         [&]
         {
             std::lock_guard oLock(oRefCountMutex());
             YSetAssetRefCount(strFromApi(szAsset), iCount);
         });
}

int Project_nIncreaseRefCount(const char* szAsset)
{
    return nChangeRefCount("Project_nIncreaseRefCount", szAsset, 1);
}

int Project_nDecreaseRefCount(const char* szAsset)
{
    return nChangeRefCount("Project_nDecreaseRefCount", szAsset, -1);
}

int Project_nGetRefCount(const char* szAsset)
{
    return tCall("Project_nGetRefCount", 0, [&] { return nRefCount(strFromApi(szAsset)); });
}

char* Project_strGetVariables()
{
    return szCallText("Project_strGetVariables",
                      []
                      {
                          // A copy of the list taken under the store's lock: variables made
                          // meanwhile by other threads are simply not in it.
                          QStringList astrNames;
                          for (const std::shared_ptr<YVariable>& po : YEnvironment::oGlobal().apoVariables())
                              astrNames.push_back(po->strName().toLower());
                          return astrNames.join(QLatin1Char(','));
                      });
}
