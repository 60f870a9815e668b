#include "Contouring/VDBBridge.h"

#include "Contouring/VDBGrid.h"

#include "DensityField/DensityField.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/MeshSteps.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/VariableProgressPublisher.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>

#include <dlfcn.h>

namespace Kv::KvVDB
{

namespace
{

// OpenVDB brings log4cplus, which starts a thread pool when it loads and joins it in exit().
// A forked child (a death test, a helper process) has no such threads and would wait for
// them forever. The engine logs nothing through log4cplus asynchronously, so the pool is
// stopped as soon as the engine loads; looked up at run time, as only the library is there.
const bool s_bLogThreadPoolStopped = []
{
    using FShutdown = void (*)();
    if (const auto pfn =
            reinterpret_cast<FShutdown>(dlsym(RTLD_DEFAULT, "_ZN9log4cplus18shutdownThreadPoolEv")))
        pfn();
    return true;
}();

// The level-set value of a density.
struct SEncoding
{
    float c;
    double k;
    float operator()(TDensity d) const { return std::clamp(c - float(double(d) * k), -c, c); }
};

void FillInactive(openvdb::FloatGrid& oGrid, const TY3IntVector<int>& vecOrigin, int nEdge, float fValue)
{
    const openvdb::Coord oMin(vecOrigin.x, vecOrigin.y, vecOrigin.z);
    oGrid.tree().clearAllAccessors();
    oGrid.tree().root().denseFill(openvdb::CoordBBox(oMin, oMin.offsetBy(nEdge - 1)), fValue, false);
}

void ConvertGrain(const CDensityField::CGrain& oGrain, const TY3IntVector<int>& vecOrigin,
                  openvdb::FloatGrid::Accessor& oAccessor, const SEncoding& oEncode)
{
    const TDensity* pt = oGrain.pData();
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x, ++pt)
                if (*pt != 0)
                    oAccessor.setValue(openvdb::Coord(vecOrigin.x + x, vecOrigin.y + y, vecOrigin.z + z),
                                       oEncode(*pt));
}

void ConvertBrick(const CDensityField::CBrick& oBrick, const TY3IntVector<int>& vecOrigin,
                  openvdb::FloatGrid& oGrid, openvdb::FloatGrid::Accessor& oAccessor,
                  const SEncoding& oEncode)
{
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const CDensityField::CGrain& oGrain = oBrick.oGrain(g);
        const TY3IntVector<int> vecGrain = vecOrigin + Grid::vecGrainOffset(g);
        if (oGrain.bHasData())
            ConvertGrain(oGrain, vecGrain, oAccessor, oEncode);
        else if (oGrain.tConstant() != 0)
            FillInactive(oGrid, vecGrain, 16, oEncode(oGrain.tConstant()));
    }
}

// Which side of half density a grain's voxels lie on: 1 all inside, -1 all outside, 0
// mixed (a grain with data). Beyond the window the border value stands in.
int iGrainSide(const CDensityField& oField, const TY3IntVector<int>& p)
{
    const CDensityField::CGrain& oGrain = oField.oGrainAt(p);
    if (oGrain.bHasData())
        return 0;
    const TDensity t = oGrain.tConstant();
    return t >= CDensityField::tHalfDensity ? 1 : -1;
}

// OpenVDB meshes only where an active voxel meets a voxel of the other sign, so a surface
// between a constant fill (inactive) and background or another fill would be lost. The
// voxels of a fill's face that meets a grain of another side are made active, keeping
// their values; the rest of the fill stays inactive.
void ActivateFillFaces(const CDensityField& oField, const TY3IntVector<int>& vecGrain, int iSide,
                       openvdb::FloatGrid::Accessor& oAccessor)
{
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < 2; ++s)
        {
            TY3IntVector<int> vecNeighbour = vecGrain;
            vecNeighbour[a] += s ? 16 : -16;
            if (iGrainSide(oField, vecNeighbour) == iSide)
                continue;
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            openvdb::Coord p;
            p[a] = vecGrain[a] + (s ? 15 : 0);
            for (int u = 0; u < 16; ++u)
                for (int v = 0; v < 16; ++v)
                {
                    p[b] = vecGrain[b] + u;
                    p[c] = vecGrain[c] + v;
                    oAccessor.setValueOn(p);
                }
        }
}

void ActivateSurfaceOfFills(const CDensityField& oField, openvdb::FloatGrid& oGrid)
{
    openvdb::FloatGrid::Accessor oAccessor = oGrid.getAccessor();
    GridWalk::bForEachGrain(oField, GridWalk::ERun::eHere,
                            [&](const GridWalk::SGrain& o, const CDensityField::CGrain& oGrain)
                            {
                                if (oGrain.bHasData() || oGrain.tConstant() == 0)
                                    return;
                                const TY3IntVector<int> vecOffset = o.vecOffset();
                                // Inside a constant brick only the grains on its faces meet other grains.
                                if (!oField.oBrick(o.nBrick).bHasGrains() && vecOffset.x % 240 != 0 &&
                                    vecOffset.y % 240 != 0 && vecOffset.z % 240 != 0)
                                    return;
                                const int iSide = oGrain.tConstant() >= CDensityField::tHalfDensity ? 1 : -1;
                                ActivateFillFaces(oField, o.vecOrigin, iSide, oAccessor);
                            });
}

} // namespace

TVDBGridPtr oDensityToVDB(const std::shared_ptr<CDensityField>& poField)
{
    openvdb::initialize();
    const CVoxelSize& oSize = poField->oVoxelSize();
    const SEncoding oEncode{oSize.m_fVoxelDiagonal, oSize.m_dUnitsPerDensity};
    openvdb::FloatGrid::Ptr poGrid = openvdb::FloatGrid::create(oEncode.c);
    poGrid->setGridClass(openvdb::GRID_LEVEL_SET);
    const double e = oSize.m_fVoxelSize;
    openvdb::math::Transform::Ptr poTransform = openvdb::math::Transform::createLinearTransform(e);
    poTransform->postTranslate(openvdb::Vec3d(e / 2, e / 2, e / 2));
    poGrid->setTransform(poTransform);

    openvdb::FloatGrid::Accessor oAccessor = poGrid->getAccessor();
    GridWalk::bForEachBrick(*poField, GridWalk::ERun::eHere,
                            [&](const GridWalk::SBrick& o)
                            {
                                const CDensityField::CBrick& oBrick = poField->oBrick(o.nBrick);
                                if (oBrick.bHasGrains())
                                    ConvertBrick(oBrick, o.vecOrigin, *poGrid, oAccessor, oEncode);
                                else if (oBrick.tConstant() != 0)
                                    FillInactive(*poGrid, o.vecOrigin, 256, oEncode(oBrick.tConstant()));
                            });
    poGrid->tree().clearAllAccessors();
    ActivateSurfaceOfFills(*poField, *poGrid);
    return std::make_shared<CVDBGrid>(std::move(poGrid));
}

CFieldMesh oMeshGrid(const TVDBGridPtr& poGrid, double dAdaptivity, bool bKeepQuads)
{
    std::vector<openvdb::Vec3s> aPoints;
    std::vector<openvdb::Vec3I> aTriangles;
    std::vector<openvdb::Vec4I> aQuads;
    openvdb::tools::volumeToMesh(poGrid->oGrid(), aPoints, aTriangles, aQuads, 0.0, dAdaptivity, true);
    CFieldMesh o;
    TContourVertices& aVertices = o.aVertices();
    aVertices.reserve(aPoints.size());
    for (const openvdb::Vec3s& p : aPoints)
        aVertices.push_back({p[0], p[1], p[2]});
    aPoints = {};
    TContourTriangles& aFaces = o.aTriangles();
    aFaces.reserve(aTriangles.size() + (bKeepQuads ? 0 : 2 * aQuads.size()));
    for (const openvdb::Vec3I& t : aTriangles)
        aFaces.push_back({t[2], t[1], t[0]});
    if (bKeepQuads)
    {
        o.aQuads().reserve(aQuads.size());
        for (const openvdb::Vec4I& q : aQuads)
            o.aQuads().push_back({q[3], q[2], q[1], q[0]});
        return o;
    }
    // Each quad along its shorter diagonal, q1-q3 on a tie.
    const auto fDistanceSquared = [](const std::array<float, 3>& a, const std::array<float, 3>& b)
    {
        const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
        return x * x + y * y + z * z;
    };
    for (const openvdb::Vec4I& v : aQuads)
    {
        const std::array<uint32_t, 4> q{v[3], v[2], v[1], v[0]};
        const std::array<float, 3>&p0 = aVertices[q[0]], &p1 = aVertices[q[1]], &p2 = aVertices[q[2]],
                                &p3 = aVertices[q[3]];
        if (fDistanceSquared(p1, p3) > fDistanceSquared(p0, p2))
        {
            aFaces.push_back({q[0], q[1], q[2]});
            aFaces.push_back({q[0], q[2], q[3]});
        }
        else
        {
            aFaces.push_back({q[1], q[2], q[3]});
            aFaces.push_back({q[1], q[3], q[0]});
        }
    }
    return o;
}

CFieldMesh oVDBToAdaptiveMesh(const TVDBGridPtr& poGrid, double dAdaptivity)
{
    return oMeshGrid(poGrid, dAdaptivity, false);
}

CFieldMesh oVDBToUniformMesh(const TVDBGridPtr& poGrid)
{
    return oVDBToAdaptiveMesh(poGrid, 0.0);
}

void MeshDataToLists(const CMeshIOData& oMesh, TContourVertices& aVertices, TContourTriangles& aTriangles)
{
    aVertices.clear();
    aTriangles.clear();
    std::vector<uint32_t> anNew(oMesh.aVertices.size(), CMeshIOData::nDeletedTag);
    for (const CMeshIOData::CTriangle& t : oMesh.aTriangles)
    {
        if (t.nKey == CMeshIOData::nDeletedTag)
            continue;
        std::array<uint32_t, 3> an;
        for (int i = 0; i < 3; ++i)
        {
            uint32_t& n = anNew[t.anVertices[i]];
            if (n == CMeshIOData::nDeletedTag)
            {
                n = uint32_t(aVertices.size());
                const TY3Vector<float>& p = oMesh.aVertices[t.anVertices[i]].vecPosition;
                aVertices.push_back({p.x, p.y, p.z});
            }
            an[i] = n;
        }
        aTriangles.push_back(an);
    }
}

} // namespace Kv::KvVDB
