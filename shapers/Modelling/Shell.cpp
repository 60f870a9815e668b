#include "Modelling/Shell.h"

#include "DensityField/DensityField.h"
#include "Framework/EmptyResult.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

namespace Kv
{

namespace
{
// The stored operand through which the input goes to the offset filter and its result comes
// back; names starting with "__" are the system's.
const QString s_strPrivateOperand = QStringLiteral("__density");
// The thinnest wall, in voxels, of which the exclusion of the two surfaces keeps a voxel.
constexpr float fMinimumWallVoxels = 1.7f;
} // namespace

TShaperParameterList CShell::aGetReturns()
{
    return aDensityReturnList();
}

QString CShell::strDescription()
{
    return YTr("Creates a shell based on the surface of the density input.") + strParameterLines();
}

bool CShell::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    const QString& strDirection = oCall[m_strDirection];
    const float fThickness = oCall[m_fThickness];
    // Any other text makes an outside wall, after the message.
    if (strDirection != QLatin1String("inside") && strDirection != QLatin1String("outside"))
        YSetError(YTr("Shell: Invalid direction for parameter `strDirection`"));
    CRecipe* poRecipe = &oCall.oRecipe();
    const float fDistance = strDirection == QLatin1String("inside") ? -fThickness : fThickness;
    const std::shared_ptr<CDensityField> poInputField = poInput->poField();
    if (poInputField->bIsEmpty())
    {
        oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poInputField, nullptr));
        return true;
    }

    // The offset filter reads its input from, and writes its result to, the private operand.
    YEnvironment oOffsetArguments;
    oOffsetArguments.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("fDistance"), QString::number(double(fDistance), 'g', 6)));
    auto poOperand = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    poOperand->m_apoItems.push_back(std::make_shared<CDensityInstance>(poInputField, nullptr));
    poRecipe->m_oStoredOperands[s_strPrivateOperand] = poOperand;
    oOffsetArguments.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("denInput"), s_strPrivateOperand));
    oOffsetArguments.AddVariable(
        std::make_shared<YVariable>(QStringLiteral("__return0"), s_strPrivateOperand));
    if (auto poOffset =
            std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName(QStringLiteral("Offset"))))
        poOffset->bProduceResult(oOffsetArguments, poRecipe, poProgress);
    std::shared_ptr<CDensityField> poOffsetField;
    if (std::shared_ptr<CDensityInstance> poResult = poRecipe->poGetDensityItem(s_strPrivateOperand, 0);
        poResult && poResult->poField() != poInputField)
        poOffsetField = poResult->poField();
    poRecipe->m_oStoredOperands.erase(s_strPrivateOperand);
    if (!poOffsetField)
        return false;

    // The band between the two surfaces.
    if (!poOffsetField->bBooleanOperation(poInputField, BOOLEAN_EXCLUSION, true))
        return false;
    // The exclusion keeps no voxel at or above half density for walls below about 1.7
    // voxels: say so instead of handing back an empty wall in silence.
    if (poOffsetField->bIsEmpty())
    {
        const float fVoxelsPerUnit = poInputField->oVoxelSize().m_fVoxelsPerUnit;
        EmptyResult::Warn(QStringLiteral("Shell"),
                          YTr("the wall of %1 mm is thinner than this voxel size can hold (about %2 mm at %3 "
                              "voxels per mm)")
                              .arg(double(fThickness), 0, 'g', 4)
                              .arg(double(fMinimumWallVoxels / fVoxelsPerUnit), 0, 'g', 3)
                              .arg(double(fVoxelsPerUnit), 0, 'g', 4));
    }
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poOffsetField, nullptr));
    return true;
}

KV_REGISTER_SHAPER(CShell, "Shell", SHAPER_TYPE_FILTER);

} // namespace Kv
