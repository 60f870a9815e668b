/*
 * Builds the OpenGL geometry of a lattice, draws it and reads it back. A lattice with beams
 * becomes triangle strips, several beams to a chunk with one vertex buffer each; a lattice of
 * nodes alone becomes one buffer of sphere triangles. CreateGLObjects registers a user, builds the
 * buffers through BuildBeamBuffers or BuildNodeBuffer and works out where each draw starts; Draw
 * calls it when nothing is built yet, and DestroyGLObjects frees everything once the last user has
 * gone. The draw counts of all chunks share one list, in which each chunk owns a consecutive
 * range. Building, drawing, reading back and destroying need a current OpenGL context.
 */
#include "LatticeInstance/Lattice.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_1_4>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace Kv
{

namespace
{

using V3 = TY3Vector<float>;

constexpr uint32_t nBytesPerVertex = 3 * sizeof(float);
constexpr float fAngleStep = std::numbers::pi_v<float> / 8;

// Ring directions: cos and sin of k·π/8 for k = 0..16, the last equal to the first.
struct SRingTable
{
    float afCos[17], afSin[17];
    // The disc's order: 0, -1, 1, -2, 2, ..., 7, -8 steps, so that one strip covers it.
    float afDiscCos[16], afDiscSin[16];

    SRingTable()
    {
        for (int k = 0; k <= 16; ++k)
        {
            // Taking k modulo 16 makes entry 16 bit for bit equal to entry 0. The cosine and sine
            // of a rounded 2π would differ slightly and leave a hairline gap where a strip closes.
            afCos[k] = std::cos(float(k % 16) * fAngleStep);
            afSin[k] = std::sin(float(k % 16) * fAngleStep);
        }
        for (int i = 0; i < 16; ++i)
        {
            // Odd i goes backwards and even i forwards: i = 3 gives -4 / 2 = -2, i = 4 gives 2, i
            // = 15 gives -8. For odd i the sum i + 1 is even, so the integer division is exact.
            const int iStep = (i % 2 == 1) ? -(i + 1) / 2 : i / 2;
            afDiscCos[i] = std::cos(float(iStep) * fAngleStep);
            afDiscSin[i] = std::sin(float(iStep) * fAngleStep);
        }
    }
};

// The table is computed on the first call and shared by all writers after that.
const SRingTable& oRingTable()
{
    static const SRingTable s_o;
    return s_o;
}

// A ring without its own orientation: it lies in the plane of the writer's current m_U and m_V, so
// it only means something within the beam being written.
struct SCircle
{
    V3 vecCentre;
    float fRadius;
};

// Writes the vertices of one beam into mapped memory and appends a count per draw.
class CBeamWriter
{
public:
    // The writer checks no bounds: pf must have room for everything the beams emit. Counts are
    // appended to the caller's list, which must outlive the writer.
    CBeamWriter(float* pf, std::vector<int32_t>& anCounts) : m_pf(pf), m_anCounts(anCounts) {}

    // Writes a beam from the small end S to the large end G; fs and fg tell whether each end is
    // rounded. The caller must pass rs <= rg, since the rim formulas below assume a difference
    // that is not negative. The most a beam emits is two discs and eight strips, 2·16 + 8·34 = 304
    // vertices, and nGLBeamVertices must not be below that.
    void Beam(V3 S, float rs, bool fs, V3 G, float rg, bool fg)
    {
        const V3 a = vecAxis(S, G);
        // The coordinate axis least aligned with the beam is the reference, so that the cross
        // product stays well away from zero. For a = (0, 0, 1) x wins, and y, being no smaller,
        // does not replace it.
        V3 vecReference(0, 0, 1);
        float fBest = std::fabs(a.z);
        if (std::fabs(a.x) < fBest)
        {
            vecReference = V3(1, 0, 0);
            fBest = std::fabs(a.x);
        }
        if (std::fabs(a.y) < fBest)
            vecReference = V3(0, 1, 0);
        m_U = a.vecCross(vecReference).vecNormalized();
        m_V = a.vecCross(m_U).vecNormalized();

        const float fDelta = rg - rs, L = (S - G).rLength();
        // The small end's sphere lies wholly inside the large one, so only the large sphere is
        // visible. Radii 1 and 4 at distance 2 give 3 >= 2. Coinciding ends with equal radii are
        // kept out by the 1e-6 test and go through the normal path as a cylinder of length zero.
        if (fDelta >= L && fg && !(fDelta < 1e-6f))
        {
            Sphere(G, rg, a);
            return;
        }
        // Rims where the frustum touches a rounded end; at the end point for a flat one, for
        // a cylinder and where a flat large end leaves no tangent circle.
        float c = 0, fRimScale = 1;
        // The side wall touches both spheres at the same polar angle from the axis, whose cosine
        // is c. With L = 5, rs = 1 and rg = 4, c is 0.6 and the scale 0.8: the small rim moves 0.6
        // outwards with radius 0.8, the large one 2.4 towards S with radius 3.2.
        if (!(fDelta < 1e-6f) && fDelta < L)
        {
            c = fDelta / L;
            fRimScale = std::sqrt(L * L - fDelta * fDelta) / L;
        }
        const SCircle oSmallRim = fs ? SCircle{S + a * (c * rs), rs * fRimScale} : SCircle{S, rs};
        const SCircle oLargeRim = fg ? SCircle{G + a * (c * rg), rg * fRimScale} : SCircle{G, rg};

        // Small cap: rings down from the pole while above the rim, the first closed by a disc.
        if (fs)
        {
            bool bFirst = true;
            SCircle oLast{};
            for (int k = 1;; ++k)
            {
                const float fTheta = float(k) * fAngleStep;
                // Since c is at least 0, this ends by k = 4 at the latest, at the equator. Written
                // as a negation, it also ends the loop when c is not a number.
                if (!(std::cos(fTheta) > c))
                    break;
                const SCircle oRing{S + a * (rs * std::cos(fTheta)), rs * std::sin(fTheta)};
                if (bFirst)
                    Disc(oRing);
                else
                    Strip(oLast, oRing);
                oLast = oRing;
                bFirst = false;
            }
            // With no ring above the rim, which happens when c is at least cos(π/8), about 0.924,
            // the rim itself is closed by the disc.
            if (bFirst)
                Disc(oSmallRim);
            else
                Strip(oLast, oSmallRim);
        }
        else
            Disc(oSmallRim);

        Strip(oSmallRim, oLargeRim);

        // Large cap: rings on from the rim's polar angle towards the far pole.
        if (fg)
        {
            SCircle oLast = oLargeRim;
            const float fRimAngle = std::acos(std::clamp(c, -1.0f, 1.0f));
            for (int k = 1;; ++k)
            {
                const float fPhi = fRimAngle + float(k) * fAngleStep;
                // The limit lies just under π, so that no ring of almost no radius is written at
                // the pole. For a cylinder the rim angle is π/2: k = 1 to 3 give rings, and k = 4
                // would land on the pole and stops.
                if (!(fPhi < 3.1415918f))
                    break;
                const SCircle oRing{G + a * (rg * std::cos(fPhi)), rg * std::sin(fPhi)};
                Strip(oLast, oRing);
                oLast = oRing;
            }
            Disc(oLast);
        }
        else
            Disc(oLargeRim);
    }

private:
    // The unit axis points from the large end to the small one, so positive offsets lead out of
    // the small end. Where the difference normalises to almost nothing, z stands in, and the ring
    // plane is still defined.
    static V3 vecAxis(const V3& S, const V3& G)
    {
        const V3 a = (S - G).vecNormalized();
        if (std::fabs(a.x) <= 1e-6f && std::fabs(a.y) <= 1e-6f && std::fabs(a.z) <= 1e-6f)
            return V3(0, 0, 1);
        return a;
    }

    // A whole sphere: rings from pole to pole, closed by a disc at either end.
    void Sphere(const V3& G, float r, const V3& a)
    {
        SCircle oLast{};
        for (int k = 1; k < 8; ++k)
        {
            const float fPhi = float(k) * fAngleStep;
            const SCircle oRing{G + a * (r * std::cos(fPhi)), r * std::sin(fPhi)};
            if (k == 1)
                Disc(oRing);
            else
                Strip(oLast, oRing);
            oLast = oRing;
        }
        Disc(oLast);
    }

    // Advances the write position by three floats, so the order of calls is the order of vertices
    // in the buffer.
    void Put(const V3& p)
    {
        *m_pf++ = p.x;
        *m_pf++ = p.y;
        *m_pf++ = p.z;
    }

    V3 vecOn(const SCircle& o, float fCos, float fSin) const
    {
        return o.vecCentre + (m_U * fCos + m_V * fSin) * o.fRadius;
    }

    // Joins two rings with 17 pairs of vertices, alternating between A and B; the 17th pair
    // repeats the first and closes the band. The pushed count must equal the vertices written,
    // because later draws find their start by summing the counts.
    void Strip(const SCircle& A, const SCircle& B)
    {
        const SRingTable& t = oRingTable();
        for (int k = 0; k <= 16; ++k)
        {
            Put(vecOn(A, t.afCos[k], t.afSin[k]));
            Put(vecOn(B, t.afCos[k], t.afSin[k]));
        }
        m_anCounts.push_back(34);
    }

    // Closes a ring with a flat 16-sided polygon. The zigzag order of the table lets one strip of
    // 14 triangles fill it without a centre vertex.
    void Disc(const SCircle& o)
    {
        const SRingTable& t = oRingTable();
        for (int i = 0; i < 16; ++i)
            Put(vecOn(o, t.afDiscCos[i], t.afDiscSin[i]));
        m_anCounts.push_back(16);
    }

    float* m_pf;
    std::vector<int32_t>& m_anCounts;
    // The ring plane of the current beam. Beam sets both before any Strip or Disc, so all rings of
    // a beam start at the same direction and their vertices pair up.
    V3 m_U{1, 0, 0}, m_V{0, 1, 0};
};

} // namespace

// All GL state of one lattice. aChunks must never be empty, since front() is read without a check;
// before anything is built it holds one chunk with null pointers.
struct CLattice::SGLDisplay
{
    struct SChunk
    {
        std::unique_ptr<QOpenGLBuffer> poBuffer;
        // Kept beside the vertex buffer and destroyed with the chunk; never filled.
        std::unique_ptr<QOpenGLBuffer> poSecondBuffer;
        std::unique_ptr<QOpenGLVertexArrayObject> poVertexArray;
        // An index into anCounts and anFirsts, not a vertex number.
        uint32_t nFirstDraw = 0;
        uint32_t nDrawCount = 0;
    };

    std::vector<SChunk> aChunks = std::vector<SChunk>(1);
    std::vector<int32_t> anCounts;
    std::vector<int32_t> anFirsts;
    uint32_t nDrawMode = GL_TRIANGLE_STRIP;
    QOpenGLFunctions* poGL = nullptr;
    // Null on OpenGL ES or when the 1.4 functions cannot be had; Draw then issues one call per
    // strip.
    QOpenGLFunctions_1_4* poGL14 = nullptr;
};

// SGLDisplay is complete only in this source, so the delete has to stand here.
void CLattice::SGLDisplayDeleter::operator()(SGLDisplay* po) const
{
    delete po;
}

// Writes an icosahedron around the node, its faces subdivided iDepth times, as separate triangles
// wound counterclockwise seen from outside. pabBuffer must hold 20·4^iDepth triangles of 36 bytes
// after nByteOffset, which moves on past what was written.
void CLattice::SNode::WriteSphere(float fRadius, int iDepth, uint8_t* pabBuffer, size_t& nByteOffset) const
{
    const V3 c = vecPosition;
    // s is the squared edge of a regular pentagon in a unit circle, about 1.382. The two rings
    // then have radius 0.894 and height 0.447 for a sphere of radius 1, which makes all edges
    // equally long.
    const float s = 4 * std::pow(std::sin(std::numbers::pi_v<float> / 5), 2.0f);
    const float fRho = 2 * std::sqrt(fRadius * fRadius * (s - 1)) / s;
    const float z0 = std::sqrt(std::max(fRadius * fRadius - fRho * fRho, 0.0f));
    V3 aUpper[5], aLower[5];
    for (int i = 0; i < 5; ++i)
    {
        const float fAngle = float(i) * 2 * std::numbers::pi_v<float> / 5;
        aUpper[i] = V3(fRho * std::cos(fAngle), fRho * std::sin(fAngle), z0);
    }
    // The lower ring mirrors the upper through the centre; by angle, lower j sits between
    // upper j and upper j + 1.
    for (int j = 0; j < 5; ++j)
        aLower[j] = -aUpper[(j + 3) % 5];
    const V3 vecTop(0, 0, fRadius), vecBottom(0, 0, -fRadius);
    for (int i = 0; i < 5; ++i)
    {
        const int n = (i + 1) % 5;
        // Each step writes one triangle at the top, two in the belt and one at the bottom, so five
        // steps give the 20 faces.
        WriteSubdividedTriangle(c + vecTop, c + aUpper[i], c + aUpper[n], c, fRadius, iDepth, pabBuffer,
                                nByteOffset);
        WriteSubdividedTriangle(c + aUpper[i], c + aLower[i], c + aUpper[n], c, fRadius, iDepth, pabBuffer,
                                nByteOffset);
        WriteSubdividedTriangle(c + aLower[i], c + aLower[n], c + aUpper[n], c, fRadius, iDepth, pabBuffer,
                                nByteOffset);
        WriteSubdividedTriangle(c + vecBottom, c + aLower[n], c + aLower[i], c, fRadius, iDepth, pabBuffer,
                                nByteOffset);
    }
}

// Splits a triangle into four until iDepth reaches 0, then appends its corners at nByteOffset. The
// corners must already lie on the sphere, as only the new midpoints are pushed out to radius r.
// Depth 2 yields 16 triangles, 576 bytes.
void WriteSubdividedTriangle(const V3& a, const V3& b, const V3& c, const V3& vecCentre, float r, int iDepth,
                             uint8_t* pabBuffer, size_t& nByteOffset)
{
    if (iDepth <= 0)
    {
        for (const V3* p : {&a, &b, &c})
        {
            const float af[3] = {p->x, p->y, p->z};
            std::memcpy(pabBuffer + nByteOffset, af, sizeof(af));
            nByteOffset += sizeof(af);
        }
        return;
    }
    const auto vecOut = [&](const V3& p, const V3& q)
    { return vecCentre + ((p + q) * 0.5f - vecCentre).vecNormalized() * r; };
    // The midpoint does not depend on the order of its two ends, so neighbouring triangles get the
    // same point and no crack opens along their shared edge.
    const V3 ab = vecOut(a, b), bc = vecOut(b, c), ca = vecOut(c, a);
    WriteSubdividedTriangle(a, ab, ca, vecCentre, r, iDepth - 1, pabBuffer, nByteOffset);
    WriteSubdividedTriangle(ab, b, bc, vecCentre, r, iDepth - 1, pabBuffer, nByteOffset);
    WriteSubdividedTriangle(ab, bc, ca, vecCentre, r, iDepth - 1, pabBuffer, nByteOffset);
    WriteSubdividedTriangle(ca, bc, c, vecCentre, r, iDepth - 1, pabBuffer, nByteOffset);
}

// Cuts the beams into chunks and writes each chunk's strips straight into its mapped buffer. Beams
// that name a missing node are passed over.
void CLattice::BuildBeamBuffers()
{
    SGLDisplay& d = *m_poGLDisplay;
    d.nDrawMode = GL_TRIANGLE_STRIP;
    d.aChunks.clear();
    d.anCounts.clear();
    // A beam radius of practically zero means that the radius of the node at that end applies.
    const auto fEffective = [this](float fBeam, uint32_t nNode)
    { return std::fabs(fBeam) <= 1e-6f && nNode < m_aNodes.size() ? m_aNodes[nNode].fRadius : fBeam; };
    // At least 1, as the loop would never advance with 0. With 1000 per chunk, 2500 beams give
    // chunks of 1000, 1000 and 500.
    const size_t nPerChunk = std::clamp<size_t>(m_nGLBeamsPerChunk, 1, nGLMaxBeamsPerChunk);
    for (size_t nStart = 0; nStart < m_aBeams.size(); nStart += nPerChunk)
    {
        const size_t nEnd = std::min(m_aBeams.size(), nStart + nPerChunk);
        SGLDisplay::SChunk& o = d.aChunks.emplace_back();
        // Taken before the writer appends anything; the draw count is the growth of the list since
        // then.
        o.nFirstDraw = uint32_t(d.anCounts.size());
        o.poVertexArray = std::make_unique<QOpenGLVertexArrayObject>();
        o.poVertexArray->create();
        o.poVertexArray->bind();
        o.poBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        o.poSecondBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        o.poBuffer->create();
        o.poBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        o.poBuffer->bind();
        // Room for the largest possible beam each time. Simpler or skipped beams leave the end of
        // the buffer unused, and the counts keep it from being drawn.
        o.poBuffer->allocate(int((nEnd - nStart) * nGLBeamVertices * nBytesPerVertex));
        if (auto* pf = static_cast<float*>(o.poBuffer->map(QOpenGLBuffer::WriteOnly)))
        {
            CBeamWriter oWriter(pf, d.anCounts);
            for (size_t i = nStart; i < nEnd; ++i)
            {
                const SBeam& b = m_aBeams[i];
                if (b.nStartNode >= m_aNodes.size() || b.nEndNode >= m_aNodes.size())
                    continue;
                const V3 vecStart = m_aNodes[b.nStartNode].vecPosition,
                         vecEnd = m_aNodes[b.nEndNode].vecPosition;
                const float r0 = fEffective(b.fStartRadius, b.nStartNode),
                            r1 = fEffective(b.fEndRadius, b.nEndNode);
                // The small end first; the start on equal radii.
                if (r1 < r0)
                    oWriter.Beam(vecEnd, r1, b.bEndRounded, vecStart, r0, b.bStartRounded);
                else
                    oWriter.Beam(vecStart, r0, b.bStartRounded, vecEnd, r1, b.bEndRounded);
            }
            o.poBuffer->unmap();
        }
        o.nDrawCount = uint32_t(d.anCounts.size()) - o.nFirstDraw;
        o.poBuffer->release();
        o.poVertexArray->release();
    }
    if (d.aChunks.empty())
        d.aChunks.emplace_back();
}

// Used when there are no beams: all spheres go into the single first chunk and are drawn with one
// call, as separate triangles need no break between spheres.
void CLattice::BuildNodeBuffer()
{
    SGLDisplay& d = *m_poGLDisplay;
    d.nDrawMode = GL_TRIANGLES;
    d.anCounts.clear();
    const size_t nSphereBytes = nGLNodeVertices * nBytesPerVertex;
    // QOpenGLBuffer takes sizes and offsets as int, so a larger total builds nothing and the first
    // chunk stays empty.
    if (m_aNodes.size() * nSphereBytes > 2147483647u)
        return;
    SGLDisplay::SChunk& o = d.aChunks.front();
    o.poVertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    o.poVertexArray->create();
    o.poVertexArray->bind();
    o.poBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    o.poSecondBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    o.poBuffer->create();
    o.poBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    o.poBuffer->bind();
    o.poBuffer->allocate(int(m_aNodes.size() * nSphereBytes));
    std::vector<uint8_t> abSphere(nSphereBytes);
    for (size_t i = 0; i < m_aNodes.size(); ++i)
    {
        size_t nOffset = 0;
        // Depth 2 gives 20·16 = 320 triangles, 960 vertices. nGLNodeVertices has to agree with
        // this, since it sets the size of abSphere and the distance between spheres.
        m_aNodes[i].WriteSphere(m_aNodes[i].fRadius, 2, abSphere.data(), nOffset);
        o.poBuffer->write(int(i * nSphereBytes), abSphere.data(), int(nOffset));
    }
    d.anCounts.push_back(int32_t(m_aNodes.size() * nGLNodeVertices));
    o.nFirstDraw = 0;
    o.nDrawCount = 1;
    o.poBuffer->release();
    o.poVertexArray->release();
}

void CLattice::CreateGLObjects(const void* pUser)
{
    if (m_aNodes.empty() && m_aBeams.empty())
        return;
    // A set, so registering the same user again does not count twice. The user stays registered
    // even when no context is current and nothing gets built.
    m_apGLUsers.insert(pUser);
    if (m_apGLUsers.size() > 1)
        return;
    QOpenGLContext* poContext = QOpenGLContext::currentContext();
    if (!poContext)
        return;
    if (!m_poGLDisplay)
        m_poGLDisplay.reset(new SGLDisplay);
    SGLDisplay& d = *m_poGLDisplay;
    // Existing buffers are kept; only the function tables and the firsts are renewed.
    if (!d.aChunks.front().poBuffer)
    {
        if (!m_aBeams.empty())
            BuildBeamBuffers();
        else
            BuildNodeBuffer();
    }
    d.poGL = poContext->functions();
    d.poGL14 = poContext->isOpenGLES() ? nullptr : poContext->versionFunctions<QOpenGLFunctions_1_4>();
    if (d.poGL14 && !d.poGL14->initializeOpenGLFunctions())
        d.poGL14 = nullptr;
    // Firsts restart at 0 in every chunk's buffer.
    d.anFirsts.assign(d.anCounts.size(), 0);
    for (const SGLDisplay::SChunk& o : d.aChunks)
    {
        // A running sum of the counts: a flat-ended beam with counts 16, 34, 16 gets the firsts 0,
        // 16, 50.
        int32_t iFirst = 0;
        for (uint32_t i = o.nFirstDraw; i < o.nFirstDraw + o.nDrawCount; ++i)
        {
            d.anFirsts[i] = iFirst;
            iFirst += d.anCounts[i];
        }
    }
}

// Removes one user, or all of them when pUser is null, and frees the GL objects once none is left.
void CLattice::DestroyGLObjects(const void* pUser)
{
    if (pUser)
        m_apGLUsers.erase(pUser);
    else
        m_apGLUsers.clear();
    if (!m_apGLUsers.empty() || !m_poGLDisplay)
        return;
    for (SGLDisplay::SChunk& o : m_poGLDisplay->aChunks)
    {
        if (o.poBuffer)
            o.poBuffer->destroy();
        if (o.poSecondBuffer)
            o.poSecondBuffer->destroy();
        if (o.poVertexArray)
            o.poVertexArray->destroy();
    }
    m_poGLDisplay.reset();
}

void CLattice::Draw(const void* pUser, QOpenGLShaderProgram* poProgram)
{
    // Builds on first use. Only this path registers pUser; a user that draws objects already built
    // must have called CreateGLObjects to be counted.
    if (!m_poGLDisplay || !m_poGLDisplay->aChunks.front().poVertexArray)
        CreateGLObjects(pUser);
    if (!m_poGLDisplay || !poProgram || !m_poGLDisplay->poGL)
        return;
    SGLDisplay& d = *m_poGLDisplay;
    const int iVertex = poProgram->attributeLocation("vec4InVertex");
    for (const SGLDisplay::SChunk& o : d.aChunks)
    {
        if (!o.poVertexArray)
            continue;
        QOpenGLVertexArrayObject::Binder oBinder(o.poVertexArray.get());
        o.poBuffer->bind();
        // The buffer holds three floats per vertex; OpenGL fills a missing fourth component with
        // 1.
        poProgram->setAttributeBuffer(iVertex, GL_FLOAT, 0, 3, int(nBytesPerVertex));
        poProgram->enableAttributeArray(iVertex);
        if (d.poGL14)
            d.poGL14->glMultiDrawArrays(d.nDrawMode, d.anFirsts.data() + o.nFirstDraw,
                                        d.anCounts.data() + o.nFirstDraw, GLsizei(o.nDrawCount));
        else
            for (uint32_t i = o.nFirstDraw; i < o.nFirstDraw + o.nDrawCount; ++i)
                if (d.anCounts[i] != 0)
                    d.poGL->glDrawArrays(d.nDrawMode, d.anFirsts[i], d.anCounts[i]);
        poProgram->disableAttributeArray(iVertex);
        o.poBuffer->release();
    }
}

bool CLattice::bHasGLObjects() const
{
    return m_poGLDisplay && m_poGLDisplay->aChunks.front().poVertexArray != nullptr;
}

// Asks bHasGLObjects first, because the placeholder chunk would otherwise count as one.
size_t CLattice::nGLChunkCount() const
{
    return bHasGLObjects() ? m_poGLDisplay->aChunks.size() : 0;
}

uint32_t CLattice::nGLDrawMode() const
{
    return m_poGLDisplay ? m_poGLDisplay->nDrawMode : uint32_t(GL_TRIANGLE_STRIP);
}

std::vector<int32_t> CLattice::anGLDrawCounts() const
{
    return m_poGLDisplay ? m_poGLDisplay->anCounts : std::vector<int32_t>();
}

// Reads back only the vertices the chunk's draws cover, three floats each, and not the unused end
// of the buffer. An unknown chunk or a failed read gives an empty list.
std::vector<float> CLattice::afGLVertices(size_t nChunk) const
{
    if (!bHasGLObjects() || nChunk >= m_poGLDisplay->aChunks.size() ||
        !m_poGLDisplay->aChunks[nChunk].poBuffer)
        return {};
    const SGLDisplay& d = *m_poGLDisplay;
    const SGLDisplay::SChunk& o = d.aChunks[nChunk];
    size_t nVertices = 0;
    for (uint32_t i = o.nFirstDraw; i < o.nFirstDraw + o.nDrawCount; ++i)
        nVertices += size_t(d.anCounts[i]);
    std::vector<float> af(3 * nVertices);
    o.poBuffer->bind();
    if (!o.poBuffer->read(0, af.data(), int(af.size() * sizeof(float))))
        af.clear();
    o.poBuffer->release();
    return af;
}

} // namespace Kv
