// UV maps through the item element of project files: written, read back as a new map.
#include "UVMap/UVMap.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "GeometryInstance/ItemStorage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <memory>

using Kv::CUVMap;

namespace
{

// Writes the item into a new project file and reads the first element back.
std::shared_ptr<Kv::IOperand::IItem> poRoundTrip(const std::shared_ptr<Kv::IOperand::IItem>& poItem,
                                                 const QString& strPath, bool* pbWritten = nullptr)
{
    {
        // The inner scope ends the writer before the reader opens the same path, since the file is
        // complete only after bClose.
        Kv::CProjectFileWriter oWriter;
        EXPECT_TRUE(oWriter.bOpen(strPath));
        // The hash is a made-up key and not the item's own. Getting the same 40 characters back
        // below shows that it travels through the file and is not computed anew on reading. The
        // write result is only handed to callers that pass pbWritten.
        const bool bWritten = Kv::bWriteItemToProjectFile(poItem, oWriter, QString(40, 'c'));
        if (pbWritten)
            *pbWritten = bWritten;
        EXPECT_TRUE(oWriter.bClose());
    }
    Kv::CProjectFileReader oReader;
    EXPECT_TRUE(oReader.bOpen(strPath));
    // A file without any element yields null here, before the hash is compared.
    if (!oReader.oXml().readNextStartElement())
        return nullptr;
    QString strHash;
    auto po = Kv::pxReadItemFromProjectFile(oReader, strHash);
    EXPECT_EQ(QString(40, 'c'), strHash);
    return po;
}

} // namespace

TEST(UVMapXml, ImageAndSvgMapsKeepTheirPropertiesAndSource)
{
    QTemporaryDir oDir;
    auto poMap = std::make_shared<CUVMap>();
    // Unequal sides reveal swapped dimensions, and the half-transparent fill reveals a lost alpha
    // channel.
    poMap->m_oImage = QImage(5, 3, QImage::Format_ARGB32);
    poMap->m_oImage.fill(qRgba(10, 200, 30, 128));
    poMap->m_vecSize = {0.5f, 12.25f};
    // Only the height flag is cleared, so the two percent flags differ and a mix-up between them
    // shows.
    poMap->m_bHeightPercent = false;
    poMap->m_vecOffset = {0.125f, -2};
    poMap->m_eSourceChannel = CUVMap::CHANNEL_ALPHA;
    poMap->m_fBlurRadius = 1.5f;
    poMap->m_fEdgeFeatherTop = 3;
    // Has no exact binary form, and the check below asks for the identical float, so the stored
    // text must keep enough digits: 33.333 would already read back as another value.
    poMap->m_fRotation = 33.3333f;
    poMap->m_vecDirection = {0, -1, 0};
    poMap->m_vecOrigin = {1.5f, 2, -3};
    poMap->SetRepeat(true, false);
    poMap->m_bMirroredVertically = true;

    // The cast gives null both when nothing was read and when the item is of another type, so the
    // assertion below covers both cases.
    auto poBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poMap, oDir.filePath("image.kvitem")));
    ASSERT_TRUE(poBack);
    // QImage comparison fails when the pixel formats differ, and a decoded image need not come
    // back in the format it was saved from, so both sides are converted first.
    EXPECT_EQ(poMap->m_oImage.convertToFormat(QImage::Format_ARGB32),
              poBack->m_oImage.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(0.5f, poBack->m_vecSize.x);
    EXPECT_TRUE(poBack->m_bWidthPercent);
    EXPECT_EQ(12.25f, poBack->m_vecSize.y);
    EXPECT_FALSE(poBack->m_bHeightPercent);
    EXPECT_EQ(-2.0f, poBack->m_vecOffset.y);
    EXPECT_EQ(CUVMap::CHANNEL_ALPHA, poBack->m_eSourceChannel);
    EXPECT_EQ(1.5f, poBack->m_fBlurRadius);
    EXPECT_EQ(3.0f, poBack->m_fEdgeFeatherTop);
    EXPECT_EQ(33.3333f, poBack->m_fRotation);
    EXPECT_EQ(-1.0f, poBack->m_vecDirection.y);
    EXPECT_EQ(-3.0f, poBack->m_vecOrigin.z);
    EXPECT_TRUE(poBack->bRepeatU());
    EXPECT_FALSE(poBack->bRepeatV());
    EXPECT_TRUE(poBack->m_bMirroredVertically);
    // Also covers the properties not compared one by one above, because a difference in them would
    // change the hash.
    EXPECT_EQ(poMap->strHash(), poBack->strHash());

    auto poSvg = std::make_shared<CUVMap>();
    poSvg->m_baSvgData = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    auto poSvgBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poSvg, oDir.filePath("svg.kvitem")));
    ASSERT_TRUE(poSvgBack);
    // The document is kept byte for byte, not parsed and written out again.
    EXPECT_EQ(poSvg->m_baSvgData, poSvgBack->m_baSvgData);

    // A map without image or SVG document writes an SVG entry that is no document: it reads
    // back as nothing, never as a broken map.
    EXPECT_FALSE(poRoundTrip(std::make_shared<CUVMap>(), oDir.filePath("none.kvitem")));

    // Starts at a channel that neither call should leave behind, so both must write the output: a
    // known name sets its channel, an unknown one returns false and resets to CHANNEL_AUTO instead
    // of keeping the previous value.
    CUVMap::EChannel e = CUVMap::CHANNEL_RED;
    EXPECT_TRUE(CUVMap::bChannelFromString("Luma", e));
    EXPECT_EQ(CUVMap::CHANNEL_LUMA, e);
    EXPECT_FALSE(CUVMap::bChannelFromString("hue", e));
    EXPECT_EQ(CUVMap::CHANNEL_AUTO, e);
}

TEST(UVMapXml, EveryStoredAttributeRoundTrips)
{
    QTemporaryDir oDir;
    QImage oImage(2, 2, QImage::Format_RGB32);
    oImage.fill(Qt::gray);
    auto poMap = CUVMap::poFromImage(oImage, "blue", true, 0.75f);
    // The percent, repeat and mirror pairs take the opposite pattern from the previous test: there
    // width was relative, U repeated and the vertical mirror was on. Between them both halves of
    // each pair are stored once as true.
    poMap->SetSize({20, 0.5f}, false, true);
    poMap->SetOffset(-0.5f, 1.25f);
    poMap->SetBlurRadius(0.3f);
    // Four different values, so that sides stored under each other's names would be noticed.
    poMap->SetEdgeFeatherPerSide(1, 2, 3, 4);
    poMap->SetObjectFeather(5.5f);
    poMap->SetRotation(-45);
    poMap->SetDirection({0.5f, -1, 2});
    poMap->SetOrigin({-1, 0.25f, 8}, true);
    poMap->SetUpVector({0, 0, -1});
    poMap->SetRepeat(false, true);
    poMap->SetMirror(true, false);
    auto poBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poMap, oDir.filePath("all.kvitem")));
    ASSERT_TRUE(poBack);
    // Comparing the two maps through their getters, and not with the literals above, leaves room
    // for a setter that adjusts its argument; what counts is that the file gives back what the map
    // held.
    const CUVMap &a = *poMap, &b = *poBack;
    EXPECT_EQ(a.vecSize(), b.vecSize());
    EXPECT_EQ(a.bWidthPercent(), b.bWidthPercent());
    EXPECT_EQ(a.bHeightPercent(), b.bHeightPercent());
    EXPECT_EQ(a.vecOffset(), b.vecOffset());
    EXPECT_EQ(a.eSourceChannel(), b.eSourceChannel());
    EXPECT_EQ(a.fBlurRadius(), b.fBlurRadius());
    EXPECT_EQ(a.m_fEdgeFeatherLeft, b.m_fEdgeFeatherLeft);
    EXPECT_EQ(a.m_fEdgeFeatherRight, b.m_fEdgeFeatherRight);
    EXPECT_EQ(a.m_fEdgeFeatherTop, b.m_fEdgeFeatherTop);
    EXPECT_EQ(a.m_fEdgeFeatherBottom, b.m_fEdgeFeatherBottom);
    EXPECT_EQ(a.fObjectFeather(), b.fObjectFeather());
    EXPECT_EQ(a.fRotation(), b.fRotation());
    EXPECT_EQ(a.vecDirection(), b.vecDirection());
    EXPECT_EQ(a.vecOrigin(), b.vecOrigin());
    EXPECT_EQ(a.vecUp(), b.vecUp());
    EXPECT_EQ(a.bAbsoluteOrigin(), b.bAbsoluteOrigin());
    EXPECT_EQ(a.bRepeatU(), b.bRepeatU());
    EXPECT_EQ(a.bRepeatV(), b.bRepeatV());
    EXPECT_EQ(a.bInvert(), b.bInvert());
    EXPECT_EQ(a.bMirroredHorizontally(), b.bMirroredHorizontally());
    EXPECT_EQ(a.bMirroredVertically(), b.bMirroredVertically());
    // The background is not stored.
    EXPECT_EQ(b.m_usBackground, 0);
}

TEST(UVMapXml, HandWrittenElements)
{
    QTemporaryDir oDir;
    QByteArray abPng;
    {
        QImage oImage(3, 1, QImage::Format_RGB32);
        oImage.fill(Qt::white);
        // The buffer writes straight into abPng, and the block closes it before the bytes are
        // used.
        QBuffer oBuffer(&abPng);
        oBuffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(oImage.save(&oBuffer, "PNG"));
    }
    // Writes one ImageMap element with the attributes and reads it back.
    auto poRead = [&](const QString& strFile, const std::vector<std::pair<QString, QString>>& aAttributes)
    {
        const QString strPath = oDir.filePath(strFile);
        {
            Kv::CProjectFileWriter oWriter;
            EXPECT_TRUE(oWriter.bOpen(strPath));
            // The entry name is the key handed to poFromXml plus the extension; with another name
            // the element would not find its picture.
            EXPECT_TRUE(oWriter.oZip().bAddFile("k.png", abPng.constData(), uint64_t(abPng.size())));
            // The stream writer accepts attributes only directly after the element is opened, so
            // nothing may be written between this call and the loop.
            oWriter.oXml().writeEmptyElement("imagemap");
            for (const auto& [strName, strValue] : aAttributes)
                oWriter.oXml().writeAttribute(strName, strValue);
            EXPECT_TRUE(oWriter.bClose());
        }
        Kv::CProjectFileReader oReader;
        EXPECT_TRUE(oReader.bOpen(strPath));
        // poFromXml reads the attributes of the current element, so the reader has to be moved
        // onto it first.
        EXPECT_TRUE(oReader.oXml().readNextStartElement());
        return CUVMap::poFromXml(oReader, "k");
    };
    // Deliberately loose input: blanks around a number, a capital in an attribute name, an
    // upper-case boolean and an unknown channel must all be accepted.
    auto po = poRead("a.kv", {{"width", " 1% "},
                              {"Height", "20"},
                              {"edgeFeather", "2"},
                              {"edgeFeatherSides", "5"},
                              {"axis", "x+"},
                              {"repeat", "TRUE"},
                              {"sourceChannel", "nonsense"}});
    ASSERT_TRUE(po);
    // Relative sizes are fractions: "1%" is the whole fitted width.
    EXPECT_EQ(po->vecSize(), TY2Vector<float>(1, 20));
    // The percent sign decides the flag for each axis separately: the width has one, the plain 20
    // does not.
    EXPECT_TRUE(po->bWidthPercent());
    EXPECT_FALSE(po->bHeightPercent());
    // The lone 5 given for the sides reaches no edge: left and top take the 2, right and bottom
    // stay 0.
    EXPECT_EQ(po->m_fEdgeFeatherLeft, 2.0f);
    EXPECT_EQ(po->m_fEdgeFeatherRight, 0.0f);
    EXPECT_EQ(po->m_fEdgeFeatherTop, 2.0f);
    EXPECT_EQ(po->m_fEdgeFeatherBottom, 0.0f);
    // The letter of the axis shorthand picks the component and its sign the direction, so x+
    // becomes (1, 0, 0).
    EXPECT_EQ(po->vecDirection(), TY3Vector<float>(1, 0, 0));
    // A single boolean switches both directions on.
    EXPECT_TRUE(po->bRepeatU());
    EXPECT_TRUE(po->bRepeatV());
    // An unknown channel name falls back to automatic and does not reject the map, unlike the
    // malformed vector at the end.
    EXPECT_EQ(po->eSourceChannel(), CUVMap::CHANNEL_AUTO);
    EXPECT_EQ(po->oGetImage().size(), QSize(3, 1));
    // A later attribute overrides an earlier one; a vector that does not parse fails.
    po = poRead("b.kv", {{"direction", "0,1,0"}, {"axis", "y-"}});
    ASSERT_TRUE(po);
    EXPECT_EQ(po->vecDirection(), TY3Vector<float>(0, -1, 0));
    // Two numbers where three are needed make the whole read return null.
    EXPECT_FALSE(poRead("c.kv", {{"up", "1,2"}}));
}
