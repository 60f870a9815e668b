#include "Mesh/MeshFileWriters.h"

#include "Mesh/BinarySTLEncoder.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <charconv>

namespace Kv
{

namespace
{

void ReportIndexOutOfRange(const QString& strFileName)
{
    YSetError(strFileName + YTr(": The mesh refers to a vertex it does not have."));
}

// Walks the live triangles of a list of views in order, as the encoder asks for its facets.
// A placed view's vertices are transformed once, when its first facet is reached.
class CFacetWalk
{
public:
    explicit CFacetWalk(const std::vector<CMeshView>& aoViews) : m_aoViews(aoViews) {}

    void Corners(uint32_t nFacet, TY3Vector<float>* pvecCorners)
    {
        // The encoder asks in order; anything else starts the walk over.
        if (uint64_t(nFacet) < m_nFacet)
            Restart();
        while (true)
        {
            const CMeshView& o = m_aoViews[m_nView];
            if (m_nTriangle >= o.nTriangleCount())
            {
                ++m_nView;
                m_nTriangle = 0;
                m_avecPlaced.clear();
                continue;
            }
            if (!o.bLive(m_nTriangle))
            {
                ++m_nTriangle;
                continue;
            }
            if (m_nFacet < nFacet)
            {
                ++m_nTriangle;
                ++m_nFacet;
                continue;
            }
            break;
        }
        const CMeshView& o = m_aoViews[m_nView];
        if (o.bPlaced() && m_avecPlaced.empty())
            m_avecPlaced = o.avecPlacedPositions();
        const uint32_t* pn = o.pnCorners(m_nTriangle);
        for (int k = 0; k < 3; ++k)
            pvecCorners[k] = o.bPlaced() ? m_avecPlaced[pn[k]] : o.vecPosition(pn[k]);
        ++m_nTriangle;
        ++m_nFacet;
    }

private:
    void Restart()
    {
        m_nView = 0;
        m_nTriangle = 0;
        m_nFacet = 0;
        m_avecPlaced.clear();
    }

    const std::vector<CMeshView>& m_aoViews;
    size_t m_nView = 0;
    uint32_t m_nTriangle = 0;
    uint64_t m_nFacet = 0;
    std::vector<TY3Vector<float>> m_avecPlaced;
};

} // namespace

bool bWriteMeshViewsToBinarySTL(const std::vector<CMeshView>& aoViews, const QString& strFileName,
                                IYActionProgress* poProgress)
{
    uint64_t nTotal = 0;
    for (const CMeshView& o : aoViews)
        nTotal += o.nLiveTriangleCount();
    if (nTotal == 0)
    {
        YSetError(strFileName + YTr(": There is no mesh data to be written."));
        return false;
    }
    // The facet count is a 32-bit field.
    if (nTotal > 0xFFFFFFFFu)
    {
        YSetError(strFileName + YTr(": Too many triangles for one STL file."));
        return false;
    }
    for (const CMeshView& o : aoViews)
        if (!o.bIndicesInRange())
        {
            ReportIndexOutOfRange(strFileName);
            return false;
        }
    CFacetWalk oWalk(aoViews);
    return bWriteBinarySTL(
        strFileName, uint32_t(nTotal),
        [&](uint32_t nFacet, TY3Vector<float>* pvecCorners) { oWalk.Corners(nFacet, pvecCorners); },
        poProgress);
}

bool COBJTextWriter::bOpen()
{
    if (m_oFile.bOpen())
        return true;
    YSetError(m_oFile.strPath() + QStringLiteral(": ") + YTr("Error opening file for writing.") +
              QLatin1Char(' ') + m_oFile.strError());
    return false;
}

void COBJTextWriter::Vertex(const TY3Vector<float>& vec, EOBJNumbers eNumbers)
{
    char ac[64];
    Text("v");
    for (int i = 0; i < 3; ++i)
    {
        const auto oResult = eNumbers == EOBJNumbers::Fixed6
                                 ? std::to_chars(ac, ac + sizeof(ac), vec[i], std::chars_format::fixed, 6)
                                 : std::to_chars(ac, ac + sizeof(ac), vec[i], std::chars_format::general, 9);
        m_str += ' ';
        m_str.append(ac, oResult.ptr);
    }
    Text("\n");
}

void COBJTextWriter::Face(const uint32_t* pnCorners, int nCorners)
{
    char ac[16];
    Text("f");
    for (int i = 0; i < nCorners; ++i)
    {
        m_str += ' ';
        m_str.append(ac, std::to_chars(ac, ac + sizeof(ac), uint64_t(pnCorners[i]) + 1).ptr);
    }
    Text("\n");
}

bool COBJTextWriter::bCommit()
{
    Flush();
    if (m_oFile.bCommit())
        return true;
    YSetError(m_oFile.strPath() + QStringLiteral(": ") + YTr("Error writing file.") + QLatin1Char(' ') +
              m_oFile.strError());
    return false;
}

void COBJTextWriter::Text(const char* sz)
{
    m_str += sz;
    if (m_str.size() >= (1u << 20))
        Flush();
}

void COBJTextWriter::Flush()
{
    m_oFile.bWrite(m_str.data(), qint64(m_str.size()));
    m_str.clear();
}

bool bWriteMeshViewToOBJ(const CMeshView& oView, const QString& strFileName, EOBJNumbers eNumbers)
{
    if (!oView.bIndicesInRange())
    {
        ReportIndexOutOfRange(strFileName);
        return false;
    }
    COBJTextWriter oText(strFileName);
    if (!oText.bOpen())
        return false;
    for (uint32_t v = 0; v < oView.nVertexCount(); ++v)
        oText.Vertex(oView.vecPlaced(v), eNumbers);
    for (uint32_t t = 0; t < oView.nTriangleCount(); ++t)
        if (oView.bLive(t))
            oText.Face(oView.pnCorners(t), 3);
    return oText.bCommit();
}

} // namespace Kv
