#pragma once

// The import of model files: meshes (STL, OBJ), the engine's own mesh and lattice archives,
// DXF lines, lattice XML and point files, chosen by the file's suffix.

#include "Framework/ChoiceParameters.h"
#include "Framework/OnDemandParameter.h"
#include "Framework/SharedChoice.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

class CAssembly;

class COpenModelFile : public TTypedShaper<COpenModelFile>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_CREATION; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // The path the import reads: the given one when a file exists there, else the file of
    // the same name in the script folder when there is one there.
    static QString strResolvePath(const QString& strPath);

protected:
    // An empty file name fails without a message of its own.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // A mesh file read with the call's repair policies and checked; null after the message
    // (or on an abort). The voxelization bias is read with the policies.
    std::shared_ptr<CAssembly> poReadMeshFile(const QString& strPath, const CCall& oCall,
                                              IYActionProgress* poProgress, float& fBias) const;

    using TOnDemandText = TOnDemand<TParam<QString>>;

    TParam<QString> m_strFileName{
        this, SFile{QStringLiteral("strFileName"), YTr("Model"), QString(), QString(), QString(), false},
        SDocLine{YTr("the name of the file to be loaded.")}};
    // The policies and the bias: read for mesh files only, never for archives or lattices.
    TOnDemandText m_strOpenMeshPolicy{
        this,
        oSharedChoice<COpenMeshPolicyParameter>(QStringLiteral("strOpenMeshPolicy"), YTr("Open Mesh Policy"),
                                                QStringLiteral("keep")),
        SDocLine{YTr("what should be done with non-watertight (open) meshes. The options are `strict`, "
                     "`reject`, `closefuzzy`, `fuzzy`, `keep` and `close`.")}};
    TOnDemandText m_strNonManifoldPolicy{
        this,
        oSharedChoice<CNonManifoldMeshPolicyParameter>(QStringLiteral("strNonManifoldPolicy"),
                                                       YTr("Non-Manifold Policy"), QStringLiteral("keep")),
        SDocLine{YTr("what should happen with non-manifold meshes. The "
                     "options are `reject`, `keep` and `fuzzy`.")}};
    TOnDemand<TParam<float>> m_fVoxelizationBias{
        this,
        SFloatSlider{QStringLiteral("fVoxelizationBias"), YTr("Voxelization bias"), 0.0f, -1.0f, 1.0f, 1,
                     QString()},
        SDocLine{YTr("bias (offset) to be applied during voxelization. "
                     "Positive values mean out, negative in. A positive "
                     "bias is required for correct voxelization of open "
                     "meshes.")}};
    // Offered on the panel; the import does not read it (the mesh reader welds its own way).
    TOnDemandText m_strWeldingMode{
        this,
        oSharedChoice<CWeldingModeParameter>(QStringLiteral("strWeldingMode"), YTr("Welding Mode"),
                                             QStringLiteral("edge")),
        SDocLine{
            YTr("algorithm used for welding (de-duplication). Can be left blank. The options are `vertex` "
                "and `edge`, where vertex is more aggressive.")}};
    TOnDemandText m_strCavityPolicy{
        this,
        oSharedChoice<CCavityPolicyParameter>(QStringLiteral("strCavityPolicy"), YTr("Cavity Policy"),
                                              QStringLiteral("heuristic")),
        SDocLine{YTr("How cavities are treated. Options are `fill`, `normals` and `heuristic` (default).")}};
};

} // namespace Kv
