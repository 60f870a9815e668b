#pragma once

// The image plane of the 3D view: a textured rectangle that the user places on a part, moves
// within its plane (the image area), resizes with eight border handles and turns with a ring
// around its centre. Apps read back its origin, normal, up vector, size, rotation and
// mirroring. The display owns one, lets it read the "imageWidget..." attributes of its
// element, draws it in the overlay pass and feeds it pointer drags.
//
// Zones: 0 corner (-R, +U), 1 edge +U, 2 corner (+R, +U), 3 edge +R, 4 corner (+R, -U),
// 5 edge -U, 6 corner (-R, -U), 7 edge -R, 8 rotation ring, 9 image area, -1 none.
//
// Threads: everything runs on the GUI thread with the GL context current, except SetImage
// and the plain setters, which apps call from their own thread. All state is kept under the
// widget's lock; SetImage only stores the path and queues a repaint, the texture is loaded
// on the GUI thread at the next draw.

#include "Math/Color.h"
#include "Math/Vector3.h"
#include "ProjectDisplay/OverlayStream.h"

#include <QString>

#include <mutex>

class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;
class QXmlStreamAttributes;
class YElement;

namespace Kv
{

class CCamera;

class CImageWidget
{
public:
    // Handle, ring and outline colour of every widget: (64, 105, 255)/255, opaque.
    static const TYColor<float>& clrDefaultWidgetColor();

    CImageWidget();
    ~CImageWidget();
    CImageWidget(const CImageWidget&) = delete;
    CImageWidget& operator=(const CImageWidget&) = delete;

    // The "imageWidget..." attributes (names compared exactly; numbers and vectors that do
    // not read log "Error reading <name>"), then NormalizeOrientation.
    void ReadAttributes(const QXmlStreamAttributes& oAttributes);
    // Up and right from the normal: up is the part of +Z across the normal (+Y when the
    // normal is vertical).
    void NormalizeOrientation();

    void SetCamera(const CCamera* poCamera, YElement* poCoordinateSystem);
    void CreateGLObjects();
    // With a program: the texture and the program go too (the program is handed over).
    void ReleaseGLObjects(QOpenGLShaderProgram* poProgram);

    // Whether the camera looks at the plane within the visibility angle of its normal.
    void UpdateFacing();
    bool bFacing() const;
    // The zone under the pointer (element pixels), kept in m_nHoverZone.
    void UpdateHoverZone(int iX, int iY);
    void Draw(QOpenGLShaderProgram* poTextured, QOpenGLShaderProgram* poWidget, int iX, int iY);
    // A pointer drag of a zone from A to C (element pixels).
    void DragZone(int iAx, int iAy, int iCx, int iCy, int iZone);
    // Turns the camera to look at the plane along -N (and the coordinate overlay with it).
    void RotateToFaceWidget();

    void SetActive(bool b);
    bool bActive() const;
    // "all" (any case) allows everything; otherwise each of "rotation", "translation" and
    // "scaling" (exact substrings) that the text holds.
    void SetAllowedTransforms(const QString& strText);
    void SetImage(const QString& strPath, bool bKeepAspect);
    void DefaultImage(bool bReset);
    void ResetTransforms();
    void SetWidgetColor(const QString& strExpression);
    void SetWidgetOrientation(const TY3Vector<float>& vecNormal, const TY3Vector<float>& vecUp);
    void SetWidgetOrigin(const TY3Vector<float>& vecOrigin);
    void SetWidth(float f, bool bAlsoDefault);
    void SetHeight(float f, bool bAlsoDefault);
    void SetMinWidth(float f);
    void SetMinHeight(float f);
    void ResetAspectRatio();
    void SetMirror(bool bHorizontally, bool bVertically);

    // The sizes every draw derives from min(width, height): the border width sqrt(0.2 m) +
    // min border, the ring radii and the handle falloff radius.
    struct SDerived
    {
        float fBorder = 0, fRingInner = 0, fRingOuter = 0, fFalloff = 0;
    };
    SDerived oDerived() const;
    void UpdateDerivedSizes();

    // Drags in the plane: an edge by the move e along its axis, a corner keeping the aspect.
    void DragHeightEdge(const TY3Vector<float>& vecDelta, float fSide);
    void DragWidthEdge(const TY3Vector<float>& vecDelta, float fSide);
    void DragCorner(const TY3Vector<float>& vecDelta, int iZone);
    void RotateByPointer(int iAx, int iAy, int iCx, int iCy);

    // The lock of the members below; the operations above take it themselves.
    mutable std::recursive_mutex m_oMutex;

    QOpenGLBuffer* m_poVertexBuffer = nullptr;
    QOpenGLVertexArrayObject* m_poVertexArray = nullptr;
    const CCamera* m_poCamera = nullptr;
    YElement* m_poCoordinateSystem = nullptr;
    float m_fRotationAngle = 0;
    bool m_bKeepAspect = true;
    bool m_bAllowRotation = true;
    bool m_bAllowScaling = true;
    bool m_bAllowTranslation = true;
    bool m_bClickToPlace = false;
    unsigned char m_nClickToPlaceMode = 1;
    int m_nHoverZone = -1;
    bool m_bActive = false;
    bool m_bFacing = false;
    bool m_bTextureStale = true;
    unsigned int m_nTexture = 0xffffffffu;
    float m_fAspect = 1.0f;
    float m_fHoverMinAlpha = 0.3f;
    float m_fVisAngle = 30.0f;
    TY3Vector<float> m_vecDefaultOrigin{0, 0, 0};
    TY3Vector<float> m_vecDefaultNormal{0, 0, 1};
    TY3Vector<float> m_vecDefaultUp{0, 1, 0};
    float m_fDefaultWidth = 60.0f;
    float m_fDefaultHeight = 30.0f;
    float m_fMinWidth = 0;
    float m_fMinHeight = 0;
    float m_fHoverSaturate = 1.3f;
    float m_fInnerCircleFraction = 0.3f;
    float m_fOuterCircleFraction = 0.4f;
    float m_fFalloffFraction = 0.5f;
    float m_fMinBorder = 1.5f;
    float m_fImageAlpha = 0.5f;
    QString m_strDefaultImage;
    TYColor<float> m_clrWidget;
    float m_fBorderWidth = 0;
    float m_fRingInnerRadius = 0;
    float m_fRingOuterRadius = 0;
    bool m_bMirrorHorizontally = false;
    bool m_bMirrorVertically = false;
    TY3Vector<float> m_vecNormal;
    TY3Vector<float> m_vecOrigin;
    TY3Vector<float> m_vecUp;
    TY3Vector<float> m_vecRight{0, 0, 0};
    float m_fWidth;
    float m_fHeight;
    QString m_strImage;
    // The last image load failed (its path could not be read or decoded).
    bool m_bImageFailed = false;

private:
    // Where the ray through the pointer meets the plane; false when it runs along it.
    bool bPlaneHit(int iX, int iY, TY3Vector<float>* pvecHit) const;
    void DragEdge(const TY3Vector<float>& vecAxis, float& fSize, float fMinimum,
                  const TY3Vector<float>& vecDelta, float fSide);
    void LoadTexture();
    void DrawImage(QOpenGLShaderProgram* poProgram);
    // Asks the GUI thread for a repaint (from any thread).
    static void QueueRepaint();

    COverlayStream m_oStream;
};

} // namespace Kv
