/*
 * Makes a step from a command and copies what the recipe asks about its shaper, so later queries
 * need not go through the shaper. The signature texts also decide whether the voxel size counts in
 * the step's hash. Binding ahead is optional and keeps a call environment for later runs.
 */
#include "Framework/RecipeStep.h"

#include "Runtime/Environment.h"

namespace Kv
{

namespace
{

// A step's own bytes beside its command, as the recipe's memory estimate counts them.
constexpr uint64_t nStepBytes = 136;

// Return types must match whole, parameters only at their start, because a name may follow the
// type: the parameter "Density oField" counts, the return type "densitylist" does not.
bool bTakesOrReturnsDensity(const QString& strSignature, const QString& strReturnTypes)
{
    const QString strDensity = QStringLiteral("density");
    for (const QString& strType : strReturnTypes.split(QLatin1Char(',')))
        if (strType.trimmed().compare(strDensity, Qt::CaseInsensitive) == 0)
            return true;
    for (const QString& strParameter : strSignature.split(QLatin1Char(',')))
        if (strParameter.trimmed().startsWith(strDensity, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

CRecipeStep::CRecipeStep(const YCommand& oCommand)
    : m_oCommand(oCommand), m_poShaper(IShaper::CFactory::poCreateByName(m_oCommand.strCommand()))
{
    if (!m_poShaper)
        return;
    m_eShaperType = m_poShaper->eType();
    m_strSignature = m_poShaper->strSignature();
    m_strReturnTypes = m_poShaper->strReturnTypes();
    m_bHashVoxelSize = bTakesOrReturnsDensity(m_strSignature, m_strReturnTypes);
}

bool CRecipeStep::bBind()
{
    // Bound into a local first, so a failed binding leaves an earlier bound call in place.
    auto poCall = std::make_shared<YEnvironment>();
    if (!IShaper::bBindCallArguments(*poCall, m_oCommand, m_strReturnTypes, m_strSignature))
        return false;
    m_poBoundCall = std::move(poCall);
    return true;
}

CRecipeStep::~CRecipeStep() = default;

uint64_t CRecipeStep::lnApproxRAMUsage() const
{
    return uint64_t(m_oCommand.lnApproxRAMUsage()) + nStepBytes;
}

} // namespace Kv
