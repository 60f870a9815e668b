// The Photon writer with every figure and both previews handed in, read back by offsets of the
// format's layout; and input it refuses, which leaves an earlier file as it was.

#include "../DensityField/ShapeFields.h"
#include "support/FileBytes.h"

#include "DensityField/DensityField.h"
#include "Runtime/Error.h"
#include "SliceFiles/PhotonFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

template <typename T> T tPhotonAt(const QByteArray& ab, qsizetype iOffset)
{
    T t{};
    EXPECT_LE(iOffset + qsizetype(sizeof t), ab.size());
    if (iOffset + qsizetype(sizeof t) <= ab.size())
        std::memcpy(&t, ab.constData() + iOffset, sizeof t);
    return t;
}

QByteArray abPattern(int nBytes, int iSeed)
{
    QByteArray ab(nBytes, '\0');
    for (int i = 0; i < nBytes; ++i)
        ab[i] = char((i * 7 + iSeed) % 251 + 1);
    return ab;
}

std::shared_ptr<Kv::CDensityField> poPhotonPart()
{
    auto po = ShapeFields::poField({{-16, -16, 0}, {16, 16, 12}});
    ShapeFields::AddBox(*po, {{-6, -4, 0}, {5, 7, 8}}, 65535);
    po->Simplify(nullptr, false);
    return po;
}

} // namespace

TEST(PhotonFileWriter, FiguresAndPreviewsHandedInLandWhereTheLayoutPutsThem)
{
    const std::shared_ptr<Kv::CDensityField> poField = poPhotonPart();
    const float v = poField->oVoxelSize().m_fVoxelsPerUnit;
    Kv::PhotonFile::SSettings o;
    o.vecBed = {48.0f / v, 40.0f / v, 100.0f};
    o.vecResolution = {96, 80};
    o.fExposureTime = 2.5f;
    o.fBottomExposureTime = 20.0f;
    o.nBottomLayers = 1;
    o.dAntiAliasingLevel = 2.7; // two levels, written as 2
    o.nLightPWM = 99;
    o.fRetractSpeed = 111.0f;
    // The large picture is longer than its block (cut), the small one shorter (zeros after it).
    o.abLargePreview = abPattern(120 * 120 * 2 + 50, 3);
    o.abSmallPreview = abPattern(100, 5);
    const double dThickness = 4.0 / double(v); // four voxels a layer

    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("part.photon");
    ASSERT_TRUE(Kv::PhotonFile::bWrite(*poField, strPath, o, dThickness, nullptr))
        << strYLastError(true).toStdString();
    const QByteArray ab = TestSupport::abReadFile(strPath);

    EXPECT_EQ(0x12FD0019u, tPhotonAt<uint32_t>(ab, 0));
    EXPECT_EQ(o.vecBed.x, tPhotonAt<float>(ab, 8));
    EXPECT_EQ(float(dThickness), tPhotonAt<float>(ab, 32));
    EXPECT_EQ(2.5f, tPhotonAt<float>(ab, 36));
    EXPECT_EQ(20.0f, tPhotonAt<float>(ab, 40));
    EXPECT_EQ(1u, tPhotonAt<uint32_t>(ab, 48));
    EXPECT_EQ(96u, tPhotonAt<uint32_t>(ab, 52));
    EXPECT_EQ(80u, tPhotonAt<uint32_t>(ab, 56));
    const uint32_t nLayers = tPhotonAt<uint32_t>(ab, 68);
    EXPECT_EQ(2u, nLayers); // 8 voxels tall in layers of 4
    EXPECT_EQ(2u, tPhotonAt<uint32_t>(ab, 92));
    EXPECT_EQ(99, tPhotonAt<uint16_t>(ab, 96));
    EXPECT_EQ(255, tPhotonAt<uint16_t>(ab, 98));
    EXPECT_EQ(111.0f, tPhotonAt<float>(ab, 36176 + 16));
    EXPECT_EQ(6.5f, tPhotonAt<float>(ab, 36176 + 36));

    // Previews: heads, then the pixels handed in, cut to the block or filled with zeros.
    EXPECT_EQ(120u, tPhotonAt<uint32_t>(ab, 112));
    EXPECT_EQ(144u, tPhotonAt<uint32_t>(ab, 112 + 8));
    EXPECT_EQ(o.abLargePreview.left(28800), ab.mid(144, 28800));
    EXPECT_EQ(60u, tPhotonAt<uint32_t>(ab, 28944));
    EXPECT_EQ(o.abSmallPreview, ab.mid(28976, 100));
    EXPECT_EQ(QByteArray(7100, '\0'), ab.mid(28976 + 100, 7100));

    // Records of 2 levels x 2 layers; the bottom layer's times; every image decodes to the
    // whole picture (rows padded to 32 bits) with the box's pixels lit.
    const int nRowBits = (96 + 31) / 32 * 32;
    for (uint32_t r = 0; r < 2 * nLayers; ++r)
    {
        SCOPED_TRACE(r);
        const int iRecord = 36236 + 36 * int(r);
        const uint32_t i = r % nLayers;
        EXPECT_EQ(float(i) * float(dThickness), tPhotonAt<float>(ab, iRecord));
        EXPECT_EQ(i < 1 ? 20.0f : 2.5f, tPhotonAt<float>(ab, iRecord + 4));
        const uint32_t nOffset = tPhotonAt<uint32_t>(ab, iRecord + 12),
                       nSize = tPhotonAt<uint32_t>(ab, iRecord + 16);
        ASSERT_LE(qint64(nOffset) + nSize, ab.size());
        int nBits = 0, nLit = 0;
        for (uint32_t b = nOffset; b < nOffset + nSize; ++b)
        {
            const uint8_t c = uint8_t(ab.at(int(b)));
            ASSERT_GE(c & 0x7F, 1);
            ASSERT_LE(c & 0x7F, 125);
            nBits += c & 0x7F;
            nLit += (c >> 7) * (c & 0x7F);
        }
        EXPECT_EQ(nRowBits * 80, nBits);
        // The box is 11 x 11 voxels, two pixels a voxel.
        EXPECT_EQ(11 * 2 * 11 * 2, nLit);
    }
}

TEST(PhotonFileWriter, RefusedFiguresLeaveTheEarlierFile)
{
    const std::shared_ptr<Kv::CDensityField> poField = poPhotonPart();
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("part.photon");
    ASSERT_TRUE(TestSupport::bWriteFile(strPath, "earlier"));
    struct SRefusal
    {
        double dLevels, dThickness;
        const char* szCause;
    };
    const SRefusal aCases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0.2, "antiAliasingLevel is out of range"},
        {257, 0.2, "antiAliasingLevel is out of range"},
        {0, 0.0, "the layer thickness must be above 0"},
        {0, -1.0, "the layer thickness must be above 0"},
        {0, std::numeric_limits<double>::infinity(), "the layer thickness must be above 0"},
    };
    for (const SRefusal& c : aCases)
    {
        SCOPED_TRACE(c.szCause);
        YClearThreadError();
        Kv::PhotonFile::SSettings o;
        o.dAntiAliasingLevel = c.dLevels;
        EXPECT_FALSE(Kv::PhotonFile::bWrite(*poField, strPath, o, c.dThickness, nullptr));
        EXPECT_EQ("Error writing output file: " + strPath + ": " + c.szCause, strYLastError(true));
        EXPECT_EQ(QByteArray("earlier"), TestSupport::abReadFile(strPath));
        EXPECT_EQ(QStringList{"part.photon"}, QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden));
    }
    YClearThreadError();
}
