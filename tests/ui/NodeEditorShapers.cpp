// The shapers the node editor tests register: a filter with two operands and a value, a
// lattice source, an output shaper, a shaper with an input and an output of every operand
// type, a generic pass-through, a long-titled filter, a filter that returns only a number,
// and three custom shapers (an output, a pattern, and a filter named to break out of a UI
// XML attribute).

#include "NodeEditorHarness.h"

#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"

namespace
{

using namespace Kv;

// Supplies the declarations the node editor reads, with no real shaping behind them: each
// bProduceResult ignores its arguments and returns true. The classes differ in their parameters,
// returns, description and custom flag, which decide a node's rows, its display toggle and its
// place in the selector. The static factories at the end bind each class to a shaper type and a
// name from the harness, and the tests reach the shapers by those names.
class CTestNodeFilter : public IFilter
{
public:
    TShaperParameterList aGetParameters() override
    {
        // The order matters: recipe text such as "(,,2.5)" fills the third slot, and the tests
        // read fRadius as input 2. These three rows and the one return give the full-zoom height
        // 32 + 1 + 3 * 24 + 1 + 24 = 130. The bool marks an operand as optional, so only densBase
        // must be connected.
        return {std::make_shared<CDensityParameter>(QStringLiteral("densBase"), false),
                std::make_shared<CDensityParameter>(QStringLiteral("densExtra"), true),
                std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fRadius"), QString(), 2.5f, 3, QString())};
    }
    TShaperParameterList aGetReturns() override { return {std::make_shared<CDensityParameter>(QString(), false)}; }
    QString strDescription() override
    {
        return QStringLiteral("Grows the base field.\n`fRadius`: radius of the sphere\n`densExtra`.)");
    }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// Declares no parameters, so its box has one output row and a single separator: 32 + 1 + 24 = 57
// high.
class CTestNodeLattice : public IFilter
{
public:
    TShaperParameterList aGetReturns() override { return {std::make_shared<CLatticeParameter>(QString())}; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

class CTestNodeExport : public IOutputShaper
{
public:
    TShaperParameterList aGetParameters() override
    {
        // The missing-input message quotes this name, so renaming it breaks the deletion test.
        // With no value parameter beside it, the label share stays at 50.
        return {std::make_shared<CDensityParameter>(QStringLiteral("densInput"), false)};
    }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// An optional operand of one type, named after it.
class CTestTypedOperand : public COperandParameter
{
public:
    explicit CTestTypedOperand(const char* szType)
        : COperandParameter(QString::fromLatin1(szType), true, QString::fromLatin1(szType), {QString::fromLatin1(szType)})
    {
    }
};

// Builds new parameter objects on each call, so a node's inputs and outputs don't share instances,
// while input n and output n have the same type.
TShaperParameterList aEveryOperandType()
{
    TShaperParameterList apo;
    for (const char* sz : {"density", "geometry", "assembly", "lattice", "pointcloud", "operand", "map"})
        apo.push_back(std::make_shared<CTestTypedOperand>(sz));
    return apo;
}

class CTestNodeTypes : public IFilter
{
public:
    TShaperParameterList aGetParameters() override { return aEveryOperandType(); }
    TShaperParameterList aGetReturns() override { return aEveryOperandType(); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

class CTestNodeGeneric : public IFilter
{
public:
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<COperandParameter>(QStringLiteral("op"), false)};
    }
    TShaperParameterList aGetReturns() override { return {std::make_shared<COperandParameter>(QString(), false)}; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

class CTestNodeMeasure : public IFilter
{
public:
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CDensityParameter>(QStringLiteral("densInput"), false)};
    }
    TShaperParameterList aGetReturns() override
    {
        // A number instead of an operand as the sole return: the node must get no display toggle.
        return {std::make_shared<CFloatEditBoxParameter>(QStringLiteral("fVolume"), QString(), 0.0f, 3, QString())};
    }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

class CTestNodeCustomPattern : public IPattern
{
public:
    // This flag alone gets the pattern listed; the selector leaves out patterns that are not
    // custom.
    bool bIsCustomShaper() override { return true; }
    bool bInitialize(std::shared_ptr<CDensityField>, CRecipe*, const YEnvironment&) override { return true; }
    float fEvaluate(const TY3Vector<float>&, const float*) override { return 0.0f; }
};

// Both an output and custom, to check that the custom flag wins: it is listed under "Custom
// Shapers" and not under "Outputs".
class CTestNodeCustomOutput : public IOutputShaper
{
public:
    bool bIsCustomShaper() override { return true; }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

class CTestNodeCustomFilter : public IFilter
{
public:
    bool bIsCustomShaper() override { return true; }
    TShaperParameterList aGetParameters() override
    {
        // The quote and the tag in the label must reach the row's label unchanged.
        return {std::make_shared<CStringEditBoxParameter>(QStringLiteral("strNote"), QStringLiteral("Note \" <b>"),
                                                          QString(), QString(), true)};
    }
    TShaperParameterList aGetReturns() override { return {std::make_shared<CDensityParameter>(QString(), false)}; }
    // Mixes both kinds of quote, an ampersand and an element; the selector button must still hold
    // its tooltip as its only child.
    QString strDescription() override { return QStringLiteral("Says \"hi\" & <Panel/> 'quoted'"); }
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override { return true; }
};

// Constructing these objects registers the shapers, before any test runs. The type passed has to
// agree with the interface the class derives from.
TShaperFactory<CTestNodeFilter> s_oNodeFilterFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_FILTER));
TShaperFactory<CTestNodeLattice> s_oNodeLatticeFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_LATTICE));
TShaperFactory<CTestNodeExport> s_oNodeExportFactory(SHAPER_TYPE_OUTPUT, QStringLiteral(NODE_EXPORT));
TShaperFactory<CTestNodeTypes> s_oNodeTypesFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_TYPES));
TShaperFactory<CTestNodeGeneric> s_oNodeGenericFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_GENERIC));
// The lattice class again under a 40-character name: 8 * 47 + 16 = 392 exceeds the width limit, so
// the box is 340 wide.
TShaperFactory<CTestNodeLattice> s_oNodeLongFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_LONG_TITLE));
TShaperFactory<CTestNodeMeasure> s_oNodeMeasureFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_MEASURE));
TShaperFactory<CTestNodeCustomPattern> s_oNodeCustomPatternFactory(SHAPER_TYPE_PATTERN, QStringLiteral(NODE_CUSTOM_PATTERN));
TShaperFactory<CTestNodeCustomOutput> s_oNodeCustomFactory(SHAPER_TYPE_OUTPUT, QStringLiteral(NODE_CUSTOM));
TShaperFactory<CTestNodeCustomFilter> s_oNodeEvilFactory(SHAPER_TYPE_FILTER, QStringLiteral(NODE_EVIL));

} // namespace
