#pragma once

// The shapers that move operands between a recipe, the process's object storage and the
// recipe's return list without changing any geometry: StoreObject keeps an operand under a
// key, RetrieveObject brings back copies of it (in this or a later recipe), Return hands an
// operand to the recipe's caller at an index, and Copy duplicates every item of an operand.

#include "Framework/OperandNameKinds.h"
#include "Framework/TypedParameters.h"

#include <climits>

namespace Kv
{

// The key, as both shapers declare it.
#define KV_OBJECT_STORE_KEY                                                                                  \
    TParam<QString> m_strKey{this,                                                                           \
                             SText{QStringLiteral("strKey"), QStringLiteral("Key"), QString(), QString()}};

class CStoreObject : public TTypedShaper<CStoreObject, IOutputShaper>
{
public:
    bool bListAware() const override { return true; }
    QString strDescription() override;

protected:
    // A store that fails keeps what the key held before.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    KV_OBJECT_STORE_KEY
    TParam<TOperandItems> m_apoItems{this, SOperandList{QStringLiteral("op")}};
};

class CRetrieveObject : public TTypedShaper<CRetrieveObject, IOutputShaper>
{
public:
    TShaperParameterList aGetReturns() override;
    bool bListAware() const override { return true; }
    QString strDescription() override;

protected:
    // Keys compare with their letter case; the result holds duplicates, so that what later
    // shapers do to it never reaches the stored object.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    KV_OBJECT_STORE_KEY
};

#undef KV_OBJECT_STORE_KEY

class CReturn : public TTypedShaper<CReturn, IOutputShaper>
{
protected:
    // Shares the operand into the return list, which grows to reach the index and never
    // shrinks.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<int> m_iIndex{
        this, SIntEdit{QStringLiteral("iIndex"), QStringLiteral("Index"), 0, QString(), 0, INT_MAX}};
    TParam<QString> m_strOperand{
        this, SOperandName{QStringLiteral("op"),
                           QStringLiteral("Return: Missing or invalid value for parameter 'op'.")}};
};

class CCopyShaper : public TTypedShaper<CCopyShaper>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Fails without a message for a name the recipe does not hold.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    COperandNameParam m_strOperand{this, SWrittenOperandName{QStringLiteral("op")}};
};

} // namespace Kv
