#pragma once

// A recipe: the named chain of shaper steps that builds a part, with everything a run of
// those steps needs: the voxel size the shapers work at, the operands the steps hand to
// each other, the values returned to the project, overrides of material properties and
// the app's own bytes. Shapers receive it by pointer and pass it on.
//
// The project owns one recipe and runs copies of it. A copy shares the steps and the abort
// flag of its source, so setting the flag on the project's recipe stops the copy in its
// run, and starts with its own locks, no operands and no returns.
//
// Locks: m_oRecipeMutex guards the content (name, steps, custom data, voxel size,
// overrides) of a recipe that several threads reach; copies are taken under its read lock,
// the content is replaced under its write lock, by the callers. The returns are reached
// only through the access guards, which hold m_oReturnsMutex. Stored operands and
// overrides belong to the thread that owns the recipe (or holds its write lock).

#include "Concurrency/ReadWriteMutex.h"
#include "DensityField/VoxelSize.h"
#include "GeometryInstance/Operand.h"
#include "GeometryInstance/ValueOperand.h"
#include "Math/Vector3.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class IYActionProgress;
class YEnvironment;
class YRunReport;

namespace Kv
{

class CAssemblyInstance;
class CDensityInstance;
class CProjectFileReader;
class CProjectFileWriter;
class CGeometryInstance;
class CLatticeInstance;
class COrientedPointCloudInstance;
class CRecipeStep;
class CUVMap;
struct S32BitColor;
template <typename T, typename TChannel, typename TSum, std::size_t N> struct TComponentSum;
template <typename T, typename TSum> class TSparseField;

// A field of colours; no operand kind holds one yet.
using TColorField = TSparseField<S32BitColor, TComponentSum<S32BitColor, unsigned char, unsigned int, 4>>;

class CRecipe
{
public:
    using TStepList = std::vector<std::shared_ptr<CRecipeStep>>;

    // Holds the returns locked for reading while it lives.
    class CReadAccessReturns
    {
    public:
        // Blocks until the calling thread holds the read lock. The file and line name the
        // caller in the lock's wait log.
        CReadAccessReturns(CRecipe* poRecipe, const char* pszFile, int iLine);
        virtual ~CReadAccessReturns();
        CReadAccessReturns(const CReadAccessReturns&) = delete;
        CReadAccessReturns& operator=(const CReadAccessReturns&) = delete;

        CRecipe* poRecipe() const { return m_poRecipe; }
        const COperandVector& oReturns() const { return m_poRecipe->m_oReturns; }

    protected:
        CRecipe* m_poRecipe;

    private:
        YReadWriteMutex::CReadLock m_oReadLock;
    };

    // Holds the returns locked for writing while it lives: the read lock first, then the
    // write lock (an upgrade), released in the reverse order. Project operations that
    // change the main result take it as proof that the caller holds the lock.
    class CWriteAccessReturns : public CReadAccessReturns
    {
    public:
        CWriteAccessReturns(CRecipe* poRecipe, const char* pszFile, int iLine);
        ~CWriteAccessReturns() override;

        using CReadAccessReturns::oReturns;
        COperandVector& oReturns() { return m_poRecipe->m_oReturns; }
        // Stores the operand at the index, lengthening the returns with empty entries as
        // needed.
        void SetReturn(std::size_t nIndex, std::shared_ptr<IOperand> poOperand);

    private:
        YReadWriteMutex::CWriteLock m_oWriteLock;
    };

    // m_iCurrentStep designating no step; any position at or past the end designates the
    // end of the list, whatever steps it holds later.
    static constexpr int64_t iNoStep = -1;
    static constexpr int64_t iEndOfSteps = INT64_MAX;

    // The project's recipe: no name, no steps, the current step at the end, 10 voxels per
    // unit.
    CRecipe();
    // The voxel size is built once; zero voxels per unit is reported by it, and the recipe
    // is still made.
    CRecipe(const QString& strName, float fVoxelsPerUnit);
    // Copies the content, sharing the step objects and the abort flag; new locks, no
    // stored operands, no returns, no current step.
    CRecipe(const CRecipe& oOther);
    // Copies the content; keeps this recipe's abort flag, locks, stored operands, returns
    // and current step.
    CRecipe& operator=(const CRecipe& oOther);
    virtual ~CRecipe();

    // The returns, locked for writing until the last share of the guard is released.
    std::shared_ptr<CWriteAccessReturns> poWriteReturns(const char* pszFile, int iLine);
    // The returns, locked for reading likewise.
    std::shared_ptr<CReadAccessReturns> poReadReturns(const char* pszFile, int iLine);

    // Keys are compared without regard to case (stored lower-cased). An empty value
    // removes the key. A key that cannot name an attribute of the project file, or a value
    // it cannot carry, is refused with an error that names it.
    void OverrideMaterialProperty(const QString& strKey, const QString& strValue);
    // Writes the recipe element into the project file's manifest: "Recipe" (name) holding
    // "MaterialOverrides" (when there are any), the nested "Recipe" of the steps,
    // "CustomData" (Base64, when not empty) and an empty "Cache". The outer element is left
    // open: the writer closes it when it ends the document. False when a step fails
    // (RecipeXml.cpp). The caller holds the recipe's lock.
    bool bWriteXml(CProjectFileWriter& oWriter) const;
    // Reads the recipe element the reader is on (names in any letter case); empty when it
    // has no "name". Steps that do not parse are dropped; "Cache" items go to the operand
    // cache.
    static std::shared_ptr<CRecipe> poReadXml(CProjectFileReader& oReader, float fVoxelsPerUnit);
    void ClearOverriddenProperty(const QString& strKey);
    QString strOverriddenProperty(const QString& strKey, const QString& strDefault) const;
    // By lower-cased key.
    const std::map<QString, QString>& oMaterialOverrides() const { return m_oMaterialOverrides; }

    // The step m_iCurrentStep designates; empty for no step and for the end.
    std::shared_ptr<CRecipeStep> poCurrentStep() const;

    // Runs the steps up to and including the last output step (none without one), stopping
    // between steps when the progress or the abort flag asks; steps' arguments that no
    // later step names are dropped from the stored operands as the run goes, and all of
    // them once it is through. What the steps warn of and note goes into the run's report
    // (passed on at once to where the caller's report writes) and stays readable afterwards.
    void Run(IYActionProgress* poProgress);
    // The report of the last run; empty before the first.
    std::shared_ptr<const YRunReport> poLastRunReport() const { return m_poLastRunReport; }

    // Stored operands. Each item accessor takes item min(nIndex, count - 1) of the operand
    // stored under exactly that name when it has the accessor's type; empty when there is
    // none, when the operand has no items, and when the item is not of the class asked for.
    std::shared_ptr<IOperand> poFindOperand(const QString& strKey) const;
    std::shared_ptr<CAssemblyInstance> poGetAssemblyItem(const QString& strName, int nIndex) const;
    std::shared_ptr<CLatticeInstance> poGetLatticeItem(const QString& strName, int nIndex) const;
    std::shared_ptr<COrientedPointCloudInstance> poGetPointCloudItem(const QString& strName,
                                                                     int nIndex) const;
    std::shared_ptr<CDensityInstance> poGetDensityItem(const QString& strName, int nIndex) const;
    std::shared_ptr<CUVMap> poGetMapItem(const QString& strName, int nIndex) const;
    std::shared_ptr<CValueOperand::CValueItem> poGetValueItem(const QString& strName, int nIndex) const;
    // Assemblies, lattices and point clouds; densities too when bAllowDensity.
    std::shared_ptr<CGeometryInstance> poGetGeometryItem(const QString& strName, int nIndex,
                                                         bool bAllowDensity) const;

    // The argument getters of a shaper call. Each reads the variable of the parameter's name
    // in the call environment at the call's iteration "__index" (with several values, value
    // min(__index, count - 1); objects named by a single value give their item __index),
    // sets the output and answers true; or reports why not, prefixed with strShaper, and
    // answers false. Value getters take their value from a stored value operand when the
    // first value names one. The numeric getters set the output before testing the range.
    // The getters of single objects other than density say nothing when strShaper is empty,
    // so that a shaper can probe an optional argument.
    bool bGetBoolArgument(const YEnvironment& oArguments, const QString& strShaper,
                          const QString& strParameter, bool& bOut) const;
    bool bGetIntArgument(const YEnvironment& oArguments, const QString& strShaper,
                         const QString& strParameter, int& iOut, int iMin, int iMax) const;
    bool bGetDoubleArgument(const YEnvironment& oArguments, const QString& strShaper,
                            const QString& strParameter, double& dOut, double dMin, double dMax) const;
    bool bGetFloatArgument(const YEnvironment& oArguments, const QString& strShaper,
                           const QString& strParameter, float& fOut, float fMin, float fMax) const;
    bool bGetStringArgument(const YEnvironment& oArguments, const QString& strShaper,
                            const QString& strParameter, QString& strOut) const;
    bool bGetVectorArgument(const YEnvironment& oArguments, const QString& strShaper,
                            const QString& strParameter, TY3Vector<float>& vecOut) const;
    bool bGetAssemblyArgument(const YEnvironment& oArguments, const QString& strShaper,
                              const QString& strParameter, std::shared_ptr<CAssemblyInstance>& poOut) const;
    bool bGetDensityArgument(const YEnvironment& oArguments, const QString& strShaper,
                             const QString& strParameter, std::shared_ptr<CDensityInstance>& poOut) const;
    bool bGetGeometryArgument(const YEnvironment& oArguments, const QString& strShaper,
                              const QString& strParameter, std::shared_ptr<CGeometryInstance>& poOut,
                              bool bAllowDensity) const;
    bool bGetLatticeArgument(const YEnvironment& oArguments, const QString& strShaper,
                             const QString& strParameter, std::shared_ptr<CLatticeInstance>& poOut) const;
    bool bGetMapArgument(const YEnvironment& oArguments, const QString& strShaper,
                         const QString& strParameter, std::shared_ptr<CUVMap>& poOut) const;
    // Any kind of object.
    bool bGetOperandArgument(const YEnvironment& oArguments, const QString& strShaper,
                             const QString& strParameter, std::shared_ptr<IOperand::IItem>& poOut) const;
    // Finds nothing for an existing variable: no operand kind holds colour fields.
    bool bGetColorArgument(const YEnvironment& oArguments, const QString& strShaper,
                           const QString& strParameter, std::shared_ptr<TColorField>& poOut) const;

    // List getters: all values of the variable, or all items of the one operand it names.
    // A variable without values gives an empty bool or string list.
    bool bGetBoolListArgument(const YEnvironment& oArguments, const QString& strShaper,
                              const QString& strParameter, std::vector<bool>& abOut) const;
    bool bGetStringListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                const QString& strParameter, std::vector<QString>& astrOut) const;
    bool bGetDensityListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                 const QString& strParameter,
                                 std::vector<std::shared_ptr<CDensityInstance>>& apoOut) const;
    bool bGetGeometryListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                  const QString& strParameter,
                                  std::vector<std::shared_ptr<CGeometryInstance>>& apoOut,
                                  bool bAllowDensity) const;
    // One name that holds nothing gives an empty list without a message.
    bool bGetOperandListArgument(const YEnvironment& oArguments, const QString& strShaper,
                                 const QString& strParameter,
                                 std::vector<std::shared_ptr<IOperand::IItem>>& apoOut) const;

    // Whether a stored operand of that name must be kept: names starting with "__" always
    // are; others when a step after the current one has an argument of that name (compared
    // without regard to case, as written in the step).
    bool bIsNeededLater(const QString& strName) const;
    // Stores item poItem as result nIndex of a shaper call: in the stored operand named by
    // the call environment's "__return<nIndex>" (nothing without one), at the item position
    // of the call's list iteration ("__index" of "__items"). A name no later step needs is
    // dropped instead; an operand of another type stays as it is, with an error. True when
    // the item was stored.
    // With bAddToCache, the item is also offered to the operand cache under the
    // iteration's "__hash" and "->" + nIndex.
    bool bAssignReturn(const YEnvironment& oEnvironment, unsigned nIndex,
                       std::shared_ptr<IOperand::IItem> poItem, bool bAddToCache);
    // Stores a whole list as result nIndex, replacing what the target held (whatever its
    // type), and offers each item to the operand cache with the list's length. When
    // szSourceParameter names an argument holding an operand of as many items, each item
    // takes the original index of the source item at its position. True when the list was
    // stored.
    bool bAssignListReturn(const YEnvironment& oEnvironment, unsigned nIndex,
                           std::shared_ptr<IOperand> poOperand, const char* szSourceParameter);
    // A copy of the step list (the steps shared), taken under the content's read lock.
    TStepList aCopySteps();

    QString m_strName;
    TStepList m_oSteps;
    int64_t m_iCurrentStep = iNoStep;
    QByteArray m_oCustomData;
    // Set by any thread to stop a run before its next step; shared with copies.
    std::shared_ptr<std::atomic<bool>> m_pbAbort;
    YReadWriteMutex m_oRecipeMutex;
    CVoxelSize m_oVoxelSize;
    // Variable name (as the step commands write it, compared exactly) to the operand it
    // holds during a run.
    std::map<QString, std::shared_ptr<IOperand>> m_oStoredOperands;

private:
    std::shared_ptr<YRunReport> m_poLastRunReport;
    COperandVector m_oReturns;
    YReadWriteMutex m_oReturnsMutex;
    std::map<QString, QString> m_oMaterialOverrides;
};

} // namespace Kv
