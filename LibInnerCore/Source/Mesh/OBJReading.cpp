/*
 * Reads OBJ text into mesh data line by line, from "v", "vt", "usemtl" and "f" records; other
 * keywords are skipped. Positions, colours and texture coordinates collect in the reader's own
 * lists, and each face copies what its corners name into the mesh, so a record has to come before
 * the face that uses it. The first bad record stops the reading, and the two public entry points
 * differ in what they then hand back.
 */
#include "Mesh/MeshFileReaders.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace Kv
{

namespace
{

enum class EOBJRead
{
    eOk,
    // A face with any corner count but 3 or 4, so a two-corner face lands here too.
    eNGon,
    // A record the reader cannot take safely: too few numbers, a face corner outside the
    // positions read so far, a coordinate that is not finite.
    eMalformed,
};

// Colour of a corner whose position carries none, in files where others do.
constexpr TYColor<float> clrDefaultColor(0.0f, 0.0f, 0.0f, 1.0f);

struct SCorner
{
    uint32_t nPosition; // 0-based
    int iTexture;       // 1-based as written, 0 when the token has no texture part
    // True as soon as the token holds a slash: "7//5" gives true with iTexture 0, which
    // AppendTriangle treats as no coordinate.
    bool bTexture;
};

// "a", "a/b", "a/b/c", "a//c": the position index, then the texture index when present.
bool bParseCorner(const QString& strToken, uint32_t nPositions, SCorner& oCorner)
{
    const QStringList astrParts = strToken.split(QLatin1Char('/'));
    // toInt gives 0 for text that is no number, so such tokens fail the check below together with
    // 0 and negative indices. With 8 positions, "7/2/5" gives nPosition 6 and iTexture 2.
    const int iPosition = astrParts[0].toInt();
    if (iPosition < 1 || uint32_t(iPosition) > nPositions)
        return false;
    oCorner.nPosition = uint32_t(iPosition - 1);
    oCorner.bTexture = astrParts.size() > 1;
    oCorner.iTexture = oCorner.bTexture ? astrParts[1].toInt() : 0;
    return true;
}

class COBJReader
{
public:
    explicit COBJReader(CMeshIOData& oMesh) : m_oMesh(oMesh)
    {
        // Names already in the mesh keep their indices; of duplicate names the first one wins.
        for (size_t i = 0; i < oMesh.aMaterialNames.size(); ++i)
            if (!m_mapMaterials.contains(oMesh.aMaterialNames[i]))
                m_mapMaterials.insert(oMesh.aMaterialNames[i], uint32_t(i));
    }

    EOBJRead eRead(const QByteArray& abBytes)
    {
        static const QRegularExpression s_oSpace(QStringLiteral("\\s+"));
        QTextStream oStream(abBytes, QIODevice::ReadOnly);
        QString strLine;
        while (oStream.readLineInto(&strLine))
        {
            const QStringList astr = strLine.split(s_oSpace, Qt::SkipEmptyParts);
            if (astr.isEmpty())
                continue;
            const QString& strKey = astr[0];
            EOBJRead e = EOBJRead::eOk;
            if (strKey.compare(QLatin1String("v"), Qt::CaseInsensitive) == 0)
                e = eVertex(astr);
            else if (strKey.compare(QLatin1String("vt"), Qt::CaseInsensitive) == 0)
                e = eTexture(astr);
            else if (strKey.compare(QLatin1String("usemtl"), Qt::CaseInsensitive) == 0)
                e = eMaterial(astr);
            else if (strKey.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0)
                e = eFace(astr);
            if (e != EOBJRead::eOk)
                return e;
        }
        std::vector<CMeshIOData::STrianglePrimalEdges>& aEdges = m_oMesh.aPrimalEdges;
        // eFace fills the gap before each quad, and this resize covers the triangles after the
        // last one: a quad and then two triangles grow from 2 entries to 4. The keys, pushed as 0,
        // become the triangle indices here.
        if (!aEdges.empty())
        {
            aEdges.resize(m_oMesh.aTriangles.size());
            for (size_t i = 0; i < aEdges.size(); ++i)
                aEdges[i].nKey = uint32_t(i);
        }
        return EOBJRead::eOk;
    }

private:
    EOBJRead eVertex(const QStringList& astr)
    {
        if (astr.size() < 4)
            return EOBJRead::eMalformed;
        const TY3Vector<float> vec(astr[1].toFloat(), astr[2].toFloat(), astr[3].toFloat());
        if (!std::isfinite(vec.x) || !std::isfinite(vec.y) || !std::isfinite(vec.z))
            return EOBJRead::eMalformed;
        m_avecPositions.push_back(vec);
        // Seven fields are "v x y z r g b", eight add alpha; with five, as in "v x y z w", the
        // extra number is ignored.
        if (astr.size() == 7 || astr.size() == 8)
        {
            // Positions read before the first colour get the default one, so the colour
            // list runs in step with the positions.
            m_aclrColors.resize(m_avecPositions.size() - 1, clrDefaultColor);
            m_aclrColors.emplace_back(astr[4].toFloat(), astr[5].toFloat(), astr[6].toFloat(),
                                      astr.size() == 8 ? astr[7].toFloat() : 1.0f);
        }
        else if (!m_aclrColors.empty())
            m_aclrColors.resize(m_avecPositions.size(), clrDefaultColor);
        return EOBJRead::eOk;
    }

    EOBJRead eTexture(const QStringList& astr)
    {
        if (astr.size() < 3)
            return EOBJRead::eMalformed;
        m_avecUVs.emplace_back(astr[1].toFloat(), astr[2].toFloat());
        return EOBJRead::eOk;
    }

    EOBJRead eMaterial(const QStringList& astr)
    {
        if (astr.size() < 2)
            return EOBJRead::eMalformed;
        // Looked up by hash: a file may switch among very many materials.
        std::vector<QString>& astrNames = m_oMesh.aMaterialNames;
        const auto it = m_mapMaterials.constFind(astr[1]);
        if (it != m_mapMaterials.constEnd())
            m_nMaterial = it.value();
        else
        {
            m_nMaterial = uint32_t(astrNames.size());
            m_mapMaterials.insert(astr[1], m_nMaterial);
            astrNames.push_back(astr[1]);
        }
        return EOBJRead::eOk;
    }

    EOBJRead eFace(const QStringList& astr)
    {
        if (astr.size() != 4 && astr.size() != 5)
            return EOBJRead::eNGon;
        SCorner aoCorners[4];
        const int nCorners = int(astr.size()) - 1;
        for (int k = 0; k < nCorners; ++k)
            if (!bParseCorner(astr[k + 1], uint32_t(m_avecPositions.size()), aoCorners[k]))
                return EOBJRead::eMalformed;
        // A face adds at most six vertices, a quad's two triangles of three. Stopping here keeps
        // every new vertex index below nDeletedTag.
        if (m_oMesh.aVertices.size() + 6 >= CMeshIOData::nDeletedTag)
            return EOBJRead::eMalformed;
        // Has to run before the new triangles are appended: AppendTriangle pushes one attribute
        // entry per triangle or vertex and relies on the arrays being level by then.
        PadAttributes();
        if (nCorners == 3)
            AppendTriangle(aoCorners[0], aoCorners[1], aoCorners[2]);
        else
        {
            std::vector<CMeshIOData::STrianglePrimalEdges>& aEdges = m_oMesh.aPrimalEdges;
            // Levels the list with the triangles so far, so that the two entries pushed next
            // belong to the quad's two halves, which share one face number. Bit k stands for the
            // edge from corner k to the next: 3 marks a-b and b-c of triangle a, b, c, and 6 marks
            // c-d and d-a of triangle a, c, d.
            aEdges.resize(m_oMesh.aTriangles.size());
            // The diagonal a-c is no edge of the quad.
            aEdges.push_back({0, m_nFaces, 3});
            aEdges.push_back({0, m_nFaces, 6});
            AppendTriangle(aoCorners[0], aoCorners[1], aoCorners[2]);
            AppendTriangle(aoCorners[0], aoCorners[2], aoCorners[3]);
        }
        ++m_nFaces;
        return EOBJRead::eOk;
    }

    // Texture coordinates, materials or colours that start after the first faces: the
    // earlier triangles get zero coordinates and material 0, their corners the default
    // colour, so each array ends empty or complete.
    void PadAttributes()
    {
        const uint32_t nTriangles = uint32_t(m_oMesh.aTriangles.size());
        if (!m_avecUVs.empty())
            for (uint32_t t = uint32_t(m_oMesh.aTriangleUVs.size()); t < nTriangles; ++t)
                m_oMesh.aTriangleUVs.push_back({{}, t});
        if (!m_oMesh.aMaterialNames.empty())
            for (uint32_t t = uint32_t(m_oMesh.aTriangleMaterials.size()); t < nTriangles; ++t)
                m_oMesh.aTriangleMaterials.push_back({t, 0});
        if (!m_aclrColors.empty())
            m_oMesh.aVertexColors.resize(m_oMesh.aVertices.size(), clrDefaultColor);
    }

    // Gives the triangle three vertices of its own, even where faces share a position. With 6
    // vertices and 2 triangles in the mesh, the new vertices are 6, 7 and 8, and nKey is 2.
    void AppendTriangle(const SCorner& a, const SCorner& b, const SCorner& c)
    {
        const uint32_t nFirst = uint32_t(m_oMesh.aVertices.size());
        const uint32_t nKey = uint32_t(m_oMesh.aTriangles.size());
        const SCorner* apCorners[3] = {&a, &b, &c};
        for (uint32_t k = 0; k < 3; ++k)
            m_oMesh.aVertices.emplace_back(m_avecPositions[apCorners[k]->nPosition], nFirst + k);
        m_oMesh.aTriangles.emplace_back(nFirst, nFirst + 1, nFirst + 2, nKey);

        if (!m_avecUVs.empty())
        {
            CMeshIOData::STriangleUVs oUVs{{}, nKey};
            const int nUVs = int(m_avecUVs.size());
            // One corner without a valid texture index leaves the whole triangle at zero
            // coordinates; its entry is still pushed to keep the array level.
            bool bAll = true;
            for (const SCorner* p : apCorners)
                bAll = bAll && p->bTexture && p->iTexture >= 1 && p->iTexture <= nUVs;
            if (bAll)
                for (int k = 0; k < 3; ++k)
                    oUVs.avecUV[k] = m_avecUVs[size_t(apCorners[k]->iTexture - 1)];
            m_oMesh.aTriangleUVs.push_back(oUVs);
        }
        if (!m_aclrColors.empty())
            for (const SCorner* p : apCorners)
                m_oMesh.aVertexColors.push_back(
                    p->nPosition < m_aclrColors.size() ? m_aclrColors[p->nPosition] : clrDefaultColor);
        if (!m_oMesh.aMaterialNames.empty())
            m_oMesh.aTriangleMaterials.push_back({nKey, m_nMaterial});
    }

    CMeshIOData& m_oMesh;
    std::vector<TY3Vector<float>> m_avecPositions;
    std::vector<TYColor<float>> m_aclrColors;
    std::vector<TY2Vector<float>> m_avecUVs;
    QHash<QString, uint32_t> m_mapMaterials;
    // Index into aMaterialNames for the faces that follow; 0 until the first usemtl.
    uint32_t m_nMaterial = 0;
    uint32_t m_nFaces = 0;
};

// Reports N-gons itself and leaves a malformed file to the callers to report.
EOBJRead eReadOBJ(CMeshIOData& oMesh, const QString& strFileName, const QByteArray& abBytes)
{
    const EOBJRead e = COBJReader(oMesh).eRead(abBytes);
    if (e == EOBJRead::eNGon)
        YSetError(strFileName +
                  QStringLiteral(": Input .obj file contains N-gons, which are currently not supported"));
    return e;
}

void ReportUnrecognized(const QString& strFileName)
{
    YSetError(strFileName + QStringLiteral(": ") + YTr("The format could not be recognized."));
}

} // namespace

// Reads into this mesh in place. On false, whatever was appended before the failing record
// remains.
bool CMeshIOData::bReadOBJ(const QString& strFileName, const QByteArray& abBytes)
{
    const EOBJRead e = eReadOBJ(*this, strFileName, abBytes);
    if (e == EOBJRead::eMalformed)
        ReportUnrecognized(strFileName);
    return e == EOBJRead::eOk;
}

// A file without faces counts as success and gives an empty mesh. An N-gon after a first triangle
// leads to a second YSetError call, after the one in eReadOBJ.
std::shared_ptr<CMeshIOData> poReadOBJ(const QString& strFileName, const QByteArray& abBytes)
{
    auto poMesh = std::make_shared<CMeshIOData>();
    const EOBJRead e = eReadOBJ(*poMesh, strFileName, abBytes);
    if (e == EOBJRead::eOk)
        return poMesh;
    // An N-gon before anything was read leaves empty mesh data; everything else is refused
    // rather than returned in part.
    if (e == EOBJRead::eNGon && poMesh->aVertices.empty() && poMesh->aTriangles.empty())
        return poMesh;
    ReportUnrecognized(strFileName);
    return nullptr;
}

} // namespace Kv
