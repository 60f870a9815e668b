#pragma once

// A set of points, each with a normal and the number of the surface it belongs to. Shared
// through std::shared_ptr by point-cloud instances and shapers; a cloud marked read-only
// is copied before a change. No lock: the display operations run on the GL thread.

#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QOpenGLBuffer;
class QString;
class QOpenGLFunctions;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace Kv
{

class CLattice;
class CMeshIOData;
class COrientedPointCloudInstance;

class COrientedPointCloud
{
public:
    struct SPoint
    {
        TY3Vector<float> vecPosition;
        TY3Vector<float> vecNormal;
        uint32_t nSurfaceID = 0;
    };

    COrientedPointCloud() = default;
    // Points and box; no GL objects, not read-only.
    COrientedPointCloud(const COrientedPointCloud& oSource);
    COrientedPointCloud& operator=(const COrientedPointCloud&) = delete;
    // The GL objects must have been freed by DestroyGLObjects with the context current.
    ~COrientedPointCloud();

    // A cloud read from a text file (through the asset manager): LF-separated lines, each
    // trimmed; empty lines and lines starting with ";" skipped; fields separated by single
    // blanks. An optional header line names the columns (X, Y, Z, NX, NY, NZ, ID, any case;
    // others ignored); without one the columns are X Y Z NX NY NZ, and ID when the first
    // line has more than six fields. Every point needs all six coordinates; an ID that is no
    // unsigned integer reads as 0. Null on failure, after reporting the path, ": " and the
    // reason.
    static std::shared_ptr<COrientedPointCloud> poReadFromFile(const QString& strPath);
    // One point per node of a lattice marked as an oriented point cloud (position, normal,
    // the node's ID as the surface ID); null for any other lattice.
    static std::shared_ptr<COrientedPointCloud> poFromLattice(const std::shared_ptr<CLattice>& poLattice);

    // Recomputes the box of all positions and marks it valid.
    void UpdateBBox();
    const TYAxisAlignedBox<float>& oBBox();
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat);
    // Positions transformed, normals by the normal matrix and normalised; sorted by z when
    // asked. The new cloud's box is not valid.
    std::shared_ptr<COrientedPointCloud> poTransformed(const TY44Matrix<float>& mat, bool bSortByZ) const;
    // A consistently oriented mesh through the points by a pivoting ball of radius 1.5 (vertex
    // i is point i; closed where the points are dense enough); null, reported, when it runs
    // away. Computes the box when it is not valid.
    std::shared_ptr<CMeshIOData> poToManifoldMesh();

    // One vertex buffer of interleaved positions and normals, shared by every instance that
    // shows the cloud: the first user creates it, the last to leave (or a null user, meaning
    // all) frees it. With the viewport's GL context current.
    void CreateGLObjects(const void* pUser);
    void DestroyGLObjects(const void* pUser);
    // Draws the points with "vec4InVertex" and "vec4InNormal"; the caller has set the
    // matrices.
    void Draw(const COrientedPointCloudInstance* poInstance, QOpenGLShaderProgram* poProgram);
    size_t nGLUserCount() const { return m_apGLUsers.size(); }
    bool bHasGLObjects() const { return m_poVertexArray != nullptr; }

    // In source order.
    std::vector<SPoint> m_aPoints;
    // Box of all positions, valid only while m_bBoxValid; whoever edits the points clears it.
    TYAxisAlignedBox<float> m_oBox;
    bool m_bBoxValid = false;
    bool m_bReadOnly = false;

private:
    QOpenGLBuffer* m_poVertexBuffer = nullptr;
    QOpenGLVertexArrayObject* m_poVertexArray = nullptr;
    QOpenGLFunctions* m_poGL = nullptr;
    std::set<const void*> m_apGLUsers;
};

} // namespace Kv
