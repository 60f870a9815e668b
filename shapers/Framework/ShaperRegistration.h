#pragma once

// The factory of a built-in shaper class: a static instance registers the class under its
// name while the engine library loads.

#include "Framework/Shaper.h"

#include <memory>

namespace Kv
{

template <class TShaper> class TShaperFactory final : public IShaper::CFactory
{
public:
    TShaperFactory(EShaperType eType, const QString& strName) : CFactory(eType, strName) {}
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<TShaper>(); }
};

} // namespace Kv
