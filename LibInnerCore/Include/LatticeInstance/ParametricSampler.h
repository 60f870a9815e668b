#pragma once

// Samples parametric surfaces, callbacks from the unit square to space, into an oriented
// point cloud. Each cell of a coarse parameter grid is subdivided until neighbouring samples
// lie no farther apart than one voxel or the depth runs out; every finished sub-cell whose
// four corners exist gives one point with the cell's normal. Sub-cells on the border of the
// unit square or next to a missing sample also go into the surface's edge list, from which
// the result step matches the surfaces' seams. One thread at a time; the surface function
// is called on the calling thread, one sample after the other.

#include "LatticeInstance/OrientedPointCloud.h"
#include "Math/IntVector2.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "SparseGrid/VoxelSize.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Kv
{

class CGeometryInstance;

class CParametricSampler
{
public:
    struct SSurfacePoint
    {
        TY2Vector<float> vecUV;
        TY3Vector<float> vecPosition;
        bool bValid = false;
    };

    struct SEdgePoint
    {
        TY3Vector<float> vecPosition;
        TY3Vector<float> vecNormal;
    };

    // Per surface. The state, the votes and the flag belong to the result step.
    struct SSurfaceExtra
    {
        std::list<SEdgePoint> lstEdgePoints;
        // 0 unresolved, 1 resolved and not yet voted, 2 resolved and voted: only moves on.
        int iState = 0;
        // Votes from resolved neighbours; they accumulate over every pass.
        uint32_t nOppositeSignVotes = 0;
        uint32_t nSameSignVotes = 0;
        bool bFlipped = false;
    };

    enum ECallType
    {
        eCallTypeGridCell = 0,
        eCallTypeSubCell = 1,
        eCallTypeNextToInvalid = 2
    };

    explicit CParametricSampler(const CVoxelSize& oVoxelSize) : m_oVoxelSize(oVoxelSize) {}

    // Samples one surface over a grid of nu x nv cells with at most iDepth (at least 1)
    // subdivision levels per cell. fnSurface(uv, &position) -> bool tells whether the
    // surface exists at uv, taking uv by value or by constant reference.
    template <typename TSurfaceFunction>
    void AddSurface(TSurfaceFunction fnSurface, const TY2IntVector<int>& vecGrid, int iDepth)
    {
        const int nU = vecGrid.x, nV = vecGrid.y;
        if (!m_poCloud)
        {
            m_poCloud = std::make_shared<COrientedPointCloud>();
            m_poCloud->m_aPoints.reserve(size_t(std::max(nU, 0)) * size_t(std::max(nV, 0)));
        }
        m_aSurfaceExtras.emplace_back();
        if (nU >= 1 && nV >= 1)
        {
            const float fLimit = m_oVoxelSize.m_fVoxelSize * m_oVoxelSize.m_fVoxelSize;
            const int iDepthUsed = std::max(iDepth, 1);
            const float fStepU = 1.0f / float(nU), fStepV = 1.0f / float(nV);

            // One row of grid samples is all that is kept besides the output.
            std::vector<SSurfacePoint> aRow(size_t(nU) + 1);
            for (int i = 0; i <= nU; ++i)
                aRow[size_t(i)] = oSample(fnSurface, TY2Vector<float>(float(i) * fStepU, 0.0f));
            for (int r = 1; r <= nV; ++r)
            {
                const float fV = float(r) * fStepV;
                SSurfacePoint oLeft = oSample(fnSurface, TY2Vector<float>(0.0f, fV));
                for (int j = 1; j <= nU; ++j)
                {
                    SSurfacePoint oRight = oSample(fnSurface, TY2Vector<float>(float(j) * fStepU, fV));
                    AddSurfaceRecursive(fnSurface, oLeft, oRight, aRow[size_t(j - 1)], aRow[size_t(j)],
                                        fLimit, iDepthUsed, eCallTypeGridCell);
                    aRow[size_t(j - 1)] = oLeft;
                    oLeft = oRight;
                }
                aRow[size_t(nU)] = oLeft;
            }
        }
        ++m_iSurfaceCount;
    }

    // Makes the surfaces' normals agree across their seams by votes, turns the whole cloud
    // outward when every surface could be resolved, warns (global "Warning") about surfaces
    // that fit nowhere, and hands the cloud over in a point-cloud instance. Null without a
    // surface. Afterwards the sampler holds no cloud and counts from 0 again; the surface
    // records stay.
    std::shared_ptr<CGeometryInstance> oProduceResult();

    // The voting and the outward test on the cloud held, without handing it over.
    void ResolveOrientations();

    const CVoxelSize& oVoxelSize() const { return m_oVoxelSize; }
    std::vector<SSurfaceExtra>& aSurfaceExtras() { return m_aSurfaceExtras; }
    // Empty until the first surface is added.
    const std::shared_ptr<COrientedPointCloud>& poCloud() const { return m_poCloud; }
    int iSurfaceCount() const { return m_iSurfaceCount; }
    const std::vector<SSurfaceExtra>& aSurfaceExtras() const { return m_aSurfaceExtras; }

private:
    template <typename TSurfaceFunction>
    static SSurfacePoint oSample(TSurfaceFunction& fnSurface, const TY2Vector<float>& vecUV)
    {
        SSurfacePoint oPoint;
        oPoint.vecUV = vecUV;
        oPoint.bValid = fnSurface(vecUV, &oPoint.vecPosition);
        return oPoint;
    }

    static TY2Vector<float> vecMeanUV(const SSurfacePoint& a, const SSurfacePoint& b)
    {
        return (a.vecUV + b.vecUV) * 0.5f;
    }

    static float fDistSqr(const SSurfacePoint& a, const SSurfacePoint& b)
    {
        return (a.vecPosition - b.vecPosition).rLengthSqr();
    }

    // The call type of a sub-cell from the two parent corners that decide it.
    static ECallType eTypeOf(const SSurfacePoint& a, const SSurfacePoint& b)
    {
        return a.bValid && b.bValid ? eCallTypeSubCell : eCallTypeNextToInvalid;
    }

    // A and B are the cell's corners at the larger v (A at the smaller u), C and D those at
    // the smaller v (C at the smaller u).
    template <typename TSurfaceFunction>
    void AddSurfaceRecursive(TSurfaceFunction& f, const SSurfacePoint& A, const SSurfacePoint& B,
                             const SSurfacePoint& C, const SSurfacePoint& D, float fLimit, int iDepth,
                             ECallType eType)
    {
        if (!A.bValid && !B.bValid && !C.bValid && !D.bValid)
            return;
        if (iDepth > 0)
        {
            --iDepth;
            if (eType == eCallTypeGridCell || fDistSqr(A, B) > fLimit || fDistSqr(C, D) > fLimit)
            {
                const SSurfacePoint mAB = oSample(f, vecMeanUV(A, B));
                const SSurfacePoint mCD = oSample(f, vecMeanUV(C, D));
                if (eType != eCallTypeGridCell && fDistSqr(A, C) <= fLimit && fDistSqr(B, D) <= fLimit)
                {
                    AddSurfaceRecursive(f, A, mAB, C, mCD, fLimit, iDepth, eTypeOf(D, B));
                    AddSurfaceRecursive(f, mAB, B, mCD, D, fLimit, iDepth, eTypeOf(C, A));
                    return;
                }
                const SSurfacePoint mAC = oSample(f, vecMeanUV(A, C));
                const SSurfacePoint mBD = oSample(f, vecMeanUV(B, D));
                const SSurfacePoint oCentre = oSample(f, (A.vecUV + B.vecUV + C.vecUV + D.vecUV) * 0.25f);
                AddSurfaceRecursive(f, A, mAB, mAC, oCentre, fLimit, iDepth, eTypeOf(C, B));
                AddSurfaceRecursive(f, mAB, B, oCentre, mBD, fLimit, iDepth, eTypeOf(D, A));
                AddSurfaceRecursive(f, mAC, oCentre, C, mCD, fLimit, iDepth, eTypeOf(D, A));
                AddSurfaceRecursive(f, oCentre, mBD, mCD, D, fLimit, iDepth, eTypeOf(C, B));
                return;
            }
            if (fDistSqr(A, C) > fLimit || fDistSqr(B, D) > fLimit)
            {
                const SSurfacePoint mAC = oSample(f, vecMeanUV(A, C));
                const SSurfacePoint mBD = oSample(f, vecMeanUV(B, D));
                AddSurfaceRecursive(f, A, B, mAC, mBD, fLimit, iDepth, eTypeOf(C, D));
                AddSurfaceRecursive(f, mAC, mBD, C, D, fLimit, iDepth, eTypeOf(A, B));
                return;
            }
        }
        Emit(A, B, C, D, eType);
    }

    // Negates the normals of surface i in the cloud and in its edge list.
    void ReverseSurface(size_t i);
    // One pass of votes from the surfaces resolved since the last pass; whether any was cast.
    bool bVotingPass();

    void Emit(const SSurfacePoint& A, const SSurfacePoint& B, const SSurfacePoint& C, const SSurfacePoint& D,
              ECallType eType);

    CVoxelSize m_oVoxelSize;
    std::shared_ptr<COrientedPointCloud> m_poCloud;
    int m_iSurfaceCount = 0;
    std::vector<SSurfaceExtra> m_aSurfaceExtras;
};

} // namespace Kv
