#pragma once

// A factory registering test shapers of class T under a name, as built-in shapers register
// theirs. Factories live until the process ends: declare them as static objects.

#include "Framework/Shaper.h"

#include <memory>

namespace TestSupport
{

template <class T> class CShaperFactory : public Kv::IShaper::CFactory
{
public:
    CShaperFactory(Kv::EShaperType eType, const char* szName) : CFactory(eType, QString::fromLatin1(szName))
    {
    }
    std::shared_ptr<Kv::IShaper> pxCreateShaper() const override { return std::make_shared<T>(); }
};

} // namespace TestSupport
