#pragma once

// An implicit pattern: a density defined at every point of model space, evaluated voxel by
// voxel when a pattern is turned into a density field.

namespace Kv
{

class CImplicitPattern
{
public:
    virtual ~CImplicitPattern();

    // The pattern's density at a point in units.
    virtual unsigned short tEvaluate(float x, float y, float z) const = 0;
};

// What the grain evaluation of a pattern works with.
struct SImplicitPatternContext
{
    const CImplicitPattern* poPattern = nullptr;
};

} // namespace Kv
