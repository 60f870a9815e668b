/*
 * Checks what every kind of placed instance has in common: the placement and its matrices, the
 * cached boxes and footprints, display transitions, hashes and XML attributes. A minimal kind
 * whose content is one box supplies the calculations that the base class calls for, and it counts
 * them, so a test can tell a box that was adjusted from one that was computed again. The real
 * placement changes at once, while the displayed one follows over the given duration as the
 * transition is advanced. The post transform affects display and post boxes but not the object
 * matrix. The last test runs setters and getters from several threads at the same time.
 */
#include "GeometryInstance/GeometryInstance.h"

#include "Math/ConvexPolygon.h"
#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"
#include "support/VectorChecks.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Kv;

using TestSupport::ExpectNear;

namespace
{

// The smallest kind: its content is an axis-aligned box of content space, whose world box is
// the box of its eight transformed corners.
class CBoxInstance : public CGeometryInstance
{
public:
    explicit CBoxInstance(const TYAxisAlignedBox<float>& oBox) : m_oContent(oBox) {}
    // Written out because an atomic member cannot be copied. The counter of the copy starts at 0,
    // so a copy shows only its own calculations.
    CBoxInstance(const CBoxInstance& o) : CGeometryInstance(o), m_oContent(o.m_oContent) {}

    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_ASSEMBLY; }
    uint64_t lnApproxRAMUsage() const override { return sizeof(*this); }
    // The content is left out, so hashes of two such instances differ only through their
    // placement.
    QString strHash() const override { return strPlacementHash(); }
    QString strVoxelizationHash() const override { return strPlacementVoxelizationHash(); }
    QString strContentHash() const override { return QStringLiteral("content"); }
    void MakeContentWritable() override {}
    EType eType() const override { return TYPE_ASSEMBLY; }
    std::shared_ptr<CGeometryInstance> poDuplicate() const override
    {
        return std::make_shared<CBoxInstance>(*this);
    }
    bool bSharesContent(const CGeometryInstance*) const override { return false; }
    bool bSaveToProjectFile(CProjectFileWriter*) override { return false; }
    float fScreenCoverage(const CCamera&) override { return 0; }
    TYAxisAlignedBox<float> oDataBBox() override { return m_oContent; }
    // Transforms all eight corners because a rotation can make any of them the outermost one.
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat) override
    {
        TYAxisAlignedBox<float> oBox;
        // The three bits of i choose the maximum or minimum on x, y and z: i = 5 takes maximum x,
        // minimum y and maximum z.
        for (int i = 0; i < 8; ++i)
            oBox.IncludePoint(mat * TY3Vector<float>(i & 1 ? m_oContent.vecMax.x : m_oContent.vecMin.x,
                                                     i & 2 ? m_oContent.vecMax.y : m_oContent.vecMin.y,
                                                     i & 4 ? m_oContent.vecMax.z : m_oContent.vecMin.z));
        return oBox;
    }

    // Atomic because the getters of several threads can start a calculation.
    std::atomic<int> nBoxCalculations{0};

protected:
    // Fills only the unbiased box; the biased, final and post boxes the tests ask for are derived
    // from it by the base class.
    void CalculateBBox() override
    {
        ++nBoxCalculations;
        m_oUnbiasedBBox = oTransformedBBox(matObjectToWorld());
    }
    void CalculateFootprint() override
    {
        // Read before the matrix. If a setter changes the placement in between, the polygon
        // carries the older number instead of passing for the shape of the new placement.
        const uint64_t nGeneration = nShapeGeneration();
        const TYAxisAlignedBox<float> oBox = oTransformedBBox(matObjectToWorld());
        // The four corners of the world box as x, y pairs in counterclockwise order. The footprint
        // is therefore that of the box around the content, even when the content is rotated.
        const float af[] = {oBox.vecMin.x, oBox.vecMin.y, oBox.vecMax.x, oBox.vecMin.y,
                            oBox.vecMax.x, oBox.vecMax.y, oBox.vecMin.x, oBox.vecMax.y};
        // The second argument is the step in bytes from one point to the next, the third the
        // number of points.
        StoreFootprint(CConvexPolygon::poConvexHull(af, 2 * sizeof(float), 4, nullptr), nGeneration);
    }

private:
    TYAxisAlignedBox<float> m_oContent;
};

using V = TY3Vector<float>;
using B = TYAxisAlignedBox<float>;

B oUnitCube()
{
    return B(V(0, 0, 0), V(1, 1, 1));
}

void ExpectBox(const B& o, const V& vecMin, const V& vecMax)
{
    ExpectNear(o.vecMin, vecMin);
    ExpectNear(o.vecMax, vecMax);
}

// WriteXml adds attributes to the element that is open, so the start element has to be written
// first.
QString strWritten(const CGeometryInstance& o)
{
    QString str;
    QXmlStreamWriter oWriter(&str);
    oWriter.writeStartElement(QStringLiteral("I"));
    o.WriteXml(oWriter);
    oWriter.writeEndElement();
    return str;
}

// The reader must stand on the start element before bReadXml can see its attributes. The result is
// false when a value is refused.
bool bRead(CGeometryInstance& o, const QString& strXml)
{
    QXmlStreamReader oReader(strXml);
    oReader.readNextStartElement();
    return o.bReadXml(oReader);
}

} // namespace

TEST(GeometryInstance, DefaultInstanceAndCopies)
{
    CBoxInstance o(oUnitCube());
    EXPECT_EQ(o.matObjectToWorld().iKind, 0);
    EXPECT_EQ(o.matWorldToObject().iKind, 0);
    EXPECT_EQ(o.matDisplayObjectToWorld().iKind, 0);
    ExpectBox(o.oFinalBBox(), V(0, 0, 0), V(1, 1, 1));
    ExpectBox(o.oPostFinalBBox(), V(0, 0, 0), V(1, 1, 1));
    EXPECT_FALSE(o.oGuid().isNull());

    o.SetPosition(V(1, 2, 3), 0);
    o.SetBias(0.5f);
    // Asks for both footprints before copying, so that the original has polygons the copy could
    // wrongly share.
    ASSERT_TRUE(o.poFootprint());
    ASSERT_TRUE(o.poBiasedFootprint());
    const auto poCopy = o.poDuplicate();
    // A copy is an instance of its own and gets a new id, though its placement and hash are the
    // same.
    EXPECT_NE(poCopy->oGuid(), o.oGuid());
    EXPECT_FALSE(CBoxInstance(oUnitCube()).oGuid() == o.oGuid());
    ExpectNear(poCopy->vecPosition(), V(1, 2, 3));
    EXPECT_EQ(poCopy->fBias(), 0.5f);
    EXPECT_EQ(poCopy->strHash(), o.strHash());
    // Boxes and footprints are copied, the polygons never shared.
    EXPECT_EQ(static_cast<CBoxInstance&>(*poCopy).nBoxCalculations, 0);
    // The cube moved by (1, 2, 3) spans 1..2, 2..3 and 3..4; the bias of 0.5 widens each range on
    // both sides.
    ExpectBox(poCopy->oBiasedBBox(), V(0.5f, 1.5f, 2.5f), V(2.5f, 3.5f, 4.5f));
    EXPECT_NE(poCopy->poFootprint(), o.poFootprint());
    EXPECT_NE(poCopy->poBiasedFootprint(), o.poBiasedFootprint());
    EXPECT_EQ(poCopy->poFootprint()->m_avecPoints.size(), 4u);
}

TEST(GeometryInstance, PositionThresholdMovesValidBoxes)
{
    CBoxInstance o(oUnitCube());
    // Makes the boxes valid; only valid boxes can be shifted instead of computed again.
    o.oUnbiasedBBox();
    ASSERT_EQ(o.nBoxCalculations, 1);
    // A move of less than 0.001 is dropped and the old position stays. Exactly 0.001, measured
    // from that kept position, is taken.
    o.SetPosition(V(0.0009f, 0, 0), 0);
    EXPECT_EQ(o.vecPosition(), V(0, 0, 0));
    o.SetPosition(V(0.001f, 0, 0), 0);
    EXPECT_EQ(o.vecPosition(), V(0.001f, 0, 0));
    o.SetPosition(V(5, 0, 0), 0);
    // The cached box is shifted along with the move, so the count stays at 1.
    ExpectBox(o.oUnbiasedBBox(), V(5, 0, 0), V(6, 1, 1));
    EXPECT_EQ(o.nBoxCalculations, 1);
    // The matrix follows, though the boxes were not recomputed.
    ExpectNear(o.matObjectToWorld() * V(0, 0, 0), V(5, 0, 0));
}

TEST(GeometryInstance, MatricesOfPlacements)
{
    CBoxInstance o(oUnitCube());
    o.SetPosition(V(1, 2, 3), 0);
    o.SetRotation(V(0, 0, 90), 0);
    // The quarter turn about Z takes (1, 0, 0) to (0, 1, 0), and the position then adds (1, 2, 3).
    ExpectNear(o.matObjectToWorld() * V(1, 0, 0), V(1, 3, 3));
    ExpectNear(o.matWorldToObject() * V(1, 3, 3), V(1, 0, 0));

    // Scaled first, then rotated about X, Y, Z in turn, then moved.
    CBoxInstance r(oUnitCube());
    r.SetRotation(V(90, 90, 0), 0);
    // About X the point (0, 1, 0) goes to (0, 0, 1), then about Y to (1, 0, 0). With Y before X it
    // would end at (0, 0, 1), so this pins the order.
    ExpectNear(r.matObjectToWorld() * V(0, 1, 0), V(1, 0, 0));

    CBoxInstance s(oUnitCube());
    s.SetScale(V(2, 2, 2), 0);
    s.SetShrinkageComp(V(1.5f, 1, 1), 0);
    // Shrinkage compensation multiplies the scale: 2 x 1.5 = 3 in x. The final box divides it out
    // again and returns to 2.
    ExpectNear(s.matObjectToWorld() * V(1, 1, 1), V(3, 2, 2));
    ExpectBox(s.oBiasedBBox(), V(0, 0, 0), V(3, 2, 2));
    ExpectBox(s.oFinalBBox(), V(0, 0, 0), V(2, 2, 2));
}

TEST(GeometryInstance, ShrinkageRescalesValidBoxesAboutPosition)
{
    CBoxInstance o(B(V(-1, -1, -1), V(1, 1, 1)));
    o.SetPosition(V(10, 0, 0), 0);
    o.oUnbiasedBBox();
    o.SetShrinkageComp(V(2, 1, 1), 0);
    // The box 9..11 is stretched about the position 10, not about the world origin, and becomes
    // 8..12.
    ExpectBox(o.oUnbiasedBBox(), V(8, -1, -1), V(12, 1, 1));
    EXPECT_EQ(o.nBoxCalculations, 1);
    // The final box divides the world coordinates themselves: 8 / 2 = 4 and 12 / 2 = 6. It is
    // therefore not centred on the position.
    ExpectBox(o.oFinalBBox(), V(4, -1, -1), V(6, 1, 1));
}

TEST(GeometryInstance, BiasGrowsBoxesAndFootprint)
{
    CBoxInstance o(oUnitCube());
    // A bias this small counts as none: the biased box equals the unbiased one and there is no
    // biased footprint.
    o.SetBias(0.0000005f);
    EXPECT_EQ(o.oBiasedBBox(), o.oUnbiasedBBox());
    EXPECT_FALSE(o.poBiasedFootprint());
    o.SetBias(0.5f);
    ExpectBox(o.oBiasedBBox(), V(-0.5f, -0.5f, -0.5f), V(1.5f, 1.5f, 1.5f));
    const auto poBiased = o.poBiasedFootprint();
    ASSERT_TRUE(poBiased);
    // Each corner of the grown polygon must lie outside the unit square, whichever way the growth
    // rounds or cuts the corners.
    for (const auto& vec : poBiased->m_avecPoints)
        EXPECT_TRUE(vec.x < 0 || vec.x > 1 || vec.y < 0 || vec.y > 1);
}

TEST(GeometryInstance, PostRotationTurnsPostBoxesByQuarters)
{
    struct SCase
    {
        float fDegrees;
        B oPost;
    };
    // The box (1..2, 0..1) turned n quarter turns about Z, then moved by (10, 0, 0).
    const SCase aCases[] = {{44, B(V(11, 0, 0), V(12, 1, 1))},
                            {45, B(V(9, 1, 0), V(10, 2, 1))},
                            {-90, B(V(10, -2, 0), V(11, -1, 1))},
                            {270, B(V(10, -2, 0), V(11, -1, 1))},
                            {180, B(V(8, -1, 0), V(9, 0, 1))}};
    // Boxes turn by the nearest number of quarters, so 44 degrees gives none and 45 gives one. One
    // quarter takes x 1..2, y 0..1 to x -1..0, y 1..2, and the offset of 10 makes that x 9..10.
    // The angles -90 and 270 are the same turn and must give the same box.
    for (const SCase& c : aCases)
    {
        CBoxInstance o(B(V(1, 0, 0), V(2, 1, 1)));
        o.SetPostOffset(V(10, 0, 0), 0);
        o.SetPostZRotation(c.fDegrees, 0);
        ExpectBox(o.oPostUnbiasedBBox(), c.oPost.vecMin, c.oPost.vecMax);
        ExpectBox(o.oUnbiasedBBox(), V(1, 0, 0), V(2, 1, 1));
        // The display matrix turns by the exact angle.
        const float fRad = c.fDegrees * 3.14159265f / 180;
        ExpectNear(o.matDisplayObjectToWorld() * V(1, 0, 0), V(10 + std::cos(fRad), std::sin(fRad), 0));
        // The object matrix ignores the post transform.
        ExpectNear(o.matObjectToWorld() * V(1, 0, 0), V(1, 0, 0));
    }
}

TEST(GeometryInstance, DisplayMatrixComposesPostTransformOutside)
{
    CBoxInstance o(oUnitCube());
    // The setters run in a different order from the one in which their effects apply, so the
    // result must depend on the values alone.
    o.SetPosition(V(1, 0, 0), 0);
    o.SetRotation(V(0, 0, 90), 0);
    o.SetScale(V(2, 2, 2), 0);
    o.SetPostZRotation(90, 0);
    o.SetPostOffset(V(0, 0, 5), 0);
    // (1,0,0) -> scale (2,0,0) -> rotate (0,2,0) -> move (1,2,0) -> post turn (-2,1,0) -> (−2,1,5).
    ExpectNear(o.matDisplayObjectToWorld() * V(1, 0, 0), V(-2, 1, 5));
}

TEST(GeometryInstance, TransitionsAndRates)
{
    CBoxInstance o(oUnitCube());
    // Nothing is in motion yet, so there is nothing to advance.
    EXPECT_FALSE(o.bAdvanceTransition(0.1f));
    // A duration of zero, or one too short to matter, shows the new placement at once and starts
    // no transition; this also avoids dividing by it.
    for (float fDuration : {0.0f, 1e-6f})
    {
        o.SetPosition(o.vecPosition() + V(1, 0, 0), fDuration);
        EXPECT_EQ(o.oDisplayTransform().vecPosition, o.vecPosition());
        EXPECT_FALSE(o.bAdvanceTransition(0.1f));
    }

    CBoxInstance t(oUnitCube());
    // The rate is one over the duration, so 0.25 seconds bring the progress to 0.5.
    t.SetPosition(V(10, 0, 0), 0.5f); // rate 2
    EXPECT_TRUE(t.bAdvanceTransition(0.25f));
    ExpectNear(t.oDisplayTransform().vecPosition, V(5, 0, 0)); // easing at 0.5 is 0.5
    // A slower change restarts from the displayed placement with the slower rate.
    t.SetPosition(V(20, 0, 0), 2.0f);
    ExpectNear(t.oDisplayTransform().vecPosition, V(5, 0, 0));
    EXPECT_TRUE(t.bAdvanceTransition(1.0f)); // progress 0.5 at rate 0.5
    ExpectNear(t.oDisplayTransform().vecPosition, V(12.5f, 0, 0));
    // The step that reaches the end still answers true, so the caller sees the final change; only
    // the next call answers false.
    EXPECT_TRUE(t.bAdvanceTransition(1.0f)); // ends
    EXPECT_EQ(t.oDisplayTransform().vecPosition, V(20, 0, 0));
    EXPECT_FALSE(t.bAdvanceTransition(1.0f));

    // A faster change during a transition keeps the running rate.
    CBoxInstance f(oUnitCube());
    f.SetPosition(V(10, 0, 0), 0.5f);
    // No time has passed since the first change, so the start is still 0, and the rate stays 2
    // although a duration of 0.25 alone would give 4.
    f.SetPosition(V(20, 0, 0), 0.25f);
    f.bAdvanceTransition(0.25f); // progress 0.5 at rate 2, from 0 to 20
    ExpectNear(f.oDisplayTransform().vecPosition, V(10, 0, 0));

    // Angles take the short way.
    CBoxInstance a(oUnitCube());
    a.SetRotation(V(0, 0, 350), 0);
    a.SetRotation(V(0, 0, 10), 1.0f);
    // From 350 to 10 is 20 degrees through zero, so the middle is 0; the long way round would show
    // 180.
    a.bAdvanceTransition(0.5f);
    EXPECT_NEAR(a.oDisplayTransform().vecRotation.z, 0, 1e-4);
}

TEST(GeometryInstance, DisplaySettersKeepAbovePlate)
{
    CBoxInstance o(B(V(0, 0, -1), V(1, 1, 1)));
    o.SetBias(0.5f);
    // Lifts only the displayed placement, by the 1.5 that the biased box reaches below the plate.
    // The real position does not change.
    o.SetDisplayPosition(V(3, 0, 0), true); // biased min z -1.5
    EXPECT_EQ(o.oDisplayTransform().vecPosition, V(3, 0, 1.5f));
    EXPECT_EQ(o.vecPosition(), V(0, 0, 0));
    // Without the plate rule the displayed z returns to 0, which the post offset check below
    // starts from.
    o.SetDisplayPosition(V(3, 0, 0), false);
    EXPECT_EQ(o.oDisplayTransform().vecPosition, V(3, 0, 0));
    o.SetDisplayPostOffset(V(0, 0, -4), true);
    // The requested -4 is replaced by the lift the box needs, not added to it.
    EXPECT_EQ(o.oDisplayTransform().vecPostOffset, V(0, 0, 1.5f));
}

TEST(GeometryInstance, InterpolateAngle)
{
    struct SCase
    {
        float a, b, t, fExpected;
    };
    // The shorter way decides: 10 to 350 is -20 degrees, so a quarter of it gives 5, and 0 to 270
    // goes backwards to 315 at the half. The angles -90 and 270 are one direction, so every step
    // gives 270. Steps outside 0..1 are held at the ends.
    const SCase aCases[] = {{350, 10, 0.5f, 0},    {10, 350, 0.25f, 5}, {-90, 270, 0.3f, 270},
                            {-90, 270, 0.0f, 270}, {0, 90, -1.0f, 0},   {0, 90, 2.0f, 90},
                            {0, 90, 0.5f, 45},     {720, 30, 1.0f, 30}, {0, 270, 0.5f, 315}};
    for (const SCase& c : aCases)
    {
        const float f = fInterpolateAngle(c.a, c.b, c.t);
        EXPECT_NEAR(f, c.fExpected, 1e-4) << c.a << " " << c.b << " " << c.t;
        // The range is half open: a result of 360 has to come back as 0.
        EXPECT_TRUE(f >= 0 && f < 360);
    }
}

TEST(GeometryInstance, XmlAttributes)
{
    CBoxInstance o(oUnitCube());
    // Default values are written as well, not left out.
    const QString strDefault = strWritten(o);
    for (const char* sz :
         {"position=\"0,0,0\"", "rotation=\"0,0,0\"", "scale=\"1,1,1\"", "shrinkageComp=\"1,1,1\"",
          "postOffset=\"0,0,0\"", "postZRotation=\"0\"", "bias=\"0\""})
        EXPECT_TRUE(strDefault.contains(QLatin1String(sz))) << sz;

    // Floats survive a round trip exactly.
    o.SetPosition(V(0.1f, 1.0f / 3, -1234.567f), 0);
    o.SetRotation(V(1e-3f, 0, 33.3333f), 0);
    o.SetPostZRotation(0.1f, 0);
    o.SetBias(1.0f / 7);
    CBoxInstance r(oUnitCube());
    ASSERT_TRUE(bRead(r, strWritten(o)));
    EXPECT_EQ(r.vecPosition(), o.vecPosition());
    EXPECT_EQ(r.vecRotation(), o.vecRotation());
    EXPECT_EQ(r.fPostZRotation(), o.fPostZRotation());
    EXPECT_EQ(r.fBias(), o.fBias());
    EXPECT_EQ(r.oGuid(), o.oGuid());
    // A loaded placement is displayed at once, without a transition from the default.
    EXPECT_EQ(r.oDisplayTransform().vecPosition, o.vecPosition());

    CBoxInstance u(oUnitCube());
    const QUuid oGuid = u.oGuid();
    // Attribute names match in any letter case, and an unknown attribute is passed over. An
    // unreadable id or bias keeps the instance's own value and does not fail the read.
    EXPECT_TRUE(bRead(u, "<I POSITION=\"1,2,3\" guid=\"xyz\" bias=\"abc\" other=\"1\"/>"));
    EXPECT_EQ(u.vecPosition(), V(1, 2, 3));
    EXPECT_EQ(u.oGuid(), oGuid);
    EXPECT_EQ(u.fBias(), 0.0f);
    CBoxInstance f(oUnitCube());
    // A position of two numbers fails the read, but the rotation given beside it is still taken,
    // so a failed read can leave an instance partly changed.
    EXPECT_FALSE(bRead(f, "<I rotation=\"4,5,6\" position=\"1,2\"/>"));
    EXPECT_EQ(f.vecRotation(), V(4, 5, 6));
    TestSupport::CErrorRecorder oErrors;
    // A zero in the shrinkage is refused here too, and the earlier value stays.
    EXPECT_FALSE(bRead(f, "<I shrinkageComp=\"1,0,1\"/>"));
    EXPECT_EQ(f.vecShrinkageComp(), V(1, 1, 1));
}

TEST(GeometryInstance, CustomMatrixReplacesPlacement)
{
    CBoxInstance o(oUnitCube());
    o.SetPosition(V(5, 5, 5), 0);
    TY44Matrix<float> matNear;
    matNear.m[12] = 5e-7f;
    // The element is written directly, so the kind must be set by hand to match it.
    matNear.iKind = TY44Matrix<float>::nKindTranslation;
    const QString strBefore = o.strHash();
    // A matrix this close to the identity counts as no custom matrix: the position still applies
    // and the hash stays the same.
    o.SetCustomMatrix(matNear);
    ExpectNear(o.matObjectToWorld() * V(0, 0, 0), V(5, 5, 5));
    EXPECT_EQ(o.strHash(), strBefore);

    TY44Matrix<float> mat;
    mat.Rotate(90, V(0, 0, 1));
    mat.Translate(V(0, 0, 7));
    o.SetCustomMatrix(mat);
    // Long enough to finish any transition, so the displayed matrix can be compared with the real
    // one.
    o.bAdvanceTransition(10);
    // The rotation takes (1, 0, 0) to (0, 1, 0) and the move then lifts it by 7. The position (5,
    // 5, 5) no longer has a part in it.
    ExpectNear(o.matObjectToWorld() * V(1, 0, 0), V(0, 1, 7));
    ExpectNear(o.matDisplayObjectToWorld() * V(1, 0, 0), V(0, 1, 7));
    ExpectBox(o.oUnbiasedBBox(), V(-1, 0, 7), V(0, 1, 8));
    EXPECT_NE(o.strHash(), strBefore);
    EXPECT_NE(o.strVoxelizationHash(), CBoxInstance(oUnitCube()).strVoxelizationHash());
}

TEST(GeometryInstance, HashesCountEveryPlacementChange)
{
    CBoxInstance a(oUnitCube()), b(oUnitCube());
    EXPECT_EQ(a.strHash(), b.strHash());
    EXPECT_EQ(a.strHash().size(), 40);
    EXPECT_EQ(a.strVoxelizationHash(), b.strVoxelizationHash());
    struct SChange
    {
        const char* szName;
        void (*fnApply)(CGeometryInstance&);
        // Whether the change must also alter the voxelization hash. The post transform must not,
        // as it acts only after the object matrix.
        bool bVoxelization;
    };
    const SChange aChanges[] = {
        {"position", [](CGeometryInstance& o) { o.SetPosition(V(1, 0, 0), 0); }, true},
        {"rotation", [](CGeometryInstance& o) { o.SetRotation(V(0, 1, 0), 0); }, true},
        {"scale", [](CGeometryInstance& o) { o.SetScale(V(1, 1, 2), 0); }, true},
        {"shrinkage", [](CGeometryInstance& o) { o.SetShrinkageComp(V(1, 1.1f, 1), 0); }, true},
        {"bias", [](CGeometryInstance& o) { o.SetBias(0.1f); }, true},
        {"post offset", [](CGeometryInstance& o) { o.SetPostOffset(V(0, 0, 1), 0); }, false},
        {"post rotation", [](CGeometryInstance& o) { o.SetPostZRotation(30, 0); }, false},
    };
    for (const SChange& c : aChanges)
    {
        // A new instance for each change, so that every difference comes from that change alone.
        CBoxInstance o(oUnitCube());
        c.fnApply(o);
        EXPECT_NE(o.strHash(), a.strHash()) << c.szName;
        // Checks both directions: the hash differs where it should and stays equal where it
        // should.
        EXPECT_EQ(o.strVoxelizationHash() != a.strVoxelizationHash(), c.bVoxelization) << c.szName;
    }
}

TEST(GeometryInstance, ZeroShrinkageRefusedZeroScaleAllowed)
{
    TestSupport::CErrorRecorder oErrors;
    CBoxInstance o(oUnitCube());
    o.SetShrinkageComp(V(1, 0, 1), 0);
    EXPECT_EQ(o.vecShrinkageComp(), V(1, 1, 1));
    CGeometryInstance::STransform oTransform;
    oTransform.vecShrinkageComp = V(0, 1, 1);
    oTransform.vecPosition = V(1, 1, 1);
    // The transform is refused as a whole, so the valid position in it is not taken either.
    o.SetTransform(oTransform, 0);
    EXPECT_EQ(o.vecPosition(), V(0, 0, 0));
    EXPECT_EQ(oErrors.astrErrors.size(), 2);
    // A zero scale gives a singular matrix; the instance stays usable.
    o.SetScale(V(0, 1, 1), 0);
    ExpectBox(o.oUnbiasedBBox(), V(0, 0, 0), V(0, 1, 1));
    // Only has to return; what the inverse of a singular matrix holds is left open.
    o.matWorldToObject();
}

// Setters, box getters, matrix getters and transitions from several threads at once: no
// deadlock, and the boxes always match one of the placements that were set.
TEST(GeometryInstance, ConcurrentSettersAndGetters)
{
    CBoxInstance o(oUnitCube());
    std::atomic<bool> bStop{false};
    std::vector<std::thread> aThreads;
    aThreads.emplace_back(
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                o.SetPosition(V(float(i % 2), 0, 0), 0);
                o.SetRotation(V(0, 0, float(90 * (i % 2))), 0);
                o.SetBias(float(i % 3) * 0.1f);
                o.SetPostZRotation(float(i % 4) * 90, 0.5f);
            }
            // Ends the reading threads, which loop until the setter thread has finished its
            // rounds.
            bStop = true;
        });
    for (int t = 0; t < 3; ++t)
        aThreads.emplace_back(
            [&]
            {
                while (!bStop)
                {
                    const B oBox = o.oFinalBBox();
                    // Turns about Z and moves in x leave the height at 1 plus twice the bias. The
                    // bias may change between the two reads, from 0 to 0.2 at most, which shifts
                    // the expected value by 0.4 and stays within the tolerance of 0.5.
                    EXPECT_NEAR(oBox.vecMax.z - oBox.vecMin.z, 1 + 2 * o.fBias(), 0.5f);
                    o.matObjectToWorld();
                    o.matDisplayObjectToWorld();
                    o.poFootprint();
                    o.strHash();
                    // The setter thread gives its post rotation a duration, so this call has
                    // transitions to advance while others read the display matrix.
                    o.bAdvanceTransition(0.01f);
                }
            });
    // The threads hold references to the locals above, so all must end before the test returns.
    for (auto& oThread : aThreads)
        oThread.join();
}
