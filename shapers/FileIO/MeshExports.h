#pragma once

// The export shapers that write meshes: an assembly as one binary STL, and the iso-surface of
// a density field as a mesh file. The field's mesh exports are one class over a table of rows
// (MeshExports.cpp): each row is a shaper registered under its own name, with the mesher, the
// decimation, the file format and the parameters it takes.

#include "Contouring/Meshers.h"
#include "FileIO/ExportShaper.h"
#include "Framework/BoundedFloatParameter.h"
#include "Framework/TypedParameters.h"
#include "Mesh/MeshFormats.h"

#include <optional>
#include <span>

namespace Kv
{

// "ExportSTLFile": "asmInput" into one binary STL in world coordinates.
class CExportSTLFile : public TTypedShaper<CExportSTLFile, CExportShaper>
{
public:
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CAssemblyInstance> m_poInput{this, SAssemblyInput{QStringLiteral("asmInput")}};
    TParam<QString> m_strFileName{this, ExportParameters::oOutputFile()};
};

// One mesh export of a density field: "denInput" and "strFileName", and for a decimated
// export "fMaxError" (voxels) and "fReductionPercent", of which one must be above 0.
struct SMeshExportRow
{
    const char* szName;
    EMeshFormat eFormat;
    EOBJNumbers eOBJNumbers; // OBJ only
    EMesher eMesher;
    bool bDecimate;
    // The share of the progress that the field's conversion to a level set takes.
    float fConvertWeight;
    // The first paragraph of the description (a decimated export adds its parameters').
    const char* szDescription;
};

// The rows, in registration order.
std::span<const SMeshExportRow> aoMeshExportRows();

// Made per row: each row registers through KV_REGISTER_SHAPER with the row; a decimated row
// takes the two limits as well.
class CMeshExport : public TTypedShaper<CMeshExport, CExportShaper>
{
public:
    using TRow = SMeshExportRow;

    explicit CMeshExport(const SMeshExportRow& oRow);
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;
    // Messages name the row the shaper was made from.
    QString strMessageName() const override { return QLatin1String(m_oRow.szName); }

private:
    // The decimated rows' limits, both between 0 and a maximum the wrapper states.
    struct SDecimation
    {
        explicit SDecimation(CParameterList* poOwner);
        CBoundedFloatParam fMaxError;
        CBoundedFloatParam fReductionPercent;
    };

    bool bExport(const CDensityInstance& oInstance, const QString& strFileName, const SMeshing& oMeshing,
                 IYActionProgress* poProgress) const;

    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
    TParam<QString> m_strFileName{this, ExportParameters::oOutputFile()};
    const SMeshExportRow& m_oRow;
    std::optional<SDecimation> m_oDecimation;
};

} // namespace Kv
