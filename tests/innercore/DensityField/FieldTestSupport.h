#pragma once

// A reference for density field tests: the values written, the fill elsewhere in the box
// and the border value outside it.

#include "DensityField/DensityField.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace FieldTest
{

// Sparse: the voxels written, over a box that otherwise holds one fill value.
struct CReference
{
    TYIntegerBox<int> oBox;
    std::map<std::tuple<int, int, int>, unsigned short> aValues;
    unsigned short tFill = 0;
    unsigned short tBorder = 0;

    CReference(const TYIntegerBox<int>& oBoxIn, unsigned short tFillIn) : oBox(oBoxIn), tFill(tFillIn) {}
    bool bInside(const TY3IntVector<int>& p) const
    {
        return p.x >= oBox.vecMin.x && p.x < oBox.vecMax.x && p.y >= oBox.vecMin.y && p.y < oBox.vecMax.y &&
               p.z >= oBox.vecMin.z && p.z < oBox.vecMax.z;
    }
    unsigned short tGet(const TY3IntVector<int>& p) const
    {
        if (!bInside(p))
            return tBorder;
        auto it = aValues.find({p.x, p.y, p.z});
        return it == aValues.end() ? tFill : it->second;
    }
    void Set(const TY3IntVector<int>& p, unsigned short t) { aValues[{p.x, p.y, p.z}] = t; }

    // Every written voxel.
    template <typename F> void ForEachWritten(F fn) const
    {
        for (const auto& [k, t] : aValues)
            fn(TY3IntVector<int>(std::get<0>(k), std::get<1>(k), std::get<2>(k)), t);
    }

    // Brute-force statistics (the fill must be 0): box of non-zero voxels, box of voxels
    // >= 0x8000, their count.
    void Statistics(TYIntegerBox<int>* poOccupied, TYIntegerBox<int>* poInside, uint64_t* pnInside) const
    {
        poOccupied->SetEmpty();
        poInside->SetEmpty();
        *pnInside = 0;
        ForEachWritten(
            [&](const TY3IntVector<int>& p, unsigned short t)
            {
                if (t == 0)
                    return;
                poOccupied->vecMin = poOccupied->vecMin.vecComponentMin(p);
                poOccupied->vecMax = poOccupied->vecMax.vecComponentMax(p + TY3IntVector<int>(1, 1, 1));
                if (t < 0x8000)
                    return;
                ++*pnInside;
                poInside->vecMin = poInside->vecMin.vecComponentMin(p);
                poInside->vecMax = poInside->vecMax.vecComponentMax(p + TY3IntVector<int>(1, 1, 1));
            });
    }
};

// The field's boxes and above-half count (current after Simplify) against brute force.
inline void ExpectStatisticsMatch(const CReference& oRef, const Kv::CDensityField& oField)
{
    TYIntegerBox<int> oOccupied, oInside;
    uint64_t nInside = 0;
    oRef.Statistics(&oOccupied, &oInside, &nInside);
    EXPECT_EQ(oOccupied, oField.oBoundingBox());
    EXPECT_EQ(oInside, oField.oIsoBoundingBox());
    EXPECT_EQ(nInside, oField.lnAboveHalfDensityVoxels());
}

// Positions that sit on and around brick and grain borders along one axis of [lo, hi).
inline std::vector<int> BorderCoordinates(int lo, int hi)
{
    std::vector<int> an;
    for (int c = lo; c < hi; ++c)
    {
        const int r = c - lo;
        const int m = r & 15;
        if (m == 0 || m == 1 || m == 15 || (r & 255) == 255 || (r & 255) == 0 || c == hi - 1)
            an.push_back(c);
    }
    return an;
}

} // namespace FieldTest
