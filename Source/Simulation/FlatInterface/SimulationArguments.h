#pragma once

// What the simulation families of the flat interface share beyond the engine's conventions:
// texts go to the simulation as the caller's bytes, enumerations cross as 32-bit ints with the
// values of the model records, and a few checks tell a null handle from an empty one without
// reporting either.

#include "Utilities/Handle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Kv::FlatInterface
{

// The text's bytes as they stand (no decoding); a null text is an empty one.
inline std::string strBytesFromApi(const char* szText)
{
    return szText ? std::string(szText) : std::string();
}

// An int argument as one of the model records' enumerations (32-bit, same values).
template <class TEnum> TEnum eFromApi(std::int32_t i)
{
    static_assert(std::is_enum_v<TEnum> && sizeof(TEnum) == sizeof(std::int32_t));
    return static_cast<TEnum>(i);
}

// The handle's object as T, or empty, reporting nothing: for the exports that answer a null
// or empty handle with an error text of their own.
template <class T> std::shared_ptr<T> poPeekObject(void* pHandle)
{
    using TKind = THandleKindOf<T>;
    if (!pHandle)
        return {};
    const auto* poBox = dynamic_cast<const THandleBox<TKind>*>(static_cast<const CHandleBox*>(pHandle));
    if (!poBox)
        return {};
    if constexpr (std::is_same_v<T, TKind>)
        return poBox->poObject();
    else
        return std::dynamic_pointer_cast<T>(poBox->poObject());
}

} // namespace Kv::FlatInterface
