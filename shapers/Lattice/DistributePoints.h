#pragma once

// The point distribution shapers, whose points become the nodes of a lattice without beams
// for later seeding. DistributePointsOnSurface scatters points over a density field's
// surface, no two closer than a minimum distance, each with the surface normal.
// DistributePointsOnMap places a number of non-overlapping disks on an image map's
// rectangle, their radii driven by the map, and relaxes them; the centres become nodes.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Framework/VoxelSizeRange.h"
#include "Math/AABBCalculator.h"
#include "Math/AABBTree.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"
#include "Modelling/SurfaceFilter.h"
#include "Runtime/Translation.h"

#include <deque>
#include <memory>

namespace Kv
{

class CDensityField;

class CDistributePointsOnSurface : public TDeclaredParameters<CDistributePointsOnSurface, CSurfaceFilter>
{
public:
    struct SPlacementPoint
    {
        TY3Vector<float> vecPosition;
        TY3Vector<float> vecNormal;
    };

    CDistributePointsOnSurface();

    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // Binds the arguments and starts afresh: the points of an earlier run are dropped.
    bool bInitialize(const YEnvironment& oArguments, CRecipe* poRecipe) override;
    void PotentialSurfacePoint(const TY3IntVector<int>& vecVoxel) override;
    void PostProcess(const YEnvironment& oArguments, CRecipe* poRecipe,
                     IYActionProgress* poProgress) override;

private:
    using TPointTree =
        TYAABBTree<float, uint32_t, TY3Vector<float>, TYAxisAlignedBox<float>, TYAABBCalculator3D<float>>;

    // The area normal of a placed point, on a pool worker; writes that point's normal only,
    // reached through its address (the deque's index may be growing meanwhile).
    void CalculateAreaNormal(SPlacementPoint* poPoint);
    // The smallest squared distance to a placed point; FLT_MAX without any.
    float fNearestSqr(const TY3Vector<float>& vecQuery) const;
    // Nearest-query callback: keeps the smallest squared distance and goes on.
    bool bHandleNearestQueryResult(const TYAxisAlignedBox<float>& oLeaf, float& fBestSqr,
                                   const TY3Vector<float>& vecQuery) const;

    // Read and checked by the filter before the set-up step.
    TParam<CDensityInstance> m_poInputArgument{this, SFilterInput{QStringLiteral("denInput")}};
    // No closer than a voxel of the input.
    CVoxelSizeLength m_fMinDistanceArgument{
        this,
        SFloatSlider{QStringLiteral("fMinDistance"), YTr("Minimum distance"), 1.0f, 0.1f, 2.0f, 1, QString()},
        SAtLeastVoxelSize::oOfCallField(), SDocLine{YTr("minimum distance between points.")}};
    TParam<CDensityInstance> m_poMaskArgument{this, SDensityInput{QStringLiteral("denMask"), true}};
    // Read when given (and not empty); none without.
    TParam<std::optional<float>> m_fNormalSmoothingArgument{
        this,
        SFloatSlider{QStringLiteral("fNormalSmoothing"), YTr("Normal smoothing"), 0.1f, 0.0f, 1.0f, 1,
                     QString(), 0, 1},
        SOptional{true}, SDocLine{YTr("smoothing factor for surface normals, ranging from 0 to 1.")}};

    std::shared_ptr<CDensityField> m_poMask;
    float m_fMinDistance = 0, m_fMinDistanceSqr = 0;
    float m_fNormalSmoothing = 0;
    // Positions for the distance test; the points themselves live apart, in insertion
    // order, where growing never moves them: area-normal tasks write into them while the
    // walk still adds points.
    TPointTree m_oTree;
    std::deque<SPlacementPoint> m_aPoints;
};

class CDistributePointsOnMap : public TTypedShaper<CDistributePointsOnMap>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // The description's lines follow the names: "`mapMap` is ...".
    static SDocLine oLine(const QString& strText) { return SDocLine{strText, QStringLiteral(" ")}; }

    TParam<CUVMap> m_poMap{
        this, SMapInput{QStringLiteral("mapMap")},
        oLine(YTr("is the input map which specifies both the overall area where points are "
                  "distributed, as well as their radii."))};
    TParam<int> m_iPoints{this,
                          SIntEdit{QStringLiteral("iPoints"), YTr("Number of points"), 500, QString(), 2},
                          oLine(YTr("is the number of points to distribute."))};
    // Radii relative to one another; the scale to millimetres follows from the count.
    TParam<float> m_fMinRelRadius{
        this,
        SFloatEdit{QStringLiteral("fMinRelRadius"), YTr("Minimal radius"), 0.1f, 1, QString(), 1e-6f, 1e6f},
        oLine(YTr("is the relative point radius corresponding to minimal (zero) map values."))};
    TParam<float> m_fMaxRelRadius{
        this,
        SFloatEdit{QStringLiteral("fMaxRelRadius"), YTr("Maximal radius"), 0.5f, 1, QString(), 1e-6f, 1e6f},
        oLine(YTr("is the relative point radius corresponding to maximal (1) map values."))};
    TParam<int> m_iIterations{
        this, SIntEdit{QStringLiteral("iIterations"), YTr("Number of iterations"), 10000, QString(), 1},
        oLine(
            YTr("specifies the number of iterations for the calculation. This should be in the thousands for "
                "best results."))};
};

} // namespace Kv
