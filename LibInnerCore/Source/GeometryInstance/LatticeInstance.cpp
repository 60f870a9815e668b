/*
 * Implements a lattice placed in the scene: instances hold a shared pointer to a CLattice, so
 * copies cost little until one is edited. An edit first calls MakeContentWritable, which may swap
 * in a private lattice, then changes nodes or beams and announces the new shape. The bounding box
 * and the footprint are worked out from node centres and end radii under the object-to-world
 * matrix. Saving stores the lattice as content and writes an element that refers to it by
 * identifier.
 */
#include "GeometryInstance/LatticeInstance.h"

#include "GeometryInstance/InstanceElement.h"
#include "GeometryInstance/InstanceUniforms.h"
#include "GeometryInstance/ScreenCoverage.h"
#include "Hashing/SHA1.h"
#include "LatticeInstance/Lattice.h"
#include "Math/ConvexPolygon.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Viewport/Camera.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace Kv
{

namespace
{

// szBefore has to end with the opening bracket that the message closes: index 7 with 5 nodes reads
// "SetNodeRadius: node index (7) out of range" before translation. With nCount 0 no index passes.
bool bIndexInRange(unsigned int nIndex, size_t nCount, const char* szBefore)
{
    if (nIndex < nCount)
        return true;
    YSetError(YTr(szBefore) + QString::number(nIndex) + YTr(") out of range"));
    return false;
}

} // namespace

CLatticeInstance::CLatticeInstance(std::shared_ptr<CLattice> poLattice) : m_poLattice(std::move(poLattice)) {}

// The copy points to the same lattice; the nodes and beams are not duplicated here.
CLatticeInstance::CLatticeInstance(const CLatticeInstance& oSource)
    : CGeometryInstance(oSource), m_poLattice(oSource.m_poLattice)
{
}

CLatticeInstance::~CLatticeInstance()
{
    m_poLattice.reset();
}

uint64_t CLatticeInstance::lnApproxRAMUsage() const
{
    const CLattice& o = *m_poLattice;
    const uint64_t nLattice = sizeof(CLattice) + o.m_aNodes.capacity() * sizeof(CLattice::SNode) +
                              o.m_aBeams.capacity() * sizeof(CLattice::SBeam);
    // The lattice's size is split among its owners, so that adding up the instances does not count
    // it several times. A lattice of 9,000,000 bytes with 3 owners adds 3,000,000 to each. The
    // count is at least 1, as this instance holds the lattice itself.
    return nLattice / uint64_t(m_poLattice.use_count()) + sizeof(CLatticeInstance);
}

// Nodes without their IDs, then beams with their rounding flags but not their padding.
QString CLatticeInstance::strContentHash() const
{
    return strCachedContentHash(
        [this]
        {
            YSHA1 oHash;
            // The raw bytes in front of nID are hashed, so the order of the fields in SNode
            // matters: one placed after nID would not count, and moving fields gives the same
            // lattice another hash.
            for (const CLattice::SNode& oNode : m_poLattice->m_aNodes)
                oHash.AddData(reinterpret_cast<const char*>(&oNode), int(offsetof(CLattice::SNode, nID)));
            // The + 1 takes in the byte of bEndRounded itself. Bytes after it could differ between
            // equal beams and would make their hashes differ.
            for (const CLattice::SBeam& oBeam : m_poLattice->m_aBeams)
                oHash.AddData(reinterpret_cast<const char*>(&oBeam),
                              int(offsetof(CLattice::SBeam, bEndRounded) + 1));
            return QString::fromLatin1(oHash.oResult().toHex());
        });
}

// Takes over the other instance's lattice without comparing the two. Null or another kind of item
// changes nothing.
void CLatticeInstance::LinkContent(std::shared_ptr<IOperand::IItem> poOther)
{
    if (auto* poInstance = dynamic_cast<CLatticeInstance*>(poOther.get()))
        m_poLattice = poInstance->m_poLattice;
}

// The mark sits on the shared lattice, so it holds for all instances that use it, and the next
// edit through one of them works on a copy.
void CLatticeInstance::MakeContentReadOnly()
{
    m_poLattice->m_bReadOnly = true;
}

// Must run before the lattice is changed. A lattice with a second owner or a read-only mark is
// copied, so the others keep the old shape; a sole owner of an unmarked lattice edits in place.
// Pointers or references into the old lattice must not be used for the edit afterwards.
void CLatticeInstance::MakeContentWritable()
{
    if (m_poLattice.use_count() > 1 || m_poLattice->m_bReadOnly)
        m_poLattice = std::make_shared<CLattice>(*m_poLattice);
    // Needed without a copy too: an edit in place would otherwise leave the hash of the old nodes
    // and beams.
    ForgetContentHash();
}

void CLatticeInstance::SetScale(const TY3Vector<float>& vecScale, float fDuration)
{
    // The lattice divides its positions by the scale it had before.
    if (vecScale.x == 0 || vecScale.y == 0 || vecScale.z == 0)
    {
        YSetError(YTr("SetScale: a lattice scale component is zero"));
        return;
    }
    // Held over the copy, the scaling and the notice, which is why the Locked form of the notice
    // is called.
    CChangeLock oChange(*this, __LINE__);
    MakeContentWritable();
    m_poLattice->Scale(vecScale);
    TransformChangedLocked(fDuration, true, true);
}

std::shared_ptr<CGeometryInstance> CLatticeInstance::poDuplicate() const
{
    return std::make_shared<CLatticeInstance>(*this);
}

// Compares the pointers and not the contents: two separate lattices with equal nodes and beams
// give false.
bool CLatticeInstance::bSharesContent(const CGeometryInstance* poOther) const
{
    if (!poOther || poOther->eType() != TYPE_LATTICE)
        return false;
    const auto* poInstance = dynamic_cast<const CLatticeInstance*>(poOther);
    return poInstance && poInstance->m_poLattice == m_poLattice;
}

bool CLatticeInstance::bSaveToProjectFile(CProjectFileWriter* poWriter)
{
    QUuid oUuid;
    // Comes first because it yields the identifier for the attribute below. That attribute's name
    // must stay the same as in poLoadFromProjectFile.
    if (!bStoreContentOnce(*poWriter, m_poLattice, &oUuid))
        return false;
    QXmlStreamWriter& oXml = poWriter->oXml();
    oXml.writeEmptyElement(QStringLiteral("LatticeInstance"));
    oXml.writeAttribute(QStringLiteral("lattice"), oUuid.toString());
    WriteXml(oXml);
    return true;
}

std::shared_ptr<CLatticeInstance> CLatticeInstance::poLoadFromProjectFile(CProjectFileReader& oReader)
{
    return poReadInstanceElement<CLatticeInstance, CLattice>(oReader, QStringLiteral("lattice"));
}

void CLatticeInstance::CreateGLObjects()
{
    m_poLattice->CreateGLObjects(this);
}

void CLatticeInstance::DestroyGLObjects()
{
    m_poLattice->DestroyGLObjects(this);
}

void CLatticeInstance::RefreshGLObjects()
{
    m_poLattice->DestroyGLObjects(nullptr);
}

// The beams themselves are drawn by the lattice display; the instance sets its matrices.
void CLatticeInstance::Draw(const CCamera& oCamera, QOpenGLShaderProgram* poProgram, CGeometryStreamer*,
                            const TYIntegerBox<int>&, bool bCameraOnly)
{
    // The matrices must be in the program before the lattice draws. The last argument leaves
    // mat4Normal alone.
    SetInstanceUniforms(poProgram, oCamera, matDisplayObjectToWorld(), bCameraOnly, false);
    m_poLattice->Draw(this, poProgram);
}

// Judged from the node centres in camera space; the radii do not enter into it.
float CLatticeInstance::fScreenCoverage(const CCamera& oCamera)
{
    oCamera.UpdateMatrices();
    const auto& aNodes = m_poLattice->m_aNodes;
    return fProjectedExtent(oCamera.m_matView * matDisplayObjectToWorld(), aNodes.size(),
                            [&aNodes](size_t i) { return aNodes[i].vecPosition; });
}

TYAxisAlignedBox<float> CLatticeInstance::oDataBBox()
{
    return m_poLattice->oBBox();
}

TYAxisAlignedBox<float> CLatticeInstance::oTransformedBBox(const TY44Matrix<float>& mat)
{
    return m_poLattice->oTransformedBBox(mat);
}

// Each end is taken as its transformed centre plus and minus the radius times the axis scales.
// With scales (2, 1, 1) a radius of 3 reaches 6 in x and 3 in y and z.
void CLatticeInstance::CalculateBBox()
{
    const TY44Matrix<float> mat = matObjectToWorld();
    const TY3Vector<float> s = mat.vecAxisScales();
    const CLattice& oLattice = *m_poLattice;
    m_oUnbiasedBBox.SetEmpty();
    auto Include = [&](const TY3Vector<float>& vecPosition, float r)
    {
        const TY3Vector<float> p = mat * vecPosition;
        const TY3Vector<float> d(s.x * r, s.y * r, s.z * r);
        m_oUnbiasedBBox.IncludePoint(p - d);
        m_oUnbiasedBBox.IncludePoint(p + d);
    };
    // Nodes count by themselves only in a lattice without beams. Otherwise the beam ends decide,
    // and a node that no beam uses does not widen the box.
    if (oLattice.m_aBeams.empty())
        for (const CLattice::SNode& oNode : oLattice.m_aNodes)
            Include(oNode.vecPosition, oNode.fRadius);
    for (const CLattice::SBeam& oBeam : oLattice.m_aBeams)
    {
        const CLattice::SNode& oStart = oLattice.m_aNodes[oBeam.nStartNode];
        const CLattice::SNode& oEnd = oLattice.m_aNodes[oBeam.nEndNode];
        // A beam radius of 0 means that the end takes the radius of its node.
        Include(oStart.vecPosition, oBeam.fStartRadius == 0 ? oStart.fRadius : oBeam.fStartRadius);
        Include(oEnd.vecPosition, oBeam.fEndRadius == 0 ? oEnd.fRadius : oBeam.fEndRadius);
    }
    // A support lattice is cut off at z = 0: an end at height 0.5 with radius 1 would reach down
    // to -0.5, and the lower side is raised to 0.
    if (oLattice.m_strIntent.compare(QLatin1String("support"), Qt::CaseInsensitive) == 0 &&
        m_oUnbiasedBBox.vecMin.z < 0)
        m_oUnbiasedBBox.vecMin.z = 0;
}

// Projects the lattice onto the XY plane: each end becomes a ring of points, or a single point
// without a radius, and the convex hull of them all is the footprint.
void CLatticeInstance::CalculateFootprint()
{
    // Read before the matrix and the nodes, so that the number stored with the hull belongs to the
    // state from before the calculation and not to a later change.
    const uint64_t nGeneration = nShapeGeneration();
    const TY44Matrix<float> mat = matObjectToWorld();
    const TY3Vector<float> s = mat.vecAxisScales();
    // The rings stay circles, so uneven scales are averaged: 2 in x and 4 in y give 3.
    const float k = (s.x + s.y) / 2;
    float afDirections[16][2];
    for (int j = 0; j < 16; ++j)
    {
        // Steps of 22.5 degrees, so j = 4 points along y. The points lie on the circle and the
        // hull's edges run inside it, by up to about 2 percent of the radius.
        const double dAngle = 22.5 * j * 3.14159265358979323846 / 180;
        afDirections[j][0] = float(std::cos(dAngle));
        afDirections[j][1] = float(std::sin(dAngle));
    }
    const CLattice& oLattice = *m_poLattice;
    // One point for an end without radius, else 16 around it.
    auto nPointsOf = [](float r) { return std::fabs(r) <= 1e-6f ? 1u : 16u; };
    // Radii up to 1e-6 in size count as unset here, and the end takes its node's radius.
    auto fRadiusAt = [](float fBeam, const CLattice::SNode& oNode)
    { return std::fabs(fBeam) <= 1e-6f ? oNode.fRadius : fBeam; };
    // This count follows the same rules as the Add calls below, so the reserved space fits. A beam
    // with one round end and one without radius needs 16 + 1 = 17 points, or 34 floats.
    size_t nPoints = 0;
    if (oLattice.m_aBeams.empty())
        for (const CLattice::SNode& oNode : oLattice.m_aNodes)
            nPoints += nPointsOf(oNode.fRadius);
    for (const CLattice::SBeam& oBeam : oLattice.m_aBeams)
        nPoints += nPointsOf(fRadiusAt(oBeam.fStartRadius, oLattice.m_aNodes[oBeam.nStartNode])) +
                   nPointsOf(fRadiusAt(oBeam.fEndRadius, oLattice.m_aNodes[oBeam.nEndNode]));
    std::vector<float> afPoints;
    afPoints.reserve(2 * nPoints);
    auto Add = [&](const TY3Vector<float>& vecPosition, float r)
    {
        const TY3Vector<float> p = mat * vecPosition;
        if (std::fabs(r) <= 1e-6f)
        {
            afPoints.insert(afPoints.end(), {p.x, p.y});
            return;
        }
        for (const auto& d : afDirections)
            afPoints.insert(afPoints.end(), {p.x + k * r * d[0], p.y + k * r * d[1]});
    };
    if (oLattice.m_aBeams.empty())
        for (const CLattice::SNode& oNode : oLattice.m_aNodes)
            Add(oNode.vecPosition, oNode.fRadius);
    for (const CLattice::SBeam& oBeam : oLattice.m_aBeams)
    {
        const CLattice::SNode& oStart = oLattice.m_aNodes[oBeam.nStartNode];
        const CLattice::SNode& oEnd = oLattice.m_aNodes[oBeam.nEndNode];
        Add(oStart.vecPosition, fRadiusAt(oBeam.fStartRadius, oStart));
        Add(oEnd.vecPosition, fRadiusAt(oBeam.fEndRadius, oEnd));
    }
    // The points are packed as x, y pairs, hence the stride of two floats and half the vector's
    // size as the count.
    StoreFootprint(CConvexPolygon::poConvexHull(afPoints.data(), 2 * sizeof(float),
                                                unsigned(afPoints.size() / 2), nullptr),
                   nGeneration);
}

void CLatticeInstance::SetNodePosition(unsigned int nNode, const TY3Vector<float>& vecPosition)
{
    // Checked before the content is made writable, so a refused index causes no copy and no
    // notice.
    if (!bIndexInRange(nNode, m_poLattice->m_aNodes.size(), "SetNodePosition: node index ("))
        return;
    MakeContentWritable();
    m_poLattice->m_aNodes[nNode].vecPosition = vecPosition;
    // What the lattice has cached was derived from the old position, so it is dropped before the
    // notice leads others to read it.
    m_poLattice->InvalidateCaches();
    TransformChanged(0, true, true);
}

void CLatticeInstance::SetNodeRadius(unsigned int nNode, float fRadius)
{
    if (!bIndexInRange(nNode, m_poLattice->m_aNodes.size(), "SetNodeRadius: node index ("))
        return;
    MakeContentWritable();
    m_poLattice->m_aNodes[nNode].fRadius = fRadius;
    m_poLattice->InvalidateCaches();
    TransformChanged(0, true, true);
}

void CLatticeInstance::SetBeamStartRadius(unsigned int nBeam, float fRadius)
{
    if (!bIndexInRange(nBeam, m_poLattice->m_aBeams.size(), "SetBeamStartRadius: beam index ("))
        return;
    // The node takes the radius too, and with it other beams at that node whose own radius is 0.
    // Set to 2, such a beam becomes 2 there, while one with its own 1.5 keeps it. The call may
    // replace m_poLattice, so the beam is looked up again afterwards; its index still fits, as a
    // copy has the same beams.
    SetNodeRadius(m_poLattice->m_aBeams[nBeam].nStartNode, fRadius);
    MakeContentWritable();
    m_poLattice->m_aBeams[nBeam].fStartRadius = fRadius;
    m_poLattice->InvalidateCaches();
    TransformChanged(0, true, true);
}

void CLatticeInstance::SetBeamEndRadius(unsigned int nBeam, float fRadius)
{
    if (!bIndexInRange(nBeam, m_poLattice->m_aBeams.size(), "SetBeamEndRadius: beam index ("))
        return;
    // As with the start, the shared node changes first, so the new radius also reaches beams that
    // take theirs from it.
    SetNodeRadius(m_poLattice->m_aBeams[nBeam].nEndNode, fRadius);
    MakeContentWritable();
    m_poLattice->m_aBeams[nBeam].fEndRadius = fRadius;
    m_poLattice->InvalidateCaches();
    TransformChanged(0, true, true);
}

} // namespace Kv
