/*
 * Writes a camera pose as XML, reads it into a second camera and compares the two, then feeds in
 * elements that must be refused. Numbers are compared exactly, so the text has to carry enough
 * digits to give back the same float. The reader must stand on the Camera start element before
 * bReadXml is called.
 */
#include "Viewport/Camera.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using Kv::CCamera;

TEST(CameraXml, PoseRoundTripsAndIncompleteElementsAreRefused)
{
    CCamera oCamera;
    oCamera.SetTarget({1.5f, -2, 100}, true);
    oCamera.SetRotation(-30, 45.25f, true);
    oCamera.SetDistance(346.41f, true);
    QByteArray abXml;
    {
        QXmlStreamWriter oWriter(&abXml);
        oCamera.WriteXml(oWriter);
        oWriter.writeEndDocument();
    }
    EXPECT_EQ(abXml.toStdString(), R"(<Camera target="1.5,-2,100" rotationX="-30" rotationZ="45.25" distance="346.41"/>)"
                                  "\n");

    CCamera oRead;
    QXmlStreamReader oReader(abXml);
    ASSERT_TRUE(oReader.readNextStartElement()) << oReader.errorString().toStdString() << abXml.toStdString();
    ASSERT_TRUE(oRead.bReadXml(oReader));
    // Goal and shown pose are both sampled, since reading jumps to the pose instead of blending
    // towards it.
    EXPECT_EQ(oRead.m_oShown.target, TY3Vector<float>(1.5f, -2, 100));
    EXPECT_EQ(oRead.m_oGoal.rotationX, -30.0f);
    EXPECT_EQ(oRead.m_oGoal.rotationZ, 45.25f);
    EXPECT_EQ(oRead.m_oShown.distance, 346.41f);

    // One attribute missing, or not a number: false, nothing changed.
    for (const char* sz : {R"(<Camera target="1,2,3" rotationX="0" rotationZ="0"/>)",
                           R"(<Camera target="1,2" rotationX="0" rotationZ="0" distance="5"/>)",
                           R"(<Camera target="1,2,3" rotationX="x" rotationZ="0" distance="5"/>)"})
    {
        CCamera o;
        QXmlStreamReader oBad(QByteArray{sz});
        ASSERT_TRUE(oBad.readNextStartElement());
        EXPECT_FALSE(o.bReadXml(oBad)) << sz;
        // The last two elements carry a valid distance of 5, yet 500 must remain: one bad
        // attribute discards the good ones too.
        EXPECT_EQ(o.m_oGoal.distance, 500.0f);
        EXPECT_EQ(o.m_oGoal.target, TY3Vector<float>(0, 0, 100));
    }

    // The saved defaults are a store of their own.
    oCamera.SetSavedDefaultTarget({0, 0, 7});
    oCamera.SetSavedDefaultDistance(12);
    EXPECT_EQ(oCamera.m_oGoal.distance, 346.41f);
    EXPECT_EQ(oCamera.fSavedDefaultDistance(), 12.0f);
    EXPECT_EQ(oCamera.vecSavedDefaultTarget(), TY3Vector<float>(0, 0, 7));
}
