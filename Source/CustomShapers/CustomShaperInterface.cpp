/*
 * Gives an app's shaper code its way into the engine: registering shapers, reading arguments,
 * assigning returns and reaching the recipe and progress of the current call. BeginExecution saves
 * the current context, installs the call's own and keeps the mutex locked; the getters and bReturn
 * then work on that call until EndExecution puts the saved context back. Outside a call they fall
 * back on a static recipe, environment and progress. The registered factories sit in a separate
 * map with its own mutex.
 */
#include "CustomShapers/CustomShaperInterface.h"

#include "Framework/CallArguments.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "UVMap/UVMap.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace Kv
{

namespace
{

// The shaper name the argument getters' messages give.
const QString strCustomShaper = QStringLiteral("Custom Shaper");

void SetFound(bool* pbFound, bool bFound)
{
    if (pbFound)
        *pbFound = bFound;
}

} // namespace

struct CCustomShaperInterface::SState
{
    struct SContext
    {
        const YEnvironment* poEnv = nullptr;
        CRecipe* poRecipe = nullptr;
        IYActionProgress* pxProgress = nullptr;
        bool bAddToCache = false;
        // An interrupted context outside an execution may be working on the static recipe:
        // it stays alive until that context is back.
        std::shared_ptr<CRecipe> poStaticRecipe;
    };

    // Recursive because the methods call one another with it held (bReturn calls poRecipe and
    // oEnvironment), and because a body may start another execution on its own thread.
    std::recursive_mutex m_oMutex; // guards every member below but the factories
    const YEnvironment* m_poEnv = nullptr;
    // Not owned: the running call's recipe, or the static one once poRecipe has been asked for it.
    CRecipe* m_poRecipe = nullptr;
    IYActionProgress* m_pxProgress = nullptr;
    bool m_bAddToCache = false;
    std::shared_ptr<CRecipe> m_poStaticRecipe;
    // Replaced to clear it; read only under m_oMutex.
    std::unique_ptr<YEnvironment> m_poStaticEnv = std::make_unique<YEnvironment>();
    YDummyProgress m_oStaticProgress;
    bool m_bResult = false;
    // A stack, innermost last: while one shaper runs another, it holds the context from before the
    // outer call, then the outer call's own.
    std::vector<SContext> m_aSavedContexts;

    // Kept apart from m_oMutex, which stays locked for a whole execution, so looking up a factory
    // need not wait for a body to end.
    std::mutex m_oFactoriesMutex; // guards m_aFactories
    std::map<QString, std::shared_ptr<CCustomShaper::CFactory>> m_aFactories;

    void ClearStaticEnvironment() { m_poStaticEnv = std::make_unique<YEnvironment>(); }
};

CCustomShaperInterface::SState& CCustomShaperInterface::oState()
{
    // Never deleted, so the registered factories outlast static destruction; shapers point at them
    // without owning them.
    static SState* s_poState = new SState;
    return *s_poState;
}

// Registration ---------------------------------------------------------------------------

void CCustomShaperInterface::RegisterShaper(const char* szName, const char* szKind, const char* szDescription,
                                            CCustomShaper::FBody fnBody)
{
    const QString strName = QString::fromUtf8(szName);
    const QString strKind = QString::fromUtf8(szKind);
    EShaperType eType;
    // The kinds are matched exactly, case included: "filter" registers, "Filter" is logged and
    // dropped.
    if (strKind == QLatin1String("output"))
        eType = SHAPER_TYPE_OUTPUT;
    else if (strKind == QLatin1String("filter"))
        eType = SHAPER_TYPE_FILTER;
    else if (strKind == QLatin1String("pattern"))
        eType = SHAPER_TYPE_PATTERN;
    else
    {
        YLogFile::poGlobal()->Log("Error", "%s: Unknown Shaper type.", qUtf8Printable(strName));
        return;
    }
    // Constructing the factory registers it in the shaper registry, over any shaper of that
    // name, built-in ones included. A second factory of a registered name is destroyed here,
    // which takes it out of the registry again: the first one stays in charge there too.
    auto poFactory =
        std::make_shared<CCustomShaper::CFactory>(eType, strName, QString::fromUtf8(szDescription), fnBody);
    SState& o = oState();
    std::lock_guard oLock(o.m_oFactoriesMutex);
    o.m_aFactories.emplace(strName, std::move(poFactory));
}

std::shared_ptr<CCustomShaper::CFactory> CCustomShaperInterface::poFactory(const QString& strName)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oFactoriesMutex);
    const auto it = o.m_aFactories.find(strName);
    return it == o.m_aFactories.end() ? nullptr : it->second;
}

void CCustomShaperInterface::RegisterParameter(const char* szShaperName,
                                               std::shared_ptr<CShaperParameter> poParameter)
{
    // An unknown shaper name or a null parameter is passed over without a message. Parameters keep
    // the order of these calls.
    if (const auto po = poFactory(QString::fromUtf8(szShaperName)); po && poParameter)
        po->AddParameter(std::move(poParameter));
}

void CCustomShaperInterface::RegisterReturn(const char* szShaperName,
                                            std::shared_ptr<CShaperParameter> poReturn)
{
    if (const auto po = poFactory(QString::fromUtf8(szShaperName)); po && poReturn)
        po->AddReturn(std::move(poReturn));
}

// Execution context ----------------------------------------------------------------------

void CCustomShaperInterface::BeginExecution(const YEnvironment* poEnvironment, CRecipe* poRecipe,
                                            IYActionProgress* poProgress, bool bAddToCache)
{
    SState& o = oState();
    // Stays locked after this method returns, until the matching EndExecution. Other threads that
    // need the context wait meanwhile, so bodies run one at a time, while a nested execution on
    // the same thread just adds a level. A mutex must be released by the thread that took it, so
    // both calls belong on one thread.
    o.m_oMutex.lock();
    o.m_aSavedContexts.push_back(
        {o.m_poEnv, o.m_poRecipe, o.m_pxProgress, o.m_bAddToCache, o.m_poStaticRecipe});
    // Drops this holder only: the copy just saved keeps an interrupted static recipe alive. With
    // it gone, SetVoxelsPerUnit cannot change the recipe passed in for the running call.
    o.m_poStaticRecipe.reset();
    o.ClearStaticEnvironment();
    o.m_pxProgress = poProgress;
    o.m_bAddToCache = bAddToCache;
    o.m_poEnv = poEnvironment;
    o.m_poRecipe = poRecipe;
}

void CCustomShaperInterface::EndExecution()
{
    SState& o = oState();
    // One more level on top of BeginExecution's. For a single execution the lock count goes from 1
    // to 2 here, to 1 at the unlock below and to 0 when the guard ends; for a nested one it goes
    // 2, 3, 2, 1, so the outer call keeps its lock.
    std::lock_guard oLock(o.m_oMutex);
    // Everything is cleared first, so a call without a matching BeginExecution leaves the plain
    // state outside any execution; it then finds nothing to pop and nothing to unlock.
    o.m_poStaticRecipe.reset();
    o.ClearStaticEnvironment();
    o.m_pxProgress = nullptr;
    o.m_poRecipe = nullptr;
    o.m_poEnv = nullptr;
    o.m_bAddToCache = false;
    if (!o.m_aSavedContexts.empty())
    {
        SState::SContext& oSaved = o.m_aSavedContexts.back();
        o.m_poEnv = oSaved.poEnv;
        o.m_poRecipe = oSaved.poRecipe;
        o.m_pxProgress = oSaved.pxProgress;
        o.m_bAddToCache = oSaved.bAddToCache;
        // Goes back together with m_poRecipe, which may point at this very recipe; without it the
        // restored pointer would dangle.
        o.m_poStaticRecipe = std::move(oSaved.poStaticRecipe);
        o.m_aSavedContexts.pop_back();
        // The lock taken by BeginExecution; the guard above releases the other one.
        o.m_oMutex.unlock();
    }
}

// Returns the running call's recipe; outside a call, a static one built on first need and kept
// until the next BeginExecution sets it aside or EndExecution drops it.
CRecipe* CCustomShaperInterface::poRecipe()
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    if (!o.m_poRecipe)
    {
        if (!o.m_poStaticRecipe)
        {
            // The static recipe takes the project's resolution, or without a project 10 voxels per
            // unit, which is a voxel size of 0.1.
            const IRecipeProject* poProject = IRecipeProject::poGlobal();
            const float fVoxelsPerUnit = poProject ? poProject->oVoxelSize().m_fVoxelsPerUnit : 10.0f;
            o.m_poStaticRecipe = std::make_shared<CRecipe>(QString(), fVoxelsPerUnit);
        }
        o.m_poRecipe = o.m_poStaticRecipe.get();
    }
    return o.m_poRecipe;
}

const YEnvironment& CCustomShaperInterface::oEnvironment()
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    // Outside an execution the getters search the static environment, so they need no null check
    // of their own.
    return o.m_poEnv ? *o.m_poEnv : *o.m_poStaticEnv;
}

IYActionProgress* CCustomShaperInterface::pxProgress()
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    return o.m_pxProgress ? o.m_pxProgress : &o.m_oStaticProgress;
}

bool CCustomShaperInterface::bAddToCache()
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    return o.m_bAddToCache;
}

std::shared_ptr<CShaperInstance> CCustomShaperInterface::oGetShaperInstance(const char* szName)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    // The recipe falls back to the static one, but the progress is passed as stored and is null
    // outside an execution.
    return std::make_shared<CShaperInstance>(poRecipe(), o.m_pxProgress, QString::fromUtf8(szName));
}

void CCustomShaperInterface::SetError(const char* szText)
{
    YSetError(QString::fromUtf8(szText));
}

void CCustomShaperInterface::SetVoxelSize(float fSize)
{
    SetVoxelsPerUnit(1.0f / fSize);
}

void CCustomShaperInterface::SetVoxelsPerUnit(float fVoxelsPerUnit)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    // Only an existing static recipe takes the value: before poRecipe has built one, or during a
    // call with its own recipe, nothing changes.
    if (o.m_poStaticRecipe)
        o.m_poStaticRecipe->m_oVoxelSize = CVoxelSize(fVoxelsPerUnit);
}

void CCustomShaperInterface::SetResult(bool bResult)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    o.m_bResult = bResult;
}

bool CCustomShaperInterface::bReturn(int nIndex, std::shared_ptr<IOperand::IItem> poItem,
                                     bool bAddToCacheFlag)
{
    // Checked before the conversion: -1 would turn into 4294967295 as a 32-bit unsigned index.
    if (nIndex < 0)
        return false;
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    CRecipe* po = poRecipe();
    return po->bAssignReturn(oEnvironment(), unsigned(nIndex), std::move(poItem), bAddToCacheFlag);
}

// Argument getters -----------------------------------------------------------------------

bool CCustomShaperInterface::bGetBoolArgument(const char* szName, bool* pbFound)
{
    SState& o = oState();
    // Held across poRecipe, oEnvironment and the lookup, so that recipe and environment belong to
    // the same context. The other getters do the same.
    std::lock_guard oLock(o.m_oMutex);
    bool b = false;
    SetFound(pbFound,
             poRecipe()->bGetBoolArgument(oEnvironment(), strCustomShaper, QString::fromUtf8(szName), b));
    return b;
}

int CCustomShaperInterface::iGetIntArgument(const char* szName, bool* pbFound, int iMin, int iMax)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    // With limits 1 and 5, a lookup that writes nothing still gives 0, so callers need *pbFound to
    // tell a real value from a missing one.
    int i = 0;
    SetFound(pbFound, poRecipe()->bGetIntArgument(oEnvironment(), strCustomShaper, QString::fromUtf8(szName),
                                                  i, iMin, iMax));
    return i;
}

float CCustomShaperInterface::fGetFloatArgument(const char* szName, bool* pbFound, float fMin, float fMax)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    // Read as a double and narrowed at the end. C++ leaves the cast of a finite value beyond the
    // float range undefined, so 1e39 returns HUGE_VALF and -1e39 its negative before the cast is
    // reached.
    double d = 0;
    SetFound(pbFound,
             poRecipe()->bGetDoubleArgument(oEnvironment(), strCustomShaper, QString::fromUtf8(szName), d,
                                            double(fMin), double(fMax)));
    // Beyond the floats' range the value is infinite, as the conversion would make it.
    if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
        return d > 0 ? HUGE_VALF : -HUGE_VALF;
    return float(d);
}

QString CCustomShaperInterface::strGetStringArgument(const char* szName, bool* pbFound)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    QString str;
    SetFound(pbFound,
             poRecipe()->bGetStringArgument(oEnvironment(), strCustomShaper, QString::fromUtf8(szName), str));
    return str;
}

TY3Vector<float> CCustomShaperInterface::vecGetVectorArgument(const char* szName, bool* pbFound)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    TY3Vector<float> vec(0, 0, 0);
    const bool bFound =
        poRecipe()->bGetVectorArgument(oEnvironment(), strCustomShaper, QString::fromUtf8(szName), vec);
    SetFound(pbFound, bFound);
    // Gives zeros on failure even if the lookup has already written to vec.
    return bFound ? vec : TY3Vector<float>(0, 0, 0);
}

// Shared path of the object getters: the variable's first value is the text the recipe looks the
// item up by, and the environment's list index, 0 when there is none, goes with it. fnAccess runs
// while the mutex is held.
template <class TObject, class FAccess>
std::shared_ptr<TObject> CCustomShaperInterface::poObjectArgument(const char* szName, bool* pbFound,
                                                                  FAccess fnAccess)
{
    SState& o = oState();
    std::lock_guard oLock(o.m_oMutex);
    const YEnvironment& oEnv = oEnvironment();
    const std::shared_ptr<YVariable> poVariable = oEnv.poFindVariable(QString::fromUtf8(szName));
    std::shared_ptr<TObject> po;
    if (poVariable)
        po = fnAccess(*poRecipe(), poVariable->strValue(0), int(oReadListIndex(oEnv).value_or(0)));
    // Found means that an object came back: a variable whose value leads to no item counts as
    // missing.
    SetFound(pbFound, po != nullptr);
    return po;
}

namespace
{

// A new copy of the item, of the same class.
template <class TItem> std::shared_ptr<TItem> poCopyOf(const std::shared_ptr<TItem>& po)
{
    // A null item stays null, which poObjectArgument reports as not found. Thanks to the copy, the
    // app's changes do not reach the item the recipe holds.
    return po ? std::dynamic_pointer_cast<TItem>(po->pxDuplicate()) : nullptr;
}

} // namespace

std::shared_ptr<CAssemblyInstance> CCustomShaperInterface::oGetAssemblyArgument(const char* szName,
                                                                                bool* pbFound)
{
    return poObjectArgument<CAssemblyInstance>(szName, pbFound,
                                               [](const CRecipe& oRecipe, const QString& str, int n)
                                               { return poCopyOf(oRecipe.poGetAssemblyItem(str, n)); });
}

std::shared_ptr<CDensityInstance> CCustomShaperInterface::oGetDensityArgument(const char* szName,
                                                                              bool* pbFound)
{
    return poObjectArgument<CDensityInstance>(szName, pbFound,
                                              [](const CRecipe& oRecipe, const QString& str, int n)
                                              { return poCopyOf(oRecipe.poGetDensityItem(str, n)); });
}

std::shared_ptr<CLatticeInstance> CCustomShaperInterface::oGetLatticeArgument(const char* szName,
                                                                              bool* pbFound)
{
    return poObjectArgument<CLatticeInstance>(szName, pbFound,
                                              [](const CRecipe& oRecipe, const QString& str, int n)
                                              { return poCopyOf(oRecipe.poGetLatticeItem(str, n)); });
}

std::shared_ptr<COrientedPointCloudInstance>
CCustomShaperInterface::oGetOrientedPointCloudArgument(const char* szName, bool* pbFound)
{
    return poObjectArgument<COrientedPointCloudInstance>(
        szName, pbFound,
        [](const CRecipe& oRecipe, const QString& str, int n)
        { return poCopyOf(oRecipe.poGetPointCloudItem(str, n)); });
}

std::shared_ptr<CGeometryInstance> CCustomShaperInterface::oGetGeometryArgument(const char* szName,
                                                                                bool* pbFound)
{
    // No poCopyOf here, unlike the four getters above: the app gets the very pointer the recipe
    // lookup returns.
    return poObjectArgument<CGeometryInstance>(szName, pbFound,
                                               [](const CRecipe& oRecipe, const QString& str, int n)
                                               { return oRecipe.poGetGeometryItem(str, n, false); });
}

std::shared_ptr<CUVMap> CCustomShaperInterface::oGetUVMapArgument(const char* szName, bool* pbFound)
{
    // As with geometry, the lookup's pointer is passed on without a copy made here.
    return poObjectArgument<CUVMap>(szName, pbFound,
                                    [](const CRecipe& oRecipe, const QString& str, int n)
                                    { return oRecipe.poGetMapItem(str, n); });
}

} // namespace Kv
