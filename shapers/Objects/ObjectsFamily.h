#pragma once

// What the object, list, preview and report shapers share: their registration and the text
// of a call variable that names an operand.

#include "Framework/Shaper.h"

#include <QString>

#include <memory>

class YEnvironment;

namespace Kv
{

// Registers the shapers of one class under their name with the kind of their base.
template <typename TShaper, EShaperType eKind> class TObjectsFactory final : public IShaper::CFactory
{
public:
    explicit TObjectsFactory(const QString& strName) : CFactory(eKind, strName) {}
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<TShaper>(); }
};

// The first value of the call variable; false when the variable is missing or that value is
// empty.
bool bOperandNameArgument(const YEnvironment& oArguments, const QString& strParameter, QString& strName);

} // namespace Kv
