// One frame of the project display at 1280 x 800 against plain loops that draw the same work
// on the same OpenGL:
//  - volume: a 512^3 density field (a gyroid sheet, 10 voxels per unit) in the voxel view,
//    against as many view-aligned slices through a plain R8 3D texture of 512^3 with a
//    minimal shader that keeps the texels at or above the surface level;
//  - mesh: a closed sphere of 1,000,000 triangles in the mesh view, against the same
//    triangles drawn with one glDrawArrays from a vertex buffer and a minimal shader.
// The display's frame is the whole of its paint: scene pass, ambient occlusion, lighting,
// anti-aliasing and the overlays. Each side paints in a root window of its own and a frame is
// one grabFramebuffer of that root (the paint, then the read back, which waits for the
// drawing to finish); floor_ms is that frame with nothing drawn, paid by both sides alike.
// Ratio rows (BenchRatio.h): ratio = plain / display, so 0.25 means the display takes four
// times as long.
//
//     scripts/run-on-virtual-display build/bin/bench_projectdisplay

#include "BenchRatio.h"

#include "ColorSet.h"
#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/FieldAccessors.h"
#include "ElementFactory.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "RootElement.h"
#include "Viewport/GLMatrix.h"
#include "VolumeTexture/3DTexture.h"

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QVector3D>
#include <QXmlStreamAttributes>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using Kv::CCamera;
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

constexpr int iWidth = 1280;
constexpr int iHeight = 800;
constexpr int n512 = 512;
constexpr float fVoxelsPerUnit = 10;
constexpr int nLongitudes = 1000;
constexpr int nLatitudes = 501; // 2 nLongitudes (nLatitudes - 1) = 1,000,000 triangles

constexpr const char* szNeutralEnvironment =
    R"(<environment name="Neutral" diffuse="Environments/NeutralDiffuse.dds" specular="Environments/NeutralSpecular.dds"/>)";

// ---- Scene data ----

// The field and the same voxels as the plain loop's R8 texels (the top byte of each).
struct SField
{
    std::shared_ptr<Kv::CDensityField> po;
    std::vector<uint8_t> abTexels;
};

// A gyroid sheet of period 64 voxels filling the 512^3 box: a surface everywhere, as in a
// lattice part.
SField oGyroidField()
{
    SField o;
    o.po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {n512, n512, n512}),
                                               Kv::CVoxelSize(fVoxelsPerUnit));
    o.abTexels.resize(size_t(n512) * n512 * n512);
    std::vector<double> adSin(n512), adCos(n512);
    for (int i = 0; i < n512; ++i)
    {
        const double a = 2 * M_PI * (i + 0.5) / 64;
        adSin[size_t(i)] = std::sin(a);
        adCos[size_t(i)] = std::cos(a);
    }
    std::vector<unsigned short> atLayer(size_t(n512) * n512);
    {
        Kv::CDensityField::CWriteAccessor oWrite(*o.po);
        for (int z = 0; z < n512; ++z)
        {
            uint8_t* pbLayer = o.abTexels.data() + size_t(z) * n512 * n512;
            for (int y = 0; y < n512; ++y)
                for (int x = 0; x < n512; ++x)
                {
                    const double g = adSin[size_t(x)] * adCos[size_t(y)] +
                                     adSin[size_t(y)] * adCos[size_t(z)] +
                                     adSin[size_t(z)] * adCos[size_t(x)];
                    const double f = std::clamp(0.5 + (0.4 - std::fabs(g)) * 2.5, 0.0, 1.0);
                    const auto t = static_cast<unsigned short>(std::lround(f * 65535));
                    atLayer[size_t(y) * n512 + x] = t;
                    pbLayer[size_t(y) * n512 + x] = uint8_t(t >> 8);
                }
            oWrite.bSetSlab({0, 0, z}, n512, n512, atLayer.data());
        }
    }
    o.po->Simplify(nullptr, false);
    return o;
}

// A closed sphere wound outwards, one vertex at each pole: 2 nLongitudes (nLatitudes - 1)
// triangles.
std::shared_ptr<Kv::CSolid> poSphere(const TY3Vector<float>& c, float r)
{
    auto po = std::make_shared<Kv::CSolid>(0, 0);
    const auto Add = [&](double t, double p)
    {
        po->aVertices.insert(po->aVertices.end(),
                             {float(c.x + r * std::sin(t) * std::cos(p)),
                              float(c.y + r * std::sin(t) * std::sin(p)), float(c.z + r * std::cos(t))});
    };
    Add(0, 0);
    for (int i = 1; i < nLatitudes; ++i)
        for (int j = 0; j < nLongitudes; ++j)
            Add(M_PI * i / nLatitudes, 2 * M_PI * j / nLongitudes);
    Add(M_PI, 0);
    const uint32_t nSouth = uint32_t(po->aVertices.size() / 3 - 1);
    const auto v = [](int i, int j) { return uint32_t(1 + (i - 1) * nLongitudes + (j % nLongitudes)); };
    for (int j = 0; j < nLongitudes; ++j)
    {
        po->aTriangles.insert(po->aTriangles.end(), {0u, v(1, j), v(1, j + 1)});
        for (int i = 1; i + 1 < nLatitudes; ++i)
            po->aTriangles.insert(po->aTriangles.end(), {v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j),
                                                         v(i + 1, j + 1), v(i, j + 1)});
        po->aTriangles.insert(po->aTriangles.end(), {v(nLatitudes - 1, j), nSouth, v(nLatitudes - 1, j + 1)});
    }
    po->aTriangleInfos.resize(po->aTriangles.size() / 3);
    po->bWatertight = true;
    return po;
}

CCamera oCamera(const TY3Vector<float>& vecTarget, float fDistance)
{
    CCamera o;
    o.SetViewport(iWidth, iHeight, 45, -200, 200);
    o.SetTarget(vecTarget, true);
    o.SetRotation(-60, -30, true);
    o.SetDistance(fDistance, true);
    return o;
}

// ---- Plain loops ----

const char* const szSliceVertex = R"(#version 330
layout(location = 0) in vec3 vec3Position;
uniform mat4 mat4WorldToClip;
uniform vec3 vec3Offset;
uniform vec3 vec3RcpScale;
out vec3 vec3Tex;
void main()
{
    vec3Tex = (vec3Position - vec3Offset) * vec3RcpScale;
    gl_Position = mat4WorldToClip * vec4(vec3Position, 1.0);
}
)";

const char* const szSliceFragment = R"(#version 330
uniform sampler3D texDensity;
in vec3 vec3Tex;
out vec4 vec4Color;
void main()
{
    if (texture(texDensity, vec3Tex).r < 0.5)
        discard;
    vec4Color = vec4(vec3Tex, 1.0);
}
)";

const char* const szMeshVertex = R"(#version 330
layout(location = 0) in vec3 vec3Position;
uniform mat4 mat4WorldToClip;
void main()
{
    gl_Position = mat4WorldToClip * vec4(vec3Position, 1.0);
}
)";

const char* const szMeshFragment = R"(#version 330
out vec4 vec4Color;
void main()
{
    vec4Color = vec4(0.7, 0.7, 0.7, 1.0);
}
)";

// View-aligned slices through the box [vecMin, vecMax] from front to back, as triangle fans
// in world coordinates: ten slices per unit of depth times the density, the count the volume
// pass uses. Returns the slice count.
int nSliceBox(const CCamera& oCam, const TY3Vector<float>& vecMin, const TY3Vector<float>& vecMax,
              float fDensity, std::vector<TY3Vector<float>>& avecOut)
{
    avecOut.clear();
    oCam.UpdateMatrices();
    const TY44Matrix<float> matToWorld = oCam.m_matView.matInverted();
    TY3Vector<float> avecCorner[8];
    float zNear = -INFINITY, zFar = INFINITY;
    for (int k = 0; k < 8; ++k)
    {
        avecCorner[k] =
            oCam.m_matView * TY3Vector<float>(k & 1 ? vecMax.x : vecMin.x, k & 2 ? vecMax.y : vecMin.y,
                                              k & 4 ? vecMax.z : vecMin.z);
        zNear = std::max(zNear, avecCorner[k].z);
        zFar = std::min(zFar, avecCorner[k].z);
    }
    const int nSlices = int(std::floor(double(zNear - zFar) * 10.0 * fDensity));
    const float fStep = (zNear - zFar) / float(std::max(nSlices, 1));
    static const int aaEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                       {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int k = 0; k < nSlices; ++k)
    {
        const float z = zNear - fStep * (float(k) + 0.5f);
        std::vector<std::pair<float, TY3Vector<float>>> aPoints;
        for (const auto& aEdge : aaEdges)
        {
            const TY3Vector<float>& a = avecCorner[aEdge[0]];
            const TY3Vector<float>& b = avecCorner[aEdge[1]];
            if (a.z == b.z)
                continue;
            const float t = (z - a.z) / (b.z - a.z);
            if (t < 0 || t > 1)
                continue;
            const TY3Vector<float> p(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, z);
            if (std::none_of(aPoints.begin(), aPoints.end(),
                             [&](const auto& o) {
                                 return std::fabs(o.second.x - p.x) < 1e-6f &&
                                        std::fabs(o.second.y - p.y) < 1e-6f;
                             }))
                aPoints.push_back({0.0f, p});
        }
        if (aPoints.size() < 3)
            continue;
        float cx = 0, cy = 0;
        for (const auto& o : aPoints)
        {
            cx += o.second.x / float(aPoints.size());
            cy += o.second.y / float(aPoints.size());
        }
        for (auto& o : aPoints)
            o.first = std::atan2(o.second.y - cy, o.second.x - cx);
        std::sort(aPoints.begin(), aPoints.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 2; i < aPoints.size(); ++i)
            for (const size_t n : {size_t(0), i - 1, i})
                avecOut.push_back(matToWorld * aPoints[n].second);
    }
    return nSlices;
}

// The share of the frame's pixels brighter than the black background.
double dCovered(const QImage& oImage)
{
    size_t n = 0;
    for (int y = 0; y < oImage.height(); ++y)
        for (int x = 0; x < oImage.width(); ++x)
        {
            const QRgb c = oImage.pixel(x, y);
            n += qRed(c) + qGreen(c) + qBlue(c) > 24;
        }
    return double(n) / (double(oImage.width()) * oImage.height());
}

// An element whose paint is a plain loop.
class CPlainElement : public YElement
{
public:
    CPlainElement(YElement* poParent, const QXmlStreamAttributes& oAttributes)
        : YElement(poParent, oAttributes)
    {
    }
    void Paint(const TYElementRect&) override
    {
        if (m_fnPaint)
            m_fnPaint(*QOpenGLContext::currentContext()->extraFunctions());
    }
    std::function<void(QOpenGLExtraFunctions&)> m_fnPaint;
};

// A root element in a top-level window of the frame's size, shown, with its first frame.
void MakeRoot(std::shared_ptr<YRootElement>& px)
{
    px = std::make_shared<YRootElement>(&px, nullptr, nullptr);
    px->resize(iWidth, iHeight);
    px->show();
    QApplication::processEvents();
    px->grabFramebuffer();
}

// Two windows of the same size: the display in one, the plain loops in the other. A frame of
// either is one grabFramebuffer of its root: the root's paint (clear, tree), then the read
// back of the frame, which waits until the drawing is done. Both sides pay the same toolkit
// and read-back costs.
class CScene
{
public:
    CScene()
    {
        qputenv("PLEXA_UI_SCALE", "1");
        CProject& oProject = CProject::oGlobal();
        oProject.SetPrintingSetup(
            {std::make_shared<Kv::CPrinter>(), std::make_shared<Kv::CMaterial>(), QString(), 0});
        YColorSet::SetPaletteExpression(QStringLiteral("Albedo.Deselected"), QStringLiteral("#b0b0b0"));
        MakeRoot(m_pxRoot);
        const QString strXml =
            QStringLiteral(R"(<ProjectDisplay name="View" width="%1" height="%2">%3</ProjectDisplay>)")
                .arg(iWidth)
                .arg(iHeight)
                .arg(QString::fromLatin1(szNeutralEnvironment));
        m_pxDisplay = std::dynamic_pointer_cast<CProjectDisplay>(
            YElement::CFactory::poCreateFromXml(strXml, m_pxRoot.get()));
        if (m_pxDisplay)
        {
            m_pxRoot->AddChild(m_pxDisplay);
            m_pxRoot->RequestLayout();
        }
        MakeRoot(m_pxPlainRoot);
        QXmlStreamAttributes oAttributes;
        oAttributes.append(QStringLiteral("width"), QString::number(iWidth));
        oAttributes.append(QStringLiteral("height"), QString::number(iHeight));
        m_pxPlain = std::make_shared<CPlainElement>(m_pxPlainRoot.get(), oAttributes);
        m_pxPlain->ParseCommonAttributes(oAttributes);
        m_pxPlainRoot->AddChild(m_pxPlain);
        m_pxPlainRoot->RequestLayout();
    }

    ~CScene()
    {
        CProject& oProject = CProject::oGlobal();
        if (m_pxDisplay)
        {
            m_pxRoot->makeCurrent();
            m_pxDisplay->ReleaseGLResources();
            {
                const CProject::CReadAccessPreviewGeometry oAccess(&oProject);
                for (const auto& po : oAccess.aPreviewGeometry())
                    po->DestroyGLObjects();
            }
            m_pxRoot->doneCurrent();
        }
        oProject.ClearPreviewGeometry();
        oProject.UpdatePreviewGeometryNow();
        oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        m_pxDisplay.reset();
        m_pxRoot.reset();
        m_pxPlain.reset();
        m_pxPlainRoot.reset();
    }

    // The volume scene: the field as the main result, the voxel view, nothing in the preview.
    void ShowField(const std::shared_ptr<Kv::CDensityField>& poField, const CCamera& o)
    {
        CProject& oProject = CProject::oGlobal();
        oProject.ClearPreviewGeometry();
        oProject.UpdatePreviewGeometryNow();
        oProject.UpdateDensityMainResult(std::make_shared<Kv::CDensityInstance>(poField, nullptr),
                                         oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        oProject.SetCamera(o);
        m_pxDisplay->SetDisplayMode(2);
    }

    // The mesh scene: the solid in the preview, the mesh view, no main result.
    void ShowMesh(const std::shared_ptr<Kv::CSolid>& poSolid, const CCamera& o)
    {
        CProject& oProject = CProject::oGlobal();
        oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        auto poAssembly = std::make_shared<Kv::CAssembly>();
        poAssembly->AddSolid(poSolid);
        oProject.ClearPreviewGeometry();
        oProject.AddPreviewGeometry(std::make_shared<Kv::CAssemblyInstance>(poAssembly));
        oProject.UpdatePreviewGeometryNow();
        oProject.SetCamera(o);
        m_pxDisplay->SetDisplayMode(0);
    }

    // One frame of the display, the whole scene drawn again (the display keeps an unchanged
    // scene otherwise).
    QImage oDisplayFrame()
    {
        m_pxDisplay->Invalidate();
        return m_pxRoot->grabFramebuffer();
    }
    QImage oPlainFrame() { return m_pxPlainRoot->grabFramebuffer(); }

    std::shared_ptr<YRootElement> m_pxRoot;
    std::shared_ptr<CProjectDisplay> m_pxDisplay;
    std::shared_ptr<YRootElement> m_pxPlainRoot;
    std::shared_ptr<CPlainElement> m_pxPlain;
};

std::unique_ptr<CScene> s_poScene;

CScene* poScene(benchmark::State& oState)
{
    if (!s_poScene)
        s_poScene = std::make_unique<CScene>();
    if (!s_poScene->m_pxDisplay)
    {
        oState.SkipWithError("no ProjectDisplay from its UI XML");
        return nullptr;
    }
    return s_poScene.get();
}

// A program from the two sources; null with the log on failure.
std::unique_ptr<QOpenGLShaderProgram> poProgram(const char* szVertex, const char* szFragment,
                                                benchmark::State& oState)
{
    auto po = std::make_unique<QOpenGLShaderProgram>();
    if (!po->addShaderFromSourceCode(QOpenGLShader::Vertex, szVertex) ||
        !po->addShaderFromSourceCode(QOpenGLShader::Fragment, szFragment) || !po->link())
    {
        oState.SkipWithError(qPrintable(QStringLiteral("plain shader: ") + po->log()));
        return nullptr;
    }
    return po;
}

// Plain frame state: the whole window, depth tested, no blending, no clip; cleared.
void BeginPlainFrame(QOpenGLExtraFunctions& gl)
{
    gl.glViewport(0, 0, iWidth, iHeight);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glDepthMask(GL_TRUE);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void EndPlainFrame(QOpenGLExtraFunctions& gl)
{
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glUseProgram(0);
}

// The untimed first frames (the display makes its resources, the volume textures among
// them), a check that both sides draw about the same area, then the rounds.
void RunFrames(benchmark::State& oState, CScene& o, int nRounds)
{
    const double dOurs = dCovered(o.oDisplayFrame());
    const double dPeer = dCovered(o.oPlainFrame());
    oState.counters["ours_covered"] = dOurs;
    oState.counters["peer_covered"] = dPeer;
    if (dOurs < 0.05 || std::fabs(dOurs - dPeer) > 0.05)
        return oState.SkipWithError("the two frames do not cover the same area");
    BenchRatio::RunRatio(
        oState, nRounds, [] {}, [&] { o.oDisplayFrame(); }, [&] { o.oPlainFrame(); });
    // What a frame costs on either side with nothing drawn: the root's clear and the read
    // back (medians of as many frames of the plain root without its loop).
    const auto fnPaint = std::exchange(o.m_pxPlain->m_fnPaint, nullptr);
    BenchRatio::STimes oFloor;
    for (int i = 0; i < nRounds; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        o.oPlainFrame();
        oFloor.ad.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    o.m_pxPlain->m_fnPaint = fnPaint;
    oState.counters["floor_ms"] = oFloor.dMedian();
}

void BM_VolumeFrame(benchmark::State& oState)
{
    CScene* po = poScene(oState);
    if (!po)
        return;
    const SField oField = oGyroidField();
    const float fSide = float(n512) / fVoxelsPerUnit;
    const TY3Vector<float> vecMin(0, 0, 0), vecMax(fSide, fSide, fSide);
    po->ShowField(oField.po, oCamera({fSide / 2, fSide / 2, fSide / 2}, 1.3f * fSide * std::sqrt(3.0f)));
    po->oDisplayFrame();
    CProjectDisplay& oDisplay = *po->m_pxDisplay;
    if (oDisplay.m_nVolumeCount != 1 || oDisplay.m_bVolumeRenderingFailed ||
        oDisplay.m_aVolumeTextures[0]->m_iState < 3)
        return oState.SkipWithError("the display did not render the field as a volume");
    const Kv::C3DTexture& oTexture = *oDisplay.m_aVolumeTextures[0];
    const CCamera oShown = CProject::oGlobal().oCamera();
    oShown.UpdateMatrices();

    po->m_pxPlainRoot->makeCurrent();
    QOpenGLExtraFunctions& gl = *QOpenGLContext::currentContext()->extraFunctions();
    std::unique_ptr<QOpenGLShaderProgram> poSlices = poProgram(szSliceVertex, szSliceFragment, oState);
    GLuint nTexture = 0, nArray = 0, nBuffer = 0;
    gl.glGenTextures(1, &nTexture);
    gl.glBindTexture(GL_TEXTURE_3D, nTexture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, n512, n512, n512, 0, GL_RED, GL_UNSIGNED_BYTE,
                    oField.abTexels.data());
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (const GLenum e : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl.glTexParameteri(GL_TEXTURE_3D, e, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
    gl.glGenVertexArrays(1, &nArray);
    gl.glGenBuffers(1, &nBuffer);
    po->m_pxPlainRoot->doneCurrent();
    if (!poSlices)
        return;

    std::vector<TY3Vector<float>> avecSlices;
    int nSlices = 0;
    po->m_pxPlain->m_fnPaint = [&](QOpenGLExtraFunctions& f)
    {
        nSlices = nSliceBox(oShown, vecMin, vecMax, oTexture.m_fQualityA, avecSlices);
        BeginPlainFrame(f);
        poSlices->bind();
        poSlices->setUniformValue("mat4WorldToClip", oYGLMatrix(oShown.m_matWorldToClip));
        poSlices->setUniformValue("vec3Offset", QVector3D(vecMin.x, vecMin.y, vecMin.z));
        poSlices->setUniformValue("vec3RcpScale", QVector3D(1 / fSide, 1 / fSide, 1 / fSide));
        poSlices->setUniformValue("texDensity", 0);
        f.glActiveTexture(GL_TEXTURE0);
        f.glBindTexture(GL_TEXTURE_3D, nTexture);
        f.glBindVertexArray(nArray);
        f.glBindBuffer(GL_ARRAY_BUFFER, nBuffer);
        f.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(avecSlices.size() * sizeof(avecSlices[0])),
                       avecSlices.data(), GL_STREAM_DRAW);
        f.glEnableVertexAttribArray(0);
        f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(avecSlices[0]), nullptr);
        f.glDrawArrays(GL_TRIANGLES, 0, GLsizei(avecSlices.size()));
        f.glDisableVertexAttribArray(0);
        f.glBindTexture(GL_TEXTURE_3D, 0);
        EndPlainFrame(f);
    };
    RunFrames(oState, *po, 5);
    oState.counters["slices"] = nSlices;
    oState.counters["ours_slice_triangles"] = double(oTexture.avecSliceVertices().size() / 3);
    oState.counters["peer_slice_triangles"] = double(avecSlices.size() / 3);

    po->m_pxPlain->m_fnPaint = nullptr;
    po->m_pxPlainRoot->makeCurrent();
    gl.glDeleteBuffers(1, &nBuffer);
    gl.glDeleteVertexArrays(1, &nArray);
    gl.glDeleteTextures(1, &nTexture);
    poSlices.reset();
    po->m_pxPlainRoot->doneCurrent();
}

void BM_MeshFrame(benchmark::State& oState)
{
    CScene* po = poScene(oState);
    if (!po)
        return;
    const TY3Vector<float> c(0, 0, 30);
    const float r = 25;
    const std::shared_ptr<Kv::CSolid> poSolid = poSphere(c, r);
    po->ShowMesh(poSolid, oCamera(c, 3 * r));
    po->oDisplayFrame();
    const CCamera oShown = CProject::oGlobal().oCamera();
    oShown.UpdateMatrices();

    // The triangles' corners one after the other.
    std::vector<float> afCorners;
    afCorners.reserve(poSolid->aTriangles.size() * 3);
    for (const uint32_t n : poSolid->aTriangles)
        afCorners.insert(afCorners.end(), poSolid->aVertices.begin() + 3 * ptrdiff_t(n),
                         poSolid->aVertices.begin() + 3 * ptrdiff_t(n) + 3);
    const GLsizei nCorners = GLsizei(afCorners.size() / 3);
    po->m_pxPlainRoot->makeCurrent();
    QOpenGLExtraFunctions& gl = *QOpenGLContext::currentContext()->extraFunctions();
    std::unique_ptr<QOpenGLShaderProgram> poMesh = poProgram(szMeshVertex, szMeshFragment, oState);
    GLuint nArray = 0, nBuffer = 0;
    gl.glGenVertexArrays(1, &nArray);
    gl.glGenBuffers(1, &nBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, nBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(afCorners.size() * sizeof(float)), afCorners.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    po->m_pxPlainRoot->doneCurrent();
    if (!poMesh)
        return;

    // Culled as the display culls a closed solid.
    po->m_pxPlain->m_fnPaint = [&](QOpenGLExtraFunctions& f)
    {
        BeginPlainFrame(f);
        f.glEnable(GL_CULL_FACE);
        poMesh->bind();
        poMesh->setUniformValue("mat4WorldToClip", oYGLMatrix(oShown.m_matWorldToClip));
        f.glBindVertexArray(nArray);
        f.glBindBuffer(GL_ARRAY_BUFFER, nBuffer);
        f.glEnableVertexAttribArray(0);
        f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        f.glDrawArrays(GL_TRIANGLES, 0, nCorners);
        f.glDisableVertexAttribArray(0);
        EndPlainFrame(f);
    };
    RunFrames(oState, *po, 9);
    oState.counters["triangles"] = double(nCorners / 3);

    po->m_pxPlain->m_fnPaint = nullptr;
    po->m_pxPlainRoot->makeCurrent();
    gl.glDeleteBuffers(1, &nBuffer);
    gl.glDeleteVertexArrays(1, &nArray);
    poMesh.reset();
    po->m_pxPlainRoot->doneCurrent();
}

BENCHMARK(BM_VolumeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MeshFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication oApp(argc, argv);
    YThreadPool::MarkMainThread();
    Kv::CMainThreadExecutor oExecutor;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_poScene.reset();
    return 0;
}
