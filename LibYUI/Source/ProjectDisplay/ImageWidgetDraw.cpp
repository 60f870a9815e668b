// The image plane drawn: the textured quad, the handle frame and the ring; the texture
// loaded on the GUI thread when the image changed or the GL objects were made anew.

#include "AssetManager.h"
#include "GLGuards.h"
#include "ProjectDisplay/ImageWidget.h"
#include "Runtime/LogFile.h"
#include "Viewport/Camera.h"
#include "Viewport/GLMatrix.h"

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Kv
{

namespace
{

using TLock = std::lock_guard<std::recursive_mutex>;
// Stands for "no texture name held", the value m_nTexture starts with; it is tested before each
// glDeleteTextures.
constexpr unsigned int nNoTexture = 0xffffffffu;

// One vertex is four floats, position and alpha, which matches the 4 passed to m_oStream.Draw.
void Add(std::vector<float>& af, const TY3Vector<float>& p, float a)
{
    af.insert(af.end(), {p.x, p.y, p.z, a});
}

} // namespace

// After ReleaseGLObjects both pointers are null and the deletes do nothing.
CImageWidget::~CImageWidget()
{
    // The display releases the GL objects while its context is current; without a context
    // the names went with it.
    delete m_poVertexArray;
    delete m_poVertexBuffer;
}

// Needs a current context. Each object is made only when missing, so repeated calls are harmless,
// and DrawImage can call it again after a release.
void CImageWidget::CreateGLObjects()
{
    const TLock oLock(m_oMutex);
    if (!m_poVertexBuffer)
    {
        m_poVertexBuffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        m_poVertexBuffer->setUsagePattern(QOpenGLBuffer::DynamicDraw);
        m_poVertexBuffer->create();
        m_poVertexBuffer->bind();
        // Four vertices of six floats of 4 bytes: 4 * 6 * 4 = 96, exactly what DrawImage writes. A
        // write does not enlarge the buffer, so the two must change together.
        m_poVertexBuffer->allocate(96);
        m_poVertexBuffer->release();
    }
    if (!m_poVertexArray)
    {
        m_poVertexArray = new QOpenGLVertexArrayObject();
        m_poVertexArray->create();
    }
}

// Needs the context current for its GL calls. Without a program the texture is kept and stays in
// use; only the buffer, the vertex array and the stream go.
void CImageWidget::ReleaseGLObjects(QOpenGLShaderProgram* poProgram)
{
    const TLock oLock(m_oMutex);
    if (poProgram)
    {
        if (m_nTexture != nNoTexture)
            QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &m_nTexture);
        // The name is dead now: the next draw loads the image again.
        m_nTexture = nNoTexture;
        // Without this mark DrawImage would bind the deleted name instead of loading the image.
        m_bTextureStale = true;
        delete poProgram;
    }
    if (m_poVertexArray)
        m_poVertexArray->destroy();
    delete m_poVertexArray;
    // The null pointers here and below are what make DrawImage create the objects again.
    m_poVertexArray = nullptr;
    if (m_poVertexBuffer)
        m_poVertexBuffer->destroy();
    delete m_poVertexBuffer;
    m_poVertexBuffer = nullptr;
    m_oStream.Release();
}

// Runs inside Draw, under its lock and with its context, so SetImage cannot change the path
// halfway.
void CImageWidget::LoadTexture()
{
    // Cleared before the load, so an image that fails is tried once and not on every frame; the
    // next SetImage marks it stale again.
    m_bTextureStale = false;
    QImage oImage = QImage::fromData(YAssetManager::oGetInstance().oLoadAsset(m_strImage));
    m_bImageFailed = oImage.isNull();
    if (m_bImageFailed)
        // The aspect stays that of the last image (1 before any): a failed load leaves the
        // plane its size.
        YLogFile::poGlobal()->Log("Error", "Error opening image: %s", qUtf8Printable(m_strImage));
    else
    {
        // RGBX8888 has the same four-byte layout as RGBA8888 and can be uploaded as GL_RGBA
        // directly; other formats are converted first.
        if (oImage.format() != QImage::Format_RGBX8888)
            oImage = oImage.convertToFormat(QImage::Format_RGBA8888);
        // Flips left and right. DrawImage makes up for it by giving the +R side of the plane the
        // coordinate s = 0.
        oImage = oImage.mirrored(true, false);
        m_fAspect = float(oImage.height()) / float(oImage.width());
    }
    // The width leads and the height follows the image: a 400 x 200 image has aspect 0.5, so a
    // width of 60 gets a height of 30.
    if (m_bKeepAspect)
        m_fHeight = m_fAspect * m_fWidth;
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    if (m_nTexture != nNoTexture)
        poGL->glDeleteTextures(1, &m_nTexture);
    poGL->glGenTextures(1, &m_nTexture);
    poGL->glBindTexture(GL_TEXTURE_2D, m_nTexture);
    // The default minifying filter expects mipmaps; only level 0 is uploaded, so without this the
    // texture would be incomplete.
    poGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    poGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // After a failed load the new name is kept without pixels, and the old image is gone.
    if (!oImage.isNull())
    {
        // Other GL code may have left another alignment. Rows of four-byte pixels always fit 4.
        poGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        poGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, oImage.width(), oImage.height(), 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, oImage.constBits());
    }
    poGL->glBindTexture(GL_TEXTURE_2D, 0);
}

void CImageWidget::DrawImage(QOpenGLShaderProgram* poProgram)
{
    // Has to come before the corners are computed, since loading may change m_fHeight.
    if (m_bTextureStale)
        LoadTexture();
    if (!m_poVertexBuffer || !m_poVertexArray)
        CreateGLObjects();
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const YGLReleaseProgram oProgram(poProgram);
    const YGLDisableCapability oBlend(GL_BLEND);
    poGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Every fragment passes the depth test, so the plane is not hidden by geometry drawn earlier.
    poGL->glDepthFunc(GL_ALWAYS);
    // Must precede the read of m_matWorldToClip on the next line.
    m_poCamera->UpdateMatrices();
    poProgram->setUniformValue("mat4ObjectToScreen", oYGLMatrix(m_poCamera->m_matWorldToClip));
    poGL->glActiveTexture(GL_TEXTURE0);
    poGL->glBindTexture(GL_TEXTURE_2D, m_nTexture);

    const TY3Vector<float>&O = m_vecOrigin, &R = m_vecRight, &U = m_vecUp;
    const float w = m_fWidth / 2, h = m_fHeight / 2, a = m_fImageAlpha;
    // Mirroring swaps the two texture coordinates. Unmirrored, the +R side has s = 0 and the +U
    // side t = 0, the first row of the image.
    const float sA = m_bMirrorHorizontally ? 1.0f : 0.0f, sB = 1 - sA;
    const float tA = m_bMirrorVertically ? 1.0f : 0.0f, tB = 1 - tA;
    // Right top, right bottom, left top, left bottom: the order in which a four-vertex strip
    // covers the rectangle with two triangles.
    const TY3Vector<float> p0 = O + R * w + U * h, p1 = O + R * w - U * h, p2 = O - R * w + U * h,
                           p3 = O - R * w - U * h;
    // Each vertex is x, y, z, alpha, s, t: 24 bytes. The image alpha travels as the fourth
    // component of the position attribute, not as a uniform.
    const float af[24] = {p0.x, p0.y, p0.z, a, sA, tA, p1.x, p1.y, p1.z, a, sA, tB,
                          p2.x, p2.y, p2.z, a, sB, tA, p3.x, p3.y, p3.z, a, sB, tB};
    m_poVertexArray->bind();
    m_poVertexBuffer->bind();
    m_poVertexBuffer->write(0, af, int(sizeof af));
    const int iVertex = poProgram->attributeLocation("vec4InVertex");
    const int iTex = poProgram->attributeLocation("vec4InTex");
    // The location is -1 when the program has no active attribute of that name; it is then skipped
    // here and when disabling.
    if (iVertex >= 0)
    {
        poProgram->enableAttributeArray(iVertex);
        poProgram->setAttributeBuffer(iVertex, GL_FLOAT, 0, 4, 24);
    }
    if (iTex >= 0)
    {
        poProgram->enableAttributeArray(iTex);
        // The texture coordinates start after four floats, at byte 16.
        poProgram->setAttributeBuffer(iTex, GL_FLOAT, 16, 2, 24);
    }
    poGL->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (iVertex >= 0)
        poProgram->disableAttributeArray(iVertex);
    if (iTex >= 0)
        poProgram->disableAttributeArray(iTex);
    m_poVertexBuffer->release();
    m_poVertexArray->release();
    poGL->glBindTexture(GL_TEXTURE_2D, 0);
}

// The image goes first and the frame and ring after it: with the depth test passing everything,
// the order of drawing decides what lies on top.
void CImageWidget::Draw(QOpenGLShaderProgram* poTextured, QOpenGLShaderProgram* poWidget, int iX, int iY)
{
    const TLock oLock(m_oMutex);
    if (!m_poCamera || !poTextured || !poWidget)
        return;
    UpdateDerivedSizes();
    DrawImage(poTextured);

    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    const YGLReleaseProgram oProgram(poWidget);
    const YGLDisableCapability oBlend(GL_BLEND);
    poGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    poGL->glDepthFunc(GL_ALWAYS);
    m_poCamera->UpdateMatrices();
    // Identity, because the vertices below are already in world coordinates.
    poWidget->setUniformValue("mat4ObjectToWorld", QMatrix4x4());
    poWidget->setUniformValue("mat4ObjectToScreen", oYGLMatrix(m_poCamera->m_matWorldToClip));
    poWidget->setUniformValue("vec4FillColor", QVector4D(m_clrWidget.r, m_clrWidget.g, m_clrWidget.b, 1.0f));

    const TY3Vector<float>&O = m_vecOrigin, &R = m_vecRight, &U = m_vecUp;
    const float w = m_fWidth, h = m_fHeight, b = m_fBorderWidth;
    const float F = oDerived().fFalloff;
    TY3Vector<float> P{0, 0, 0};
    const bool bPointer = bPlaneHit(iX, iY, &P);
    // The handles glow near the pointer and fade with the square of the distance: with F = 15, a
    // point 7.5 away gets 1 - 0.25 = 0.75 and one 15 or more away gets 0. The test of F avoids
    // dividing by zero.
    const auto fAlpha = [&](const TY3Vector<float>& V)
    { return F > 0 ? std::max(0.0f, 1 - std::min(1.0f, (V - P).rLengthSqr() / (F * F))) : 0.0f; };
    std::vector<float> af;
    if (bPointer && m_bAllowScaling)
    {
        // 8 zones of 91 steps, two vertices each, four floats per vertex.
        af.reserve(8 * 91 * 2 * 4);
        // The zones run clockwise as seen from the front, and each ends on the pair of vertices
        // where the next begins. That lets one strip cover the whole frame; changing the direction
        // of a single zone would stretch triangles across the plane.
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i <= 90; ++i)
            {
                // Both run from plus half to minus half the size: for w = 60, sw is 30 at i = 0, 0
                // at i = 45 and -30 at i = 90.
                const float sw = w / 2 - w / 90 * float(i), sh = h / 2 - h / 90 * float(i);
                TY3Vector<float> V, W;
                // V stays on the corner while W sweeps a quarter circle of radius b. 0 degrees
                // points along -R, 90 along +U, 180 along +R and 270 along -U, so zone 0 turns
                // from the left edge to the top one.
                const auto Corner = [&](const TY3Vector<float>& C, float fDegrees)
                {
                    const float t = fDegrees * std::numbers::pi_v<float> / 180;
                    V = C;
                    W = C - R * (b * std::cos(t)) + U * (b * std::sin(t));
                };
                switch (k)
                {
                case 0:
                    Corner(O - R * (w / 2) + U * (h / 2), float(i));
                    break;
                case 1:
                    V = O - R * sw + U * (h / 2);
                    W = V + U * b;
                    break;
                case 2:
                    Corner(O + R * (w / 2) + U * (h / 2), float(i + 90));
                    break;
                case 3:
                    V = O + R * (w / 2) + U * sh;
                    W = V + R * b;
                    break;
                case 4:
                    Corner(O + R * (w / 2) - U * (h / 2), float(i + 180));
                    break;
                case 5:
                    V = O + R * sw - U * (h / 2);
                    W = V - U * b;
                    break;
                case 6:
                    Corner(O - R * (w / 2) - U * (h / 2), float(i + 270));
                    break;
                default:
                    V = O - R * (w / 2) - U * sh;
                    W = V - R * b;
                    break;
                }
                float a = fAlpha(V);
                // The hovered handle is brightened and never falls below the minimum: with the
                // defaults 1.3 and 0.3, an alpha of 0.5 becomes 0.65 and 0.1 becomes 0.3.
                if (m_nHoverZone == k)
                    a = std::max(a * m_fHoverSaturate, m_fHoverMinAlpha);
                Add(af, V, a);
                // The outer rim is transparent, so the handle fades outwards from the edge of the
                // image.
                Add(af, W, 0);
            }
        m_oStream.Draw(GL_TRIANGLE_STRIP, af, 4);
    }
    if (m_bAllowRotation)
    {
        af.clear();
        // Step 360 repeats step 0 and closes the ring.
        for (int j = 0; j <= 360; ++j)
        {
            const float t = float(j) * std::numbers::pi_v<float> / 180;
            const TY3Vector<float> dir = R * std::cos(t) + U * std::sin(t);
            const TY3Vector<float> V = O + dir * m_fRingInnerRadius;
            float a = fAlpha(V);
            // The hovered ring gets the minimum alpha only, without the saturation factor of the
            // handles.
            if (m_nHoverZone == 8)
                a = std::max(a, m_fHoverMinAlpha);
            Add(af, V, a);
            Add(af, O + dir * m_fRingOuterRadius, 0);
        }
        m_oStream.Draw(GL_TRIANGLE_STRIP, af, 4);
    }
}

} // namespace Kv
