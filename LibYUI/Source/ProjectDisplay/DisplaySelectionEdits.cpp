// Edits of the "Selection." variables that the app's panels show: moving, sizing, scaling,
// turning, thickening and re-orienting the selected objects, and the scale sliders'
// previews on the displayed transforms. Each edit tells the app what it changed; an edit
// that changes nothing writes the real value back without notifying anyone.

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Math/VectorFromString.h"
#include "Mesh/AlignmentHeuristic.h"
#include "Mesh/Assembly.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Transform/AutoOrientation.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

IProjectView::TPreviewList aSelectedAndClones(const IProjectView& oProject)
{
    IProjectView::TPreviewList a;
    oProject.FindSelectedAndClones(a);
    return a;
}

// The one factor of a clamped uniform vector: growing takes the smallest, shrinking the
// largest component.
float fUniformChoice(float g, const TY3Vector<float>& f)
{
    if (g > 1)
        return std::min({f.x, f.y, f.z});
    if (g < 1)
        return std::max({f.x, f.y, f.z});
    return g;
}

// The clamped uniform factor that makes the scale s read v percent.
float fUniformFactor(CProjectDisplay& o, float v, float s)
{
    const float g = v * 0.01f / s;
    TY3Vector<float> c(g, g, g);
    o.ClampScaleFactors(c);
    return fUniformChoice(g, c);
}

// An edit that changed nothing: the variable shows the real value again, and no one is told.
void WriteBack(CProjectDisplay& o, YVariable& oVariable, double d)
{
    oVariable.SetValue(d, false);
    o.RequestRepaint();
}

// One edit of a "Selection." variable: the display, the variable, the edit's axis and the
// value it was given.
struct SEdit
{
    CProjectDisplay& o;
    YVariable& oVariable;
    int k;
    float v;
};

// Moves the selected objects so that their box's centre (x, y) or bottom (z, not below the
// plate) is at the value.
void EditPosition(const SEdit& e)
{
    TY3Vector<float> d(0, 0, 0);
    if (e.k < 2)
        d[e.k] = e.v - e.o.m_oSelectionBox.vecCenter()[e.k];
    else
        d.z = std::max(0.0f, e.v) - e.o.m_oSelectionBox.vecMin.z;
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(e.o.oProjectView()))
    {
        if (!po->bSelected())
            continue;
        po->SetPostOffset(po->vecPostOffset() + d, 0);
        DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
}

// The bias of the thickening the material gives for the chosen thickness (none when
// thickening is off), told to the app for every selected object.
void EditThickening(const SEdit& e)
{
    IProjectView& oProject = e.o.oProjectView();
    float fBias = 0;
    YEnvironment& oGlobal = YEnvironment::oGlobal();
    const auto poThickening = oGlobal.poVariable(QStringLiteral("Selection.Thickening"), true);
    if (poThickening && poThickening->strValue().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    {
        const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial();
        const TY3Vector<float> t =
            poMaterial ? poMaterial->vecThickening(oProject.strPrintingProfile(), oProject.dLayerThickness())
                       : TY3Vector<float>(0.25f, 0.5f, 0.75f);
        const auto poThickness = oGlobal.poVariable(QStringLiteral("Selection.Thickness"), true);
        const double i = std::floor((poThickness ? poThickness->oValue(0).dNumber : 0.0) + 0.5);
        if (i >= 0 && i <= 2)
            fBias = t[int(i)];
    }
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(e.o.oProjectView()))
        DisplayCallbacks::Send(QStringLiteral("OnBiasChanged"),
                               {DisplayCallbacks::strIndex(*po), DisplayCallbacks::strNumber(fBias)});
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
}

// The factor that makes the selection's final size on the axis the value: the size counts
// the material's shrinkage compensation, the part of it that is not the unbiased size stays.
// False when the selection has no extent there (the variable is written back then).
bool bSizeFactor(const SEdit& e, float& g)
{
    IProjectView& oProject = e.o.oProjectView();
    const TY3Vector<float>& F = e.o.m_vecSelectionSize;
    const TY3Vector<float>& U = e.o.m_vecSelectionUnbiasedSize;
    TY3Vector<float> s(1, 1, 1), vecRead(1, 1, 1);
    if (const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial())
        if (bYVectorFromString(poMaterial->strGetProperty(QStringLiteral("shrinkageCompensation"), QString(),
                                                          oProject.strPrintingProfile(),
                                                          oProject.dLayerThickness()),
                               &vecRead))
            s = vecRead;
    const float b = F[e.k] * s[e.k] - U[e.k];
    if (!(std::fabs(F[e.k] - b) > 1e-12f))
    {
        WriteBack(e.o, e.oVariable, double(F[e.k]));
        return false;
    }
    g = (e.v - b) / (F[e.k] - b);
    return true;
}

// The size on one axis: the selected objects scale along it alone.
void EditSize(const SEdit& e)
{
    float g = 1;
    if (!bSizeFactor(e, g))
        return;
    TY3Vector<float> f(1, 1, 1);
    f[e.k] = g;
    e.o.ClampScaleFactors(f);
    if ((f - TY3Vector<float>(1, 1, 1)).rLengthSqr() < 1e-6f)
    {
        WriteBack(e.o, e.oVariable, double(e.o.m_vecSelectionSize[e.k]));
        return;
    }
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(e.o.oProjectView()))
    {
        po->SetScale(po->vecScale().vecScaled(f), 0);
        DisplayCallbacks::SendScaleChanged(*po);
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
}

// The size on one axis with the others linked: the selection scales uniformly.
void EditLinkedSize(const SEdit& e)
{
    float g = 1;
    if (!bSizeFactor(e, g))
        return;
    TY3Vector<float> c(g, g, g);
    e.o.ClampScaleFactors(c);
    const float h = fUniformChoice(g, c);
    if (std::fabs(1 - h) >= 1e-6f)
        e.o.ScaleSelection(h, false, 0);
    else
        WriteBack(e.o, e.oVariable, double(e.o.m_vecSelectionSize[e.k]));
}

// The uniform scale in percent.
void EditScale(const SEdit& e)
{
    const float g = fUniformFactor(e.o, e.v, e.o.m_fSelectionScale);
    if (std::fabs(1 - g) >= 1e-6f)
        e.o.ScaleSelection(g, false, 0);
    else
        WriteBack(e.o, e.oVariable, double(e.o.m_fSelectionScale) * 100);
}

// The rotation about one axis (degrees, kept within a turn): the selection turns by the
// change.
void EditRotation(const SEdit& e)
{
    const float r = std::fmod(e.v, 360.0f);
    e.oVariable.SetValue(double(r), false);
    TY3Vector<float> d(0, 0, 0);
    d[e.k] = r - e.o.m_vecSelectionRotation[e.k];
    e.o.m_vecSelectionRotation[e.k] = r;
    if (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f)
        return;
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(e.o.oProjectView()))
    {
        po->SetRotation(po->vecRotation() + d, 0);
        DisplayCallbacks::Send(QStringLiteral("OnRotationChanged"),
                               {DisplayCallbacks::strIndex(*po), DisplayCallbacks::strNumber(d.x),
                                DisplayCallbacks::strNumber(d.y), DisplayCallbacks::strNumber(d.z)});
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
}

// The turn about Z after the recipe: the selected objects turn by the change.
void EditPostRecipeRotation(const SEdit& e)
{
    const float d = e.v - e.o.m_fSelectionPostRecipeRotation;
    e.o.m_fSelectionPostRecipeRotation = e.v;
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(e.o.oProjectView()))
    {
        if (!po->bSelected())
            continue;
        po->SetPostZRotation(po->fPostZRotation() + d, 0);
        DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
}

// An orientation by name ("auto": the project's heuristic): each selected assembly turns to
// it, keeping its footprint's centre and its bottom.
void EditOrientation(const SEdit& e)
{
    IProjectView& oProject = e.o.oProjectView();
    e.o.m_strSelectionOrientation = e.oVariable.strValue();
    const int h = e.o.m_strSelectionOrientation.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0
                      ? int(oProject.eAlignmentHeuristic())
                      : int(eAlignmentHeuristicFromString(e.o.m_strSelectionOrientation));
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(e.o.oProjectView()))
    {
        auto* poInstance = dynamic_cast<CAssemblyInstance*>(po.get());
        if (!poInstance || !poInstance->poAssembly())
            continue;
        CAssembly* poAssembly = poInstance->poAssembly().get();
        ComputeAutoOrientation(poAssembly, unsigned(h));
        const TYAxisAlignedBox<float> B0 = po->oPostFinalBBox();
        const TY3Vector<float> R0 = po->vecRotation();
        const TY3Vector<float> R1 = poAssembly->vecAlignmentRotation(h);
        po->SetRotation(R1, 0);
        const TYAxisAlignedBox<float> B1 = po->oPostFinalBBox();
        const TY3Vector<float> p = po->vecPostOffset();
        po->SetPostOffset({B0.vecCenter().x + p.x - B1.vecCenter().x,
                           B0.vecCenter().y + p.y - B1.vecCenter().y, B0.vecMin.z + p.z - B1.vecMin.z},
                          0);
        const TY3Vector<float> d = R1 - R0;
        DisplayCallbacks::Send(QStringLiteral("OnRotationChanged"),
                               {DisplayCallbacks::strIndex(*po), DisplayCallbacks::strNumber(d.x),
                                DisplayCallbacks::strNumber(d.y), DisplayCallbacks::strNumber(d.z)});
        DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("0"));
    }
    DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
}

// The edits by variable name (compared case-insensitively). The scale sliders also preview
// their temporary values; their final values per axis change nothing by themselves.
struct SEditKind
{
    const char* szName;
    int k;
    void (*pfnApply)(const SEdit&);
    bool bScale;
};

const SEditKind aEditKinds[] = {
    {"Selection.Position.X", 0, EditPosition, false},
    {"Selection.Position.Y", 1, EditPosition, false},
    {"Selection.Elevation", 2, EditPosition, false},
    {"Selection.Thickening", 0, EditThickening, false},
    {"Selection.Thickness", 0, EditThickening, false},
    {"Selection.Size.X", 0, EditSize, false},
    {"Selection.Size.Y", 1, EditSize, false},
    {"Selection.Size.Z", 2, EditSize, false},
    {"Selection.SizeLinked.X", 0, EditLinkedSize, false},
    {"Selection.SizeLinked.Y", 1, EditLinkedSize, false},
    {"Selection.SizeLinked.Z", 2, EditLinkedSize, false},
    {"Selection.Scale", -1, EditScale, true},
    {"Selection.Scale.X", 0, nullptr, true},
    {"Selection.Scale.Y", 1, nullptr, true},
    {"Selection.Scale.Z", 2, nullptr, true},
    {"Selection.Rotation.X", 0, EditRotation, false},
    {"Selection.Rotation.Y", 1, EditRotation, false},
    {"Selection.Rotation.Z", 2, EditRotation, false},
    {"Selection.PostRecipeRotation", 0, EditPostRecipeRotation, false},
    {"Selection.Orientation", 0, EditOrientation, false},
};

const SEditKind* poEditKind(const QString& strName)
{
    for (const SEditKind& o : aEditKinds)
        if (strName.compare(QLatin1String(o.szName), Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

} // namespace

void CProjectDisplay::ClampScaleFactors(TY3Vector<float>& f)
{
    IProjectView& oProject = oProjectView();
    const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter();
    const TY3Vector<float> V = poPrinter ? poPrinter->m_vecPrintVolume : TY3Vector<float>(200, 200, 200);
    TY3Vector<float> vecLower(0, 0, 0);
    {
        const auto poAccess = oProject.poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
        {
            if (!po)
                continue;
            const TY3Vector<float> D = po->oDataBBox().vecSize(), S = po->vecScale();
            for (int k = 0; k < 3; ++k)
            {
                // An object flat along an axis (or with no data) cannot be held at a size
                // there: it sets no bound on that axis.
                const double dExtent = double(D[k]) * double(S[k]);
                if (!(std::fabs(dExtent) > 1e-12) || !std::isfinite(dExtent))
                    continue;
                vecLower[k] = std::max(vecLower[k], float(1.0 / dExtent));
                vecLower[k] = std::min(vecLower[k], float(2.0 * double(V[k]) / dExtent));
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        f[k] = std::min(std::max(f[k], vecLower[k]), 1e6f);
}

bool CProjectDisplay::bReceiveSelectionEdit(YBroadcaster::EMessage eMessage, YVariable& oVariable)
{
    const SEditKind* poKind = poEditKind(oVariable.strName());
    if (!poKind)
        return false;
    const bool bTemp = eMessage == YBroadcaster::eTempValueChanged;
    if (bTemp ? !poKind->bScale : eMessage != YBroadcaster::eValueChanged)
        return true;
    // The edit runs where the display's state lives; the variable is found again there.
    const QString strName = oVariable.strName();
    if (bPostToGUIThread(
            [strName, eMessage](CProjectDisplay& o)
            {
                if (const auto po = YEnvironment::oGlobal().poVariable(strName, false))
                    o.bReceiveSelectionEdit(eMessage, *po);
            }))
        return true;
    const float v =
        float(bTemp ? (oVariable.vecTempValues().empty() ? 0.0 : oVariable.vecTempValues()[0].dNumber)
                    : oVariable.oValue(0).dNumber);
    // Without a reference scale (nothing selected yet) there is no factor to take.
    if (poKind->bScale &&
        !(std::fabs(poKind->k < 0 ? m_fSelectionScale : m_vecSelectionScale[poKind->k]) > 1e-12f))
        return true;
    if (bTemp)
        PreviewSelectionScale(oVariable, poKind->k, v);
    else if (poKind->pfnApply)
        poKind->pfnApply({*this, oVariable, poKind->k, v});
    return true;
}

void CProjectDisplay::PreviewSelectionScale(YVariable& oVariable, int k, float v)
{
    TY3Vector<float> f(1, 1, 1);
    double t = 0;
    if (k < 0)
    {
        const float g = fUniformFactor(*this, v, m_fSelectionScale);
        f = {g, g, g};
        t = double(g) * double(m_fSelectionScale) * 100;
    }
    else
    {
        f[k] = v * 0.01f / m_vecSelectionScale[k];
        ClampScaleFactors(f);
        t = double(f[k]) * double(m_vecSelectionScale[k]) * 100;
    }
    ++m_iOwnVariableWrites;
    oVariable.SetTempValue(t, true);
    --m_iOwnVariableWrites;
    if (k < 0 ? std::fabs(1 - f.x) < 1e-6f : (f - TY3Vector<float>(1, 1, 1)).rLengthSqr() < 1e-6f)
        f = {1, 1, 1};
    for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones(oProjectView()))
    {
        const CGeometryInstance::STransform o = po->oTransform();
        po->SetDisplayScale(f.vecScaled(o.vecScale));
        // The post offsets grow about the plate origin, the bottom stays where it is; x and
        // y move from the object's own position.
        const float fBottom = po->oBiasedBBox().vecMin.z;
        const TY3Vector<float> p(o.vecPosition.x + (f.x - 1) * o.vecPostOffset.x,
                                 o.vecPosition.y + (f.y - 1) * o.vecPostOffset.y,
                                 (o.vecPosition.z - fBottom) * f.z + fBottom);
        po->SetDisplayPosition(p, true);
    }
    Invalidate();
}

} // namespace Kv
