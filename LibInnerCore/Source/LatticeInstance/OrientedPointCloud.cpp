/*
 * Holds a cloud of points with normals and surface IDs, derives its bounding box, and draws it
 * from a vertex buffer. The box is cached behind m_bBoxValid and rebuilt on demand by oBBox, while
 * poFromLattice fills points and box together. The GL objects are shared by a set of registered
 * users: the first registration uploads the points, Draw registers its instance when nothing is
 * uploaded yet, and the buffer goes away when the last user is removed.
 */
#include "LatticeInstance/OrientedPointCloud.h"

#include "LatticeInstance/Lattice.h"
#include "Mesh/NormalTransform.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <algorithm>

namespace Kv
{

// Leaves out the GL objects and their users: both destructors would otherwise delete the same
// buffer and vertex array.
COrientedPointCloud::COrientedPointCloud(const COrientedPointCloud& oSource)
    : m_aPoints(oSource.m_aPoints), m_oBox(oSource.m_oBox), m_bBoxValid(oSource.m_bBoxValid)
{
}

COrientedPointCloud::~COrientedPointCloud()
{
    delete m_poVertexBuffer;
    delete m_poVertexArray;
}

void COrientedPointCloud::UpdateBBox()
{
    m_oBox.SetEmpty();
    for (const SPoint& oPoint : m_aPoints)
        m_oBox.IncludePoint(oPoint.vecPosition);
    m_bBoxValid = true;
}

const TYAxisAlignedBox<float>& COrientedPointCloud::oBBox()
{
    if (!m_bBoxValid)
        UpdateBBox();
    return m_oBox;
}

TYAxisAlignedBox<float> COrientedPointCloud::oTransformedBBox(const TY44Matrix<float>& mat)
{
    // Moves each point instead of the eight corners of the cached box, which keeps the result
    // tight under rotation. The identity case can take the cached box.
    if (mat.bIsIdentity())
        return oBBox();
    TYAxisAlignedBox<float> oBox;
    for (const SPoint& oPoint : m_aPoints)
        oBox.IncludePoint(mat * oPoint.vecPosition);
    return oBox;
}

std::shared_ptr<COrientedPointCloud> COrientedPointCloud::poTransformed(const TY44Matrix<float>& mat,
                                                                        bool bSortByZ) const
{
    // Normals need their own matrix, because a non-uniform scale applied to them directly would
    // tilt them off the surface. They are normalised again since that matrix may change their
    // length.
    const TY44Matrix<float> matNormal = matNormalTransform(mat);
    auto poResult = std::make_shared<COrientedPointCloud>();
    poResult->m_aPoints.reserve(m_aPoints.size());
    for (const SPoint& oPoint : m_aPoints)
        poResult->m_aPoints.push_back(
            {mat * oPoint.vecPosition, (matNormal * oPoint.vecNormal).vecNormalized(), oPoint.nSurfaceID});
    // Sorting by z mixes the surfaces, so the result no longer has the ascending surface IDs that
    // CParametricSampler::ReverseSurface bisects. Points of equal z end up in no particular order.
    if (bSortByZ)
        std::sort(poResult->m_aPoints.begin(), poResult->m_aPoints.end(),
                  [](const SPoint& a, const SPoint& b) { return a.vecPosition.z < b.vecPosition.z; });
    return poResult;
}

void COrientedPointCloud::CreateGLObjects(const void* pUser)
{
    // Continues only for the first user: a repeated pointer fails the insertion, and a second user
    // makes the size 2 and finds the buffer already filled.
    if (!m_apGLUsers.insert(pUser).second || m_apGLUsers.size() > 1)
        return;
    if (!m_poVertexBuffer)
    {
        m_poVertexArray = new QOpenGLVertexArrayObject();
        m_poVertexArray->create();
        m_poVertexArray->bind();
        m_poVertexBuffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        m_poVertexBuffer->create();
        m_poVertexBuffer->bind();
        m_poVertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        std::vector<float> afData;
        afData.reserve(6 * m_aPoints.size());
        for (const SPoint& oPoint : m_aPoints)
            afData.insert(afData.end(), {oPoint.vecPosition.x, oPoint.vecPosition.y, oPoint.vecPosition.z,
                                         oPoint.vecNormal.x, oPoint.vecNormal.y, oPoint.vecNormal.z});
        // Six floats per point, so 1000 points take 24000 bytes. The buffer is a snapshot of
        // m_aPoints.
        m_poVertexBuffer->allocate(afData.data(), int(afData.size() * sizeof(float)));
        m_poVertexBuffer->release();
        m_poVertexArray->release();
    }
    m_poGL = QOpenGLContext::currentContext() ? QOpenGLContext::currentContext()->functions() : nullptr;
}

void COrientedPointCloud::DestroyGLObjects(const void* pUser)
{
    // A null user stands for all of them and forces the release; otherwise the objects stay while
    // another user remains.
    if (pUser)
        m_apGLUsers.erase(pUser);
    else
        m_apGLUsers.clear();
    if (!m_apGLUsers.empty())
        return;
    if (m_poVertexBuffer)
        m_poVertexBuffer->destroy();
    if (m_poVertexArray)
        m_poVertexArray->destroy();
    delete m_poVertexBuffer;
    delete m_poVertexArray;
    m_poVertexBuffer = nullptr;
    m_poVertexArray = nullptr;
}

void COrientedPointCloud::Draw(const COrientedPointCloudInstance* poInstance, QOpenGLShaderProgram* poProgram)
{
    if (!m_poVertexArray)
        CreateGLObjects(poInstance);
    if (!m_poVertexArray || m_aPoints.empty() || !m_poGL)
        return;
    QOpenGLVertexArrayObject::Binder oBinder(m_poVertexArray);
    m_poVertexBuffer->bind();
    const int iVertex = poProgram->attributeLocation("vec4InVertex");
    const int iNormal = poProgram->attributeLocation("vec4InNormal");
    // Position and normal are interleaved: the stride is 24 bytes and the normal starts at byte
    // 12. Nothing here binds poProgram, so the caller must have done so before glDrawArrays runs.
    poProgram->setAttributeBuffer(iVertex, GL_FLOAT, 0, 3, 6 * sizeof(float));
    poProgram->setAttributeBuffer(iNormal, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
    poProgram->enableAttributeArray(iVertex);
    poProgram->enableAttributeArray(iNormal);
    m_poGL->glDrawArrays(GL_POINTS, 0, GLsizei(m_aPoints.size()));
    poProgram->disableAttributeArray(iVertex);
    poProgram->disableAttributeArray(iNormal);
    m_poVertexBuffer->release();
}

} // namespace Kv

namespace Kv
{

std::shared_ptr<COrientedPointCloud>
COrientedPointCloud::poFromLattice(const std::shared_ptr<CLattice>& poLattice)
{
    if (!poLattice || !poLattice->m_bOrientedPointCloud)
        return {};
    auto poCloud = std::make_shared<COrientedPointCloud>();
    poCloud->m_aPoints.reserve(poLattice->m_aNodes.size());
    poCloud->m_oBox.SetEmpty();
    for (const CLattice::SNode& oNode : poLattice->m_aNodes)
    {
        // The cast undoes the one in the column reader: ID 4294967295 is kept in the node as -1
        // and comes back as 4294967295.
        poCloud->m_aPoints.push_back({oNode.vecPosition, oNode.vecNormal, uint32_t(oNode.nID)});
        poCloud->m_oBox.IncludePoint(oNode.vecPosition);
    }
    poCloud->m_bBoxValid = true;
    return poCloud;
}

} // namespace Kv
