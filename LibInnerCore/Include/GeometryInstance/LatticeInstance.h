#pragma once

// A beam lattice placed as a geometry instance. Its scale is applied to the lattice data
// (an absolute scale of the lattice), not to the placement; the unbiased box of a lattice
// whose intent is "support" stops at z = 0. Single nodes and beams can be edited; edits
// copy a shared or read-only lattice first.

#include "GeometryInstance/GeometryInstance.h"

#include <memory>

namespace Kv
{

class CLattice;
class CProjectFileReader;

class CLatticeInstance : public CGeometryInstance
{
public:
    explicit CLatticeInstance(std::shared_ptr<CLattice> poLattice);
    CLatticeInstance(const CLatticeInstance& oSource);
    ~CLatticeInstance() override;

    // Reads a "LatticeInstance" element over a lattice read before; empty when the lattice
    // is unknown or the placement is malformed.
    static std::shared_ptr<CLatticeInstance> poLoadFromProjectFile(CProjectFileReader& oReader);

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_LATTICE; }
    uint64_t lnApproxRAMUsage() const override;
    QString strHash() const override { return strPlacementHash(); }
    QString strContentHash() const override;
    void LinkContent(std::shared_ptr<IOperand::IItem> poOther) override;
    void MakeContentReadOnly() override;
    void MakeContentWritable() override;
    // Scales the lattice data; a zero component is refused.
    void SetScale(const TY3Vector<float>& vecScale, float fDuration) override;
    EType eType() const override { return TYPE_LATTICE; }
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

    const std::shared_ptr<CLattice>& poLattice() const { return m_poLattice; }
    // Edits of one node or beam; an index out of range is reported and changes nothing.
    // Setting a beam end's radius also sets the radius of the node at that end.
    void SetNodePosition(unsigned int nNode, const TY3Vector<float>& vecPosition);
    void SetNodeRadius(unsigned int nNode, float fRadius);
    void SetBeamStartRadius(unsigned int nBeam, float fRadius);
    void SetBeamEndRadius(unsigned int nBeam, float fRadius);

protected:
    void CalculateBBox() override;
    void CalculateFootprint() override;

private:
    std::shared_ptr<CLattice> m_poLattice;
};

} // namespace Kv
