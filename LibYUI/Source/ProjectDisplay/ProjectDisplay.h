#pragma once

// The element "ProjectDisplay": the 3D view of the global project. It owns every rendering
// resource of the view (shader programs, the frame buffers of the deferred pipeline, the
// volume textures of the voxel view, the triangle streamers), keeps the display state (mode,
// lighting environments, splitting plane, display attributes) and publishes its display
// variables in the global environment.
//
// GUI thread with the root's GL context current, except ReceiveMessage (which may arrive on
// any thread and posts what touches the display's state to the GUI thread), ProjectChanged
// and ReleaseVolumes (likewise), and RenderToImage and bSaveScreenshot (which must run off the
// GUI thread). GL objects are made lazily while painting (EnsureGLResources) and dropped by
// ReleaseGLResources, on the GUI thread only.

#include "Element.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Color.h"
#include "Math/IntegerBox.h"
#include "Math/Vector3.h"
#include "ProjectDisplay/OverlayStream.h"
#include "ProjectDisplay/RotationWidget.h"
#include "ProjectDisplay/Tools/CameraTool.h"
#include "ProjectDisplay/Tools/GizmoTool.h"
#include "ProjectDisplay/Tools/ImageWidgetTool.h"
#include "ProjectDisplay/Tools/SelectionTool.h"
#include "Viewport/Camera.h"
#include "Viewport/GeometryStreamer.h"
#include "Widgets/WidgetFactory.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class QImage;
class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;
class QXmlStreamAttribute;
class QXmlStreamReader;
class YFrameBuffer;
class YVariable;

namespace Kv
{

class C3DTexture;
class CDensityField;
class CGeometryInstance;
class CImageWidget;
class IProjectView;

class CProjectDisplay : public YElement
{
public:
    class CFactory;

    // A lighting environment: a diffuse irradiance and a specular cube map (DDS files below
    // the program's Resources folder) and an exposure in stops.
    class CEnvironment
    {
    public:
        // From an "environment" element; null without a "name" attribute (compared exactly).
        // The reader is left after the element either way.
        static std::shared_ptr<CEnvironment> poFromXml(QXmlStreamReader& oReader);

        QString m_strName;
        QString m_strDiffuse;
        QString m_strSpecular;
        float m_fExposure = 0;
    };

    CProjectDisplay(YElement* poParent, const QXmlStreamAttributes& oAttributes);
    ~CProjectDisplay() override;

    void Tick(float fSeconds) override;
    void Paint(const TYElementRect& rectAbsolute) override;
    void ReleaseGLResources() override;
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override;
    // The display's class commands (DisplayCommands.cpp); other names are ignored.
    void ExecuteClassCommand(const YCommand& oCommand) override;

    // Marks the rendered scene stale and asks for a repaint (once until painted).
    void Invalidate();
    // 0 mesh view, 1 iso-voxel view, 2 voxel view; a new try at volume rendering. The mode
    // already set changes nothing.
    void SetDisplayMode(int eMode);
    // One named attribute (names compare case-insensitively; unknown names are ignored).
    void SetDisplayAttribute(const QXmlStreamAttribute& oAttribute);
    // Appends an environment; the first one becomes current.
    void AddEnvironment(const std::shared_ptr<CEnvironment>& poEnvironment);

    void EnsureGLResources();
    // Everything drawn over the lit scene: mesh errors, the build volume with its grid and
    // side indicators, the splitting plane, the rotation gizmo and the image plane; serves a
    // pending capture first. Viewport of the element set, GL context current.
    void DrawOverlays();
    void DrawBuildVolume();
    void DrawIndicatorFill(int iSide, const TYColor<float>& clr);
    void DrawIndicatorOutline(int iSide, const TYColor<float>& clr);
    void DrawSplittingPlane();
    // x0, y0, x1, y1 in window pixels, y upwards.
    void RenderFrame(int x0, int y0, int x1, int y1);

    // Counts of work done, for diagnostics and tests: frames rendered, scene passes, lighting
    // passes.
    struct SCounters
    {
        int64_t lnFrames = 0;
        int64_t lnScenePasses = 0;
        int64_t lnLightingPasses = 0;
    };
    const SCounters& oCounters() const { return m_oCounters; }

    // ---- State (see the display's parts for their meaning) ----
    TYIntegerBox<int> m_oFieldBox;
    TYIntegerBox<int> m_oVisibleBox;
    int m_eDisplayMode = 0;
    int m_nVoxelViewShown = -1;
    bool m_bProjectEmpty = true;
    QOpenGLShaderProgram* m_poFillProgram = nullptr;
    QOpenGLShaderProgram* m_poWidgetProgram = nullptr;
    QOpenGLShaderProgram* m_poImageWidgetProgram = nullptr;
    QOpenGLShaderProgram* m_poMeshProgram = nullptr;
    CGeometryStreamer* m_poMeshStreamer = nullptr;
    CGeometryStreamer* m_poVolumeStreamer = nullptr;
    // The preview geometry holding GL objects of this display's context: an object that leaves
    // the preview gives them up at the next paint, while the context is current.
    std::vector<std::shared_ptr<CGeometryInstance>> m_apoGLGeometry;
    std::list<std::shared_ptr<CEnvironment>> m_aEnvironments;
    std::list<std::shared_ptr<CEnvironment>>::iterator m_itCurrentEnvironment;
    unsigned int m_nDiffuseCubeMap = 0;
    QString m_strDiffuseCubeMap;
    unsigned int m_nSpecularCubeMap = 0;
    QString m_strSpecularCubeMap;
    QOpenGLShaderProgram* m_poBackgroundProgram = nullptr;
    bool m_bAllowObjectSelection = false;
    bool m_bAllowDragObjects = false;
    bool m_bPerspective = true;
    bool m_bAutoRecenterCamera = true;
    bool m_bDrawGrid = true;
    bool m_bDotGrid = false;
    bool m_bDrawWalls = true;
    float m_fGridSpacing = 10.0f;
    float m_fDotSize = 2.0f;
    float m_fDownFacingThreshold = 1.0f;
    bool m_bLastOutOfBounds = false;
    TYColor<float> m_clrBackground{0, 0, 0, 1};
    TYColor<float> m_clrGrid{0, 0, 0, 1};
    TYColor<float> m_clrOutOfBoundsGrid{0, 0, 0, 1};
    TYColor<float> m_clrDots{0, 0, 0, 1};
    TYColor<float> m_clrOutOfBoundsDots{0, 0, 0, 1};
    std::array<bool, 4> m_abIndicator{};
    std::array<TYColor<float>, 4> m_aclrIndicator{};
    std::array<bool, 4> m_abIndicatorFill{};
    std::array<TYColor<float>, 4> m_aclrIndicatorFill{};
    std::shared_ptr<YFrameBuffer> m_pxGBuffer;
    std::shared_ptr<YFrameBuffer> m_pxSSAOBuffer;
    std::shared_ptr<YFrameBuffer> m_pxSSAOBlurBuffer;
    std::shared_ptr<YFrameBuffer> m_pxLitBuffer;
    std::vector<std::shared_ptr<YFrameBuffer>> m_apxVolumeBuffers;
    std::shared_ptr<YFrameBuffer> m_pxZoomBuffer;
    QOpenGLShaderProgram* m_poGBufferProgram = nullptr;
    QOpenGLShaderProgram* m_poGBufferAlbedoProgram = nullptr;
    QOpenGLShaderProgram* m_poGBufferNormalProgram = nullptr;
    QOpenGLShaderProgram* m_poDeferredIBLProgram = nullptr;
    QOpenGLShaderProgram* m_poSSAOProgram = nullptr;
    QOpenGLShaderProgram* m_poSSAOBlurProgram = nullptr;
    QOpenGLShaderProgram* m_poDeferredIBLAOProgram = nullptr;
    QOpenGLShaderProgram* m_poFXAAProgram = nullptr;
    QOpenGLShaderProgram* m_poZBufferProgram = nullptr;
    QOpenGLShaderProgram* m_poZoomProgram = nullptr;
    unsigned int m_nNoiseTexture = 0;
    std::vector<std::unique_ptr<C3DTexture>> m_aVolumeTextures;
    unsigned int m_nVolumeCount = 0;
    bool m_bVolumeRenderingFailed = false;
    QElapsedTimer m_oWheelTimer;
    bool m_bReducedResolution = true;
    float m_fReducedResolutionFactor = 2.0f;
    // The wheel zoomed lately (the view is drawn at reduced resolution meanwhile).
    bool m_bWheelZooming = false;
    bool m_bCameraRotationLocked = false;
    float m_fSplittingPlanePosition = 0.5f;
    int m_eSplittingPlaneDirection = 2;
    float m_fSplittingPlaneOpacity = 0;
    float m_fSplittingPlaneMaxOpacity = 1.0f;
    float m_fSplittingPlaneFadeTime = 0.3f;
    bool m_bSplittingPlaneEnabled = false;
    bool m_bShowSplittingPlane = false;
    bool m_bRepaintRequested = true;

    // A vertex buffer of the plate grid; its count is also its capacity in vertices.
    struct SGridBuffer
    {
        QOpenGLBuffer* poBuffer = nullptr;
        QOpenGLVertexArrayObject* poArray = nullptr;
        int nVertices = 0;
    };
    SGridBuffer m_oGridLineBuffer;
    SGridBuffer m_oGridDotBuffer;
    TY3Vector<float> m_vecGridVolume{0, 0, 0};
    std::array<int, 2> m_anDotGridStart{0, 0};
    CRotationWidget m_oRotationGizmo;
    std::shared_ptr<CImageWidget> m_pxImageWidget;
    // The image a waiting thread wants the next paint to read the element into; the paint
    // stores null when it is done. Set and read across threads.
    std::atomic<QImage*> m_poPendingCapture{nullptr};
    // Objects selected (kept by the selection summary).
    int m_nSelectedCount = 0;
    // The project camera as this paint draws with it; the image plane reads it.
    CCamera m_oOverlayCamera;

    // ---- Commands, app callbacks, project messages, capture and printing information ----
    // (DisplayCommands.cpp, DisplayMessages.cpp, DisplayCapture.cpp, PrintingInformation.cpp)

    // Sets the selected flag of the object (when selectable) and, with bDeselectOthers,
    // clears the others'; "OnObjectSelected" per changed flag, then the selection summary.
    void SelectObject(const std::shared_ptr<CGeometryInstance>& poObject, bool bSelect, bool bDeselectOthers);
    // Scales the selected objects and clones by the factor about the centre of their box in X
    // and Y and its bottom in Z (centred on the plate origin with bCentreOnPlate), over the
    // duration in seconds; "OnScaleChanged" and "OnLayoutChanged" per object, then
    // "OnObjectsChanged".
    void ScaleSelection(float fFactor, bool bCentreOnPlate, float fDuration);
    // The project changed (false) or another project became active (true: the volume
    // textures go, on the GUI thread); restarts the recipe thread and tells the app.
    void ProjectChanged(bool bActiveProjectChanged);
    // After a recipe run: "Project.LoadedObjectCount", the main result's first field shown,
    // the camera aimed when it recentres by itself. GUI thread (message 5 posts it there).
    void UpdateLoadedObjects();
    // Tells the app whether the recipe has steps and publishes the size and volume of the main
    // result's first field ("Project.PrintingInformation.*").
    void UpdatePrintingInformation();
    // Something to show as voxels: a recipe step, or a previewed density.
    bool bHasContent() const;
    // Renders the view at the next paint and frames it into an image of the size (the content
    // cropped with a margin, scaled, padded with the background colour). Must be called off
    // the GUI thread, which has to paint meanwhile: there, or when no paint came within
    // m_iCaptureTimeoutMs, or for a size below 1, the image is null and an error is set.
    // One capture at a time; callers queue.
    void RenderToImage(QImage& oImage, int nWidth, int nHeight);
    // RenderToImage, then the image saved at the path (UTF-8; format by the suffix), written
    // beside it and renamed over it. False, with an error, when nothing was written.
    bool bSaveScreenshot(const char* szPath, int nWidth, int nHeight);
    // Steps 4 to 8 of RenderToImage on a captured image: the content's box by the colour of the
    // first pixel, a margin, scaled into the size keeping the aspect, padded. Null for a null
    // capture.
    static QImage oFrameCapture(const QImage& oCapture, int nWidth, int nHeight);
    // Frees the volume textures: at once on the GUI thread (with the root's context current),
    // else posted there.
    void ReleaseVolumes();
    // The display as shared by its factory (null for a display built by hand).
    std::shared_ptr<CProjectDisplay> pxSelf() const { return m_pxSelf.lock(); }

    // Value of m_pxFocusInstance at the end of the previous UpdateLoadedObjects.
    std::shared_ptr<CGeometryInstance> m_pxPreviousFocusInstance;
    // How long RenderToImage waits for a paint.
    int m_iCaptureTimeoutMs = 10000;

    // ---- Camera, picking and selection ----
    // Camera and view operations (DisplayCamera.cpp). Called on another thread, each one
    // queues itself on the GUI thread and returns at once.
    void Orbit(int iDx, int iDy);
    void Pan(int iDx, int iDy);
    void LockCameraRotation();
    void UnlockCameraRotation();
    void ResetCameraDistance();
    void ResetCameraRotation();
    void SetCameraDistance(float fDistance);
    void SetCameraRotation(float fRotationX, float fRotationZ);
    void SetCameraTarget(const TY3Vector<float>& vecTarget);
    void SetPerspective(bool bPerspective);
    // Looks along -direction, from the side the direction points to.
    void SetViewingPlane(const TY3Vector<float>& vecDirection);
    // Frames the pending focus object, else everything shown; animated, no repaint asked.
    void RecenterCamera();
    void OnRectChanged(bool bChanged) override;
    // The field of the voxel view (null: none): the visible box follows it, the volume
    // textures are dropped for the frame pipeline to rebuild.
    void ShowDensityField(const std::shared_ptr<CDensityField>& poField);
    // The camera's viewport to the element's size and its planes to the print volume.
    void FitProjection();
    // Distance times 0.9^power.
    void Zoom(float fPower);
    // The camera ray through the toolkit's last pointer position, and the camera's target.
    TY3Vector<float> vecCursorOrigin() const;
    TY3Vector<float> vecCursorDirection() const;
    TY3Vector<float> vecCameraTarget() const;
    // On the GUI thread false, nothing done; elsewhere queues fn on the GUI thread (run only
    // while the display lives) and returns true.
    bool bPostToGUIThread(std::function<void(CProjectDisplay&)> fn);

    // Pointer input and picking (DisplayPointer.cpp, DisplayPicking.cpp, the tools in Tools/).
    // GUI thread.
    bool bOnPointer(const SYPointerEvent& oEvent) override;
    // The nearest assembly object under the pixel (element units), with the hit point in
    // its placement, in its displayed placement, the triangle's world normal and the ray
    // parameter; null when nothing is hit.
    std::shared_ptr<CGeometryInstance> oPickObject(const TYElementPoint& vecPosition,
                                                   TY3Vector<float>* pvecHitPoint = nullptr,
                                                   TY3Vector<float>* pvecDisplayHitPoint = nullptr,
                                                   TY3Vector<float>* pvecNormal = nullptr,
                                                   float* pfDistance = nullptr);

    // Selection (DisplaySelection.cpp, DisplaySelectionEdits.cpp).
    void UpdateSelectionSummary();
    void SetSelectionOfAll(bool bSelect);
    bool bIsObjectSelected(unsigned int nPosition) const;
    QString strOrientationName(const std::shared_ptr<CGeometryInstance>& po, bool bZLayout,
                               const QString& strCurrent);
    void OnActiveProjectChanged();
    // Keeps scale factors from making any project object smaller than one unit (unless that
    // would exceed twice the print volume) and below 1e6.
    void ClampScaleFactors(TY3Vector<float>& vecFactors);
    // The edits of the "Selection." variables: true when the variable is one of them (value
    // messages, and temporary values of the scale sliders). Any thread.
    bool bReceiveSelectionEdit(YBroadcaster::EMessage eMessage, YVariable& oVariable);

    std::shared_ptr<CGeometryInstance> m_pxPendingFocusInstance;
    std::shared_ptr<CGeometryInstance> m_pxFocusInstance;
    TYAxisAlignedBox<float> m_oSelectionBox;
    TYAxisAlignedBox<float> m_oSelectionUnbiasedBox;
    TY3Vector<float> m_vecSelectionUnbiasedSize{0, 0, 0};
    TY3Vector<float> m_vecSelectionSize{0, 0, 0};
    TY3Vector<float> m_vecSelectionScale{0, 0, 0};
    float m_fSelectionScale = 1;
    float m_fMaxThickening = 0;
    TY3Vector<float> m_vecSelectionRotation{0, 0, 0};
    float m_fSelectionPostRecipeRotation = 0;
    QString m_strSelectionOrientation;
    QString m_strSelectionKey;
    YElement* m_poThicknessSlider = nullptr;

    // The gesture tools.
    CCameraTool& oCameraTool() { return m_oCameraTool; }
    const CGizmoTool& oGizmoTool() const { return m_oGizmoTool; }

private:
    friend class CFactory;

    struct SFrame;
    // The scene pass into the G-buffer (DisplayScene.cpp); false when the frame was
    // restarted and is complete already.
    bool bScenePass(SFrame& oFrame);
    // One volume into its buffer and composed into the G-buffer; false when it must be drawn
    // with meshes. *pbRestarted when the whole frame was rendered again instead.
    bool bComposeVolume(SFrame& oFrame, unsigned int i, bool* pbRestarted);
    void DrawMeshes(SFrame& oFrame);
    // The volumes rebuilt for a switch of the splitting plane and the frame drawn again.
    void RestartFrame(SFrame& oFrame);
    // The fields of the voxel views (the density instances of the main result, at most eight)
    // with their states and volume textures; the count of those drawn as volumes.
    unsigned int nCollectFields(SFrame& oFrame);
    // The material and printer the lighting reads.
    static void ReadAppearance(const IProjectView& oProject, SFrame& oFrame);
    // Second half of the frame (DisplayLighting.cpp).
    void LightFrame(SFrame& oFrame);
    void RunLighting(SFrame& oFrame, bool bAmbientOcclusion);
    void AmbientOcclusionPass(SFrame& oFrame);
    // The lit frame through the edge smoothing, or straight into the element; with a reduced
    // frame, scaled onto the element with its depth (ZoomToWindow).
    void LightThroughFXAA(SFrame& oFrame, bool bAmbientOcclusion);
    void LightIntoWindow(SFrame& oFrame, bool bAmbientOcclusion);
    static void DrawToWindow(const SFrame& oFrame);
    void ZoomToWindow(const SFrame& oFrame);
    // The viewport, clip and blending the toolkit had before the frame.
    static void RestoreToolkitState(const SFrame& oFrame);
    void DeleteVolumes();
    void PostInvalidate();
    // The pointer in element pixels.
    TYElementPoint vecLocalPointer() const;
    // Fills the buffer from the vertex list (grown, never shrunk); false when the buffer could
    // not be made large enough, and then it holds no vertices.
    bool bUpload(SGridBuffer& oBuffer, const std::vector<TY3Vector<float>>& avec);
    void DrawGridBuffer(SGridBuffer& oBuffer, GLenum eMode);
    void ReleaseGridBuffers();
    void ServePendingCapture();
    // The project's messages: a change, the recipe thread's start and end, new preview objects.
    void ReceiveProjectMessage(YBroadcaster::EMessage eMessage);
    // The selection summary into the "Selection." variables, and the app told.
    void PublishSelectionSummary();
    // The scale sliders' previews: the temporary value (per cent, axis k or all with k < 0)
    // clamped and shown on the displayed transforms only.
    void PreviewSelectionScale(YVariable& oVariable, int k, float v);
    // The tools in the order a left press tries them: the first that takes it wins.
    std::array<IDisplayTool*, 4> apoPressOrder();
    // The ends of the left and right buttons' gestures.
    void EndLeftGesture(const SYPointerEvent& p);
    void EndRightGesture();
    // Runs the function on the GUI thread: at once there, else queued while the display
    // lives (nothing without an application).
    void PostToGUIThread(std::function<void(CProjectDisplay&)> fn);
    static bool bOnGUIThread();
    // One RenderToImage at a time; the paint serves a capture under m_oCaptureServeMutex, so
    // that a caller that gives up never has its image written after it left.
    std::mutex m_oCaptureRequestMutex;
    std::mutex m_oCaptureServeMutex;

    std::weak_ptr<CProjectDisplay> m_pxSelf;
    // Raised on the GUI thread while the display writes its own variables: their
    // notifications on that thread are not edits. Only read on the GUI thread, so messages
    // that other threads send meanwhile (the recipe thread's start and end, an app's edits)
    // are never muted by it.
    int m_iOwnVariableWrites = 0;
    bool m_bShaderFailed = false;
    SCounters m_oCounters;
    COverlayStream m_oOverlayStream;
    bool m_bGridAllocationLogged = false;
    CGizmoTool m_oGizmoTool;
    CImageWidgetTool m_oImageWidgetTool;
    CSelectionTool m_oSelectionTool;
    CCameraTool m_oCameraTool;
    // The tool that took the left press, until the release.
    IDisplayTool* m_poPressTool = nullptr;
};

class CProjectDisplay::CFactory : public YWidgetFactory
{
public:
    CFactory() : YWidgetFactory("ProjectDisplay") {}
    std::shared_ptr<YElement> poCreateElement(QXmlStreamReader& oReader, YElement* poParent) override;
};

} // namespace Kv
