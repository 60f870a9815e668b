#pragma once

// The one way a built-in shaper class registers: in its source, at namespace scope,
//
//     KV_REGISTER_SHAPER(CMyFilter, "MyFilter", SHAPER_TYPE_FILTER);
//
// defines a static factory that enters the class under its name and kind while the engine
// library loads. The object lives in the library's own object files, so the registration
// cannot be dropped by a linker that leaves out unused archive members.

#include "Framework/Shaper.h"

#include <memory>

namespace Kv
{

template <class TShaper> class TShaperFactory final : public IShaper::CFactory
{
public:
    TShaperFactory(EShaperType eType, const QString& strName) : CFactory(eType, strName)
    {
        s_poRegistered = this;
    }
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<TShaper>(); }

    // The name TShaper registered under, for its messages; empty for an unregistered class.
    static QString strRegisteredName() { return s_poRegistered ? s_poRegistered->strName() : QString(); }

private:
    // Constant-initialised, so it is null (not garbage) for a shaper built before it is set.
    static inline const TShaperFactory* s_poRegistered = nullptr;
};

// The registered name of the shaper's own class, as its bodies write it into messages.
template <class TShaper> QString strRegisteredName(const TShaper&)
{
    return TShaperFactory<TShaper>::strRegisteredName();
}

} // namespace Kv

#define KV_SHAPER_JOIN_NAMES(a, b) a##b
#define KV_SHAPER_REGISTRATION_NAME(n) KV_SHAPER_JOIN_NAMES(s_oShaperRegistration, n)
// Class, registered name (a string literal) and kind (an EShaperType value).
#define KV_REGISTER_SHAPER(Class, szName, eKind)                                                             \
    [[maybe_unused]] static const ::Kv::TShaperFactory<Class> KV_SHAPER_REGISTRATION_NAME(__COUNTER__)(      \
        ::Kv::eKind, QStringLiteral(szName))
