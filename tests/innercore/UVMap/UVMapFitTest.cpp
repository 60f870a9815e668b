// UV maps: sources, properties, the projection frame and fitting.
#include "UVMap/UVMap.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "support/QtPrinters.h"
#include "support/VectorChecks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

using namespace Kv;
using TestSupport::ExpectNear;

namespace
{

// A solid box of voxels [min, max) as a density instance.
std::shared_ptr<CDensityInstance> poFitBox(const TYIntegerBox<int>& oBox, float fVoxelsPerUnit)
{
    auto poField = std::make_shared<CDensityField>(oBox, CVoxelSize(fVoxelsPerUnit));
    poField->Clear(0);
    EXPECT_TRUE(poField->AxisAlignedBox(oBox, BOOLEAN_UNION, true));
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

std::shared_ptr<CDensityField::CZSlice> poFitSlice(int w, int h, float fVoxelsPerUnit)
{
    auto po = std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {w, h}),
                                                       CVoxelSize(fVoxelsPerUnit));
    po->Fill(1000);
    return po;
}

bool bWriteBytes(const QString& strPath, const QByteArray& ab)
{
    QFile o(strPath);
    return o.open(QIODevice::WriteOnly) && o.write(ab) == ab.size();
}

} // namespace

TEST(UVMapFrame, DirectionUpAndRotationDefaults)
{
    struct SCase
    {
        TY3Vector<float> vecDirection, vecUp;
        float fRotation;
        TY3Vector<float> vecR, vecU, vecEffectiveDirection;
    };
    const SCase aCases[] = {
        // A zero direction projects along +Z; +Z as up is colinear, so V runs along +Y.
        {{0, 0, 0}, {0, 0, 0}, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Downwards the fallback up is -Y.
        {{0, 0, -3}, {0, 0, 1}, 0, {1, 0, 0}, {0, -1, 0}, {0, 0, -3}},
        // An up vector colinear with the direction falls back to +Z.
        {{1, 0, 0}, {-2, 0, 0}, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, 0}, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        // A quarter turn about +Z: U along +Y, V along -X.
        {{0, 0, 1}, {0, 1, 0}, 90, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // Components up to 1e-6 count as zero.
        {{1e-7f, 0, 0}, {0, 1, 0}, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const SCase& o : aCases)
    {
        CUVMap oMap;
        oMap.SetDirection(o.vecDirection);
        oMap.SetUpVector(o.vecUp);
        oMap.SetRotation(o.fRotation);
        const CUVMap::SFrame oFrame = oMap.oBuildFrame();
        ExpectNear(oFrame.vecR, o.vecR);
        ExpectNear(oFrame.vecU, o.vecU);
        ExpectNear(oMap.vecEffectiveUp(), o.vecU);
        ExpectNear(oMap.vecEffectiveDirection(), o.vecEffectiveDirection);
        // The stored effective vectors give the same axes again, without the rotation.
        const CUVMap::SFrame oAgain = oMap.oEffectiveFrame();
        ExpectNear(oAgain.vecR, o.vecR);
        ExpectNear(oAgain.vecU, o.vecU);
        // Right-handed: R x U = D.
        ExpectNear(oFrame.vecR.vecCross(oFrame.vecU), o.vecEffectiveDirection.vecNormalized());
    }
}

TEST(UVMapFit, ObjectFitCoversTheBoxInTheFrame)
{
    auto poObject = poFitBox({{16, 32, 48}, {64, 96, 80}}, 2.0f);
    TY44Matrix<float> matIdentity;
    const TYAxisAlignedBox<float> oBox = poObject->oTransformedBBox(matIdentity);
    ASSERT_TRUE(oBox.bIsValid());
    const TY3Vector<float> vecSize = oBox.vecSize(), vecCentre = oBox.vecCenter();

    // Along +Z: the box's x and y extent, centred on its lowest face.
    CUVMap oMap;
    oMap.ApplyObjectFit(poObject);
    EXPECT_FALSE(oMap.bFitted());
    EXPECT_NEAR(oMap.vecFittedSize().x, vecSize.x, 1e-4);
    EXPECT_NEAR(oMap.vecFittedSize().y, vecSize.y, 1e-4);
    ExpectNear(oMap.vecAbsoluteOrigin(), {vecCentre.x, vecCentre.y, oBox.vecMin.z});
    oMap.FitToObject(poObject);
    EXPECT_TRUE(oMap.bFitted());

    // Along -Y (U = +X, V = +Z): the face nearest along the direction is the highest y; the
    // origin moves in frame coordinates.
    CUVMap oSide;
    oSide.SetDirection({0, -1, 0});
    oSide.SetOrigin({1, 2, 3}, false);
    oSide.FitToObject(poObject);
    EXPECT_NEAR(oSide.vecFittedSize().x, vecSize.x, 1e-4);
    EXPECT_NEAR(oSide.vecFittedSize().y, vecSize.z, 1e-4);
    ExpectNear(oSide.vecAbsoluteOrigin(), {vecCentre.x + 1, oBox.vecMax.y - 3, vecCentre.z + 2});

    // An absolute origin is taken as it is.
    oSide.SetOrigin({7, 8, 9}, true);
    oSide.ApplyObjectFit(poObject);
    ExpectNear(oSide.vecAbsoluteOrigin(), {7, 8, 9});

    // The pixel box of the projection: after preparing at 2 voxels per unit along +Z with
    // the origin at the face centre, the box spans the object's extent in pixels.
    auto poMap = CUVMap::poFromSlice(poFitSlice(8, 8, 2.0f));
    poMap->FitToObject(poObject);
    poMap->SetSize({1, 1}, false, false);
    poMap->Prepare(CVoxelSize(2.0f), nullptr);
    const TYIntegerRect<int> rc = poMap->oProjectedPixelBox(poObject);
    EXPECT_EQ(rc.vecMin.x, int(std::floor((oBox.vecMin.x - vecCentre.x) * 2)));
    EXPECT_EQ(rc.vecMax.y, int(std::ceil((oBox.vecMax.y - vecCentre.y) * 2)));
}

TEST(UVMapFit, PixelPrintAndExplicitSizes)
{
    QImage oImage(40, 20, QImage::Format_RGB32);
    oImage.fill(Qt::gray);
    // 254 dots per inch: ten pixels per unit.
    oImage.setDotsPerMeterX(10000);
    oImage.setDotsPerMeterY(10000);
    auto poMap = CUVMap::poFromImage(oImage, "auto", false, 0);
    ASSERT_TRUE(poMap);
    poMap->SetOrigin({1, 2, 3}, false);
    poMap->ApplyPixelSize(CVoxelSize(4.0f));
    EXPECT_EQ(poMap->vecFittedSize(), TY2Vector<float>(10, 5));
    EXPECT_EQ(poMap->vecAbsoluteOrigin(), TY3Vector<float>(1, 2, 3));
    EXPECT_FALSE(poMap->bFitted());
    poMap->FitToNativeSize(CVoxelSize(2.0f));
    EXPECT_EQ(poMap->vecFittedSize(), TY2Vector<float>(20, 10));
    EXPECT_TRUE(poMap->bFitted());
    auto poPrint = CUVMap::poFromImage(oImage, "auto", false, 0);
    poPrint->FitToPrintSize();
    EXPECT_NEAR(poPrint->vecFittedSize().x, 4, 1e-5);
    EXPECT_NEAR(poPrint->vecFittedSize().y, 2, 1e-5);
    EXPECT_TRUE(poPrint->bFitted());

    // A slice prints at its own voxel size; an SVG keeps its size and is fitted all the same.
    auto poSlice = CUVMap::poFromSlice(poFitSlice(30, 10, 5.0f));
    poSlice->FitToPrintSize();
    EXPECT_EQ(poSlice->vecFittedSize(), TY2Vector<float>(6, 2));
    CUVMap oSvg;
    oSvg.m_baSvgData = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"10\"/>";
    oSvg.FitToPrintSize();
    EXPECT_EQ(oSvg.vecFittedSize(), TY2Vector<float>(0, 0));
    EXPECT_TRUE(oSvg.bFitted());
    oSvg.ApplyPixelSize(CVoxelSize(10.0f));
    EXPECT_EQ(oSvg.vecFittedSize(), TY2Vector<float>(3, 1));
    // An SVG that does not load changes nothing.
    CUVMap oBroken;
    oBroken.m_baSvgData = "not an svg";
    oBroken.ApplyPixelSize(CVoxelSize(10.0f));
    EXPECT_EQ(oBroken.vecFittedSize(), TY2Vector<float>(0, 0));

    CUVMap oExplicit;
    oExplicit.SetOrigin({4, 5, 6}, false);
    oExplicit.ApplySize({12, 7});
    EXPECT_EQ(oExplicit.vecFittedSize(), TY2Vector<float>(12, 7));
    EXPECT_EQ(oExplicit.vecAbsoluteOrigin(), TY3Vector<float>(4, 5, 6));
    EXPECT_FALSE(oExplicit.bFitted());

    // CopyFitFrom: an unfitted reference changes nothing; a fitted one gives size and origin
    // but not its fitted flag.
    auto poTarget = std::make_shared<CUVMap>();
    poTarget->CopyFitFrom(std::make_shared<CUVMap>(oExplicit));
    EXPECT_EQ(poTarget->vecFittedSize(), TY2Vector<float>(0, 0));
    auto poReference = std::make_shared<CUVMap>(oExplicit);
    poReference->FitToSize({3, 4});
    poTarget->CopyFitFrom(poReference);
    EXPECT_EQ(poTarget->vecFittedSize(), TY2Vector<float>(3, 4));
    EXPECT_EQ(poTarget->vecAbsoluteOrigin(), TY3Vector<float>(4, 5, 6));
    EXPECT_FALSE(poTarget->bFitted());
}

TEST(UVMapProperties, SettersAndChannelNames)
{
    CUVMap o;
    o.SetEdgeFeather(2);
    EXPECT_EQ(o.iEdgeFeatherSides(), 15);
    o.SetEdgeFeatherPerSide(1, 0, 3, 0);
    EXPECT_EQ(o.fEdgeFeather(), 3.0f);
    EXPECT_EQ(o.iEdgeFeatherSides(), 5);
    o.SetEdgeFeatherSides(2 | 8);
    EXPECT_EQ(o.m_fEdgeFeatherLeft, 0.0f);
    EXPECT_EQ(o.m_fEdgeFeatherRight, 3.0f);
    EXPECT_EQ(o.m_fEdgeFeatherTop, 0.0f);
    EXPECT_EQ(o.m_fEdgeFeatherBottom, 3.0f);
    o.SetEdgeFeatherSides(0);
    o.SetEdgeFeatherSides(15);
    EXPECT_EQ(o.fEdgeFeather(), 0.0f);

    const std::pair<float, unsigned short> aBackgrounds[] = {{-1, 0}, {2, 65535}, {0.5f, 32768}, {NAN, 0}};
    for (const auto& [f, us] : aBackgrounds)
    {
        o.SetBackgroundValue(f);
        EXPECT_EQ(o.m_usBackground, us) << f;
    }
    o.SetBackgroundValue(0.5f);
    EXPECT_EQ(o.fBackgroundValue(), 32768.0f / 65535.0f);

    o.SetSize({0.5f, 12}, true, false);
    EXPECT_EQ(o.vecSize(), TY2Vector<float>(0.5f, 12));
    EXPECT_TRUE(o.bWidthPercent());
    EXPECT_FALSE(o.bHeightPercent());
    EXPECT_FALSE(o.bFitted());

    const std::pair<const char*, CUVMap::EChannel> aNames[] = {
        {"RED", CUVMap::CHANNEL_RED},     {"green", CUVMap::CHANNEL_GREEN}, {"Blue", CUVMap::CHANNEL_BLUE},
        {"alpha", CUVMap::CHANNEL_ALPHA}, {"Luma", CUVMap::CHANNEL_LUMA},   {"AUTO", CUVMap::CHANNEL_AUTO}};
    for (const auto& [psz, e] : aNames)
    {
        CUVMap::EChannel eOut = CUVMap::CHANNEL_RED;
        EXPECT_TRUE(CUVMap::bChannelFromString(psz, eOut)) << psz;
        EXPECT_EQ(eOut, e) << psz;
        EXPECT_EQ(CUVMap::eChannelFromString(psz), e) << psz;
    }
    CUVMap::EChannel eOut = CUVMap::CHANNEL_RED;
    EXPECT_FALSE(CUVMap::bChannelFromString("grey", eOut));
    EXPECT_EQ(eOut, CUVMap::CHANNEL_AUTO);
    EXPECT_EQ(CUVMap::eChannelFromString("grey"), CUVMap::CHANNEL_AUTO);
}

TEST(UVMapSources, ImagesFilesAndRefusals)
{
    QTemporaryDir oDir;
    QImage oImage(6, 4, QImage::Format_ARGB32);
    oImage.fill(qRgba(255, 0, 0, 255));
    auto poMap = CUVMap::poFromImage(oImage, "red", true, 0.25f);
    ASSERT_TRUE(poMap);
    EXPECT_EQ(poMap->eSourceChannel(), CUVMap::CHANNEL_RED);
    EXPECT_TRUE(poMap->bInvert());
    EXPECT_EQ(poMap->m_usBackground, 16384);
    // The map holds its own copy of the image.
    oImage.fill(Qt::black);
    EXPECT_EQ(poMap->oGetImage().pixel(0, 0), qRgba(255, 0, 0, 255));

    EXPECT_FALSE(CUVMap::poFromImage(QImage(), "auto", false, 0));
    EXPECT_EQ(strYLastError(true), "poFromImage: Source image is invalid");
    EXPECT_FALSE(CUVMap::poFromImage(oImage, "grey", false, 0));
    EXPECT_EQ(strYLastError(true), "poFromImage: Unknown source channel: grey");

    // Files in the formats Qt writes: PNG, JPEG, 16-bit grey PNG, SVG.
    QImage oGrey16(5, 3, QImage::Format_Grayscale16);
    oGrey16.fill(QColor::fromRgba64(30000, 30000, 30000));
    ASSERT_TRUE(oGrey16.save(oDir.filePath("grey16.png"), "PNG"));
    QImage oRgb(7, 2, QImage::Format_RGB32);
    oRgb.fill(qRgb(0, 128, 255));
    ASSERT_TRUE(oRgb.save(oDir.filePath("photo.jpg"), "JPEG"));
    ASSERT_TRUE(oRgb.save(oDir.filePath("photo.png"), "PNG"));
    ASSERT_TRUE(bWriteBytes(oDir.filePath("vector.SVG"),
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                            "<rect width=\"10\" height=\"10\" fill=\"black\"/></svg>"));
    for (const char* psz : {"grey16.png", "photo.jpg", "photo.png"})
    {
        auto po = CUVMap::poFromFile(oDir.filePath(psz), "luma", false, 1);
        ASSERT_TRUE(po) << psz;
        EXPECT_FALSE(po->oGetImage().isNull()) << psz;
        EXPECT_EQ(po->m_usBackground, 65535) << psz;
    }
    auto poSvg = CUVMap::poFromFile(oDir.filePath("vector.SVG"), "auto", false, 0);
    ASSERT_TRUE(poSvg);
    EXPECT_TRUE(poSvg->oGetImage().isNull());
    poSvg->ApplyPixelSize(CVoxelSize(1.0f));
    EXPECT_EQ(poSvg->vecFittedSize(), TY2Vector<float>(20, 10));

    // AVIF by its brand; other brands decode (or fail) as images.
    QByteArray abAvif("\0\0\0\x1c"
                      "ftypavis"
                      "\0\0\0\0",
                      16);
    ASSERT_TRUE(bWriteBytes(oDir.filePath("a.avif"), abAvif));
    EXPECT_FALSE(CUVMap::poFromFile(oDir.filePath("a.avif"), "auto", false, 0));
    EXPECT_EQ(strYLastError(true), "OpenImageFile: AVIF format is not supported. Please convert the image to "
                                   "PNG or JPEG: " +
                                       oDir.filePath("a.avif"));
    QByteArray abHeic("\0\0\0\x1c"
                      "ftypheic"
                      "\0\0\0\0",
                      16);
    ASSERT_TRUE(bWriteBytes(oDir.filePath("b.heic"), abHeic));
    EXPECT_FALSE(CUVMap::poFromFile(oDir.filePath("b.heic"), "auto", false, 0));
    EXPECT_EQ(strYLastError(true),
              "OpenImageFile: Error reading or decoding image file: " + oDir.filePath("b.heic"));
    EXPECT_FALSE(CUVMap::poFromFile(oDir.filePath("missing.png"), "auto", false, 0));
    EXPECT_EQ(strYLastError(true),
              "OpenImageFile: Error reading or decoding image file: " + oDir.filePath("missing.png"));
    QFile oPng(oDir.filePath("photo.png"));
    ASSERT_TRUE(oPng.open(QIODevice::ReadOnly));
    ASSERT_TRUE(bWriteBytes(oDir.filePath("cut.png"), oPng.readAll().left(30)));
    EXPECT_FALSE(CUVMap::poFromFile(oDir.filePath("cut.png"), "auto", false, 0));
    EXPECT_EQ(strYLastError(true),
              "OpenImageFile: Error reading or decoding image file: " + oDir.filePath("cut.png"));
    ASSERT_TRUE(bWriteBytes(oDir.filePath("bad.svg"), "<svg"));
    EXPECT_FALSE(CUVMap::poFromFile(oDir.filePath("bad.svg"), "auto", false, 0));
    EXPECT_EQ(strYLastError(true),
              "OpenImageFile: Error reading or parsing SVG file: " + oDir.filePath("bad.svg"));
    EXPECT_FALSE(CUVMap::poFromFile(oDir.filePath("photo.png"), "cyan", false, 0));
    EXPECT_EQ(strYLastError(true), "OpenImageFile: Unknown source channel: cyan");
}
