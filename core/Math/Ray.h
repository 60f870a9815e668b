#pragma once

// A ray with an origin and a direction (any length). The reciprocal of the direction is
// cached on the first intersection test, also through a constant reference, so one ray
// tested against many boxes divides only once. Fill the cache (one test) before sharing a
// ray between threads.

#include "Math/Vector3.h"

template <typename T> struct TYRay
{
    TY3Vector<T> vecOrigin;
    TY3Vector<T> vecDirection;
    mutable TY3Vector<T> vecInvDirection;
    mutable bool bInvDirectionValid = false;

    TYRay() = default;
    TYRay(const TY3Vector<T>& vecFrom, const TY3Vector<T>& vecDir) : vecOrigin(vecFrom), vecDirection(vecDir)
    {
    }

    // A zero component gives an infinity, which the slab test handles.
    const TY3Vector<T>& vecReciprocalDirection() const
    {
        if (!bInvDirectionValid)
        {
            vecInvDirection = {T(1) / vecDirection.x, T(1) / vecDirection.y, T(1) / vecDirection.z};
            bInvDirectionValid = true;
        }
        return vecInvDirection;
    }
};
