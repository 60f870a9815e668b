#pragma once

// The one way a built-in shaper class registers: in its source, at namespace scope,
//
//     KV_REGISTER_SHAPER(CMyFilter, "MyFilter", SHAPER_TYPE_FILTER);
//
// defines a static factory that enters the class under its name and kind while the engine
// library loads. The object lives in the library's own object files, so the registration
// cannot be dropped by a linker that leaves out unused archive members.
//
// A class whose shapers are rows of a table (it names the row's type as TRow and is made from
// a row) registers each row the same way, the row after the kind:
//
//     KV_REGISTER_SHAPER(CMyExport, aoRows[0].szName, SHAPER_TYPE_OUTPUT, aoRows[0]);

#include "Framework/Shaper.h"

#include <memory>
#include <type_traits>

namespace Kv
{

namespace ShaperRegistration
{
// The row type of a class made per table row; none (nullptr_t) for every other class.
template <class TShaper> struct SRowOf
{
    using TRow = std::nullptr_t;
};
template <class TShaper>
requires requires
{
    typename TShaper::TRow;
}
struct SRowOf<TShaper>
{
    using TRow = typename TShaper::TRow;
};
} // namespace ShaperRegistration

template <class TShaper> class TShaperFactory final : public IShaper::CFactory
{
    using TRow = typename ShaperRegistration::SRowOf<TShaper>::TRow;
    static constexpr bool bPerRow = !std::is_same_v<TRow, std::nullptr_t>;

public:
    TShaperFactory(EShaperType eType, const QString& strName) requires(!bPerRow) : CFactory(eType, strName)
    {
        s_poRegistered = this;
    }
    // One row of a table: its shapers are made from the row, which outlives the factory. The
    // rows' shapers take their names from their rows, so none is kept for strRegisteredName.
    TShaperFactory(EShaperType eType, const QString& strName, const TRow& oRow) requires bPerRow
        : CFactory(eType, strName),
          m_poRow(&oRow)
    {
    }
    std::shared_ptr<IShaper> pxCreateShaper() const override
    {
        if constexpr (bPerRow)
            return std::make_shared<TShaper>(*m_poRow);
        else
            return std::make_shared<TShaper>();
    }

    // The name TShaper registered under, for its messages; empty for an unregistered class.
    static QString strRegisteredName() { return s_poRegistered ? s_poRegistered->strName() : QString(); }

private:
    // Constant-initialised, so it is null (not garbage) for a shaper built before it is set.
    static inline const TShaperFactory* s_poRegistered = nullptr;
    const std::conditional_t<bPerRow, TRow, char>* m_poRow = nullptr;
};

// The registered name of the shaper's own class, as its bodies write it into messages.
template <class TShaper> QString strRegisteredName(const TShaper&)
{
    return TShaperFactory<TShaper>::strRegisteredName();
}

} // namespace Kv

#define KV_SHAPER_JOIN_NAMES(a, b) a##b
#define KV_SHAPER_REGISTRATION_NAME(n) KV_SHAPER_JOIN_NAMES(s_oShaperRegistration, n)
// Class, registered name (a string literal, or a row's name) and kind (an EShaperType value);
// then the row for a class made per table row.
#define KV_REGISTER_SHAPER(Class, szName, eKind, ...)                                                        \
    [[maybe_unused]] static const ::Kv::TShaperFactory<Class> KV_SHAPER_REGISTRATION_NAME(__COUNTER__)(      \
        ::Kv::eKind, QLatin1String(szName) __VA_OPT__(, ) __VA_ARGS__)
