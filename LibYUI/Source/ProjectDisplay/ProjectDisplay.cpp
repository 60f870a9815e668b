/*
 * Builds a display from its XML element, connects it to the global variables and the project's
 * messages, tears it down, and turns changes into repaint requests. The factory constructs the
 * display, then gives it a weak pointer to itself, and adds the lighting environments from child
 * elements, so the constructor can rely on neither. PostInvalidate may be called on any thread and
 * brings the work to Invalidate on the GUI thread, using that weak pointer when it has to queue.
 */
#include "ProjectDisplay/ProjectDisplay.h"

#include "Project/ProjectView.h"
#include "ProjectDisplay/ImageWidget.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "Viewport/TriangleBatch.h"
#include "VolumeTexture/3DTexture.h"

#include <QCoreApplication>
#include <QOpenGLShaderProgram>
#include <QThread>
#include <QXmlStreamReader>

namespace Kv
{

namespace
{

// The variables the display follows; the first five get their value at every construction.
struct SDisplayVariable
{
    const char* szName;
    // Null means the constructor leaves the variable's present value alone and only registers for
    // its changes.
    const char* szInitial;
};
constexpr SDisplayVariable aDisplayVariables[] = {
    {"ProjectDisplay.DeferredShading", "true"},
    {"ProjectDisplay.FXAA", "true"},
    {"ProjectDisplay.SSAO", "true"},
    {"ProjectDisplay.SSAOBlur", "true"},
    {"ProjectDisplay.ShowErrors", "false"},
    {"ProjectDisplay.EnableSplittingPlane", nullptr},
    {"ProjectDisplay.SplittingPlanePosition", nullptr},
    {"ProjectDisplay.SplittingPlaneDirection", nullptr},
    {"ProjectDisplay.ShowSplittingPlane", nullptr},
    {"Selection.Position.X", nullptr},
    {"Selection.Position.Y", nullptr},
    {"Selection.Elevation", nullptr},
    {"Selection.Thickening", nullptr},
    {"Selection.Thickness", nullptr},
    {"Selection.Size.X", nullptr},
    {"Selection.Size.Y", nullptr},
    {"Selection.Size.Z", nullptr},
    {"Selection.SizeLinked.X", nullptr},
    {"Selection.SizeLinked.Y", nullptr},
    {"Selection.SizeLinked.Z", nullptr},
    {"Selection.Scale", nullptr},
    {"Selection.Scale.X", nullptr},
    {"Selection.Scale.Y", nullptr},
    {"Selection.Scale.Z", nullptr},
    {"Selection.Rotation.X", nullptr},
    {"Selection.Rotation.Y", nullptr},
    {"Selection.Rotation.Z", nullptr},
    {"Selection.PostRecipeRotation", nullptr},
    {"Selection.Orientation", nullptr},
};

} // namespace

std::shared_ptr<YElement> CProjectDisplay::CFactory::poCreateElement(QXmlStreamReader& oReader, YElement* poParent)
{
    if (!bIsOwnTag(oReader))
        return nullptr;
    return poBuild(
        oReader, poParent,
        [](YElement* po, const QXmlStreamAttributes& oAttributes)
        {
            auto pxDisplay = std::make_shared<CProjectDisplay>(po, oAttributes);
            // This can't be done in the constructor, because the shared pointer exists only once
            // make_shared returns. The pointer is weak so that the display doesn't keep itself
            // alive.
            pxDisplay->m_pxSelf = pxDisplay;
            return pxDisplay;
        },
        [](QXmlStreamReader& oChild, YElement& oElement)
        {
            if (oChild.name() != QLatin1String("environment"))
                return false;
            if (std::shared_ptr<CEnvironment> poEnvironment = CEnvironment::poFromXml(oChild))
                static_cast<CProjectDisplay&>(oElement).AddEnvironment(poEnvironment);
            // True even when the environment was rejected for lacking a name, since poFromXml has
            // consumed the element in both cases.
            return true;
        });
}

// The current environment starts at the list's end, which stands for "none yet". The list is
// declared before the iterator in the class and must stay so, because members are initialised in
// declaration order.
CProjectDisplay::CProjectDisplay(YElement* poParent, const QXmlStreamAttributes& oAttributes)
    : YElement(poParent, oAttributes), m_itCurrentEnvironment(m_aEnvironments.end())
{
    YEnvironment& oGlobal = YEnvironment::oGlobal();
    for (const SDisplayVariable& o : aDisplayVariables)
    {
        const std::shared_ptr<YVariable> poVariable = oGlobal.poVariable(QString::fromLatin1(o.szName), true);
        if (!poVariable)
            continue;
        // The initial value is written before this display registers for the variable in the next
        // step.
        if (o.szInitial)
            poVariable->SetValue(QString::fromLatin1(o.szInitial), false);
        poVariable->AddReceiver(this);
    }
    // The table has no initial text for the thickness; it gets its start value here, as a number.
    if (const std::shared_ptr<YVariable> poThickness = oGlobal.poVariable(QStringLiteral("Selection.Thickness"), true))
        poThickness->SetValue(1.0, false);
    for (const QXmlStreamAttribute& oAttribute : oAttributes)
        SetDisplayAttribute(oAttribute);
    m_oRotationGizmo.ParseAttributes(*this, oAttributes);
    m_pxImageWidget = std::make_shared<CImageWidget>();
    m_pxImageWidget->ReadAttributes(oAttributes);
    // Registered last, when the gizmo and the image widget that a project message might lead to
    // are set up.
    oProjectView().oBroadcaster().AddReceiver(this);
}

CProjectDisplay::~CProjectDisplay()
{
    // Unregistered first, so that the broadcaster no longer holds this display while its resources
    // are being freed.
    oProjectView().oBroadcaster().RemoveReceiver(this);
    // Without a context the GL names die with it; the toolkit normally released them first.
    DeleteVolumes();
    ReleaseGridBuffers();
    delete m_poMeshStreamer;
    delete m_poVolumeStreamer;
    // Programs are made lazily, so some pointers may still be null, and deleting null does
    // nothing. A new program member that the display owns has to be added to this list.
    for (QOpenGLShaderProgram** ppo :
         {&m_poFillProgram, &m_poWidgetProgram, &m_poImageWidgetProgram, &m_poMeshProgram, &m_poBackgroundProgram,
          &m_poGBufferProgram, &m_poGBufferAlbedoProgram, &m_poGBufferNormalProgram, &m_poDeferredIBLProgram,
          &m_poSSAOProgram, &m_poSSAOBlurProgram, &m_poDeferredIBLAOProgram, &m_poFXAAProgram, &m_poZBufferProgram,
          &m_poZoomProgram})
        delete *ppo;
}

void CProjectDisplay::AddEnvironment(const std::shared_ptr<CEnvironment>& poEnvironment)
{
    m_aEnvironments.push_back(poEnvironment);
    // Appending to a std::list leaves its end iterator valid, so the comparison still tells
    // whether an environment is current. With the first one added the iterator equals the end and
    // moves on to it; later ones leave the choice as it is.
    if (m_itCurrentEnvironment != m_aEnvironments.end())
        return;
    m_itCurrentEnvironment = m_aEnvironments.begin();
    if (const std::shared_ptr<YVariable> po =
            YEnvironment::oGlobal().poVariable(QStringLiteral("ProjectDisplay.CurrentEnvironment"), true))
        po->SetValue(poEnvironment->m_strName, true);
}

void CProjectDisplay::Invalidate()
{
    // This comes before the early return on purpose: the scene can change again while a repaint is
    // already pending, and that paint must not reuse the old G-buffer.
    if (m_pxGBuffer)
        m_pxGBuffer->m_bValid = false;
    // The flag starts out true, so calls before it is first cleared mark the scene stale but
    // request nothing.
    if (m_bRepaintRequested)
        return;
    m_bRepaintRequested = true;
    RequestRepaint();
}

void CProjectDisplay::PostInvalidate()
{
    QCoreApplication* poApp = QCoreApplication::instance();
    if (!poApp)
        return;
    if (QThread::currentThread() == poApp->thread())
    {
        Invalidate();
        return;
    }
    // Never touch GL state or textures here: the GUI thread does the work later, if the
    // display still exists then.
    const std::weak_ptr<CProjectDisplay> pxSelf = m_pxSelf;
    // The lambda holds a weak pointer rather than this, which could dangle by the time the queue
    // runs. For a display not built by the factory the pointer is empty, so a call from another
    // thread has no effect.
    QMetaObject::invokeMethod(
        poApp,
        [pxSelf]
        {
            if (const std::shared_ptr<CProjectDisplay> px = pxSelf.lock())
                px->Invalidate();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<CProjectDisplay::CEnvironment> CProjectDisplay::CEnvironment::poFromXml(QXmlStreamReader& oReader)
{
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    if (!oAttributes.hasAttribute(QStringLiteral("name")))
    {
        // Skipping moves the reader to the element's end tag, past any children, so the caller
        // goes on with the next sibling.
        oReader.skipCurrentElement();
        return nullptr;
    }
    auto po = std::make_shared<CEnvironment>();
    po->m_strName = oAttributes.value(QStringLiteral("name")).toString();
    if (oAttributes.hasAttribute(QStringLiteral("diffuse")))
        po->m_strDiffuse = oAttributes.value(QStringLiteral("diffuse")).toString();
    if (oAttributes.hasAttribute(QStringLiteral("specular")))
        po->m_strSpecular = oAttributes.value(QStringLiteral("specular")).toString();
    if (oAttributes.hasAttribute(QStringLiteral("exposure")))
    {
        bool bOk = false;
        const float f = oAttributes.value(QStringLiteral("exposure")).toFloat(&bOk);
        // Text that isn't a number leaves the default of 0: "1.5" sets 1.5, "bright" changes
        // nothing.
        if (bOk)
            po->m_fExposure = f;
    }
    oReader.skipCurrentElement();
    return po;
}

} // namespace Kv
