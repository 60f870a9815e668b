#pragma once

// One shaper run for an app: created by name, its parameters set by index with typed values
// or objects, run once or again, its results read back by return slot. The instance works in
// its own recipe copy and environment: each parameter is the variable of its name, an object
// is bound through the recipe's stored operand "__<index>", and result i comes back through
// the stored operand "__return<i>", which the variable of that name names.
//
// Not thread-safe: each instance serves the calls of one app thread.

#include "Framework/Shaper.h"
#include "GeometryInstance/Operand.h"
#include "Math/Vector3.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace Kv
{

class CDensityInstance;
class CGeometryInstance;
class CRecipe;
class CUVMap;

class CShaperInstance
{
public:
    // Copies poRecipe with its stored operands (a fresh recipe of 10 voxels per unit without
    // one) and creates the
    // shaper registered under strName in any letter case; an unknown name gives an invalid
    // instance, without a message. poProgress (may be null) must outlive the runs.
    CShaperInstance(CRecipe* poRecipe, IYActionProgress* poProgress, const QString& strName);
    ~CShaperInstance();
    CShaperInstance(const CShaperInstance&) = delete;
    CShaperInstance& operator=(const CShaperInstance&) = delete;

    bool bIsValid() const { return m_poShaper != nullptr; }
    // As given, letter case kept.
    const QString& strName() const { return m_strName; }

    // Indices out of range give empty results throughout: apps pass theirs unchecked.
    unsigned nParameters() const { return unsigned(m_astrParameterTypes.size()); }
    QString strParameterName(unsigned nIndex) const;
    QString strParameterType(unsigned nIndex) const;
    unsigned nReturns() const { return unsigned(m_astrReturnTypes.size()); }
    QString strReturnType(unsigned nIndex) const;
    // The first parameter of that name in any letter case; -1 when none.
    int nParameterIndex(const QString& strName) const;
    std::shared_ptr<CShaperParameter> oGetParameter(unsigned nIndex) const;
    // The first parameter of exactly that name; empty, with a warning in the log, when none.
    std::shared_ptr<CShaperParameter> oGetParameter(const char* szName) const;
    // The description of return slot nIndex.
    std::shared_ptr<CShaperParameter> oGetReturn(unsigned nIndex) const;
    // What the runs so far put into return slot nIndex; empty when none did.
    std::shared_ptr<IOperand> poReturnValue(unsigned nIndex) const;

    // Each setter refuses (false, nothing changed) an index past the parameters and a
    // parameter type it does not take. A later value replaces an earlier one.
    // "bool": 1 or 0.
    bool bSetParameterValue(unsigned nIndex, bool bValue);
    // Any type; "int", "bool", "float", "vector" and "pattern" parameters check the text.
    bool bSetParameterValue(unsigned nIndex, const QString& strValue);
    // Keeps a string literal from choosing the bool overload.
    bool bSetParameterValue(unsigned nIndex, const char* szValue) = delete;
    // "int" (within 32 bits), "Kv.BooleanOp" (0 to 5) and "float".
    bool bSetParameterValue(unsigned nIndex, double dValue);
    // "vector": bound as a value operand.
    bool bSetParameterValue(unsigned nIndex, const TY3Vector<float>& vecValue);
    // "density" and "operand".
    bool bSetParameterValue(unsigned nIndex, std::shared_ptr<CDensityInstance> poInstance);
    // "geometry", "assembly", "lattice", "pointcloud" and "operand", whatever the instance's
    // kind: the shaper's argument getter decides.
    bool bSetParameterValue(unsigned nIndex, std::shared_ptr<CGeometryInstance> poInstance);
    // "map" and "operand".
    bool bSetParameterValue(unsigned nIndex, std::shared_ptr<CUVMap> poMap);
    // By the item's type, through the density, geometry or map setter; value items are
    // refused.
    bool bSetParameterValue(unsigned nIndex, std::shared_ptr<IOperand::IItem> poItem);

    // Runs the shaper (filters and output shapers only) and moves what it returned into the
    // return slots; slots it did not fill keep what earlier runs put there. False when the
    // shaper failed (it reported why) or cannot run here (no message); a failed run leaves
    // no results behind in the recipe.
    bool bProduceResult();

private:
    // True when the index is in range and the parameter's type is one of aszTypes (compared
    // without regard to case).
    bool bTakes(unsigned nIndex, std::initializer_list<const char*> aszTypes) const;
    void SetVariable(unsigned nIndex, const QString& strValue);
    void SetVariable(unsigned nIndex, double dValue);
    bool bBind(unsigned nIndex, std::shared_ptr<IOperand> poOperand);
    void ParseSignature(const QString& strSignature);
    void DropReturnOperands();

    std::shared_ptr<CRecipe> m_poRecipe;
    IYActionProgress* m_poProgress = nullptr;
    YDummyProgress m_oFallbackProgress;
    std::shared_ptr<IShaper> m_poShaper;
    QString m_strName;
    QStringList m_astrReturnTypes;
    QStringList m_astrParameterTypes;
    QStringList m_astrParameterNames;
    YEnvironment m_oEnvironment;
    TShaperParameterList m_apoParameters;
    TShaperParameterList m_apoReturnParameters;
    std::map<unsigned, std::shared_ptr<IOperand>> m_mapBoundOperands;
    std::vector<std::shared_ptr<IOperand>> m_apoReturnValues;
};

} // namespace Kv
