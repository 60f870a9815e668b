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
#include "Project/Project.h"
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

CProject::TPreviewList aSelectedAndClones()
{
    CProject::TPreviewList a;
    CProject::oGlobal().FindSelectedAndClones(a);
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

enum EEdit
{
    eEditPositionX,
    eEditPositionY,
    eEditElevation,
    eEditThickening,
    eEditThickness,
    eEditSizeX,
    eEditSizeY,
    eEditSizeZ,
    eEditSizeLinkedX,
    eEditSizeLinkedY,
    eEditSizeLinkedZ,
    eEditScale,
    eEditScaleX,
    eEditScaleY,
    eEditScaleZ,
    eEditRotationX,
    eEditRotationY,
    eEditRotationZ,
    eEditPostRecipeRotation,
    eEditOrientation,
    eEditNone
};

EEdit eEditOf(const QString& strName)
{
    static const char* const aszNames[] = {"Selection.Position.X",
                                           "Selection.Position.Y",
                                           "Selection.Elevation",
                                           "Selection.Thickening",
                                           "Selection.Thickness",
                                           "Selection.Size.X",
                                           "Selection.Size.Y",
                                           "Selection.Size.Z",
                                           "Selection.SizeLinked.X",
                                           "Selection.SizeLinked.Y",
                                           "Selection.SizeLinked.Z",
                                           "Selection.Scale",
                                           "Selection.Scale.X",
                                           "Selection.Scale.Y",
                                           "Selection.Scale.Z",
                                           "Selection.Rotation.X",
                                           "Selection.Rotation.Y",
                                           "Selection.Rotation.Z",
                                           "Selection.PostRecipeRotation",
                                           "Selection.Orientation"};
    for (int i = 0; i < int(eEditNone); ++i)
        if (strName.compare(QLatin1String(aszNames[i]), Qt::CaseInsensitive) == 0)
            return EEdit(i);
    return eEditNone;
}

} // namespace

void CProjectDisplay::ClampScaleFactors(TY3Vector<float>& f)
{
    CProject& oProject = CProject::oGlobal();
    const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter();
    const TY3Vector<float> V = poPrinter ? poPrinter->m_vecPrintVolume : TY3Vector<float>(200, 200, 200);
    TY3Vector<float> vecLower(0, 0, 0);
    {
        const auto poAccess = oProject.oReadAccessPreviewGeometry(__FILE__, __LINE__);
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
    YVariable* poVariable = &oVariable;
    const EEdit eEdit = eEditOf(poVariable->strName());
    if (eEdit == eEditNone)
        return false;
    const bool bTemp = eMessage == YBroadcaster::eTempValueChanged;
    if (bTemp && eEdit != eEditScale && eEdit != eEditScaleX && eEdit != eEditScaleY && eEdit != eEditScaleZ)
        return true;
    if (!bTemp && eMessage != YBroadcaster::eValueChanged)
        return true;
    // The edit runs where the display's state lives; the variable is found again there.
    const QString strName = poVariable->strName();
    if (bPostToGUIThread(
            [strName, eMessage](CProjectDisplay& o)
            {
                if (const auto po = YEnvironment::oGlobal().poVariable(strName, false))
                    o.bReceiveSelectionEdit(eMessage, *po);
            }))
        return true;

    const float v =
        float(bTemp ? (poVariable->vecTempValues().empty() ? 0.0 : poVariable->vecTempValues()[0].dNumber)
                    : poVariable->oValue(0).dNumber);
    CProject& oProject = CProject::oGlobal();
    const TY3Vector<float>& F = m_vecSelectionSize;
    const TY3Vector<float>& U = m_vecSelectionUnbiasedSize;
    const auto fnWriteBack = [this, poVariable](double d)
    {
        poVariable->SetValue(d, false);
        RequestRepaint();
    };

    // Without a reference scale (nothing selected yet) there is no factor to take.
    if ((eEdit == eEditScale && !(std::fabs(m_fSelectionScale) > 1e-12f)) ||
        (eEdit >= eEditScaleX && eEdit <= eEditScaleZ &&
         !(std::fabs(m_vecSelectionScale[eEdit - eEditScaleX]) > 1e-12f)))
        return true;
    if (bTemp)
    {
        TY3Vector<float> f(1, 1, 1);
        double t = 0;
        bool bUniform = eEdit == eEditScale;
        if (bUniform)
        {
            float g = v * 0.01f / m_fSelectionScale;
            TY3Vector<float> c(g, g, g);
            ClampScaleFactors(c);
            g = fUniformChoice(g, c);
            f = {g, g, g};
            t = double(g) * double(m_fSelectionScale) * 100;
        }
        else
        {
            const int k = eEdit - eEditScaleX;
            f[k] = v * 0.01f / m_vecSelectionScale[k];
            ClampScaleFactors(f);
            t = double(f[k]) * double(m_vecSelectionScale[k]) * 100;
        }
        ++m_iOwnVariableWrites;
        poVariable->SetTempValue(t, true);
        --m_iOwnVariableWrites;
        if (bUniform ? std::fabs(1 - f.x) < 1e-6f : (f - TY3Vector<float>(1, 1, 1)).rLengthSqr() < 1e-6f)
            f = {1, 1, 1};
        for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
        {
            const CGeometryInstance::STransform o = po->oTransform();
            po->SetDisplayScale(f.vecScaled(o.vecScale));
            // The post offsets grow about the plate origin, the bottom stays where it is;
            // x and y move from the object's own position.
            const float fBottom = po->oBiasedBBox().vecMin.z;
            const TY3Vector<float> p(o.vecPosition.x + (f.x - 1) * o.vecPostOffset.x,
                                     o.vecPosition.y + (f.y - 1) * o.vecPostOffset.y,
                                     (o.vecPosition.z - fBottom) * f.z + fBottom);
            po->SetDisplayPosition(p, true);
        }
        Invalidate();
        return true;
    }

    switch (eEdit)
    {
    case eEditPositionX:
    case eEditPositionY:
    case eEditElevation:
    {
        TY3Vector<float> d(0, 0, 0);
        if (eEdit == eEditPositionX)
            d.x = v - m_oSelectionBox.vecCenter().x;
        else if (eEdit == eEditPositionY)
            d.y = v - m_oSelectionBox.vecCenter().y;
        else
            d.z = std::max(0.0f, v) - m_oSelectionBox.vecMin.z;
        for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
        {
            if (!po->bSelected())
                continue;
            po->SetPostOffset(po->vecPostOffset() + d, 0);
            DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
        }
        DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
        break;
    }
    case eEditThickening:
    case eEditThickness:
    {
        float fBias = 0;
        YEnvironment& oGlobal = YEnvironment::oGlobal();
        const auto poThickening = oGlobal.poVariable(QStringLiteral("Selection.Thickening"), true);
        if (poThickening && poThickening->strValue().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        {
            const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial();
            const TY3Vector<float> t = poMaterial ? poMaterial->vecThickening(oProject.strPrintingProfile(),
                                                                              oProject.dLayerThickness())
                                                  : TY3Vector<float>(0.25f, 0.5f, 0.75f);
            const auto poThickness = oGlobal.poVariable(QStringLiteral("Selection.Thickness"), true);
            const double i = std::floor((poThickness ? poThickness->oValue(0).dNumber : 0.0) + 0.5);
            if (i >= 0 && i <= 2)
                fBias = t[int(i)];
        }
        for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
            DisplayCallbacks::Send(QStringLiteral("OnBiasChanged"),
                                   {DisplayCallbacks::strIndex(*po), DisplayCallbacks::strNumber(fBias)});
        DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
        break;
    }
    case eEditSizeX:
    case eEditSizeY:
    case eEditSizeZ:
    case eEditSizeLinkedX:
    case eEditSizeLinkedY:
    case eEditSizeLinkedZ:
    {
        const bool bLinked = eEdit >= eEditSizeLinkedX;
        const int k = bLinked ? eEdit - eEditSizeLinkedX : eEdit - eEditSizeX;
        TY3Vector<float> s(1, 1, 1), vecRead(1, 1, 1);
        if (const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial())
            if (bYVectorFromString(poMaterial->strGetProperty(QStringLiteral("shrinkageCompensation"),
                                                              QString(), oProject.strPrintingProfile(),
                                                              oProject.dLayerThickness()),
                                   &vecRead))
                s = vecRead;
        const float b = F[k] * s[k] - U[k];
        // A selection without extent on the axis cannot be sized along it.
        if (!(std::fabs(F[k] - b) > 1e-12f))
        {
            fnWriteBack(double(F[k]));
            break;
        }
        const float g = (v - b) / (F[k] - b);
        if (bLinked)
        {
            TY3Vector<float> c(g, g, g);
            ClampScaleFactors(c);
            const float h = fUniformChoice(g, c);
            if (std::fabs(1 - h) >= 1e-6f)
                ScaleSelection(h, false, 0);
            else
                fnWriteBack(double(F[k]));
            break;
        }
        TY3Vector<float> f(1, 1, 1);
        f[k] = g;
        ClampScaleFactors(f);
        if ((f - TY3Vector<float>(1, 1, 1)).rLengthSqr() >= 1e-6f)
        {
            for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
            {
                po->SetScale(po->vecScale().vecScaled(f), 0);
                DisplayCallbacks::SendScaleChanged(*po);
            }
            DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
        }
        else
            fnWriteBack(double(F[k]));
        break;
    }
    case eEditScale:
    {
        float g = v * 0.01f / m_fSelectionScale;
        TY3Vector<float> c(g, g, g);
        ClampScaleFactors(c);
        g = fUniformChoice(g, c);
        if (std::fabs(1 - g) >= 1e-6f)
            ScaleSelection(g, false, 0);
        else
            fnWriteBack(double(m_fSelectionScale) * 100);
        break;
    }
    case eEditRotationX:
    case eEditRotationY:
    case eEditRotationZ:
    {
        const int k = eEdit - eEditRotationX;
        const float r = std::fmod(v, 360.0f);
        poVariable->SetValue(double(r), false);
        TY3Vector<float> d(0, 0, 0);
        d[k] = r - m_vecSelectionRotation[k];
        m_vecSelectionRotation[k] = r;
        if (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f)
            break;
        for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
        {
            po->SetRotation(po->vecRotation() + d, 0);
            DisplayCallbacks::Send(QStringLiteral("OnRotationChanged"),
                                   {DisplayCallbacks::strIndex(*po), DisplayCallbacks::strNumber(d.x),
                                    DisplayCallbacks::strNumber(d.y), DisplayCallbacks::strNumber(d.z)});
        }
        DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
        break;
    }
    case eEditPostRecipeRotation:
    {
        const float d = v - m_fSelectionPostRecipeRotation;
        m_fSelectionPostRecipeRotation = v;
        for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
        {
            if (!po->bSelected())
                continue;
            po->SetPostZRotation(po->fPostZRotation() + d, 0);
            DisplayCallbacks::SendLayoutChanged(*po, QStringLiteral("1"));
        }
        DisplayCallbacks::Send(QStringLiteral("OnObjectsChanged"));
        break;
    }
    case eEditOrientation:
    {
        m_strSelectionOrientation = poVariable->strValue();
        const int h = m_strSelectionOrientation.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0
                          ? int(oProject.eAlignmentHeuristic())
                          : int(eAlignmentHeuristicFromString(m_strSelectionOrientation));
        for (const std::shared_ptr<CGeometryInstance>& po : aSelectedAndClones())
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
            // The object keeps its footprint's centre and its bottom.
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
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace Kv
