#pragma once

// "ExportVoxelsToStratasysStack": a coloured part as one indexed PNG per printing layer for
// full-colour material-jetting printers (SliceFiles/ColorLayerStack.h writes the layers). The
// shaper reads the density and colour operands, the layer thickness, the dithering ("ordered"
// or "diffusion") and the material list, and hands them to the writer.

#include "DensityField/DensityField.h"
#include "FileIO/ExportShaper.h"
#include "SparseField/SparseField.h"

#include <QString>

#include <memory>

namespace Kv
{

class CExportVoxelsToStratasysStack : public CExportShaper
{
public:
    TShaperParameterList aGetParameters() override;
    bool bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                        IYActionProgress* poProgress) override;

    // The export once its arguments are fetched: layers fLayerThickness (units) apart, the
    // materials as in "strMaterials". The density field's window grows to hold the colour
    // field's. False with the reason in the error report.
    bool bWriteStack(const std::shared_ptr<CDensityField>& poField,
                     const std::shared_ptr<TSparseField<S32BitColor, TColorSum>>& poColorField,
                     const QString& strFileName, float fLayerThickness, bool bDiffusion,
                     const QString& strMaterials);
};

} // namespace Kv
