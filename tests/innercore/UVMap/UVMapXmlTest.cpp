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
    poMap->oImage = QImage(5, 3, QImage::Format_ARGB32);
    poMap->oImage.fill(qRgba(10, 200, 30, 128));
    poMap->vecSize = {0.5f, 12.25f};
    poMap->bHeightPercent = false;
    poMap->vecOffset = {0.125f, -2};
    poMap->eSourceChannel = CUVMap::CHANNEL_ALPHA;
    poMap->fBlurRadius = 1.5f;
    poMap->fEdgeFeatherTop = 3;
    poMap->fRotation = 33.3333f;
    poMap->vecDirection = {0, -1, 0};
    poMap->vecOrigin = {1.5f, 2, -3};
    poMap->SetRepeat(true, false);
    poMap->bMirroredVertically = true;

    auto poBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poMap, oDir.filePath("image.kvitem")));
    ASSERT_TRUE(poBack);
    EXPECT_EQ(poMap->oImage.convertToFormat(QImage::Format_ARGB32),
              poBack->oImage.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(0.5f, poBack->vecSize.x);
    EXPECT_TRUE(poBack->bWidthPercent);
    EXPECT_EQ(12.25f, poBack->vecSize.y);
    EXPECT_FALSE(poBack->bHeightPercent);
    EXPECT_EQ(-2.0f, poBack->vecOffset.y);
    EXPECT_EQ(CUVMap::CHANNEL_ALPHA, poBack->eSourceChannel);
    EXPECT_EQ(1.5f, poBack->fBlurRadius);
    EXPECT_EQ(3.0f, poBack->fEdgeFeatherTop);
    EXPECT_EQ(33.3333f, poBack->fRotation);
    EXPECT_EQ(-1.0f, poBack->vecDirection.y);
    EXPECT_EQ(-3.0f, poBack->vecOrigin.z);
    EXPECT_TRUE(poBack->bRepeatU());
    EXPECT_FALSE(poBack->bRepeatV());
    EXPECT_TRUE(poBack->bMirroredVertically);
    EXPECT_EQ(poMap->strHash(), poBack->strHash());

    auto poSvg = std::make_shared<CUVMap>();
    poSvg->baSvgData = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    auto poSvgBack = std::dynamic_pointer_cast<CUVMap>(poRoundTrip(poSvg, oDir.filePath("svg.kvitem")));
    ASSERT_TRUE(poSvgBack);
    EXPECT_EQ(poSvg->baSvgData, poSvgBack->baSvgData);

    // A map without image or SVG document writes an SVG entry that is no document: it reads
    // back as nothing, never as a broken map.
    EXPECT_FALSE(poRoundTrip(std::make_shared<CUVMap>(), oDir.filePath("none.kvitem")));

    CUVMap::EChannel e = CUVMap::CHANNEL_RED;
    EXPECT_TRUE(CUVMap::bChannelFromString("Luma", e));
    EXPECT_EQ(CUVMap::CHANNEL_LUMA, e);
    EXPECT_FALSE(CUVMap::bChannelFromString("hue", e));
    EXPECT_EQ(CUVMap::CHANNEL_AUTO, e);
}
