#include "MeshSteps.h"

#include "Platform/HeapReuse.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/VoxelSize.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace Kv::MeshSteps
{

CStepProgress::CStepProgress(IYActionProgress* poParent, std::initializer_list<float> afWeights)
    : m_poParent(poParent), m_oProgress(poParent), m_afWeights(afWeights)
{
    m_oProgress.SetTotal(std::max(1e-6f, std::accumulate(m_afWeights.begin(), m_afWeights.end(), 0.0f)));
}

void CStepProgress::BeginStep(unsigned nStep)
{
    float fDone = 0.0f;
    for (unsigned i = 0; i < nStep && i < m_afWeights.size(); ++i)
        fDone += m_afWeights[i];
    m_oProgress.SetBase(fDone);
    m_oProgress.SetWeight(nStep < m_afWeights.size() ? m_afWeights[nStep] : 0.0f);
    if (m_poParent)
        m_oProgress.ActionProgress(0.0f);
}

void ReportLevel(const char* szLevel, const QString& strText)
{
    YEnvironment::oGlobal().poVariable(QLatin1String(szLevel), true)->SetValue(strText);
}

void ReportInfo(const char* szText, int64_t nNumber)
{
    ReportLevel("Info", YTr(szText) + QString::number(qint64(nNumber)));
}

void ReportWarning(const char* szText, int64_t nNumber)
{
    ReportLevel("Warning", YTr(szText) + QString::number(qint64(nNumber)));
}

float fWeldTolerance(const CVoxelSize& oVoxelSize)
{
    return 0.01f * oVoxelSize.m_fVoxelSize;
}

namespace
{

// A vertex's sort key as K 32-bit words, least significant first, and its index.
template <int K> struct SRadixRecord
{
    uint32_t anKey[K];
    uint32_t nIndex;
};

// Stable LSD radix sort over 16-bit digits; digits that are the same in every record are
// skipped. Linear in the record count, which the vertex sorts of large meshes need.
template <int K> void RadixSort(std::vector<SRadixRecord<K>>& aRecords)
{
    constexpr int nRadixDigits = 2 * K;
    const size_t n = aRecords.size();
    std::vector<uint32_t> anCounts(size_t(nRadixDigits) << 16, 0);
    for (const SRadixRecord<K>& o : aRecords)
        for (int d = 0; d < nRadixDigits; ++d)
            ++anCounts[(size_t(d) << 16) + ((o.anKey[d / 2] >> (16 * (d % 2))) & 0xFFFF)];
    auto aOther = Platform::aFreshVector<SRadixRecord<K>>(n);
    for (int d = 0; d < nRadixDigits; ++d)
    {
        uint32_t* pnCount = anCounts.data() + (size_t(d) << 16);
        const uint32_t nFirstDigit = (aRecords[0].anKey[d / 2] >> (16 * (d % 2))) & 0xFFFF;
        if (pnCount[nFirstDigit] == n)
            continue;
        uint32_t nStart = 0;
        for (size_t i = 0; i < 0x10000; ++i)
            nStart += std::exchange(pnCount[i], nStart);
        for (const SRadixRecord<K>& o : aRecords)
            aOther[pnCount[(o.anKey[d / 2] >> (16 * (d % 2))) & 0xFFFF]++] = o;
        aRecords.swap(aOther);
    }
}

// Reorders the vertices (and their colours) as the sorted records say.
template <int K> void ApplyOrder(CMeshIOData& oMesh, const std::vector<SRadixRecord<K>>& aRecords)
{
    std::vector<CMeshIOData::CVertex>& aVertices = oMesh.aVertices;
    const size_t n = aVertices.size();
    auto aSorted = Platform::aFreshVector<CMeshIOData::CVertex>(n);
    for (size_t k = 0; k < n; ++k)
        aSorted[k] = aVertices[aRecords[k].nIndex];
    aVertices.swap(aSorted);

    // A colour belongs to the vertex created at its index.
    if (!oMesh.aVertexColors.empty())
    {
        std::vector<TYColor<float>> aColors(n);
        for (size_t k = 0; k < n; ++k)
            aColors[k] = oMesh.aVertexColors[nCreationIndex(aVertices[k].nTag)];
        oMesh.aVertexColors.swap(aColors);
    }
}

} // namespace

void SortVerticesByPosition(CMeshIOData& oMesh)
{
    // Records start in creation order (the tags are a permutation of the indices), so the
    // stable sort by (z, y, x) leaves equal positions in creation order.
    const std::vector<CMeshIOData::CVertex>& aVertices = oMesh.aVertices;
    if (aVertices.empty())
        return;
    auto aRecords = Platform::aFreshVector<SRadixRecord<3>>(aVertices.size());
    for (size_t i = 0; i < aVertices.size(); ++i)
    {
        const TY3Vector<float>& v = aVertices[i].vecPosition;
        aRecords[nCreationIndex(aVertices[i].nTag)] = {
            {nOrderedBits(v.x), nOrderedBits(v.y), nOrderedBits(v.z)}, uint32_t(i)};
    }
    RadixSort(aRecords);
    ApplyOrder(oMesh, aRecords);
}

void SortVerticesByKey(CMeshIOData& oMesh)
{
    const std::vector<CMeshIOData::CVertex>& aVertices = oMesh.aVertices;
    if (aVertices.empty())
        return;
    auto aRecords = Platform::aFreshVector<SRadixRecord<4>>(aVertices.size());
    for (size_t i = 0; i < aVertices.size(); ++i)
    {
        CMeshIOData::CVertex& o = oMesh.aVertices[i];
        const TY3Vector<float>& v = o.vecPosition;
        aRecords[i] = {
            {nOrderedBits(v.x), nOrderedBits(v.y), nOrderedBits(v.z), nOrderedBits(o.fGetSortKey())},
            uint32_t(i)};
    }
    RadixSort(aRecords);
    ApplyOrder(oMesh, aRecords);
}

bool bHasCreationTags(const CMeshIOData& oMesh, const char* szOperation)
{
    const size_t n = oMesh.aVertices.size();
    std::vector<bool> abSeen(n, false);
    bool bOk = n < 0x80000000u;
    for (size_t i = 0; bOk && i < n; ++i)
    {
        const uint32_t c = nCreationIndex(oMesh.aVertices[i].nTag);
        bOk = c < n && !abSeen[c];
        if (bOk)
            abSeen[c] = true;
    }
    for (size_t t = 0; bOk && t < oMesh.aTriangles.size(); ++t)
        for (uint32_t c : oMesh.aTriangles[t].anVertices)
            bOk = bOk && c < n;
    if (!bOk)
        YSetError(QLatin1String(szOperation) +
                  QStringLiteral(": Vertex tags are not the creation indices, or a triangle names a "
                                 "missing vertex!\n"));
    return bOk && bHasMatchingAttributes(oMesh, szOperation);
}

bool bHasMatchingAttributes(const CMeshIOData& oMesh, const char* szOperation)
{
    const size_t nTriangles = oMesh.aTriangles.size();
    const auto bFits = [](size_t nSize, size_t nExpected) { return nSize == 0 || nSize == nExpected; };
    if (bFits(oMesh.aVertexColors.size(), oMesh.aVertices.size()) &&
        bFits(oMesh.aTriangleUVs.size(), nTriangles) && bFits(oMesh.aTriangleMaterials.size(), nTriangles) &&
        bFits(oMesh.aPrimalEdges.size(), nTriangles))
        return true;
    YSetError(QLatin1String(szOperation) +
              QStringLiteral(": Vertex colours or triangle attributes do not match the mesh data!\n"));
    return false;
}

} // namespace Kv::MeshSteps
