// UV maps through the item element of project files: written, read back as a new map.
#include "UVMap/UVMap.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "GeometryInstance/ItemStorage.h"

#include <gtest/gtest.h>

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
        Kv::CProjectFileWriter oWriter;
        EXPECT_TRUE(oWriter.bOpen(strPath));
        const bool bWritten = Kv::bWriteItemToProjectFile(poItem, oWriter, QString(40, 'c'));
        if (pbWritten)
            *pbWritten = bWritten;
        EXPECT_TRUE(oWriter.bClose());
    }
    Kv::CProjectFileReader oReader;
    EXPECT_TRUE(oReader.bOpen(strPath));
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
    poMap->m_oImage = QImage(5, 3, QImage::Format_ARGB32);
    poMap->m_oImage.fill(qRgba(10, 200, 30, 128));
    poMap->m_vecSize = {0.5f, 12.25f};
    poMap->m_bHeightPercent = false;
    poMap->m_vecOffset = {0.125f, -2};
    poMap->m_eSourceChannel = CUVMap::CHANNEL_ALPHA;
    poMap->m_fBlurRadius = 1.5f;
    poMap->m_fEdgeFeatherTop = 3;
    poMap->m_fRotation = 33.3333f;
    poMap->m_vecDirection = {0, -1, 0};
    poMap->m_vecOrigin = {1.5f, 2, -3};
    poMap->SetRepeat(true, false);
    poMap->m_bMirroredVertically = true;

    auto poBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poMap, oDir.filePath("image.kvitem")));
    ASSERT_TRUE(poBack);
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
    EXPECT_EQ(poMap->strHash(), poBack->strHash());

    auto poSvg = std::make_shared<CUVMap>();
    poSvg->m_baSvgData = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    auto poSvgBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poSvg, oDir.filePath("svg.kvitem")));
    ASSERT_TRUE(poSvgBack);
    EXPECT_EQ(poSvg->m_baSvgData, poSvgBack->m_baSvgData);

    // A map without image or SVG document writes an SVG entry that is no document: it reads
    // back as nothing, never as a broken map.
    EXPECT_FALSE(poRoundTrip(std::make_shared<CUVMap>(), oDir.filePath("none.kvitem")));

    CUVMap::EChannel e = CUVMap::CHANNEL_RED;
    EXPECT_TRUE(CUVMap::bChannelFromString("Luma", e));
    EXPECT_EQ(CUVMap::CHANNEL_LUMA, e);
    EXPECT_FALSE(CUVMap::bChannelFromString("hue", e));
    EXPECT_EQ(CUVMap::CHANNEL_AUTO, e);
}
