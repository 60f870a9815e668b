#pragma once

// A region of the surface of a density object (the base), selected by boundaries, delivered
// as a thin skin field or as a triangle mesh of that surface region (binary STL). Density
// boundaries select the base where they overlap it; UV maps select the part of the base's
// surface seen from the map's plane through the map's white pixels.

#include "Contouring/ContourGrid.h"
#include "DensityField/DensityField.h"
#include "Math/IntegerBox.h"
#include "Math/Vector3.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <tuple>
#include <variant>
#include <vector>

namespace Kv
{

class CDensityInstance;
class CGeometryInstance;
class CUVMap;
template <typename T> class TZSlice;

class CDensitySurface
{
public:
    // The lists of the contouring the mesh is cut from.
    using TVertices = TContourVertices;
    using TTriangles = TContourTriangles;

    // What a triangle of the mesh must meet: the boundary's field around its centroid, and
    // (unless any orientation goes) a normal facing the direction.
    struct DirectionConstraint
    {
        std::shared_ptr<CDensityField> poField;
        bool bAnyOrientation = true;
        TY3Vector<float> vecDirection{0, 0, 0};
    };

    explicit CDensitySurface(std::shared_ptr<CDensityInstance> poBase);

    // The object's own field is appended (shared) after its content is made writable; each
    // generation intersects it with the base in place.
    void AddSurfaceBoundaryFromDensity(const std::shared_ptr<CDensityInstance>& poDensity);
    // The object voxelized at the project's voxel size (the base's without a project).
    void AddSurfaceBoundaryFromGeometry(const std::shared_ptr<CGeometryInstance>& poGeometry);
    // The map is fitted to the base and prepared at the base's voxel size, then appended.
    void AddSurfaceBoundaryFromUVMap(const std::shared_ptr<CUVMap>& poMap);

    // The skin of the selected region over the base's data window; empty (after
    // "DensitySurface: Out of memory") when memory runs out.
    std::shared_ptr<CDensityField> poGenerateDensityField();
    // The surface triangles of the selected region (unreferenced vertices stay); empty lists
    // when generation fails.
    std::tuple<TVertices, TTriangles> oGenerateMesh();
    // The mesh as binary STL, written beside the file and renamed over it. False after "The
    // mesh has no triangles." or the writer's report; the earlier file then stays.
    bool ExportToSTL(const QString& strPath);

    // The triangles whose corners lie on the base's surface (densities 23309 to 42225) and
    // that some constraint, tried in order, accepts; in the order of the input.
    TTriangles oFilterTriangles(const TVertices& avecVertices, const TTriangles& aTriangles,
                                const CDensityField& oBase,
                                const std::vector<DirectionConstraint>& aoConstraints) const;

private:
    using TBoundary = std::variant<std::shared_ptr<CUVMap>, std::shared_ptr<CDensityField>>;

    // Per white pixel of the map: how deep (voxels) its ray runs into the base before the
    // density stops rising; with the voxels the rays visited.
    struct SDepthMap
    {
        std::shared_ptr<TZSlice<float>> poDepth;
        TYIntegerBox<int> oBox;
        // Voxel index coordinates p map to (a, b, t) = ((p - T).U, (p - T).V, (p - T).(-W)).
        TY3Vector<double> vecT, vecU, vecV, vecW;
    };

    std::shared_ptr<CDensityField> poGenerateDensityFieldFromUVMap(const std::shared_ptr<CUVMap>& poMap);
    SDepthMap oCreateDepthMap(const std::shared_ptr<CUVMap>& poMap) const;
    void GenerateFromUVMapThreadFn(CDensityField* poField, const SDepthMap* poMap,
                                   const TY3IntVector<int>& vecBrickFirst, std::atomic<bool>* pbFailed) const;
    // A density boundary cut to the base, or null when memory ran out.
    bool bIntersectWithBase(const std::shared_ptr<CDensityField>& poBoundary) const;

    std::shared_ptr<CDensityInstance> m_poBase;
    std::vector<TBoundary> m_aoBoundaries;
};

} // namespace Kv
