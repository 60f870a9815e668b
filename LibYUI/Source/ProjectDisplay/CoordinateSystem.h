#pragma once

// The element "CoordinateSystem": the orientation of the 3D view as three coloured axes from
// a common origin, optionally a translucent cube at the origin, and the letters X, Y and Z at
// the axis ends. Its own camera follows the rotation of the project camera (the display orbits
// it and sets its rotation); within 5 degrees of looking straight down or up it blends to an
// orthographic view. It draws in its own rectangle and takes no input.
//
// GUI thread only.

#include "Element.h"
#include "Math/Color.h"
#include "Math/Vector3.h"
#include "ProjectDisplay/OverlayStream.h"
#include "Viewport/Camera.h"
#include "Widgets/WidgetFactory.h"

#include <array>
#include <memory>

class QOpenGLShaderProgram;
class YFontSet;

namespace Kv
{

// Whether the view at a rotation about X (in degrees) is in perspective: it blends to an
// orthographic view within 5 degrees of looking straight down or up.
inline bool bPerspectiveAt(float fRotationX)
{
    return fRotationX <= -5.0f && fRotationX >= -175.0f;
}

class CCoordinateSystem : public YElement
{
public:
    class CFactory;

    // "drawCube" (any value but "false" draws the cube), "cubeColorFill", "cubeColorOutline",
    // "colorX", "colorY", "colorZ" (colour expressions), "font" (a font set).
    CCoordinateSystem(YElement* poParent, const QXmlStreamAttributes& oAttributes);
    ~CCoordinateSystem() override;

    void Paint(const TYElementRect& rectAbsolute) override;
    void Tick(float fSeconds) override;
    void ReleaseGLResources() override;

    // Turns the own camera by pixel deltas (as the project camera turns) and repaints.
    void Orbit(int iDx, int iDy);
    // Takes the project camera's rotation; the caller repaints.
    void SetRotation(float fRotationX, float fRotationZ);

    // The axis length of a rectangle (its smaller side) and where the three letters go: three
    // font sizes beyond the axis ends, projected with the camera as this paint sets it.
    static int iAxisLength(const TYElementRect& rect);
    std::array<TYElementPoint, 3> aLabelPositions(const TYElementRect& rect, float fFontSize);
    // The own camera as a paint of the rectangle projects with it.
    void SetProjectionFor(const TYElementRect& rect);

    TYColor<float> m_clrAxisX{0.7f, 0, 0, 1};
    TYColor<float> m_clrAxisY{0, 0.7f, 0, 1};
    TYColor<float> m_clrAxisZ{0, 0, 1, 1};
    std::shared_ptr<YFontSet> m_pxFont;
    bool m_bDrawCube = false;
    float m_fCubeFactor = 0;
    TYColor<float> m_clrCubeOutline{0, 0, 0, 1};
    TYColor<float> m_clrCubeFill{64 / 255.0f, 105 / 255.0f, 1.0f, 0.25f};
    TY3Vector<float> m_vecOrigin{0, 0, 0};
    CCamera m_oCamera;
    QOpenGLShaderProgram* m_poProgram = nullptr;

private:
    void DrawCube(float e);
    COverlayStream m_oStream;
};

class CCoordinateSystem::CFactory : public YWidgetFactory
{
public:
    CFactory() : YWidgetFactory("CoordinateSystem") {}
    std::shared_ptr<YElement> poCreateElement(QXmlStreamReader& oReader, YElement* poParent) override;
};

} // namespace Kv
