#pragma once

// A density field placed as a geometry instance. The field already lies on the global voxel
// grid, so of the placement only the post offset and the post rotation count (they move the
// post boxes and the display); moving the data builds a shifted field (bTranslateData).

#include "GeometryInstance/GeometryInstance.h"

#include <memory>

namespace Kv
{

class CDensityField;
class C8BitColorField;

class CDensityInstance : public CGeometryInstance
{
public:
    // With a source instance, the new one takes over its post offset and post rotation.
    CDensityInstance(std::shared_ptr<CDensityField> poField, const CGeometryInstance* poSource);
    CDensityInstance(const CDensityInstance& oSource);
    ~CDensityInstance() override;

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_DENSITY; }
    uint64_t lnApproxRAMUsage() const override;
    QString strHash() const override;
    QString strContentHash() const override;
    void LinkContent(std::shared_ptr<IOperand::IItem> poOther) override;
    void MakeContentWritable() override;
    EType eType() const override { return TYPE_DENSITY; }
    std::shared_ptr<CGeometryInstance> poDuplicate() const override;
    bool bSharesContent(const CGeometryInstance* poOther) const override;
    // Density instances reach project files through the item writer, which stores the field.
    bool bSaveToProjectFile(CProjectFileWriter* poWriter) override;
    float fScreenCoverage(const CCamera& oCamera) override;
    TYAxisAlignedBox<float> oDataBBox() override;
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat) override;

    const std::shared_ptr<CDensityField>& poField() const { return m_poField; }
    // Moves the data by the offset in units, rounded to whole voxels; false (and the old
    // field kept) when the shifted field cannot be built.
    bool bTranslateData(const TY3Vector<float>& vecOffset);
    // Writes the field as an OpenVDB file: one float level-set grid "density", (1 - d/32767.5)
    // sqrt(3) per voxel, tree coordinates counted from the data window's minimum (the field is
    // simplified with shrinking first), the window, voxel size and placement in the transform.
    // The file is written beside the path and renamed over it.
    bool bWriteOpenVDBFile(const QString& strPath);

    // Drawn coloured by the viewport when set; copies start without one.
    std::shared_ptr<C8BitColorField> m_poColorField;

protected:
    void CalculateBBox() override;
    void CalculateFootprint() override {}

private:
    std::shared_ptr<CDensityField> m_poField;
};

} // namespace Kv
