/*
 * Keeps the project's settings consistent while several threads read and change them. Readers take
 * a copy of the printing setup under its mutex and then work without the lock, so derived values
 * such as the layer thickness, alignment and adjusted volume are computed afresh on every call.
 * Reset fills in the printer during construction, and the getters that follow rely on it being
 * there. The voxel size lives in two places, as a property text and in the recipe, and
 * SetVoxelsPerUnit writes both. Because the setup mutex is not recursive, methods let go of it
 * before they call one another or broadcast.
 */
#include "Project/Project.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Project/UIDelegation.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/ValueText.h"
#include "Runtime/Variable.h"
#include "Runtime/XmlText.h"

#include <cmath>
#include <thread>

namespace Kv
{

namespace
{

QString strFormatG(double d)
{
    // %g keeps six significant digits and drops trailing zeros: 20.0 gives "20", 33.333332 gives
    // "33.3333".
    return QString::asprintf("%g", d);
}

// A policy text of the printer profile: its value in the table (case ignored; the empty
// text gives the default too), else the default after the report.
template <class TPolicy>
TPolicy ePolicy(const QString& strText, std::initializer_list<std::pair<const char*, TPolicy>> aTable,
                TPolicy eDefault, const char* szUnknown)
{
    if (strText.isEmpty())
        return eDefault;
    for (const auto& [sz, e] : aTable)
        if (strText.compare(QLatin1String(sz), Qt::CaseInsensitive) == 0)
            return e;
    YSetError(YTr(szUnknown) + strText);
    return eDefault;
}

} // namespace

CProject& CProject::oGlobal()
{
    static CProject s_oProject;
    return s_oProject;
}

CProject::CProject()
{
    // The printer must be set before anything else asks for it: dLayerThickness,
    // oAdjustedPrintVolume and the policy getters use the pointer without a null check.
    Reset();
    m_oActionStack.JoinBudget();
}

CProject::~CProject()
{
    // The stop flag comes first, since the recipe thread runs until stopped and the wait below
    // might otherwise not end. Only after that thread and the action stack are idle may the
    // members they use be taken apart.
    m_oRecipeProgress.m_bStop = true;
    WaitForRecipeThread();
    WaitUntilIdle();
    {
        YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        // Without a main thread to release them on, the previews go with the project.
        if (YAppEnvironment::oGlobal().bInteractive())
            ReleasePreviews(std::move(m_aPreviewGeometry));
    }
    // The action stack is the first member and so is destroyed last. Leaving the budget here keeps
    // the budget from reaching a history whose steps refer to members already gone.
    m_oActionStack.LeaveBudget();
}

void CProject::Reset()
{
    TPrinterFamilyList apxFamilies = aGetPrinterFamilies();
    if (apxFamilies.empty())
    {
        LoadPrinterProfiles();
        // The list is held by value, so it has to be fetched again to see the families just
        // loaded.
        apxFamilies = aGetPrinterFamilies();
    }
    const std::shared_ptr<CPrinter> poPrinter = apxFamilies.front()->poPrinter(0);
    // Must precede ResetCameraTo, which derives the view from this volume.
    poPrinter->ResetPrintVolume();
    {
        // The block ends before SetProperty and ResetCameraTo, which lock the same non-recursive
        // mutex and would deadlock inside it.
        std::lock_guard oLock(m_oSetupMutex);
        m_oSetup.poPrinter = poPrinter;
        m_oSetup.poMaterial = poPrinter->poDefaultMaterial();
        m_oSetup.strPrintingProfile = poPrinter->m_strDefaultProfile;
    }
    SetProperty(QStringLiteral("VoxelsPerUnit"), strFormatG(poPrinter->m_oVoxelSize.m_fVoxelsPerUnit));
    ResetCameraTo(poPrinter);
    {
        // Steps, custom data and voxel size change under one write lock, so no reader holding the
        // recipe lock sees the old steps with the new size.
        YReadWriteMutex::CWriteLock oWrite(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        m_oRecipe.m_oSteps.clear();
        m_oRecipe.m_oCustomData.clear();
        m_oRecipe.m_oVoxelSize = poPrinter->m_oVoxelSize;
    }
    // The returns have a lock of their own. The access token is a temporary that lasts until the
    // end of this statement, and the recipe lock above is already released.
    m_oRecipe.poWriteReturns(__FILE__, __LINE__)->oReturns().clear();
    if (YAppEnvironment::oGlobal().bInteractive())
    {
        YReadWriteMutex::CWriteLock oWrite(m_oPreviewLock, __FILE__, __LINE__);
        std::lock_guard oGuard(oWrite);
        ReleasePreviews(std::move(m_aPreviewGeometry));
        // A moved-from container need not be empty, so it is cleared explicitly before it is used
        // again.
        m_aPreviewGeometry.clear();
    }
    // Comes after the steps are cleared: with no result digest bWasModified falls back to the step
    // count, which is now zero.
    MarkAsUnmodified();
}

void CProject::ProfilesChanged()
{
    // The former choice is noted as model, id and name before the reload, because the printer and
    // material are looked up again among the newly loaded profiles.
    const SPrintingSetup oFormer = oPrintingSetup();
    const QString strModel = oFormer.poPrinter ? oFormer.poPrinter->m_strModel : QString();
    const QUuid oGuid = oFormer.poMaterial ? oFormer.poMaterial->m_oGuid : QUuid();
    const QString strMaterial = oFormer.poMaterial ? oFormer.poMaterial->m_strFullName : QString();

    LoadPrinterProfiles();
    const std::shared_ptr<CPrinterFamily> poFamily = aGetPrinterFamilies().front();
    std::shared_ptr<CPrinter> poPrinter = poFamily->poFindPrinter(strModel);
    if (!poPrinter)
        poPrinter = poFamily->poPrinter(0);
    // A null id is not searched for, as it identifies no material; the lookup then goes straight
    // to the name.
    std::shared_ptr<CMaterial> poMaterial = oGuid.isNull() ? nullptr : poPrinter->poFindMaterial(oGuid);
    if (!poMaterial)
        poMaterial = poPrinter->poFindMaterial(strMaterial);
    if (!poMaterial)
        poMaterial = poPrinter->poDefaultMaterial();
    {
        // Only printer and material are replaced; the printing profile and the chosen layer
        // thickness stay as they were.
        std::lock_guard oLock(m_oSetupMutex);
        m_oSetup.poPrinter = poPrinter;
        m_oSetup.poMaterial = poMaterial;
    }
    // Sent after the lock is released, so a receiver can call poPrinter() or poMaterial() at once.
    BroadcastChanged();
}

CProject::SPrintingSetup CProject::oPrintingSetup() const
{
    // The copy is made before the guard unlocks, and its shared pointers keep printer and material
    // alive even if another thread changes the setup meanwhile.
    std::lock_guard oLock(m_oSetupMutex);
    return m_oSetup;
}

void CProject::SetPrintingSetup(const SPrintingSetup& oSetup)
{
    std::lock_guard oLock(m_oSetupMutex);
    m_oSetup = oSetup;
}

std::shared_ptr<CPrinter> CProject::poPrinter() const
{
    std::lock_guard oLock(m_oSetupMutex);
    return m_oSetup.poPrinter;
}

std::shared_ptr<CMaterial> CProject::poMaterial() const
{
    std::lock_guard oLock(m_oSetupMutex);
    return m_oSetup.poMaterial;
}

QString CProject::strPrintingProfile() const
{
    std::lock_guard oLock(m_oSetupMutex);
    return m_oSetup.strPrintingProfile;
}

double CProject::dLayerThickness() const
{
    const SPrintingSetup o = oPrintingSetup();
    // Exactly 0 means that no thickness was chosen, so a chosen value hides both the material's
    // and the printer's.
    if (o.dLayerThickness != 0)
        return o.dLayerThickness;
    if (o.poMaterial)
    {
        // The last argument is the layer thickness the other lookups pass in; it is 0 here because
        // it is the value being sought. The default 0 marks a missing property.
        const double d =
            o.poMaterial->dGetProperty(QStringLiteral("layerThickness"), 0, o.strPrintingProfile, 0);
        // Rounds to float precision, so a material's 0.1 comes back as about 0.1000000015; compare
        // it with floats or with a tolerance, not with the double 0.1.
        if (d != 0)
            return double(float(d));
    }
    return o.poPrinter->m_adLayerThickness[1];
}

EAlignmentHeuristic CProject::eAlignmentHeuristic() const
{
    const SPrintingSetup o = oPrintingSetup();
    const QString str = o.poMaterial ? o.poMaterial->strGetProperty(QStringLiteral("alignment"), QString(),
                                                                    o.strPrintingProfile, dLayerThickness())
                                     : QString();
    return str.isEmpty() ? EAlignmentHeuristic(o.poPrinter->m_eAlignment)
                         : eAlignmentHeuristicFromString(str);
}

CAssembly::EOpenMeshPolicy CProject::eDefaultOpenMeshPolicy() const
{
    // The property's default is an empty text, so a printer without the property gets "close"
    // silently; only a non-empty unknown text is reported.
    return ePolicy<CAssembly::EOpenMeshPolicy>(
        poPrinter()->strGetProperty(QStringLiteral("openMeshPolicy"), {}),
        {{"strict", CAssembly::eOpenMeshStrict},
         {"reject", CAssembly::eOpenMeshReject},
         {"close", CAssembly::eOpenMeshClose},
         {"closefuzzy", CAssembly::eOpenMeshCloseFuzzy},
         {"fuzzy", CAssembly::eOpenMeshFuzzy},
         {"keep", CAssembly::eOpenMeshKeep}},
        CAssembly::eOpenMeshClose, "Unknown open mesh policy in printer profile: ");
}

CAssembly::ENonManifoldMeshPolicy CProject::eDefaultNonManifoldMeshPolicy() const
{
    return ePolicy<CAssembly::ENonManifoldMeshPolicy>(
        poPrinter()->strGetProperty(QStringLiteral("nonManifoldMeshPolicy"), {}),
        {{"reject", CAssembly::eNonManifoldReject},
         {"fuzzy", CAssembly::eNonManifoldFuzzy},
         {"keep", CAssembly::eNonManifoldKeep}},
        CAssembly::eNonManifoldFuzzy, "Unknown non-manifold mesh policy in printer profile: ");
}

TYAxisAlignedBox<float> CProject::oAdjustedPrintVolume() const
{
    const SPrintingSetup o = oPrintingSetup();
    // The box starts at the origin. For a volume of 200 x 200 x 100, a minimal elevation of 2 and
    // a wall distance of 5, the result runs from (5, 5, 2) to (195, 195, 100).
    TYAxisAlignedBox<float> oBox(TY3Vector<float>(0, 0, 0), o.poPrinter->m_vecPrintVolume);
    if (!o.poMaterial)
        return oBox;
    const double dThickness = dLayerThickness();
    double d = 0;
    // A text that is not a finite number leaves the box unchanged. The elevation raises the bottom
    // only; the top keeps the printer's height.
    if (bYFiniteNumber(o.poMaterial->strGetProperty(QStringLiteral("minimalElevation"), QString(),
                                                    o.strPrintingProfile, dThickness),
                       &d))
        oBox.vecMin.z += float(d);
    if (bYFiniteNumber(o.poMaterial->strGetProperty(QStringLiteral("minimalDistanceToWall"), QString(),
                                                    o.strPrintingProfile, dThickness),
                       &d))
    {
        oBox.vecMin.x += float(d);
        oBox.vecMin.y += float(d);
        oBox.vecMax.x -= float(d);
        oBox.vecMax.y -= float(d);
    }
    return oBox;
}

CCamera CProject::oCamera() const
{
    std::lock_guard oLock(m_oSetupMutex);
    return m_oCamera;
}

void CProject::SetCamera(const CCamera& oCamera)
{
    std::lock_guard oLock(m_oSetupMutex);
    m_oCamera = oCamera;
}

void CProject::ResetCameraDistance()
{
    ResetCameraTo(poPrinter());
}

void CProject::ResetCameraTo(const std::shared_ptr<CPrinter>& poPrinter)
{
    const TY3Vector<float>& vec = poPrinter->m_vecPrintVolume;
    const TY3Vector<float> vecTarget(0, 0, vec.z / 2);
    // This is the volume's diagonal times the square root of 2: for 200 x 200 x 100 the diagonal
    // is 300 and the distance about 424.
    const float fDistance = std::sqrt(2.0f * (vec.x * vec.x + vec.y * vec.y + vec.z * vec.z));
    // Target, distance and their saved defaults change under one lock, so oCamera() cannot copy a
    // half-reset view.
    std::lock_guard oLock(m_oSetupMutex);
    m_oCamera.SetTarget(vecTarget, true);
    m_oCamera.SetDistance(fDistance, true);
    m_oCamera.SetSavedDefaultTarget(vecTarget);
    m_oCamera.SetSavedDefaultDistance(fDistance);
}

QString CProject::strProjectFile() const
{
    std::lock_guard oLock(m_oSetupMutex);
    return m_strProjectFile;
}

void CProject::SetProjectFile(const QString& strPath)
{
    std::lock_guard oLock(m_oSetupMutex);
    m_strProjectFile = strPath;
}

void CProject::SetProperty(const QString& strKey, const QString& strValue)
{
    // Checked before the lock is taken, so the error is raised without holding the mutex.
    if (const QString strError = strYXmlKeyValueError("SetProperty", strKey, strValue); !strError.isEmpty())
    {
        YSetError(strError);
        return;
    }
    std::lock_guard oLock(m_oSetupMutex);
    // "VoxelsPerUnit" and "voxelsperunit" are therefore one entry, and the spelling the caller
    // used is not kept.
    m_mapProperties[strKey.toLower()] = strValue;
}

QString CProject::strGetProperty(const QString& strKey, const QString& strDefault) const
{
    std::lock_guard oLock(m_oSetupMutex);
    const auto it = m_mapProperties.find(strKey.toLower());
    return it == m_mapProperties.end() ? strDefault : it->second;
}

double CProject::dGetProperty(const QString& strKey, double dDefault) const
{
    double d = 0;
    const QString str = strGetProperty(strKey, QString());
    // An absent key reads as an empty text, so absent and non-numeric values both give dDefault.
    return bYFiniteNumber(str, &d) ? d : dDefault;
}

bool CProject::bGetProperty(const QString& strKey, bool bDefault) const
{
    const QString str = strGetProperty(strKey, QString());
    if (str.isEmpty())
        return bDefault;
    // Everything but "false" and "0" counts as true, including "no" and "0.0".
    return str.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && str != QLatin1String("0");
}

std::map<QString, QString> CProject::mapProperties() const
{
    std::lock_guard oLock(m_oSetupMutex);
    return m_mapProperties;
}

void CProject::SetProperties(const std::map<QString, QString>& mapProperties)
{
    std::lock_guard oLock(m_oSetupMutex);
    // Stored as given, without the key check or lower-casing of SetProperty. Callers must pass
    // lower-cased keys, as mapProperties() returns them, or the getters will not find them.
    m_mapProperties = mapProperties;
}

void CProject::UpdateVariablesFromProperties()
{
    // Walks a copy, so the setup mutex is free while the variables are set.
    for (const auto& [strKey, strValue] : mapProperties())
        YEnvironment::oGlobal().poVariable(strKey, true)->SetValue(strValue, true);
}

void CProject::UpdatePropertiesFromVariables()
{
    for (const std::shared_ptr<YVariable>& poVariable : YEnvironment::oGlobal().apoVariables())
    {
        const QString strName = poVariable->strName().toLower();
        if (!strName.startsWith(QLatin1String("project.")))
            continue;
        UIDelegation::delegateAddYRootElementReceiver(poVariable);
        // The prefix stays in the key: a variable "Project.Name" becomes the property
        // "project.name". A refused value is reported and the loop goes on.
        SetProperty(strName, poVariable->strValue(0));
    }
}

void CProject::SetVoxelsPerUnit(float fVoxelsPerUnit)
{
    // SetProperty has released the setup mutex before the recipe lock is taken, so the two are
    // never nested. The property holds the six-digit text while the recipe gets the full float, so
    // fVoxelsPerUnit() may differ slightly from the recipe's size.
    SetProperty("VoxelsPerUnit", strFormatG(double(fVoxelsPerUnit)));
    // Under the recipe's write lock, so that a recipe copy being made never sees half a size.
    YReadWriteMutex::CWriteLock oWrite(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oWrite);
    m_oRecipe.m_oVoxelSize = CVoxelSize(fVoxelsPerUnit);
}

float CProject::fVoxelsPerUnit() const
{
    return float(dGetProperty("VoxelsPerUnit", 0.0));
}

CVoxelSize CProject::oVoxelSize() const
{
    YReadWriteMutex::CReadLock oRead(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return m_oRecipe.m_oVoxelSize;
}

void CProject::SetRecipe(const QString& strRecipe, const QByteArray& oCustomData, bool bTemporary)
{
    DoAction(std::make_shared<CSetRecipeAction>(&m_oRecipe, strRecipe, &oCustomData, nullptr), 200,
             bTemporary);
}

void CProject::SetRecipe(const QString& strRecipe, std::list<YCommand>* poCommands, bool bTemporary)
{
    DoAction(std::make_shared<CSetRecipeAction>(&m_oRecipe, strRecipe, nullptr, poCommands), 200, bTemporary);
}

bool CProject::bWasModified() const
{
    {
        std::lock_guard oLock(m_oMainResultMutex);
        // Once a digest is saved, it alone decides and the recipe's steps are not looked at. The
        // block ends before the recipe lock is taken, which keeps the two locks apart.
        if (!m_strSavedHash.isEmpty())
            return m_strSavedHash != m_strResultHash;
    }
    YReadWriteMutex::CReadLock oRead(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
    std::lock_guard oGuard(oRead);
    return !m_oRecipe.m_oSteps.empty();
}

void CProject::MarkAsUnmodified() const
{
    std::lock_guard oLock(m_oMainResultMutex);
    // With no result yet both digests are empty, and bWasModified goes on judging by the recipe's
    // steps.
    m_strSavedHash = m_strResultHash;
}

} // namespace Kv
