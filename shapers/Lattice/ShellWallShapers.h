#pragma once

// The side wall of an object's cylindrical shell, unwrapped as ShellLattice unwraps it:
// ShellSolid a solid band of given thickness inside the wall (a density field limited to
// the object), ShellSurface the wall surface offset inward (an open mesh), ShellBoundary the
// wall's lower and upper edges (two lattices of zero-radius polylines).

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Lattice/ShellFootprintParameters.h"
#include "Math/Vector3.h"
#include "Runtime/Translation.h"

#include <memory>

namespace Kv
{

class CMeshIOData;

// The wall's thickness and offset: an edit box of at least 0, which the C# wrapper bounds so.
SFloatEdit oShellWallLength(const QString& strName, const QString& strText);

class CShellSolid : public TTypedShaper<CShellSolid>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

    // Appends three vertices of their own (tagged with their creation index) and one
    // triangle over them; the mesh clean-up welds shared corners later.
    static void AddTriangle(const std::shared_ptr<CMeshIOData>& poMesh, const TY3Vector<float>& a,
                            const TY3Vector<float>& b, const TY3Vector<float>& c);

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poWrap{this, SDensityInput{QStringLiteral("denWrapAround")}};
    // The description names the thickness and the offset before the footprint.
    TParam<float> m_fThickness{this, oShellWallLength(QStringLiteral("fThickness"), YTr("Thickness")),
                               SDocLine{.strText = YTr("the band's thickness, in mm."), .bFirst = true}};
    CShellFootprintParams m_oFootprint{this, CShellFootprintParams::EWording::eBrief};
    // 0 when the call leaves it out.
    TParam<std::optional<float>> m_fOffset{
        this, oShellWallLength(QStringLiteral("fOffset"), YTr("Offset")), SOptional{},
        SDocLine{.strText = YTr("how far inward from the wrapped surface the band's outer face sits, in mm."),
                 .bFirst = true}};
};

class CShellSurface : public TTypedShaper<CShellSurface>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poWrap{this, SDensityInput{QStringLiteral("denWrapAround")}};
    CShellFootprintParams m_oFootprint{this, CShellFootprintParams::EWording::eBrief};
    // Described before the footprint.
    TParam<float> m_fOffset{
        this, oShellWallLength(QStringLiteral("fOffset"), YTr("Offset")),
        SDocLine{.strText = YTr("how far inward from the wrapped surface the ribbon sits, in mm."),
                 .bFirst = true}};
};

class CShellBoundary : public TTypedShaper<CShellBoundary>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CDensityInstance> m_poWrap{this, SDensityInput{QStringLiteral("denWrapAround")}};
    CShellFootprintParams m_oFootprint{this, CShellFootprintParams::EWording::eFull};
    TParam<float> m_fTolerance{
        this,
        SFloatSlider{QStringLiteral("fSimplifyTolerance"), YTr("Simplification tolerance"), 0.02f, 0.0f, 0.5f,
                     2, QString(), 0.0f, 1.0f},
        SDocLine{YTr("silhouette simplification tolerance. Higher values results in fewer "
                     "points being generated.")}};
};

} // namespace Kv
