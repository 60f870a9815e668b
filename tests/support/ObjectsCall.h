#pragma once

// A recipe holding named operands and one call of a shaper by name, the way a recipe step
// calls it: the arguments as variables, result i stored under "__out<i>" (names starting
// with "__" are always kept).

#include "Framework/Recipe.h"
#include "Framework/Shaper.h"
#include "GeometryInstance/ValueOperand.h"
#include "Operand/Operand.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include <memory>
#include <vector>

namespace ObjectsTest
{

struct SObjectsCall
{
    Kv::CRecipe oRecipe{QString(), 10.0f};
    YEnvironment oArguments;

    SObjectsCall()
    {
        for (int i = 0; i < 2; ++i)
            oArguments.AddVariable(
                std::make_shared<YVariable>(QStringLiteral("__return%1").arg(i), QStringLiteral("__out%1").arg(i)));
    }
    // Arguments in list syntax or one value; a later Arg of the same name replaces it.
    SObjectsCall& Arg(const QString& strName, const QString& strValue)
    {
        if (auto po = oArguments.poFindVariable(strName))
            po->SetValues(strValue, false);
        else
            oArguments.AddVariable(std::make_shared<YVariable>(strName, strValue));
        return *this;
    }
    SObjectsCall& Store(const QString& strName, std::shared_ptr<Kv::IOperand> poOperand)
    {
        oRecipe.m_oStoredOperands[strName] = std::move(poOperand);
        return *this;
    }
    bool bRun(const char* szShaper)
    {
        const std::shared_ptr<Kv::IShaper> po = Kv::IShaper::CFactory::poCreateByName(QLatin1String(szShaper));
        auto* poFilter = dynamic_cast<Kv::IFilter*>(po.get());
        return poFilter && poFilter->bProduceResult(oArguments, &oRecipe, nullptr);
    }
    std::shared_ptr<Kv::IOperand> poOut(int i) const
    {
        return oRecipe.poFindOperand(QStringLiteral("__out%1").arg(i));
    }
};

// A value operand of the given items.
inline std::shared_ptr<Kv::IOperand> poValues(const std::vector<std::shared_ptr<Kv::IOperand::IItem>>& apoItems)
{
    auto po = std::make_shared<Kv::CValueOperand>();
    po->m_apoItems = apoItems;
    return po;
}

inline std::shared_ptr<Kv::IOperand::IItem> poText(const char* sz, int32_t nIndex = -1)
{
    auto po = std::make_shared<Kv::CValueOperand::CValueItem>(QString::fromLatin1(sz));
    po->nOriginalIndex = nIndex;
    return po;
}

} // namespace ObjectsTest
