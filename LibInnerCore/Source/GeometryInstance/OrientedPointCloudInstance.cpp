/*
 * Places a shared oriented point cloud in the world as a geometry instance. Copies and duplicates
 * point to the same cloud, and MakeContentWritable separates them before a change. Drawing,
 * hashing and the data box are taken from the cloud itself, while the world box and the footprint
 * pass each point through the instance's matrix.
 */
#include "GeometryInstance/OrientedPointCloudInstance.h"

#include "GeometryInstance/InstanceUniforms.h"
#include "GeometryInstance/ScreenCoverage.h"
#include "Hashing/SHA1.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Math/ConvexPolygon.h"
#include "Viewport/Camera.h"

namespace Kv
{

COrientedPointCloudInstance::COrientedPointCloudInstance(std::shared_ptr<COrientedPointCloud> poPointCloud)
    : m_poPointCloud(std::move(poPointCloud))
{
}

COrientedPointCloudInstance::COrientedPointCloudInstance(const COrientedPointCloudInstance& oSource)
    : CGeometryInstance(oSource), m_poPointCloud(oSource.m_poPointCloud)
{
}

COrientedPointCloudInstance::~COrientedPointCloudInstance()
{
    m_poPointCloud.reset();
}

// The cloud's bytes are divided among its owners, so a sum over them counts it about once: with
// three owners each reports a third of the cloud plus its own size.
uint64_t COrientedPointCloudInstance::lnApproxRAMUsage() const
{
    const uint64_t nCloud = sizeof(COrientedPointCloud) +
                            m_poPointCloud->m_aPoints.capacity() * sizeof(COrientedPointCloud::SPoint);
    return nCloud / uint64_t(m_poPointCloud.use_count()) + sizeof(COrientedPointCloudInstance);
}

// Covers position and normal of each point, three floats of 4 bytes each, in list order. The
// placement is left out, so moved copies hash alike, while the same points in another order do
// not.
QString COrientedPointCloudInstance::strContentHash() const
{
    return strCachedContentHash(
        [this]
        {
            YSHA1 oHash;
            for (const COrientedPointCloud::SPoint& oPoint : m_poPointCloud->m_aPoints)
            {
                oHash.AddData(reinterpret_cast<const char*>(&oPoint.vecPosition), 12);
                oHash.AddData(reinterpret_cast<const char*>(&oPoint.vecNormal), 12);
            }
            return QString::fromLatin1(oHash.oResult().toHex());
        });
}

// Drops this instance's cloud for the other's. Hashes are not compared here, so the caller must
// know that the contents are equal; an item of another class changes nothing.
void COrientedPointCloudInstance::LinkContent(std::shared_ptr<IOperand::IItem> poOther)
{
    if (auto* poInstance = dynamic_cast<COrientedPointCloudInstance*>(poOther.get()))
        m_poPointCloud = poInstance->m_poPointCloud;
}

void COrientedPointCloudInstance::MakeContentReadOnly()
{
    // The flag sits on the cloud, so it holds for each instance that shares it.
    m_poPointCloud->m_bReadOnly = true;
}

// Call before changing points: a cloud that is shared or marked read-only is copied, so the other
// owners keep theirs. The cached hash is dropped even without a copy, since the points are about
// to change.
void COrientedPointCloudInstance::MakeContentWritable()
{
    if (m_poPointCloud.use_count() > 1 || m_poPointCloud->m_bReadOnly)
        m_poPointCloud = std::make_shared<COrientedPointCloud>(*m_poPointCloud);
    ForgetContentHash();
}

std::shared_ptr<CGeometryInstance> COrientedPointCloudInstance::poDuplicate() const
{
    return std::make_shared<COrientedPointCloudInstance>(*this);
}

bool COrientedPointCloudInstance::bSharesContent(const CGeometryInstance* poOther) const
{
    if (!poOther || poOther->eType() != TYPE_POINTCLOUD)
        return false;
    const auto* poInstance = dynamic_cast<const COrientedPointCloudInstance*>(poOther);
    return poInstance && poInstance->m_poPointCloud == m_poPointCloud;
}

bool COrientedPointCloudInstance::bSaveToProjectFile(CProjectFileWriter*)
{
    return false;
}

void COrientedPointCloudInstance::CreateGLObjects()
{
    m_poPointCloud->CreateGLObjects(this);
}

void COrientedPointCloudInstance::DestroyGLObjects()
{
    m_poPointCloud->DestroyGLObjects(this);
}

void COrientedPointCloudInstance::RefreshGLObjects()
{
    m_poPointCloud->DestroyGLObjects(nullptr);
}

void COrientedPointCloudInstance::Draw(const CCamera& oCamera, QOpenGLShaderProgram* poProgram,
                                       CGeometryStreamer*, const TYIntegerBox<int>&, bool bCameraOnly)
{
    SetInstanceUniforms(poProgram, oCamera, matDisplayObjectToWorld(), bCameraOnly, true);
    m_poPointCloud->Draw(this, poProgram);
}

float COrientedPointCloudInstance::fScreenCoverage(const CCamera& oCamera)
{
    oCamera.UpdateMatrices();
    const auto& aPoints = m_poPointCloud->m_aPoints;
    return fProjectedExtent(oCamera.m_matView * matDisplayObjectToWorld(), aPoints.size(),
                            [&aPoints](size_t i) { return aPoints[i].vecPosition; });
}

TYAxisAlignedBox<float> COrientedPointCloudInstance::oDataBBox()
{
    return m_poPointCloud->oBBox();
}

TYAxisAlignedBox<float> COrientedPointCloudInstance::oTransformedBBox(const TY44Matrix<float>& mat)
{
    return m_poPointCloud->oTransformedBBox(mat);
}

// Transforms the points one by one instead of the corners of the data box, which keeps the box
// tight under rotation.
void COrientedPointCloudInstance::CalculateBBox()
{
    const TY44Matrix<float> mat = matObjectToWorld();
    m_oUnbiasedBBox.SetEmpty();
    for (const COrientedPointCloud::SPoint& oPoint : m_poPointCloud->m_aPoints)
        m_oUnbiasedBBox.IncludePoint(mat * oPoint.vecPosition);
}

void COrientedPointCloudInstance::CalculateFootprint()
{
    // Read before the matrix and the points, so the number handed over with the hull belongs to
    // the state in which the work began.
    const uint64_t nGeneration = nShapeGeneration();
    const TY44Matrix<float> mat = matObjectToWorld();
    std::vector<float> afPoints;
    afPoints.reserve(2 * m_poPointCloud->m_aPoints.size());
    for (const COrientedPointCloud::SPoint& oPoint : m_poPointCloud->m_aPoints)
    {
        // The footprint is the convex hull of the world points with z dropped, stored as x, y
        // pairs; hence the stride of two floats and the count of half the array.
        const TY3Vector<float> p = mat * oPoint.vecPosition;
        afPoints.insert(afPoints.end(), {p.x, p.y});
    }
    StoreFootprint(CConvexPolygon::poConvexHull(afPoints.data(), 2 * sizeof(float),
                                                unsigned(afPoints.size() / 2), nullptr),
                   nGeneration);
}

} // namespace Kv
