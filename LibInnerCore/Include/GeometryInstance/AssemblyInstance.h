#pragma once

// An assembly of triangle-mesh solids placed as a geometry instance. Besides the slots of
// every kind it carries what only meshes need: the alignment heuristic of the part, the
// surface point at a UV coordinate, the UV stretch of every triangle edge and whether the
// part rests flat on its underside.

#include "GeometryInstance/GeometryInstance.h"
#include "Math/AABBTree.h"
#include "Math/AxisAlignedRect.h"
#include "Math/Vector2.h"
#include "Mesh/AlignmentHeuristic.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Kv
{

class CAssembly;
class CProjectFileReader;

class CAssemblyInstance : public CGeometryInstance
{
public:
    explicit CAssemblyInstance(std::shared_ptr<CAssembly> poAssembly);
    // Shares the assembly; the UV and flatness caches start empty.
    CAssemblyInstance(const CAssemblyInstance& oSource);
    ~CAssemblyInstance() override;

    // Reads an "AssemblyInstance" element over an assembly read before; empty when the
    // assembly is unknown or the placement is malformed.
    static std::shared_ptr<CAssemblyInstance> poLoadFromProjectFile(CProjectFileReader& oReader);

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_ASSEMBLY; }
    uint64_t lnApproxRAMUsage() const override;
    QString strHash() const override { return strPlacementHash(); }
    QString strContentHash() const override;
    void LinkContent(std::shared_ptr<IOperand::IItem> poOther) override;
    void MakeContentReadOnly() override;
    void MakeContentWritable() override;
    EType eType() const override { return TYPE_ASSEMBLY; }
    QString strFileName() const override;
    std::shared_ptr<CGeometryInstance> poDuplicate() const override;
    bool bSharesContent(const CGeometryInstance* poOther) const override;
    // Writes the assembly once per file and an "AssemblyInstance" element naming it.
    bool bSaveToProjectFile(CProjectFileWriter* poWriter) override;
    void CreateGLObjects() override;
    void DestroyGLObjects() override;
    void RefreshGLObjects() override;
    void Draw(const CCamera& oCamera, QOpenGLShaderProgram* poProgram, CGeometryStreamer* poStreamer,
              const TYIntegerBox<int>& oBox, bool bCameraOnly) override;
    void DrawErrors(const CCamera& oCamera, QOpenGLShaderProgram* poProgram) override;
    float fScreenCoverage(const CCamera& oCamera) override;
    QString strVoxelizationHash() const override { return strPlacementVoxelizationHash(); }
    TYAxisAlignedBox<float> oDataBBox() override;
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat) override;
    TY3Vector<float> vecDataRotation(const TY3Vector<float>& vecCurrent) const override;

    const std::shared_ptr<CAssembly>& poAssembly() const { return m_poAssembly; }
    EAlignmentHeuristic eAlignment() const { return m_eAlignment; }
    void SetAlignment(EAlignmentHeuristic e) { m_eAlignment = e; }

    // The world point on the surface at UV (x, y), moved z along the interpolated normal;
    // a UV outside every triangle takes the nearest point of the UV triangles. False without
    // triangle UVs.
    bool bSurfacePointFromUV(const TY3Vector<float>& vecUVW, TY3Vector<float>* pvecOut);
    // The same mapping of a texture coordinate (u, v, w) to a world position; vecOut stays
    // as it is when no UV triangle is found. Safe to call from many threads at once: the UV
    // tree is built once under the instance's lock and read without one.
    void vecMapUVW(const TY3Vector<float>& vecUVW, TY3Vector<float>& vecOut);
    // With the placement (matObjectToWorld) fetched once by a caller that maps many points.
    void vecMapUVW(const TY3Vector<float>& vecUVW, const TY44Matrix<float>& matPlacement, TY3Vector<float>& vecOut);
    // World length over UV length of every triangle edge (three per triangle, solids in
    // order), and their mean.
    void UpdateUVStretch();
    const std::vector<float>& aEdgeStretch() const { return m_vecEdgeStretch; }
    float fAverageStretch() const { return m_fAverageStretch; }
    // Whether the underside lying within 0.05 of the box bottom covers enough area for the
    // part's volume and height; cached per rotation.
    bool bRestsFlat();

protected:
    void DoInvalidate() override;
    void CalculateBBox() override;
    void CalculateFootprint() override;

private:
    using TUVTree =
        TYAABBTree<float, int, TY2Vector<float>, TYAxisAlignedRect<float>, TYAABBCalculator2D<float>>;

    void BuildUVTree();
    bool bMapUV(const TY3Vector<float>& vecUVW, const TY44Matrix<float>& matPlacement, TY3Vector<float>* pvecOut);

    EAlignmentHeuristic m_eAlignment = eAlignNone;
    std::shared_ptr<CAssembly> m_poAssembly;
    std::vector<float> m_vecEdgeStretch;
    float m_fAverageStretch = 0;
    std::mutex m_oUVMutex;
    std::atomic<bool> m_bUVStretchValid{false};
    TY3Vector<float> m_vecRestsFlatRotation{-1, -1, -1};
    bool m_bRestsFlat = false;
    std::mutex m_oRestsFlatMutex;
    TUVTree m_oUVTree;
    std::atomic<bool> m_bUVTreeBuilt{false};
};

} // namespace Kv
