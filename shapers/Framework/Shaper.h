#pragma once

// A shaper is one operation of the engine (a boolean, an offset, an import, an export, an
// implicit pattern). Every shaper derives from exactly one of three kind interfaces rooted
// in IShaper, describes its parameters and return slots, and is created by name through the
// factory its class registers while the engine library loads.

#include "DensityField/Density.h"
#include "Math/IntVector3.h"
#include "Math/Vector3.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class IYActionProgress;
class QJsonObject;
class YCommand;
class YEnvironment;
class YSHA1;
class YVariable;

namespace Kv
{

class CDensityField;
class CRecipe;
class CShaperParameter;

using TShaperParameterList = std::vector<std::shared_ptr<CShaperParameter>>;

// The kind of a shaper; the values are stored with recipe steps.
enum EShaperType
{
    SHAPER_TYPE_PATTERN = 1,
    SHAPER_TYPE_FILTER = 2,
    SHAPER_TYPE_OUTPUT = 3,
};

// What a shaper does to geometry, as the C# wrapper labels it.
enum EAttributeTag
{
    ATTRIBUTE_TAG_NONE = 0,
    ATTRIBUTE_TAG_CREATION = 1,
    ATTRIBUTE_TAG_MODIFIER = 2,
    ATTRIBUTE_TAG_EXPORT = 3,
};

class IShaper
{
public:
    class CFactory;

    virtual ~IShaper() = default;

    virtual EShaperType eType() = 0;
    virtual EAttributeTag eTag() { return ATTRIBUTE_TAG_NONE; }
    // True only for shapers that apps implement.
    virtual bool bIsCustomShaper() { return false; }
    // Lets the shaper feed state beyond its arguments into a recipe step's content hash.
    virtual void UpdateHash(CRecipe* poRecipe, YSHA1* poHasher);
    // The return slots' type texts joined by ", ".
    virtual QString strReturnTypes();
    // "type name" per parameter joined by ", ", optional ones followed by " = " and their
    // default.
    virtual QString strSignature();
    // Fresh parameter objects on every call, in call order.
    virtual TShaperParameterList aGetParameters() { return {}; }
    // Fresh return slot descriptions on every call, in return order.
    virtual TShaperParameterList aGetReturns() { return {}; }
    // Narrows the accepted types of operand parameters and binds return slot types to
    // parameters, on lists just taken from aGetParameters and aGetReturns.
    virtual void ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns);
    // True when a recipe step passes whole lists as one argument instead of running the
    // shaper once per item.
    virtual bool bListAware() const { return false; }
    // The recipe step's name for bListAware.
    bool bTakesWholeLists() const { return bListAware(); }
    virtual QString strDescription();

    // Binds one call written as a script statement to variables of oEnvironment (normally a
    // fresh one): "__return<i>" holds the result name that receives return slot i, and each
    // parameter of the signature gets a variable of its name holding the argument text, its
    // default, or (for "Kv.BooleanOp") the operation code. Quoted texts and nested pattern
    // calls that the statement parser cut at commas are joined again. False after reporting
    // the first error through YSetError; what was bound until then stays in the environment.
    static bool bBindCallArguments(YEnvironment& oEnvironment, const YCommand& oCommand,
                                   const QString& strReturnTypes, const QString& strSignature);
};

// Run once per call: reads its arguments from the environment (one variable per parameter,
// and "__return<i>" naming where result i goes) and stores its results in the recipe.
class IFilter : public IShaper
{
public:
    EShaperType eType() override { return SHAPER_TYPE_FILTER; }
    // False after reporting the reason through YSetError.
    virtual bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                IYActionProgress* poProgress) = 0;
};

// A filter that hands results out of the recipe (exports, previews, stored objects); runs
// wherever a filter runs.
class IOutputShaper : public IFilter
{
public:
    EShaperType eType() override { return SHAPER_TYPE_OUTPUT; }
};

// An implicit function: initialised once from its arguments, then evaluated point by point.
class IPattern : public IShaper
{
public:
    EShaperType eType() override { return SHAPER_TYPE_PATTERN; }
    // Prepares the pattern for filling poField; false when an argument is missing or invalid.
    virtual bool bInitialize(std::shared_ptr<CDensityField> poField, CRecipe* poRecipe,
                             const YEnvironment& oArguments) = 0;
    // The value at a point; pfModulation carries values the evaluating shaper and the pattern
    // agree on (such as image map samples).
    virtual float fEvaluate(const TY3Vector<float>& vecPosition, const float* pfModulation) = 0;
    // The values of a grain of 16³ voxels of edge fVoxelEdge whose first voxel is vecOrigin
    // (global indices), at the voxel centres, with pfModulation at every voxel, into pfOut in
    // voxel-number order. Only voxels whose source value is not 0 are evaluated, the others
    // get 0: ptSource holds the 4096 source values, or is nullptr for a source that is
    // tSourceConstant throughout. Called on many threads at once, as fEvaluate is. The
    // default calls fEvaluate at each voxel; a pattern overrides it to evaluate the grain as
    // a whole, with the same values.
    virtual void EvaluateGrain(const TY3IntVector<int>& vecOrigin, float fVoxelEdge,
                               const float* pfModulation, const TDensity* ptSource, TDensity tSourceConstant,
                               float* pfOut);

    // A nested pattern written as "pattern(Name, arguments...)" in value 0 of
    // poPatternText: a new pattern shaper of that name, bound to the arguments and
    // initialised for poField with poRecipe. Empty after reporting through YSetError (messages
    // about the pattern text itself start with strCaller, those of the binding with "pattern").
    static std::shared_ptr<IPattern> poFromPatternText(const std::shared_ptr<YVariable>& poPatternText,
                                                       const std::shared_ptr<CDensityField>& poField,
                                                       CRecipe* poRecipe, const QString& strCaller);
    // The nested pattern that the call's argument strParameter specifies, as
    // poFromPatternText makes it; a call without that argument is reported as
    // "<strShaper>: missing or invalid value for parameter '<strParameter>'.".
    static std::shared_ptr<IPattern> poFromArgument(const YEnvironment& oArguments,
                                                    const QString& strParameter,
                                                    const std::shared_ptr<CDensityField>& poField,
                                                    CRecipe* poRecipe, const QString& strCaller,
                                                    const QString& strShaper);
};

// Creates the shapers of one class. Constructing a factory registers it; built-in shapers
// own one static factory each, so they register while the engine library loads, and apps
// register theirs later. The registry keeps plain pointers: a factory lives until the
// process ends, or unregisters itself before it is destroyed.
class IShaper::CFactory
{
public:
    class SRegistry;

    CFactory(EShaperType eType, const QString& strName);
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // A new shaper of the factory's class, never shared with earlier calls.
    virtual std::shared_ptr<IShaper> pxCreateShaper() const = 0;

    EShaperType eType() const { return m_eType; }
    // As registered, letter case kept.
    const QString& strName() const { return m_strName; }

    static SRegistry& oRegistry();
    // A new shaper of the factory registered last under the name in any letter case; empty
    // for an unknown name, without a message (callers report in their own words).
    static std::shared_ptr<IShaper> poCreateByName(const QString& strName);

    // The generators that describe every registered shaper for tools and apps. Each walks the
    // registration list sorted by name (sorting it first when a registration came since) and
    // groups shapers by the kind their factory was registered with.

    // The catalogue of shapers with their inputs and returns, keyed by registered name, and
    // the engine's build number as "Version".
    static QJsonObject oMakeShaperDatabase();
    // strTemplate with "$Filters" and "$Outputs" replaced by the C# wrapper classes of the
    // filters and the output shapers; empty for an empty template.
    static QString strMakeShaperAPI(const QString& strTemplate);
    // The C# wrapper class of one shaper: one Run method per combination of accepted
    // parameter and return types. Empty for patterns, unknown names, the utility and list
    // shapers (with a note in "Info") and shapers with a type C# cannot take (a note in
    // "Warning").
    static QString strMakeShaperAPIClass(const QString& strName);
    // The file template the C# wrapper file is made from.
    static QString strDefaultShaperAPITemplate();
    // The Markdown reference: strDocument with "$Filters", "$Outputs" and "$Patterns"
    // replaced by the entries of each kind, filled from the given entry templates (empty ones
    // fall back to the defaults); empty for an empty document template.
    static QString strMakeDoc(const QString& strDocument, const QString& strFilterEntry,
                              const QString& strOutputEntry, const QString& strPatternEntry);
    // One entry: "$Name", "$Returns", "$Signature" and "$Description" replaced; an empty
    // template takes the default of the shaper's kind. Empty for an unknown name.
    static QString strMakeDocEntry(const QString& strName, const QString& strEntryTemplate);
    // The default templates of the reference: the document and the entries of each kind.
    static QString strDefaultDocTemplate();
    static QString strDefaultDocEntryTemplate(EShaperType eType);

protected:
    // Never deleted through the base.
    ~CFactory() = default;

private:
    const EShaperType m_eType;
    const QString m_strName;
};

// Every registered factory: by lower-cased name (the last registration of a name wins) and
// in a list that keeps every registration, sorted by name on demand for the generators.
// Apps register on their own threads while other threads create shapers, so every access
// takes the registry mutex; it is not recursive and nothing is called while it is held.
class IShaper::CFactory::SRegistry
{
public:
    void Register(CFactory* poFactory);
    // Removes every registration of the factory; its name then finds the one registered
    // last before it under that name, if any.
    void Unregister(CFactory* poFactory);

    // The factory registered last under the lower-cased name, or null.
    CFactory* poFind(const QString& strName) const;
    // The name map, keyed by lower-cased name in QString order (what the node editor walks).
    std::map<QString, CFactory*> mapByName() const;
    // Every registration, in registration order until a generator sorted the list.
    std::vector<CFactory*> apoRegistrations() const;
    // Sorts the registration list by registered name (QString order: UTF-16 code units, so
    // capitals before small letters) unless it is sorted already, and returns it. Doubled
    // names keep their registration order.
    std::vector<CFactory*> apoSortedRegistrations();
    // True while the list is sorted; a registration clears it.
    bool bSorted() const;

private:
    mutable std::mutex m_oMutex; // guards the three members below
    std::map<QString, CFactory*> m_mapByName;
    std::vector<CFactory*> m_apoRegistrations;
    // The registrations in their order, never sorted: what a name falls back to.
    std::vector<CFactory*> m_apoInOrder;
    bool m_bSorted = false;
};

} // namespace Kv
