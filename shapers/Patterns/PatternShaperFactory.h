#pragma once

// The factory each pattern or filter class of this family nests as CFactory and registers
// as its static m_oFactory while the engine library loads.

#include "Framework/Shaper.h"

#include <memory>

namespace Kv
{

template <class T> class TPatternsFactory : public IShaper::CFactory
{
public:
    TPatternsFactory(EShaperType eType, const QString& strName) : IShaper::CFactory(eType, strName) {}
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<T>(); }
};

} // namespace Kv
