// Counting separate solids: 6-connected sets of voxels >= 0x8000, labelled layer by layer
// with one label plane and one row, never a label per voxel.

#include "DensityField/DensityField.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace Kv
{

namespace
{
constexpr uint32_t nNone = 0xFFFFFFFFu;

// A node of a union-find forest. A negative iParent marks a root, and only roots carry a voxel
// count.
struct SLabel
{
    uint64_t nCount;
    int32_t iParent;
};

// Ends because nMerge links the larger index to the smaller, so parents always have lower numbers.
// n must be a real label, not nNone.
uint32_t nRoot(const std::vector<SLabel>& aLabels, uint32_t n)
{
    while (aLabels[n].iParent >= 0)
        n = uint32_t(aLabels[n].iParent);
    return n;
}

// The smaller index stays root and takes the other's count.
uint32_t nMerge(std::vector<SLabel>& aLabels, uint32_t a, uint32_t b)
{
    // Both arguments must be roots. Merging 5 and 2 leaves 2 with both counts.
    if (a == b)
        return a;
    if (b < a)
        std::swap(a, b);
    aLabels[a].nCount += aLabels[b].nCount;
    aLabels[b].nCount = 0;
    aLabels[b].iParent = int32_t(a);
    return a;
}
} // namespace

long long CDensityField::lnNumberOfSolids(float fMinimumVolume) const
{
    if (bIsEmpty())
        return 0;
    const double s3 =
        double(m_oVoxelSize.m_fVoxelSize) * m_oVoxelSize.m_fVoxelSize * m_oVoxelSize.m_fVoxelSize;
    // The volume becomes a voxel count, rounded to nearest: 2.6 voxels give 3. Negative volumes
    // give 0.
    const uint64_t nThreshold = uint64_t(std::floor(std::max(0.0, double(fMinimumVolume) / s3) + 0.5));

    const TYIntegerBox<int>& oIso = m_oIsoBoundingBox;
    const int nWidth = oIso.vecMax.x - oIso.vecMin.x, nHeight = oIso.vecMax.y - oIso.vecMin.y;
    if (nWidth <= 0 || nHeight <= 0 || oIso.vecMax.z <= oIso.vecMin.z)
        return 0;
    // Before a voxel is visited, its place holds the label from the layer below; afterwards, that
    // of this layer.
    std::vector<uint32_t> anPlane(size_t(nWidth) * nHeight, nNone);
    std::vector<uint32_t> anRow(size_t(nWidth), nNone);
    std::vector<TDensity> atLine(size_t(256) * m_nBricksX);
    std::vector<SLabel> aLabels;
    // Lines are read from the window's edge, so the box starts at this index.
    const int iLineStart = oIso.vecMin.x - m_oDataWindow.vecMin.x;

    for (int z = oIso.vecMin.z; z < oIso.vecMax.z; ++z)
    {
        // Otherwise the first row would connect to the last row of the layer before.
        std::fill(anRow.begin(), anRow.end(), nNone);
        for (int y = 0; y < nHeight; ++y)
        {
            GetTile(TY3IntVector<int>(m_oDataWindow.vecMin.x, oIso.vecMin.y + y, z), 0, atLine.data());
            uint32_t L = nNone;
            for (int x = 0; x < nWidth; ++x)
            {
                uint32_t& nBelow = anPlane[size_t(x) + size_t(nWidth) * y];
                if (atLine[size_t(iLineStart + x)] < tHalfDensity)
                    L = nNone;
                else
                {
                    // Stored labels may have been merged since, so their roots are looked up
                    // again.
                    uint32_t A = anRow[size_t(x)] == nNone ? nNone : nRoot(aLabels, anRow[size_t(x)]);
                    uint32_t B = nBelow == nNone ? nNone : nRoot(aLabels, nBelow);
                    uint32_t J = A != nNone ? A : B;
                    if (A != nNone && B != nNone && A != B)
                        J = nMerge(aLabels, A, B);
                    if (L == nNone)
                    {
                        if (J == nNone)
                        {
                            aLabels.push_back({1, -1});
                            L = uint32_t(aLabels.size() - 1);
                        }
                        else
                        {
                            ++aLabels[J].nCount;
                            L = J;
                        }
                    }
                    else
                    {
                        // Merging A and B may just have made L a child; counting there would lose
                        // the voxel.
                        L = nRoot(aLabels, L);
                        if (J != nNone && J != L)
                            L = nMerge(aLabels, L, J);
                        ++aLabels[L].nCount;
                    }
                }
                anRow[size_t(x)] = L;
                nBelow = L;
            }
        }
    }
    long long nSolids = 0;
    // Merged labels are skipped. A solid must exceed the threshold: with 3, exactly 3 voxels do
    // not count.
    for (const SLabel& o : aLabels)
        nSolids += o.iParent < 0 && o.nCount > nThreshold;
    return nSolids;
}

} // namespace Kv
