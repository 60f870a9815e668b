// The selection as the display sees it: the objects' own selected flags. Selecting and
// deselecting objects (telling the app each change), scaling the selection as a group, and
// the summary published in the "Selection." variables for the app's panels.

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "Mesh/AlignmentHeuristic.h"
#include "Mesh/Assembly.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

namespace
{

// Equal rotations; with the z layout only X and Y count, and a's Z must be whole quarter turns.
bool bOrientationEqual(const TY3Vector<float>& a, const TY3Vector<float>& b, bool bZLayout)
{
    // The limit is on the squared distance, so rotations less than about 0.001 degrees apart are
    // equal.
    if (!bZLayout)
        return (a - b).rLengthSqr() < 1e-6f;
    // A Z of 180 passes, 45 does not; b.z is not looked at.
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 1e-6f && std::fabs(std::fmod(a.z, 90.0f)) <= 1e-6f;
}

// Sets the value with notification, which is why PublishSelectionSummary raises
// m_iOwnVariableWrites around these calls. A variable that is not found is passed over.
void Publish(const char* szName, double d)
{
    if (const auto po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true))
        po->SetValue(d, true);
}

void Publish(const char* szName, const QString& str)
{
    if (const auto po = YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true))
        po->SetValue(str, true);
}

// The material's thickening preset (0, 1, 2) nearest to the bias; a tie takes the middle one,
// then the thin one.
int iThicknessPreset(const IProjectView& oProject, float fBias)
{
    const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial();
    const TY3Vector<float> p =
        poMaterial ? poMaterial->vecThickening(QString(), 0) : TY3Vector<float>(0.25f, 0.5f, 0.75f);
    const float d0 = std::fabs(p.x - fBias), d1 = std::fabs(p.y - fBias), d2 = std::fabs(p.z - fBias);
    // With presets 0.25, 0.5 and 0.75, a bias of 0.3 gives the distances 0.05, 0.2 and 0.45 and so
    // preset 0; 0.375 lies as near to the first as to the second and gives 1.
    if (d1 > d0)
        return d2 > d0 ? 0 : 2;
    return d2 >= d1 ? 1 : 2;
}

} // namespace

// nPosition indexes the preview list, not the selection; a position past the end or an empty slot
// reads as not selected.
bool CProjectDisplay::bIsObjectSelected(unsigned int nPosition) const
{
    const auto poAccess = oProjectView().poReadPreviews(__FILE__, __LINE__);
    const IProjectView::TPreviewList& a = poAccess->aPreviewGeometry();
    return nPosition < a.size() && a[nPosition] && a[nPosition]->bSelected();
}

// Sets the flag on the selectable objects where it differs and reports each of them. Called off
// the GUI thread, it only posts itself there and returns.
void CProjectDisplay::SetSelectionOfAll(bool bSelect)
{
    if (bPostToGUIThread([bSelect](CProjectDisplay& o) { o.SetSelectionOfAll(bSelect); }))
        return;
    bool bChanged = false;
    {
        const auto poAccess = oProjectView().poReadPreviews(__FILE__, __LINE__);
        for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
        {
            if (!po || !po->bSelectable() || po->bSelected() == bSelect)
                continue;
            DisplayCallbacks::Send(
                QStringLiteral("OnObjectSelected"),
                {DisplayCallbacks::strIndex(*po), bSelect ? QStringLiteral("1") : QStringLiteral("0")});
            po->SetSelected(bSelect);
            bChanged = true;
        }
    }
    // The read access is released by now; UpdateSelectionSummary takes its own.
    if (bChanged)
        UpdateSelectionSummary();
}

// Names an object's rotation by trying, in order, the name already shown, the object's own
// alignment and no rotation, before calling it custom. Objects without an assembly give an empty
// string, which UpdateSelectionSummary does not count as a differing orientation.
QString CProjectDisplay::strOrientationName(const std::shared_ptr<CGeometryInstance>& po, bool bZLayout,
                                            const QString& strCurrent)
{
    auto* poInstance = dynamic_cast<CAssemblyInstance*>(po.get());
    if (!po || po->eType() != CGeometryInstance::TYPE_ASSEMBLY || !poInstance || !poInstance->poAssembly())
        return QString();
    CAssembly& oAssembly = *poInstance->poAssembly();
    const TY3Vector<float> vecRotation = po->vecRotation();
    // Trying the current name first keeps it steady when several heuristics lead to the same
    // rotation. Nothing is computed here: an alignment not yet computed does not match.
    if (!strCurrent.isEmpty())
    {
        const int h = eAlignmentHeuristicFromString(strCurrent);
        if (oAssembly.bAlignmentComputed(h) &&
            bOrientationEqual(oAssembly.vecAlignmentRotation(h), vecRotation, bZLayout))
            return strCurrent;
    }
    if (bOrientationEqual(vecRotation, po->vecDataRotation(vecRotation), bZLayout))
        return strAlignmentHeuristic(poInstance->eAlignment());
    if (bOrientationEqual(vecRotation, {0, 0, 0}, bZLayout))
        return QStringLiteral("none");
    return YTr("Custom Orientation");
}

void CProjectDisplay::OnActiveProjectChanged()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.OnActiveProjectChanged(); }))
        return;
    RequestLayout();
    UpdateSelectionSummary();
    ProjectChanged(true);
}

// Goes once through the selected objects, gathering boxes, sizes, key and orientation, then
// compares them with what the previous call left in the members to carry the scales on. The old
// key and the old unbiased size must therefore stay untouched until their last use below.
void CProjectDisplay::UpdateSelectionSummary()
{
    if (bPostToGUIThread([](CProjectDisplay& o) { o.UpdateSelectionSummary(); }))
        return;
    // Looked up every time: a kept pointer would outlive a slider that a new UI replaced.
    m_poThicknessSlider = poFindByPath(QStringLiteral("$Root.ThicknessSlider"));
    IProjectView& oProject = oProjectView();
    m_nSelectedCount = 0;
    m_fMaxThickening = 0;
    m_oSelectionBox = TYAxisAlignedBox<float>();
    m_oSelectionUnbiasedBox = TYAxisAlignedBox<float>();
    TY3Vector<float> vecScale(1, 1, 1), vecRotation(0, 0, 0), vecSize(0, 0, 0), vecUnbiasedSize(0, 0, 0);
    float fPostRotation = 0;
    QString strKey;
    const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter();
    const bool bZLayout = poPrinter && poPrinter->bGetProperty(QStringLiteral("autoLayoutZRotation"), false);
    {
        const auto poAccess = oProject.poReadPreviews(__FILE__, __LINE__);
        bool bFirst = true;
        for (const std::shared_ptr<CGeometryInstance>& po : poAccess->aPreviewGeometry())
        {
            if (!po || !po->bSelected())
                continue;
            if (bFirst)
            {
                bFirst = false;
                const TY3Vector<float> r = po->vecRotation();
                // fmod keeps the sign: 370 becomes 10, -370 becomes -10.
                vecRotation = {std::fmod(r.x, 360.0f), std::fmod(r.y, 360.0f), std::fmod(r.z, 360.0f)};
                fPostRotation = std::fmod(po->fPostZRotation(), 360.0f);
                vecScale = po->vecScale();
                m_oSelectionUnbiasedBox = po->oPostUnbiasedBBox();
                m_oSelectionBox = po->oPostFinalBBox();
                // A single object shows the size of its own boxes, a group that of the united Post
                // boxes.
                vecUnbiasedSize = po->oUnbiasedBBox().vecSize();
                vecSize = po->oFinalBBox().vecSize();
                m_strSelectionOrientation = strOrientationName(po, bZLayout, m_strSelectionOrientation);
            }
            else
            {
                m_oSelectionUnbiasedBox.Include(po->oPostUnbiasedBBox());
                m_oSelectionBox.Include(po->oPostFinalBBox());
                // A group has no common rotation or scale, so it starts from 0 and 1; its scale is
                // then tracked in m_vecSelectionScale.
                vecRotation = {0, 0, 0};
                fPostRotation = 0;
                vecScale = {1, 1, 1};
                vecUnbiasedSize = m_oSelectionUnbiasedBox.vecSize();
                vecSize = m_oSelectionBox.vecSize();
                // Still empty when no earlier object was an assembly; this one then supplies the
                // name. An empty n is ignored further down, so objects without an assembly do not
                // make the orientation vary.
                if (m_strSelectionOrientation.isEmpty())
                    m_strSelectionOrientation = strOrientationName(po, bZLayout, QString());
                else
                {
                    const QString n = strOrientationName(po, bZLayout, m_strSelectionOrientation);
                    if (!n.isEmpty() && n != m_strSelectionOrientation)
                        m_strSelectionOrientation = QStringLiteral("Orientation Varies");
                }
            }
            ++m_nSelectedCount;
            // The key joins the GUIDs in preview order, so the same objects in another order count
            // as a new group.
            strKey += po->oGuid().toString();
            m_fMaxThickening = std::max(m_fMaxThickening, po->fBias());
        }
    }
    const auto bNearZero = [](float f) { return std::fabs(f) <= 1e-6f; };
    // A lone object reports its own scale and takes the other branch every time. For a group, an
    // unbiased width going from 40 to 60 multiplies the tracked scale by 1.5. An empty selection
    // seen twice also lands here, with zero sizes that change nothing.
    if (m_nSelectedCount != 1 && strKey == m_strSelectionKey)
    {
        // The same group again: a size change is tracked as a relative scale. An axis on
        // which the group had no extent gives no ratio.
        for (int k = 0; k < 3; ++k)
            if (!bNearZero(m_vecSelectionUnbiasedSize[k]))
                m_vecSelectionScale[k] *= vecUnbiasedSize[k] / m_vecSelectionUnbiasedSize[k];
    }
    else
    {
        // The gizmo moves at once when nothing was selected before, and over 0.3 otherwise. This
        // reads the old key, so m_strSelectionKey is replaced only afterwards.
        const float fDuration = (strKey != m_strSelectionKey && m_strSelectionKey.isEmpty()) ? 0.0f : 0.3f;
        m_oRotationGizmo.MoveTo(m_oSelectionBox.vecCenter(), fDuration, 0);
        if (strKey != m_strSelectionKey)
            m_strSelectionKey = strKey;
        m_vecSelectionScale = vecScale;
        m_vecSelectionRotation = vecRotation;
        m_fSelectionPostRecipeRotation = fPostRotation;
    }
    if (m_vecSelectionScale.x == m_vecSelectionScale.y && m_vecSelectionScale.x == m_vecSelectionScale.z)
        m_fSelectionScale = m_vecSelectionScale.x;
    else
    {
        // With unequal axis scales the single figure follows the size ratio: going from (10, 20,
        // 30) to (20, 40, 60) doubles it, an uneven change resets it to 1. A former extent of zero
        // gives infinity or NaN, which fails the comparisons and also ends at 1.
        const TY3Vector<float> r(vecUnbiasedSize.x / m_vecSelectionUnbiasedSize.x,
                                 vecUnbiasedSize.y / m_vecSelectionUnbiasedSize.y,
                                 vecUnbiasedSize.z / m_vecSelectionUnbiasedSize.z);
        if (std::fabs(r.y - r.x) < 1e-6f && std::fabs(r.z - r.x) < 1e-6f)
            m_fSelectionScale *= r.x;
        else
            m_fSelectionScale = 1;
    }
    m_vecSelectionSize = vecSize;
    // Stored only now, because the ratios above divide by the previous size.
    m_vecSelectionUnbiasedSize = vecUnbiasedSize;

    PublishSelectionSummary();
    Invalidate();
}

// Writes out the members that UpdateSelectionSummary sets, so it must run after they are complete.
void CProjectDisplay::PublishSelectionSummary()
{
    // The display sets these values itself: their notifications are not edits.
    ++m_iOwnVariableWrites;
    const bool bThickening = std::fabs(m_fMaxThickening) > 1e-6f;
    // Without thickening the middle preset is shown.
    const int iThickness = bThickening ? iThicknessPreset(oProjectView(), m_fMaxThickening) : 1;
    Publish("Selection.Name", QStringLiteral("%1 Models Selected").arg(m_nSelectedCount));
    Publish("Selection.Position.X", double(m_oSelectionBox.vecMin.x + m_oSelectionBox.vecMax.x) / 2);
    Publish("Selection.Position.Y", double(m_oSelectionBox.vecMin.y + m_oSelectionBox.vecMax.y) / 2);
    // The elevation is the bottom of the box, whereas X and Y are its centre; EditPosition reads
    // them back the same way.
    Publish("Selection.Elevation", double(m_oSelectionBox.vecMin.z));
    Publish("Selection.Thickening", bThickening ? QStringLiteral("true") : QStringLiteral("false"));
    if (m_poThicknessSlider)
        m_poThicknessSlider->SetEnabled(bThickening);
    Publish("Selection.Thickness", double(iThickness));
    Publish("Selection.Size.X", double(m_vecSelectionSize.x));
    Publish("Selection.Size.Y", double(m_vecSelectionSize.y));
    Publish("Selection.Size.Z", double(m_vecSelectionSize.z));
    // Both sets show the same sizes and differ in what an edit does: EditSize scales one axis,
    // EditLinkedSize all three.
    Publish("Selection.SizeLinked.X", double(m_vecSelectionSize.x));
    Publish("Selection.SizeLinked.Y", double(m_vecSelectionSize.y));
    Publish("Selection.SizeLinked.Z", double(m_vecSelectionSize.z));
    // Scales are factors here and percent in the variables: 1.5 is published as 150.
    Publish("Selection.Scale.X", double(m_vecSelectionScale.x) * 100);
    Publish("Selection.Scale.Y", double(m_vecSelectionScale.y) * 100);
    Publish("Selection.Scale.Z", double(m_vecSelectionScale.z) * 100);
    Publish("Selection.Scale", double(m_fSelectionScale) * 100);
    Publish("Selection.Rotation.X", double(m_vecSelectionRotation.x));
    Publish("Selection.Rotation.Y", double(m_vecSelectionRotation.y));
    Publish("Selection.Rotation.Z", double(m_vecSelectionRotation.z));
    Publish("Selection.PostRecipeRotation", double(m_fSelectionPostRecipeRotation));
    Publish("Selection.Orientation", m_strSelectionOrientation);
    if (m_bAllowObjectSelection)
        DisplayCallbacks::Send(QStringLiteral("OnSelectionChanged"), {QString::number(m_nSelectedCount)});
    // This is a count, not a flag, so each raise needs its own drop and no return may come between
    // them.
    --m_iOwnVariableWrites;
}

} // namespace Kv
