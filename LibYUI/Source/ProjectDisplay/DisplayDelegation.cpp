/*
 * Lets code below the user interface reach the project display through four functions that
 * Install() registers with UIDelegation and Uninstall() replaces by null. The elements are looked
 * up anew on the GUI thread rather than kept between calls. Called from another thread, renders,
 * coloured previews and the colour bar wait for that lookup, while a density is only posted. A
 * render then waits a second time, on the caller's own thread, until the GUI thread has painted.
 */
#include "ProjectDisplay/DisplayDelegation.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Project/ProjectView.h"
#include "Project/UIDelegation.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "RootElement.h"
#include "Runtime/ActionProgress.h"
#include "Simulation/ResultDelegationHooks.h"
#include "Undo/NullProgress.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <stdexcept>

namespace Kv::DisplayDelegation
{

namespace
{

// Kept apart from the null pointer so that PreviewColoredMesh can tell a missing element from one
// of another class.
enum class ELookup
{
    eFound,
    eMissing,
    eOtherKind
};

// Runs the function on the GUI thread and waits for it; at once there. Nothing without an
// application.
void RunOnGUIThread(const std::function<void()>& fn)
{
    QCoreApplication* poApp = QCoreApplication::instance();
    if (!poApp)
        return;
    // A blocking queued call to the current thread would wait for itself forever, hence the direct
    // call.
    if (QThread::currentThread() == poApp->thread())
        fn();
    else
        QMetaObject::invokeMethod(poApp, fn, Qt::BlockingQueuedConnection);
}

// The element "ProjectDisplay" under the root; GUI thread.
std::shared_ptr<CProjectDisplay> pxLookUp(ELookup* peLookup)
{
    *peLookup = ELookup::eMissing;
    YRootElement* poRoot = YRootElement::m_poRoot;
    YElement* poElement = poRoot ? poRoot->poFindElement(QStringLiteral("ProjectDisplay")) : nullptr;
    if (!poElement)
        return nullptr;
    auto* poDisplay = dynamic_cast<CProjectDisplay*>(poElement);
    if (!poDisplay)
    {
        *peLookup = ELookup::eOtherKind;
        return nullptr;
    }
    *peLookup = ELookup::eFound;
    // The shared pointer keeps the display alive while the caller uses it on another thread.
    return poDisplay->pxSelf();
}

// The display, looked up on the GUI thread from any thread.
std::shared_ptr<CProjectDisplay> pxFindDisplay(ELookup* peLookup = nullptr)
{
    ELookup e = ELookup::eMissing;
    std::shared_ptr<CProjectDisplay> px;
    // Capturing by reference works because the call returns only after the lambda has run, or
    // without running it at all; px then stays null.
    RunOnGUIThread([&] { px = pxLookUp(&e); });
    if (peLookup)
        *peLookup = e;
    return px;
}

// True means that a display was found, not that it was rendered: a failed render shows as a null
// oImage.
bool bRenderView(QImage& oImage, int nWidth, int nHeight)
{
    const std::shared_ptr<CProjectDisplay> px = pxFindDisplay();
    if (!px)
        return false;
    // On the calling thread: it waits while the GUI thread paints.
    px->RenderToImage(oImage, nWidth, nHeight);
    return true;
}

void ShowDensity(const std::shared_ptr<CDensityInstance>& poInstance)
{
    // Taken now and captured by value, since the posted lambda can run after this function has
    // returned. A null instance posts a null field.
    std::shared_ptr<CDensityField> poField = poInstance ? poInstance->poField() : nullptr;
    // Callers hold the main result's lock: the display's work is posted, never waited for.
    QCoreApplication* poApp = QCoreApplication::instance();
    if (!poApp)
        return;
    const auto fnShow = [poField]
    {
        ELookup e;
        if (const std::shared_ptr<CProjectDisplay> px = pxLookUp(&e))
            px->ShowDensityField(poField);
    };
    QMetaObject::invokeMethod(poApp, fnShow, Qt::QueuedConnection);
}

} // namespace

void PreviewColoredMesh(const std::vector<std::shared_ptr<CMeshIOData>>& apoMeshes,
                        const Simulation::ColorLookupTable& oTable)
{
    IProjectView& oProject =
        YRootElement::m_poRoot ? YRootElement::m_poRoot->oProjectView() : IProjectView::oProcess();
    // j also counts the skipped meshes, so names and colours stay tied to the positions in
    // apoMeshes; a mesh beyond the table's end gets no colour set here.
    for (std::size_t j = 0; j < apoMeshes.size(); ++j)
    {
        const std::shared_ptr<CMeshIOData>& poMesh = apoMeshes[j];
        if (!poMesh || poMesh->aVertices.empty() || poMesh->aTriangles.empty())
            continue;
        poMesh->SplitIntoSolids(poYNullProgress());
        const std::shared_ptr<CAssembly> poAssembly = CAssembly::poFromMeshData(
            poMesh, QStringLiteral("ColorMesh") + QString::number(j), poYNullProgress(), CAssembly::eOpenMeshKeep,
            CAssembly::eNonManifoldKeep, CAssembly::eCavityHeuristic);
        if (!poAssembly)
            continue;
        auto poInstance = std::make_shared<CAssemblyInstance>(poAssembly);
        poInstance->SetSelectable(false);
        poInstance->SetSelected(false);
        if (j < oTable.colors.size())
        {
            const Simulation::RGB& c = oTable.colors[j];
            poInstance->SetColor(QColor(c.r, c.g, c.b).name());
        }
        oProject.AddPreviewGeometry(poInstance);
        // Starts as eMissing because RunOnGUIThread runs nothing without an application; that case
        // then ends in the first exception. The object has been added to the project by then.
        ELookup e = ELookup::eMissing;
        RunOnGUIThread(
            [&]
            {
                if (const std::shared_ptr<CProjectDisplay> px = pxLookUp(&e))
                    px->SetDisplayMode(0);
            });
        if (e == ELookup::eMissing)
            throw std::runtime_error("Preview failed: cannot locate ProjectDisplay.");
        if (e == ELookup::eOtherKind)
            throw std::runtime_error("Preview failed: internal error while locating ProjectDisplay.");
    }
}

bool bShowColorbar()
{
    bool bFound = false;
    RunOnGUIThread(
        [&]
        {
            YRootElement* poRoot = YRootElement::m_poRoot;
            if (YElement* po = poRoot ? poRoot->poFindByPath(QStringLiteral("ProjectDisplay.Colorbar")) : nullptr)
            {
                po->SetOpacity(1.0f);
                bFound = true;
            }
        });
    return bFound;
}

void Install()
{
    UIDelegation::SetRenderView(&bRenderView);
    UIDelegation::SetShowDensity(&ShowDensity);
    UIDelegation::SetPreviewColoredMesh(&PreviewColoredMesh);
    UIDelegation::SetShowColorbar(&bShowColorbar);
}

void Uninstall()
{
    UIDelegation::SetRenderView(nullptr);
    UIDelegation::SetShowDensity(nullptr);
    UIDelegation::SetPreviewColoredMesh(nullptr);
    UIDelegation::SetShowColorbar(nullptr);
}

} // namespace Kv::DisplayDelegation
