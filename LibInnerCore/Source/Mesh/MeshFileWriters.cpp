/*
 * Turns mesh views into binary STL, ASCII STL and OBJ files. The STL and plain OBJ writers check
 * the triangle indices before a corner is looked up, then hand a callback that encodes one
 * numbered chunk of records to a chunk writer, which puts the bytes into the file. For STL, the
 * chunks are laid out beforehand over the views, and vertices of placed views are transformed at
 * that point. OBJ text can also be built record by record in a buffer that goes to the file when
 * it is full, before chunks are written and at commit. Failures are reported through YSetError and
 * a false result, while an abort of the ASCII writer returns false without setting an error here.
 */
#include "Mesh/MeshFileWriters.h"

#include "Math/VectorGeometry.h"
#include "Mesh/BinarySTLEncoder.h"
#include "Mesh/PooledFileEncoder.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Kv
{

namespace
{

void ReportIndexOutOfRange(const QString& strFileName)
{
    YSetError(strFileName + YTr(": The mesh refers to a vertex it does not have."));
}

// The OBJ records, appended to any character container: "v x y z" and "f a b c", each with
// a line feed, indices written from 1.
template <class T> void AppendText(T& ac, const char* pBegin, const char* pEnd)
{
    ac.insert(ac.end(), pBegin, pEnd);
}

template <class T> void AppendOBJVertex(T& ac, const TY3Vector<float>& vec, EOBJNumbers eNumbers)
{
    // The longest fixed number is that of the largest float: a sign, 39 digits, a point and six
    // decimals, 47 characters. Three of them fit with room to spare, so the error code of to_chars
    // is not looked at.
    char acLine[3 * 64 + 4] = {'v'};
    char* p = acLine + 1;
    for (int i = 0; i < 3; ++i)
    {
        *p++ = ' ';
        p = (eNumbers == EOBJNumbers::Fixed6
                 ? std::to_chars(p, p + 64, vec[i], std::chars_format::fixed, 6)
                 : std::to_chars(p, p + 64, vec[i], std::chars_format::general, 9))
                .ptr;
    }
    *p++ = '\n';
    AppendText(ac, acLine, p);
}

// Serves triangles and quads. The line buffer has room for four corners, so nCorners must not be
// above 4.
template <class T> void AppendOBJFace(T& ac, const uint32_t* pnCorners, int nCorners)
{
    char acLine[4 * 16 + 4] = {'f'};
    char* p = acLine + 1;
    for (int i = 0; i < nCorners; ++i)
    {
        *p++ = ' ';
        // The index is widened before 1 is added, since 4294967295 + 1 would wrap to 0 in 32 bits.
        // The result has at most ten digits.
        p = std::to_chars(p, p + 16, uint64_t(pnCorners[i]) + 1).ptr;
    }
    *p++ = '\n';
    AppendText(ac, acLine, p);
}

// An ASCII STL facet: its unit normal (as the binary encoder works it out) and its corners,
// each number with nine significant digits, which read back as the same float.
void AppendSTLTextFacet(std::vector<char>& ac, const TY3Vector<float>* pvecCorners)
{
    const auto fnNumbers = [&](const char* szKeyword, const TY3Vector<float>& vec)
    {
        // The keywords passed below are at most 14 characters long and a float with nine
        // significant digits takes about 15, so a line stays well inside the buffer. A longer
        // keyword has to be weighed against this size.
        char acLine[3 * 32 + 32];
        char* p = acLine;
        for (const char* pc = szKeyword; *pc; ++pc)
            *p++ = *pc;
        for (int i = 0; i < 3; ++i)
        {
            *p++ = ' ';
            p = std::to_chars(p, p + 32, vec[i], std::chars_format::general, 9).ptr;
        }
        *p++ = '\n';
        AppendText(ac, acLine, p);
    };
    fnNumbers("  facet normal", vecYPreciseNormal(pvecCorners[0], pvecCorners[1], pvecCorners[2]));
    static constexpr char szLoop[] = "    outer loop\n";
    // One less than sizeof leaves out the terminating zero, which would otherwise end up in the
    // file.
    AppendText(ac, szLoop, szLoop + sizeof(szLoop) - 1);
    for (int k = 0; k < 3; ++k)
        fnNumbers("      vertex", pvecCorners[k]);
    static constexpr char szEnd[] = "    endloop\n  endfacet\n";
    AppendText(ac, szEnd, szEnd + sizeof(szEnd) - 1);
}

// The triangles of a list of views cut into chunks of at most nSTLFacetsPerChunk triangle
// records each, a chunk never spanning two views: chunk c covers records [nFirst, nEnd) of
// view nView. A placed view's vertices are transformed once, before any chunk is encoded.
class CViewChunks
{
public:
    // Keeps a reference to aoViews, not a copy, so the list must outlive this object and stay
    // unchanged while chunks are encoded.
    explicit CViewChunks(const std::vector<CMeshView>& aoViews) : m_aoViews(aoViews)
    {
        // One entry for each view, so that a view number indexes both lists. The entry of a view
        // that is not placed stays empty.
        m_aavecPlaced.resize(aoViews.size());
        for (uint32_t v = 0; v < aoViews.size(); ++v)
        {
            const CMeshView& o = aoViews[v];
            if (o.bPlaced())
                m_aavecPlaced[v] = o.avecPlacedPositions();
            // The last chunk of a view is cut short: if a chunk held 100 records, 250 triangles
            // would give [0, 100), [100, 200) and [200, 250). Deleted triangles count here, so a
            // chunk can yield fewer facets than its range is long.
            for (uint32_t t = 0; t < o.nTriangleCount(); t += nSTLFacetsPerChunk)
                m_aoChunks.push_back({v, t, std::min(o.nTriangleCount(), t + nSTLFacetsPerChunk)});
        }
    }

    uint32_t nChunks() const { return uint32_t(m_aoChunks.size()); }

    // The live triangles of chunk c as binary STL facets.
    void Encode(uint32_t c, std::vector<char>& ac) const
    {
        // Sized for the case that every triangle in the range is live, because the encoder writes
        // through a raw pointer and cannot grow the vector. The second resize cuts off the room
        // that skipped triangles left over.
        ac.resize(size_t(m_aoChunks[c].nEnd - m_aoChunks[c].nFirst) * nSTLFacetSize);
        char* p = ac.data();
        ForEachFacet(c, [&](const TY3Vector<float>* pvecCorners) { p = pEncodeSTLFacet(p, pvecCorners); });
        ac.resize(size_t(p - ac.data()));
    }

    // The same as ASCII STL facet records.
    void EncodeText(uint32_t c, std::vector<char>& ac) const
    {
        // The 200 bytes for each facet are only an estimate to save reallocations; the records are
        // appended, so a longer text still fits.
        ac.reserve(size_t(m_aoChunks[c].nEnd - m_aoChunks[c].nFirst) * 200);
        ForEachFacet(c, [&](const TY3Vector<float>* pvecCorners) { AppendSTLTextFacet(ac, pvecCorners); });
    }

private:
    // Calls fnFacet with the three placed corners of every live triangle of chunk c, in order.
    template <class FFacet> void ForEachFacet(uint32_t c, const FFacet& fnFacet) const
    {
        const SChunk& oChunk = m_aoChunks[c];
        const CMeshView& o = m_aoViews[oChunk.nView];
        const std::vector<TY3Vector<float>>& avecPlaced = m_aavecPlaced[oChunk.nView];
        TY3Vector<float> avecCorners[3];
        for (uint32_t t = oChunk.nFirst; t < oChunk.nEnd; ++t)
        {
            if (!o.bLive(t))
                continue;
            // The corner indices are used unchecked here. Both STL writers call bIndicesInRange
            // before they build a CViewChunks, and a new caller has to do the same.
            const uint32_t* pn = o.pnCorners(t);
            for (int k = 0; k < 3; ++k)
                avecCorners[k] = o.bPlaced() ? avecPlaced[pn[k]] : o.vecPosition(pn[k]);
            fnFacet(avecCorners);
        }
    }

    struct SChunk
    {
        // nFirst and nEnd are triangle indices within the view, not counts of live triangles.
        uint32_t nView, nFirst, nEnd;
    };
    const std::vector<CMeshView>& m_aoViews;
    // Transformed vertices by view, then by vertex index; ForEachFacet reads them only for placed
    // views.
    std::vector<std::vector<TY3Vector<float>>> m_aavecPlaced;
    std::vector<SChunk> m_aoChunks;
};

} // namespace

bool bWriteMeshViewsToBinarySTL(const std::vector<CMeshView>& aoViews, const QString& strFileName,
                                IYActionProgress* poProgress)
{
    // Summed in 64 bits so that the limit check below sees the true total: two views of three
    // billion triangles would wrap in a 32-bit sum and pass.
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
    // The total handed over counts live triangles, and Encode skips the others, so the count
    // agrees with the facets the chunks produce. Encode changes nothing but the vector it is
    // given, so no chunk depends on another.
    const CViewChunks oChunks(aoViews);
    return bWriteBinarySTLChunks(
        strFileName, uint32_t(nTotal), oChunks.nChunks(),
        [&](uint32_t c, std::vector<char>& ac) { oChunks.Encode(c, ac); }, poProgress);
}

bool bWriteMeshViewToASCIISTL(const CMeshView& oView, const QString& strFileName,
                              IYActionProgress* poProgress)
{
    if (oView.nLiveTriangleCount() == 0)
    {
        YSetError(strFileName + YTr(": There is no mesh data to be written."));
        return false;
    }
    if (!oView.bIndicesInRange())
    {
        ReportIndexOutOfRange(strFileName);
        return false;
    }
    YSafeSaveFile oFile(strFileName);
    if (!oFile.bOpen())
    {
        YSetError(strFileName + YTr(": Error opening file for writing.") + QLatin1Char(' ') +
                  oFile.strError());
        return false;
    }
    // The solid is named after the file, without spaces (which would end the name).
    QByteArray abName = QFileInfo(strFileName).completeBaseName().toUtf8();
    // The cast matters because isspace takes no negative values other than EOF, and UTF-8 bytes
    // above 127 are negative where char is signed. A file "my part.v2.stl" gives the name
    // "my_part.v2".
    for (char& c : abName)
        if (std::isspace(static_cast<unsigned char>(c)))
            c = '_';
    oFile.bWrite("solid " + abName + '\n');
    // CViewChunks wants a list and refers to it, so the single view is put into a named one,
    // declared first so that it is destroyed last.
    const std::vector<CMeshView> aoViews{oView};
    const CViewChunks oChunks(aoViews);
    bool bAborted = false;
    // The returned value is not used: an abort comes back in bAborted, and a write error is left
    // for bCommit to report.
    if (!oFile.bFailed())
        bWriteEncodedChunks(
            oFile, oChunks.nChunks(), [&](uint32_t c, std::vector<char>& ac) { oChunks.EncodeText(c, ac); },
            poProgress, &bAborted);
    if (bAborted)
    {
        // The file is cancelled instead of committed, and the closing line is not written.
        oFile.Cancel();
        return false;
    }
    oFile.bWrite("endsolid " + abName + '\n');
    if (!oFile.bCommit())
    {
        YSetError(strFileName + QStringLiteral(": ") + YTr("Error writing file.") + QLatin1Char(' ') +
                  oFile.strError());
        return false;
    }
    return true;
}

// Both OBJ writers call this before they add a record and give up when it returns false.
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
    AppendOBJVertex(m_str, vec, eNumbers);
    FlushWhenFull();
}

void COBJTextWriter::Face(const uint32_t* pnCorners, int nCorners)
{
    AppendOBJFace(m_str, pnCorners, nCorners);
    FlushWhenFull();
}

bool COBJTextWriter::bCommit()
{
    // Up to a megabyte of records may still wait in the buffer, and they have to reach the file
    // before it is committed.
    Flush();
    if (m_oFile.bCommit())
        return true;
    YSetError(m_oFile.strPath() + QStringLiteral(": ") + YTr("Error writing file.") + QLatin1Char(' ') +
              m_oFile.strError());
    return false;
}

// Mixes bulk output with single records. The buffer is emptied first, so records added through
// Vertex and Face earlier stay ahead of the chunks in the file.
void COBJTextWriter::Chunks(uint32_t nChunks, const FEncodeChunk& fnEncode)
{
    Flush();
    if (!m_oFile.bFailed())
        bWriteEncodedChunks(m_oFile, nChunks, fnEncode, nullptr, nullptr);
}

void COBJTextWriter::FlushWhenFull()
{
    // Tested after a record was added, so the buffer can exceed 1048576 characters by part of one
    // record, and a record is never split between two writes.
    if (m_str.size() >= (1u << 20))
        Flush();
}

void COBJTextWriter::Flush()
{
    // The result is not looked at here; write errors are left to bCommit.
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
    // The vertex records in chunks, then the face records.
    constexpr uint32_t nPerChunk = 1 << 14;
    // Rounds up, in 64 bits so that the addition cannot wrap: 16384 records need one chunk, 16385
    // need two, and none need none.
    const auto nChunksOf = [](uint32_t n) { return uint32_t((uint64_t(n) + nPerChunk - 1) / nPerChunk); };
    const uint32_t nVertexChunks = nChunksOf(oView.nVertexCount());
    // Vertex chunks come first in the numbering. With 40000 vertices and 20000 triangles there are
    // 3 + 2 chunks: chunk 2 holds vertices 32768 to 39999, and chunk 3 starts at triangle 0.
    oText.Chunks(nVertexChunks + nChunksOf(oView.nTriangleCount()),
                 [&](uint32_t c, std::vector<char>& ac)
                 {
                     if (c < nVertexChunks)
                     {
                         const uint32_t nFirst = c * nPerChunk;
                         const uint32_t nEnd = std::min(oView.nVertexCount(), nFirst + nPerChunk);
                         ac.reserve(size_t(nEnd - nFirst) * 40);
                         // Every vertex is written, even one that no live triangle uses, so face
                         // indices need no renumbering.
                         for (uint32_t v = nFirst; v < nEnd; ++v)
                             AppendOBJVertex(ac, oView.vecPlaced(v), eNumbers);
                         return;
                     }
                     const uint32_t nFirst = (c - nVertexChunks) * nPerChunk;
                     const uint32_t nEnd = std::min(oView.nTriangleCount(), nFirst + nPerChunk);
                     ac.reserve(size_t(nEnd - nFirst) * 24);
                     for (uint32_t t = nFirst; t < nEnd; ++t)
                         if (oView.bLive(t))
                             AppendOBJFace(ac, oView.pnCorners(t), 3);
                 });
    return oText.bCommit();
}

} // namespace Kv
