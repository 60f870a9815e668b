#pragma once

// "ExportVoxelsToStratasysStack": a coloured part as one indexed PNG per printing layer for
// full-colour material-jetting printers (SliceFiles/ColorLayerStack.h writes the layers). The
// shaper reads the density and colour operands, the layer thickness, the dithering ("ordered"
// or "diffusion") and the material list, and hands them to the writer.

#include "DensityField/DensityField.h"
#include "FileIO/ExportShaper.h"
#include "Framework/ColorFieldParameter.h"
#include "SparseField/SparseField.h"

#include <QString>

#include <memory>

namespace Kv
{

class CExportVoxelsToStratasysStack : public TTypedShaper<CExportVoxelsToStratasysStack, CExportShaper>
{
public:
    // The export once its arguments are fetched: layers fLayerThickness (units) apart, the
    // materials as in "strMaterials". The density field's window grows to hold the colour
    // field's. False with the reason in the error report.
    bool bWriteStack(const std::shared_ptr<CDensityField>& poField,
                     const std::shared_ptr<TSparseField<S32BitColor, TColorSum>>& poColorField,
                     const QString& strFileName, float fLayerThickness, bool bDiffusion,
                     const QString& strMaterials);

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<QString> m_strFileName{this, SFile{QStringLiteral("strFileName"), QStringLiteral("Output file"),
                                              QString(), QString(), QString()}};
    TParam<TColorField> m_poColors{this,
                                   SColorFieldInput{QStringLiteral("colInput"), QStringLiteral("Color")}};
    TParam<float> m_fLayerThickness{this,
                                    SFloatEdit{QStringLiteral("fLayerThickness"),
                                               QStringLiteral("Layer thickness"), 0.0f, 1, QString(), 1e-6f}};
    TParam<QString> m_strDithering{
        this, SText{QStringLiteral("strDithering"), QStringLiteral("Dithering"), QString(), QString()}};
    TParam<QString> m_strMaterials{
        this, SText{QStringLiteral("strMaterials"), QStringLiteral("Materials"), QString(), QString()}};
};

} // namespace Kv
