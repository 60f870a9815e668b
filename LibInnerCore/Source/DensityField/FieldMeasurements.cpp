// Volume, surface, footprint and centre of the inside voxels (value >= 0x8000) of a field.
// Constant bricks and grains are measured by their value; where they border other content
// their outer voxels are examined against their neighbours like any other voxel.

#include "DensityField/FieldProperties.h"

#include "SparseGrid/GridWalk.h"

#include "Concurrency/ThreadPool.h"
#include "Runtime/ActionProgress.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace Kv
{

namespace
{
constexpr TDensity tHalf = CDensityField::tHalfDensity;

// Totals of the property pass. Sums of doubled voxel centres (2g + 1) stay integral; brick
// passes sum relative to their brick and add the offset when merging.
struct SAccumulator
{
    std::mutex oLock;
    int64_t nInside = 0;
    int64_t nSurface = 0;
    int64_t nFaces = 0;
    long double adSums[3] = {0, 0, 0};
    // One bit per column of the window's x/y extent: some voxel of the column is inside (its
    // top-view maximum lies above 0x7FFF), at a sixteenth of the memory of a value per column.
    std::vector<uint64_t> anColumns;
    int64_t nWidth = 0;
};

struct SLocal
{
    int64_t nInside = 0;
    int64_t nSurface = 0;
    int64_t nFaces = 0;
    int64_t anSums[3] = {0, 0, 0}; // doubled centres relative to the brick origin
    uint64_t anColumns[256 * 256 / 64] = {};
    bool bAnyColumn = false;

    void MarkColumn(int x, int y)
    {
        const int i = x + 256 * y;
        anColumns[i >> 6] |= uint64_t(1) << (i & 63);
        bAnyColumn = true;
    }
    void MarkColumns(int x0, int y0, int n)
    {
        for (int y = y0; y < y0 + n; ++y)
            for (int x = x0; x < x0 + n; ++x)
                MarkColumn(x, y);
    }
};

// The value of every voxel of the aligned block of edge n (16 or 256) that holds p, when
// that block is uniform (outside the window: the border value); false when it has data.
bool bUniformBlock(const CDensityField& oField, const TY3IntVector<int>& p, int n, TDensity* ptValue)
{
    const CDensityField::CBrick* poBrick = oField.poBrickAt(p);
    if (!poBrick)
    {
        *ptValue = oField.tBorderValue();
        return true;
    }
    if (!poBrick->bHasGrains())
    {
        *ptValue = poBrick->tConstant();
        return true;
    }
    const CDensityField::CGrain& oGrain = oField.oGrainAt(p);
    if (n > 16 || oGrain.bHasData())
        return false;
    *ptValue = oGrain.tConstant();
    return true;
}

// Faces and surface voxels of a constant inside block of edge n at global origin o.
void ConstantBlockSurface(const CDensityField& oField, const TY3IntVector<int>& o, int n, SLocal& oLocal)
{
    // Per face (axis a, side s) an n x n mask of neighbours below half density, over the
    // two other axes in cyclic order.
    std::vector<uint8_t> aMasks[6];
    bool bAny = false;
    for (int f = 0; f < 6; ++f)
    {
        const int a = f >> 1, b = (a + 1) % 3, c = (a + 2) % 3;
        TY3IntVector<int> q = o;
        q[a] += (f & 1) ? n : -1;
        TDensity tValue = 0;
        if (bUniformBlock(oField, q, n, &tValue))
        {
            if (tValue < tHalf)
            {
                aMasks[f].assign(size_t(n) * n, 1);
                bAny = true;
            }
            continue;
        }
        aMasks[f].assign(size_t(n) * n, 0);
        for (int v = 0; v < n; ++v)
            for (int u = 0; u < n; ++u)
            {
                TY3IntVector<int> p = q;
                p[b] += u;
                p[c] += v;
                if (oField.tGetValueUnsafe(p) < tHalf)
                {
                    aMasks[f][size_t(u) + size_t(n) * v] = 1;
                    bAny = true;
                }
            }
    }
    if (!bAny)
        return;
    const int m = n - 1;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
        {
            const bool bEdge = y == 0 || y == m || z == 0 || z == m;
            for (int x = 0; x < n; x += (bEdge || x == m) ? 1 : m)
            {
                const int ai[3] = {x, y, z};
                int nFaces = 0;
                for (int f = 0; f < 6; ++f)
                {
                    const int a = f >> 1;
                    if (aMasks[f].empty() || ai[a] != ((f & 1) ? m : 0))
                        continue;
                    nFaces += aMasks[f][size_t(ai[(a + 1) % 3]) + size_t(n) * ai[(a + 2) % 3]];
                }
                oLocal.nFaces += nFaces;
                oLocal.nSurface += nFaces != 0;
            }
        }
}

void GrainWithData(const CDensityField& oField, const CDensityField::CGrain& oGrain,
                   const TY3IntVector<int>& o, const TY3IntVector<int>& vecInBrick, SLocal& oLocal)
{
    const TDensity* pt = oGrain.pData();
    static const int s_aiStep[3] = {1, 16, 256};
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const int i = x + 16 * y + 256 * z;
                const TDensity w = pt[i];
                if (w == 0)
                    continue;
                if (w < tHalf)
                    continue;
                oLocal.MarkColumn(vecInBrick.x + x, vecInBrick.y + y);
                ++oLocal.nInside;
                oLocal.anSums[0] += 2 * (vecInBrick.x + x) + 1;
                oLocal.anSums[1] += 2 * (vecInBrick.y + y) + 1;
                oLocal.anSums[2] += 2 * (vecInBrick.z + z) + 1;
                const int ai[3] = {x, y, z};
                int nFaces = 0;
                for (int a = 0; a < 3; ++a)
                    for (int d = -1; d <= 1; d += 2)
                    {
                        const int c = ai[a] + d;
                        TDensity tNeighbor;
                        if (c >= 0 && c < 16)
                            tNeighbor = pt[i + d * s_aiStep[a]];
                        else
                        {
                            TY3IntVector<int> p(o.x + x, o.y + y, o.z + z);
                            p[a] += d;
                            tNeighbor = oField.tGetValueUnsafe(p);
                        }
                        nFaces += tNeighbor < tHalf;
                    }
                oLocal.nFaces += nFaces;
                oLocal.nSurface += nFaces != 0;
            }
}

void MergeLocal(SAccumulator& oAcc, const SLocal& oLocal, const TY3IntVector<int>& vecBrickOrigin,
                const TY3IntVector<int>& vecWindowMin)
{
    std::lock_guard oGuard(oAcc.oLock);
    oAcc.nInside += oLocal.nInside;
    oAcc.nSurface += oLocal.nSurface;
    oAcc.nFaces += oLocal.nFaces;
    for (int a = 0; a < 3; ++a)
        oAcc.adSums[a] += (long double)(oLocal.anSums[a]) + 2.0L * vecBrickOrigin[a] * oLocal.nInside;
    if (!oLocal.bAnyColumn)
        return;
    const int64_t x0 = vecBrickOrigin.x - vecWindowMin.x, y0 = vecBrickOrigin.y - vecWindowMin.y;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const int i = x + 256 * y;
            if (!((oLocal.anColumns[i >> 6] >> (i & 63)) & 1))
                continue;
            const int64_t j = (x0 + x) + oAcc.nWidth * (y0 + y);
            oAcc.anColumns[size_t(j >> 6)] |= uint64_t(1) << (j & 63);
        }
}

// The property pass of one brick: its grains, or its constant.
void PropertiesBrick(const CDensityField* poField, uint32_t nBrick, TY3IntVector<int> vecOrigin,
                     SAccumulator* poAcc)
{
    const CDensityField& oField = *poField;
    const CDensityField::CBrick& oBrick = oField.oBrick(nBrick);
    SLocal oLocal;
    if (!oBrick.bHasGrains())
    {
        const TDensity v = oBrick.bFresh() ? 0 : oBrick.tConstant();
        if (v >= tHalf)
        {
            oLocal.MarkColumns(0, 0, 256);
            oLocal.nInside = CDensityField::nBrickVoxels;
            for (int a = 0; a < 3; ++a)
                oLocal.anSums[a] = int64_t(CDensityField::nBrickVoxels) * 256;
            ConstantBlockSurface(oField, vecOrigin, 256, oLocal);
        }
        if (v >= tHalf)
            MergeLocal(*poAcc, oLocal, vecOrigin, oField.oDataWindow().vecMin);
        return;
    }
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        const CDensityField::CGrain& oGrain = oBrick.oGrain(g);
        const TY3IntVector<int> vecInBrick = Grid::vecGrainOffset(g);
        const TY3IntVector<int> o = vecOrigin + vecInBrick;
        if (oGrain.bHasData())
        {
            GrainWithData(oField, oGrain, o, vecInBrick, oLocal);
            continue;
        }
        const TDensity u = oGrain.bFresh() ? 0 : oGrain.tConstant();
        if (u < tHalf)
            continue;
        oLocal.MarkColumns(vecInBrick.x, vecInBrick.y, 16);
        oLocal.nInside += CDensityField::nGrainVoxels;
        for (int a = 0; a < 3; ++a)
            oLocal.anSums[a] += int64_t(CDensityField::nGrainVoxels) * (2 * vecInBrick[a] + 16);
        ConstantBlockSurface(oField, o, 16, oLocal);
    }
    MergeLocal(*poAcc, oLocal, vecOrigin, oField.oDataWindow().vecMin);
}
} // namespace

std::shared_ptr<CDensityField::CProperties>
CDensityField::oCalculateProperties(IYActionProgress* poProgress) const
{
    auto poProperties = std::make_shared<CProperties>(m_oVoxelSize);
    SAccumulator oAcc;
    const TYIntegerRect<int>& rc = m_rcDataWindowXY;
    oAcc.nWidth = std::max<int64_t>(0, int64_t(rc.vecMax.x) - rc.vecMin.x);
    const int64_t nHeight = std::max<int64_t>(0, int64_t(rc.vecMax.y) - rc.vecMin.y);
    oAcc.anColumns.assign(size_t((oAcc.nWidth * nHeight + 63) / 64), 0);

    // The calling thread looks for an abort between the bricks it takes.
    const std::thread::id oCaller = std::this_thread::get_id();
    std::atomic<bool> bAborted{false};
    GridWalk::bForEachBrick(
        *this, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& o)
        {
            if (poProgress && std::this_thread::get_id() == oCaller && poProgress->bAbortAction())
                bAborted = true;
            if (bAborted.load())
                return false;
            PropertiesBrick(this, o.nBrick, o.vecOrigin, &oAcc);
            return true;
        },
        poProgress);
    if (bAborted.load())
        return nullptr;

    const double s = m_oVoxelSize.m_fVoxelSize;
    const double s2 = double(m_oVoxelSize.m_fVoxelSize * m_oVoxelSize.m_fVoxelSize);
    const double s3 =
        double(m_oVoxelSize.m_fVoxelSize * m_oVoxelSize.m_fVoxelSize * m_oVoxelSize.m_fVoxelSize);
    int64_t nColumns = 0;
    for (uint64_t n : oAcc.anColumns)
        nColumns += __builtin_popcountll(n);
    // Mean of the doubled centres over twice the count: the centre of the inside voxels.
    for (int a = 0; a < 3; ++a)
        poProperties->m_vecCenterOfMass[a] = double(oAcc.adSums[a] / (2.0L * oAcc.nInside)) * s;
    poProperties->m_dVolume = s3 * 0.001 * double(oAcc.nInside);
    poProperties->m_dIsosurfaceArea = double(oAcc.nSurface) * s2 * 0.01;
    poProperties->m_dFootprintArea = double(nColumns) * s2 * 0.01;
    poProperties->m_nBoundaryFaces = oAcc.nFaces;
    return poProperties;
}

} // namespace Kv
