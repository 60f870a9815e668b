/*
 * Puts a point cloud behind the geometry-instance interface, so code that handles placed geometry
 * can treat it like the other kinds. The cloud is held through a shared pointer, so several
 * instances can refer to one cloud. Identity has two levels: the content hash covers the cloud's
 * data, while the full hash and the voxelization hash are delegated to placement helpers.
 */
#pragma once

// An oriented point cloud placed as a geometry instance. Point clouds are not written into
// project files.

#include "GeometryInstance/GeometryInstance.h"

#include <memory>

namespace Kv
{

// A forward declaration is enough for a shared pointer member; code that dereferences the cloud
// needs its full definition.
class COrientedPointCloud;

class COrientedPointCloudInstance : public CGeometryInstance
{
public:
    explicit COrientedPointCloudInstance(std::shared_ptr<COrientedPointCloud> poPointCloud);
    COrientedPointCloudInstance(const COrientedPointCloudInstance& oSource);
    ~COrientedPointCloudInstance() override;

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_POINTCLOUD; }
    uint64_t lnApproxRAMUsage() const override;
    QString strHash() const override { return strPlacementHash(); }
    // Positions and normals; the surface IDs take no part.
    QString strContentHash() const override;
    void LinkContent(std::shared_ptr<IOperand::IItem> poOther) override;
    void MakeContentReadOnly() override;
    void MakeContentWritable() override;
    EType eType() const override { return TYPE_POINTCLOUD; }
    std::shared_ptr<CGeometryInstance> poDuplicate() const override;
    bool bSharesContent(const CGeometryInstance* poOther) const override;
    bool bSaveToProjectFile(CProjectFileWriter* poWriter) override;
    void CreateGLObjects() override;
    void DestroyGLObjects() override;
    void RefreshGLObjects() override;
    void Draw(const CCamera& oCamera, QOpenGLShaderProgram* poProgram, CGeometryStreamer* poStreamer,
              const TYIntegerBox<int>& oBox, bool bCameraOnly) override;
    float fScreenCoverage(const CCamera& oCamera) override;
    QString strVoxelizationHash() const override { return strPlacementVoxelizationHash(); }
    TYAxisAlignedBox<float> oDataBBox() override;
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat) override;

    // Returns a reference to the member, valid only while the instance lives; copy the pointer to
    // keep the cloud alive longer.
    const std::shared_ptr<COrientedPointCloud>& poPointCloud() const { return m_poPointCloud; }

protected:
    void CalculateBBox() override;
    void CalculateFootprint() override;

private:
    // Points to a non-const cloud, so a change made through it shows in every other holder.
    std::shared_ptr<COrientedPointCloud> m_poPointCloud;
};

} // namespace Kv
