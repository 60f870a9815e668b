/*
 * Tests how the camera moves, limits, animates, projects and reads back its pose, using its calls
 * and its pose fields. The camera holds a goal pose and a shown pose: a setter given true as its
 * last argument jumps, so both agree at once, while false starts a blend that bAnimate carries on
 * in time steps. Checks on rays and screen points therefore jump first. Two small helpers work out
 * the expected geometry on their own, so an error in the camera's angles can't hide on both sides
 * of a comparison.
 */
#include "Math/Easing.h"
#include "Viewport/Camera.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <cmath>

using Kv::CCamera;

namespace
{

// Measures from the whole line through the ray: what is left of v once its part along d is taken
// away. This needs d at length 1. With origin 0, direction (0,0,2) and point (3,0,5), d is
// (0,0,1), the part along it is 5 and the result is 3.
float fDistanceToRay(const TYRay<float>& oRay, const TY3Vector<float>& vecPoint)
{
    const TY3Vector<float> d = oRay.vecDirection.vecNormalized();
    const TY3Vector<float> v = vecPoint - oRay.vecOrigin;
    return (v - d * v.rDot(d)).rLength();
}

// Eye position of a pose from its angles, written out independently of the camera.
TY3Vector<float> vecEyeOf(const TY3Vector<float>& t, float fRotationX, float fRotationZ, float fDistance)
{
    // rotationX tilts from the vertical and rotationZ turns about z. The default pose, -45, -135
    // and 500 around (0,0,100), puts the eye near (250, 250, 453.55). At rotationX 0 it stands
    // straight above the target, at -180 straight below, and these are the two ends where Orbit
    // stops.
    const double rx = fRotationX * M_PI / 180, rz = fRotationZ * M_PI / 180;
    return {float(t.x + fDistance * std::sin(rz) * std::sin(rx)), float(t.y + fDistance * std::cos(rz) * std::sin(rx)),
            float(t.z + fDistance * std::cos(rx))};
}

} // namespace

TEST(Camera, OrbitZoomAndTargetFollowTheirLimits)
{
    struct SCase
    {
        const char* szName;
        void (*fnApply)(CCamera&);
        float fRotationX, fRotationZ, fDistance;
    };
    // Every case starts from a new camera at -45, -135 and 500. Turns about z are expected to wrap
    // as std::fmod does, keeping the sign: -855 is -135 - 720 and gives -135.
    const SCase aCases[] = {
        {"orbit nothing", [](CCamera& o) { o.Orbit(0, 0); }, -45, -135, 500},
        {"orbit down far", [](CCamera& o) { o.Orbit(0, 1000); }, 0, -135, 500},
        {"orbit up far", [](CCamera& o) { o.Orbit(0, -1000); }, -180, -135, 500},
        {"orbit around", [](CCamera& o) { o.Orbit(1440, 0); }, -45, 225, 500},
        {"orbit back", [](CCamera& o) { o.Orbit(-1440, 0); }, -45, std::fmod(-855.0f, 360.0f), 500},
        {"zoom capped by far offset", [](CCamera& o) { o.Zoom(1); }, -45, -135, 200},
        {"zoom no closer than 1", [](CCamera& o) { o.SetDistance(2, true); o.Zoom(100); }, -45, -135, 1},
        {"zoom out from 1", [](CCamera& o) { o.SetDistance(1, true); o.Zoom(-1); }, -45, -135, 1 / 0.9f},
        {"zoom by nothing", [](CCamera& o) { o.Zoom(1e-7f); }, -45, -135, 500},
        {"reset rotation", [](CCamera& o) { o.SetRotation(-10, 20, true); o.ResetRotation(true); }, -45, -135, 500},
    };
    for (const SCase& c : aCases)
    {
        CCamera o;
        c.fnApply(o);
        EXPECT_FLOAT_EQ(o.m_oGoal.rotationX, c.fRotationX) << c.szName;
        EXPECT_FLOAT_EQ(o.m_oGoal.rotationZ, c.fRotationZ) << c.szName;
        EXPECT_FLOAT_EQ(o.m_oGoal.distance, c.fDistance) << c.szName;
        // These operations jump: the shown pose is the goal.
        EXPECT_EQ(o.m_fPoseProgress, 1.0f) << c.szName;
        EXPECT_FLOAT_EQ(o.m_oShown.distance, c.fDistance) << c.szName;
    }

    CCamera o;
    // A move of 0.0005 is too small to count: the goal stays and no blend starts. A move of 0.002
    // is taken, and without a jump the progress goes back to 0.
    o.SetTarget({0.0005f, 0, 100}, false);
    EXPECT_EQ(o.m_fPoseProgress, 1.0f);
    EXPECT_EQ(o.m_oGoal.target, TY3Vector<float>(0, 0, 100));
    o.SetTarget({0.002f, 0, 100}, false);
    EXPECT_EQ(o.m_fPoseProgress, 0.0f);
    EXPECT_EQ(o.m_oGoal.target, TY3Vector<float>(0.002f, 0, 100));
}

TEST(Camera, PerspectiveBlendsAndSnapsOntoAxisViews)
{
    CCamera o;
    o.SetPerspective(false, false);
    const FYEasing fnEase = fnYEasing(9);
    // Each step of 0.1 adds 0.3 to the progress, so the blend ends in the fourth step.
    for (float fProgress : {0.3f, 0.6f, 0.9f})
    {
        EXPECT_TRUE(o.bAnimate(0.1f));
        EXPECT_NEAR(o.m_fPerspectiveShown, 1 - fnEase(fProgress), 1e-5f);
    }
    // A written number, because the loop takes its expected values from fnYEasing itself.
    EXPECT_NEAR(o.m_fPerspectiveShown, 0.004f, 1e-5f);
    // The fourth step would pass 1, so it ends at 1 with exactly 0 shown. It still reports a
    // change; the call after it has nothing left to move and returns false.
    EXPECT_TRUE(o.bAnimate(0.1f));
    EXPECT_EQ(o.m_fPerspectiveShown, 0.0f);
    EXPECT_EQ(o.m_fPerspectiveProgress, 1.0f);
    EXPECT_FALSE(o.bAnimate(0.1f));

    // Shown perspective 0: -44 and -136 are drawn as 0 and -180; at 0.5 halfway there.
    const TY3Vector<float> t{0, 0, 100};
    // Each angle goes to its nearest quarter turn: -136 is 44 away from -180 but 46 from -90. The
    // default -45 and -135 would lie exactly between two.
    o.SetRotation(-44, -136, true);
    for (const auto& [fPerspective, fX, fZ] : {std::tuple{0.0f, 0.0f, -180.0f}, std::tuple{0.5f, -22.0f, -158.0f},
                                               std::tuple{1.0f, -44.0f, -136.0f}})
    {
        o.m_fPerspectiveShown = fPerspective;
        o.SetViewport(64, 48, 45, -200, 200); // drops the caches
        o.UpdateEyeFrame();
        const TY3Vector<float> vecExpected = vecEyeOf(t, fX, fZ, 500);
        EXPECT_LT((o.m_vecEye - vecExpected).rLength(), 1e-2f) << fPerspective;
        EXPECT_NEAR(o.m_vecSide.rDot(o.m_vecEye - t), 0, 1e-2f);
        EXPECT_NEAR(o.m_vecUp.rDot(o.m_vecEye - t), 0, 1e-2f);
    }
    // Without the snap the angles are drawn as they are.
    o.m_bSnapWhileBlending = false;
    o.m_fPerspectiveShown = 0;
    o.SetViewport(64, 48, 45, -200, 200);
    o.UpdateEyeFrame();
    EXPECT_LT((o.m_vecEye - vecEyeOf(t, -44, -136, 500)).rLength(), 1e-2f);
}

TEST(Camera, ScreenRaysProjectionAndDragsAgree)
{
    for (bool bPerspective : {true, false})
    {
        CCamera o;
        // Odd sizes give the view a true middle pixel: 101 / 2 is 50.5, the centre of pixel 50.
        o.SetViewport(101, 81, 45, -100, 100);
        o.SetTarget({3, -4, 20}, true);
        o.SetRotation(-60, 30, true);
        o.SetDistance(150, true);
        o.SetPerspective(bPerspective, true);
        const char* szMode = bPerspective ? "perspective" : "orthographic";

        // The centre pixel's ray runs through the target, and the target lands on it.
        EXPECT_LT(fDistanceToRay(o.oScreenRay(50, 40), o.m_oShown.target), 1e-2f) << szMode;
        const TY3Vector<float> vecCentre = o.vecWorldToScreen(o.m_oShown.target);
        EXPECT_NEAR(vecCentre.x, 50, 1e-3f) << szMode;
        EXPECT_NEAR(vecCentre.y, 40, 1e-3f) << szMode;

        // Every point lies on the ray through the pixel it projects to; in perspective all
        // rays come from the eye.
        o.UpdateEyeFrame();
        for (const TY3Vector<float>& p : {TY3Vector<float>(10, 0, 0), TY3Vector<float>(-20, 15, 40),
                                          TY3Vector<float>(0, 30, -10)})
        {
            const TY3Vector<float> s = o.vecWorldToScreen(p);
            const TYRay<float> oRay = o.oScreenRay(s.x, s.y);
            EXPECT_LT(fDistanceToRay(oRay, p), 1e-2f) << szMode;
            if (bPerspective)
            {
                EXPECT_LT(fDistanceToRay(oRay, o.m_vecEye), 2e-2f);
            }
        }

        // A point dragged on the plane facing the camera stays under the pointer.
        const TY3Vector<float> vecAnchor{5, 5, 25};
        const TY3Vector<float> a = o.vecWorldToScreen(vecAnchor);
        // Rounding the start does no harm: on a plane facing the camera, the move depends on the
        // pixel difference, so the result is compared with the unrounded a.
        const TY2IntVector<int> vecA{int(std::lround(a.x)), int(std::lround(a.y))};
        const TY2IntVector<int> vecB{vecA.x + 17, vecA.y - 9};
        const TY3Vector<float> vecMove = o.vecDragOnPlane(vecAnchor, vecA, vecB, false);
        const TY3Vector<float> b = o.vecWorldToScreen(vecAnchor + vecMove);
        EXPECT_NEAR(b.x, a.x + 17, 3e-2f) << szMode;
        EXPECT_NEAR(b.y, a.y - 9, 3e-2f) << szMode;
        const TY3Vector<float> vecHorizontal = o.vecDragOnPlane(vecAnchor, vecA, vecB, true);
        EXPECT_EQ(vecHorizontal.z, 0) << szMode;

        // Panning moves the scene with the pointer: the old target moves by the pan.
        const TY3Vector<float> vecOld = o.m_oGoal.target;
        o.Pan(12, -7);
        const TY3Vector<float> s = o.vecWorldToScreen(vecOld);
        // The point at 50.5 - 12 = 38.5 becomes the new centre at 50, so the old centre lands as
        // far on the other side, at 61.5. In y, 47.5 becomes 40 and the old centre lands at 32.5.
        EXPECT_NEAR(s.x, 2 * 50 - (101 * 0.5f - 12), 3e-2f) << szMode;
        EXPECT_NEAR(s.y, 2 * 40 - (81 * 0.5f + 7), 3e-2f) << szMode;
    }
}

TEST(Camera, ReadingABadElementChangesNothingAndLeavesTheElement)
{
    CCamera o;
    QByteArray abXml;
    {
        QXmlStreamWriter oWriter(&abXml);
        oWriter.writeStartElement("Project");
        o.WriteXml(oWriter);
        oWriter.writeEndElement();
    }
    EXPECT_NE(abXml.indexOf(R"(<Camera target="0,0,100" rotationX="-45" rotationZ="-135" distance="500"/>)"), -1)
        << abXml.toStdString();

    // rotationZ is no number after target and rotationX read well; distance missing.
    for (const char* sz : {R"(<P><Camera target="1,2,3" rotationX="-10" rotationZ="q" distance="5"><x/></Camera><Next/></P>)",
                           R"(<P><Camera target="1,2,3" rotationX="-10" rotationZ="3"><x/></Camera><Next/></P>)",
                           R"(<P><Camera target="1,2,z" rotationX="-10" rotationZ="3" distance="5"/><Next/></P>)"})
    {
        CCamera oRead;
        QXmlStreamReader oReader(QByteArray{sz});
        ASSERT_TRUE(oReader.readNextStartElement());
        ASSERT_TRUE(oReader.readNextStartElement());
        EXPECT_FALSE(oRead.bReadXml(oReader)) << sz;
        // The defaults must survive even where target and rotationX were readable, so nothing may
        // be stored before the last attribute has passed.
        EXPECT_EQ(oRead.m_oGoal.target, TY3Vector<float>(0, 0, 100)) << sz;
        EXPECT_EQ(oRead.m_oGoal.rotationX, -45.0f) << sz;
        EXPECT_EQ(oRead.m_oGoal.distance, 500.0f) << sz;
        // Finding Next here proves that the failed read went past the end of Camera. A reader left
        // at its start would deliver the child x, or false for the element without children.
        ASSERT_TRUE(oReader.readNextStartElement()) << sz;
        EXPECT_EQ(oReader.name(), QLatin1String("Next")) << sz;
    }
}
