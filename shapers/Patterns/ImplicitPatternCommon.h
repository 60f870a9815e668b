#pragma once

// The enumerations the implicit pattern generators share. Apps pass them as plain integers,
// so every entry point checks a value with the bIsValid functions before it keeps it: the
// generators index tables and conversions by them.

#include <cstdint>

namespace Kv
{
namespace ImplicitPatternCommon
{

// The eleven kinds of triply periodic surface.
enum class ETPMSPattern : int32_t
{
    Gyroid = 0,
    FischerKoch = 1,
    SSurface = 2,
    SchwarzD = 3,
    Lidinoid = 4,
    SchwarzP = 5,
    FRD = 6,
    SplitPSurface = 7,
    SkeletalGyroid = 8,
    SkeletalPSurface = 9,
    OctoSurface = 10,
};

enum class ECoordinateSystem : int32_t
{
    Cartesian = 0,
    Cylindrical = 1,
    Spherical = 2,
};

// An axis; in cylindrical and spherical coordinates the component of that index.
enum class EDirection : int32_t
{
    X = 0,
    Y = 1,
    Z = 2,
};

inline bool bIsValid(ETPMSPattern e)
{
    return int32_t(e) >= 0 && int32_t(e) <= 10;
}
inline bool bIsValid(ECoordinateSystem e)
{
    return int32_t(e) >= 0 && int32_t(e) <= 2;
}
inline bool bIsValid(EDirection e)
{
    return int32_t(e) >= 0 && int32_t(e) <= 2;
}

} // namespace ImplicitPatternCommon
} // namespace Kv
