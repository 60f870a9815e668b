#pragma once

// How an app's shapers reach the engine: registration of a C# shaper with its parameters and
// returns, and, while its body runs, the call it serves (environment, recipe, progress) for
// the body's argument getters and result assignments through the flat interface.
//
// The execution context is one set of statics with a stack behind it: an execution saves the
// context it interrupts and gives it back when it ends, so a body that runs another app
// shaper (through a shaper instance) reads its own arguments afterwards. Bodies run one at a
// time: each execution holds one recursive mutex for its whole run, and every reader of the
// context takes it too, so an app thread running a C# shaper waits while the recipe thread
// runs another, and the body's own calls (on its thread) pass. The registered factories
// have a lock of their own: apps register on their threads while the recipe thread creates
// shapers.

#include "CustomShapers/CustomShaper.h"
#include "GeometryInstance/Operand.h"
#include "Math/Vector3.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"

#include <QString>

#include <memory>

namespace Kv
{

class CAssemblyInstance;
class CDensityInstance;
class CGeometryInstance;
class CLatticeInstance;
class COrientedPointCloudInstance;
class CRecipe;
class CShaperInstance;
class CShaperParameter;
class CUVMap;

class CCustomShaperInterface
{
public:
    // One execution: BeginExecution on construction, EndExecution on destruction, on the
    // same thread.
    class CExecution
    {
    public:
        CExecution(const YEnvironment* poEnvironment, CRecipe* poRecipe, IYActionProgress* poProgress,
                   bool bAddToCache)
        {
            BeginExecution(poEnvironment, poRecipe, poProgress, bAddToCache);
        }
        ~CExecution() { EndExecution(); }
        CExecution(const CExecution&) = delete;
        CExecution& operator=(const CExecution&) = delete;
    };

    // Kind "output", "filter" or "pattern" (exactly); another kind is logged under "Error"
    // ("<name>: Unknown Shaper type.") and registers nothing. A name registered before keeps
    // its first factory, in this list and in the shaper registry.
    static void RegisterShaper(const char* szName, const char* szKind, const char* szDescription,
                               CCustomShaper::FBody fnBody);
    // Append to the shaper registered under exactly that name; nothing without one.
    static void RegisterParameter(const char* szShaperName, std::shared_ptr<CShaperParameter> poParameter);
    static void RegisterReturn(const char* szShaperName, std::shared_ptr<CShaperParameter> poReturn);

    // Takes the body mutex, saves the current context and publishes the call's; the static
    // recipe and environment are released and cleared.
    static void BeginExecution(const YEnvironment* poEnvironment, CRecipe* poRecipe,
                               IYActionProgress* poProgress, bool bAddToCache);
    // Releases the static recipe, clears the static environment, gives back the saved
    // context and the mutex.
    static void EndExecution();

    // The current recipe; outside an execution, the static recipe, made once at the project's
    // voxel size (10 voxels per unit without a project).
    static CRecipe* poRecipe();
    // The current environment; outside an execution, the static one.
    static const YEnvironment& oEnvironment();
    // The current progress; outside an execution, the static one that ignores progress.
    static IYActionProgress* pxProgress();
    // Whether results of the current execution go to the operand cache (all but output
    // shapers); false outside an execution.
    static bool bAddToCache();
    // A new instance of the named shaper over a copy of the current recipe.
    static std::shared_ptr<CShaperInstance> oGetShaperInstance(const char* szName);
    static void SetError(const char* szText);
    // Replace the static recipe's voxel size, only when it exists.
    static void SetVoxelSize(float fSize);
    static void SetVoxelsPerUnit(float fVoxelsPerUnit);
    // Stored by the app; the engine takes a body's answer as its result.
    static void SetResult(bool bResult);

    // Assigns the item as result nIndex of the current call (CRecipe::bAssignReturn), in the
    // current recipe and environment.
    static bool bReturn(int nIndex, std::shared_ptr<IOperand::IItem> poItem, bool bAddToCache);

    // Argument getters of the running body; *pbFound (may be null) receives whether the
    // argument was found and valid. Errors name the shaper "Custom Shaper".
    static bool bGetBoolArgument(const char* szName, bool* pbFound);
    static int iGetIntArgument(const char* szName, bool* pbFound, int iMin, int iMax);
    static float fGetFloatArgument(const char* szName, bool* pbFound, float fMin, float fMax);
    static QString strGetStringArgument(const char* szName, bool* pbFound);
    // Zero when not found.
    static TY3Vector<float> vecGetVectorArgument(const char* szName, bool* pbFound);
    // New copies the body may change freely.
    static std::shared_ptr<CAssemblyInstance> oGetAssemblyArgument(const char* szName, bool* pbFound);
    static std::shared_ptr<CDensityInstance> oGetDensityArgument(const char* szName, bool* pbFound);
    static std::shared_ptr<CLatticeInstance> oGetLatticeArgument(const char* szName, bool* pbFound);
    static std::shared_ptr<COrientedPointCloudInstance> oGetOrientedPointCloudArgument(const char* szName,
                                                                                       bool* pbFound);
    // The stored objects themselves.
    static std::shared_ptr<CGeometryInstance> oGetGeometryArgument(const char* szName, bool* pbFound);
    static std::shared_ptr<CUVMap> oGetUVMapArgument(const char* szName, bool* pbFound);

    // The registered factory of exactly that name, or empty.
    static std::shared_ptr<CCustomShaper::CFactory> poFactory(const QString& strName);

private:
    // The statics: the current context (m_poEnv, m_poRecipe, m_pxProgress, m_bAddToCache),
    // the static recipe, environment and progress, m_bResult, the saved contexts and the
    // factories (m_aFactories). Made on first use and never destroyed, so that nothing
    // depends on the order in which the process's statics go.
    struct SState;
    static SState& oState();

    // Item __index of the operand the argument's variable names, through the accessor.
    template <class TObject, class FAccess>
    static std::shared_ptr<TObject> poObjectArgument(const char* szName, bool* pbFound, FAccess fnAccess);
};

} // namespace Kv
