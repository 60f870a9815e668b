#include "MeshSteps.h"

#include "DensityField/VoxelSize.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <numeric>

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

// Two 64-bit words compared in order, then the vertex's index before sorting.
struct SSortRecord
{
    uint64_t nHigh;
    uint64_t nLow;
    uint32_t nIndex;

    bool operator<(const SSortRecord& o) const
    {
        if (nHigh != o.nHigh)
            return nHigh < o.nHigh;
        if (nLow != o.nLow)
            return nLow < o.nLow;
        return nIndex < o.nIndex;
    }
};

template <typename FRecord> void SortVertices(CMeshIOData& oMesh, FRecord fnRecord)
{
    std::vector<CMeshIOData::CVertex>& aVertices = oMesh.aVertices;
    const size_t n = aVertices.size();
    std::vector<SSortRecord> aRecords(n);
    for (size_t i = 0; i < n; ++i)
        aRecords[i] = fnRecord(aVertices[i], uint32_t(i));
    std::sort(aRecords.begin(), aRecords.end());

    std::vector<CMeshIOData::CVertex> aSorted(n);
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
    SortVertices(oMesh,
                 [](const CMeshIOData::CVertex& o, uint32_t i)
                 {
                     const TY3Vector<float>& v = o.vecPosition;
                     return SSortRecord{uint64_t(nOrderedBits(v.z)) << 32 | nOrderedBits(v.y),
                                        uint64_t(nOrderedBits(v.x)) << 32 | nCreationIndex(o.nTag), i};
                 });
}

void SortVerticesByKey(CMeshIOData& oMesh)
{
    for (CMeshIOData::CVertex& o : oMesh.aVertices)
        o.fGetSortKey();
    SortVertices(oMesh,
                 [](const CMeshIOData::CVertex& o, uint32_t i)
                 {
                     const TY3Vector<float>& v = o.vecPosition;
                     return SSortRecord{uint64_t(nOrderedBits(o.fSortKey)) << 32 | nOrderedBits(v.z),
                                        uint64_t(nOrderedBits(v.y)) << 32 | nOrderedBits(v.x), i};
                 });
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
    return bOk;
}

} // namespace Kv::MeshSteps
