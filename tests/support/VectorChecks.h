#pragma once

// Component-wise comparison of vectors, shared by the test files that check placements, frames
// and splines.

#include "Math/Vector3.h"

#include <gtest/gtest.h>

namespace TestSupport
{

inline void ExpectNear(const TY3Vector<float>& a, const TY3Vector<float>& b, float fTol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, fTol);
    EXPECT_NEAR(a.y, b.y, fTol);
    EXPECT_NEAR(a.z, b.z, fTol);
}

} // namespace TestSupport
