// What the shaper families' checks need of C++: a shaper with parameters of the types whose
// texts the instance checks (no app can declare a pattern parameter), and a call of a shaper
// the way a recipe step makes it, with a hash, to see whether its results reach the operand
// cache. Test code only; never shipped.

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/OperandCache.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <QString>

#include <atomic>
#include <memory>

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

using namespace Kv;

namespace
{

// Returns a copy of its density argument when it has one, nothing otherwise.
class CTypesFilter : public IFilter
{
public:
    QString strSignature() override
    {
        return QStringLiteral("int nCount, bool bFlag, float fValue, pattern oPattern, density denInput");
    }
    QString strReturnTypes() override { return QStringLiteral("density"); }
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*) override
    {
        std::shared_ptr<CDensityInstance> poInput;
        if (!poRecipe->bGetDensityArgument(oArguments, QString(), QStringLiteral("denInput"), poInput))
            return true;
        poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(*poInput), true);
        return true;
    }
};

class CTypesFactory final : public IShaper::CFactory
{
public:
    CTypesFactory() : CFactory(SHAPER_TYPE_FILTER, QStringLiteral("FlatTestTypes")) {}
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<CTypesFilter>(); }
};
const CTypesFactory s_oTypesFactory;

} // namespace

// Runs the named shaper once as a recipe step would, its result 0 going to "__result" under
// a fresh hash: -1 when it failed, 1 when the result reached the operand cache, else 0.
FLAT_TEST int FlatTest_iRunWithHash(const char* szShaper)
{
    static std::atomic<int> s_nCalls{0};
    const std::shared_ptr<IShaper> poShaper = IShaper::CFactory::poCreateByName(QString::fromUtf8(szShaper));
    auto* poFilter = dynamic_cast<IFilter*>(poShaper.get());
    if (!poFilter)
        return -1;
    const QString strHash = QStringLiteral("flattest%1").arg(++s_nCalls).leftJustified(40, QLatin1Char('0'));
    CRecipe oRecipe(QString(), 10.0f);
    YEnvironment oCall;
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "__result"));
    oCall.AddVariable(std::make_shared<YVariable>("__hash", strHash));
    if (!poFilter->bProduceResult(oCall, &oRecipe, nullptr))
        return -1;
    return COperandCache::oGlobal().pxGet(strHash + "->0") ? 1 : 0;
}
