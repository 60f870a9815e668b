// UV map preparation: pixel sizes, the world-to-pixel matrix, lookups, blur, levels and
// feathering, checked against values worked out by hand.
#include "UVMap/UVMap.h"

#include "DensityField/DensityField.h"
#include "Runtime/Error.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

using namespace Kv;

namespace
{

// A slice over [x0, x0 + w) x [y0, y0 + h) with value fn(x, y).
std::shared_ptr<CDensityField::CZSlice> poPrepSlice(int x0, int y0, int w, int h, float fVoxelsPerUnit,
                                                    const std::function<unsigned short(int, int)>& fn)
{
    auto po = std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({x0, y0}, {x0 + w, y0 + h}),
                                                       CVoxelSize(fVoxelsPerUnit));
    po->Fill(0);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            po->ptRow(y)[x - x0] = fn(x, y);
    po->InvalidateStatistics();
    return po;
}

// A solid block of voxels [min, max).
std::shared_ptr<CDensityField> poPrepObject(const TYIntegerBox<int>& oBox, float fVoxelsPerUnit)
{
    auto po = std::make_shared<CDensityField>(oBox, CVoxelSize(fVoxelsPerUnit));
    po->Clear(0);
    EXPECT_TRUE(po->AxisAlignedBox(oBox, BOOLEAN_UNION, true));
    po->Simplify(nullptr, false);
    return po;
}

unsigned short tAt(const CUVMap& oMap, int x, int y)
{
    return oMap.oSlice()->tGetValue({x, y});
}

// 40 x 20 pixels of 40000 centred on pixel 0, at 10 voxels per unit, placed at the origin.
std::shared_ptr<CUVMap> poFlatMap()
{
    auto po = CUVMap::poFromSlice(poPrepSlice(-20, -10, 40, 20, 10.0f, [](int, int) { return 40000; }));
    po->SetOrigin({0, 0, 0}, true);
    return po;
}

// Sets an environment variable for the object's life.
class CScopedEnv
{
public:
    CScopedEnv(const char* pszName, const QByteArray& abValue) : m_pszName(pszName)
    {
        const char* psz = std::getenv(pszName);
        m_bHad = psz != nullptr;
        if (psz)
            m_abOld = psz;
        qputenv(pszName, abValue);
    }
    ~CScopedEnv()
    {
        if (m_bHad)
            qputenv(m_pszName, m_abOld);
        else
            qunsetenv(m_pszName);
    }

private:
    const char* m_pszName;
    QByteArray m_abOld;
    bool m_bHad = false;
};

} // namespace

TEST(UVMapPrepare, PixelSizeFromRequestFitAndAspect)
{
    QImage oImage(40, 20, QImage::Format_RGB32);
    oImage.fill(Qt::white);
    auto poImage = CUVMap::poFromImage(oImage, "auto", false, 0);
    auto poSvg = std::make_shared<CUVMap>();
    poSvg->m_baSvgData = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"/>";
    auto poSlice = CUVMap::poFromSlice(poPrepSlice(0, 0, 40, 20, 1.0f, [](int, int) { return 7; }));

    struct SCase
    {
        std::shared_ptr<CUVMap> poMap;
        TY2Vector<float> vecFitted; // FitToSize when not zero
        TY2Vector<float> vecRequest;
        bool bWidthPercent, bHeightPercent;
        int w, h;
    };
    const SCase aCases[] = {
        // Never fitted, 100 %: the native size at one pixel per voxel.
        {poSlice, {0, 0}, {1, 1}, true, true, 40, 20},
        {poImage, {0, 0}, {1, 1}, true, true, 40, 20},
        // 50 % of a 40-unit fit at 10 voxels per unit.
        {poImage, {40, 40}, {0.5f, 0.5f}, true, true, 200, 200},
        // 20 units wide, height from the source's aspect, for every kind of source.
        {poImage, {0, 0}, {20, 0}, false, false, 200, 100},
        {poSvg, {0, 0}, {20, 0}, false, false, 200, 100},
        {poSlice, {0, 0}, {20, 0}, false, false, 200, 100},
        // Only the height: the width from the aspect.
        {poSlice, {0, 0}, {0, 5}, false, false, 100, 50},
        // A relative width of a map without a fit keeps the native size.
        {poSvg, {0, 0}, {0.5f, 0}, true, false, 40, 20},
    };
    for (size_t i = 0; i < std::size(aCases); ++i)
    {
        const SCase& o = aCases[i];
        auto poMap = std::static_pointer_cast<CUVMap>(o.poMap->pxDuplicate());
        if (o.vecFitted.x != 0)
            poMap->FitToSize(o.vecFitted);
        poMap->SetSize(o.vecRequest, o.bWidthPercent, o.bHeightPercent);
        poMap->Prepare(CVoxelSize(10.0f), nullptr);
        ASSERT_TRUE(poMap->oSlice()) << i;
        const TYIntegerRect<int>& rc = poMap->rcEffectiveROI();
        EXPECT_EQ(iRectWidth(rc), o.w) << i;
        EXPECT_EQ(iRectHeight(rc), o.h) << i;
        // Centred on pixel 0, but for a slice source that has the size already and keeps
        // its own rectangle.
        const bool bOwnRectangle = i == 0;
        EXPECT_EQ(rc.vecMin.x, bOwnRectangle ? 0 : o.w / -2) << i;
        EXPECT_EQ(rc.vecMin.y, bOwnRectangle ? 0 : o.h / -2) << i;
        EXPECT_EQ(poMap->vecPixelsPerUnit(), TY2Vector<float>(10, 10)) << i;
    }

    // The 50 % map covers 20 units around the centre of the fit.
    auto poHalf = std::static_pointer_cast<CUVMap>(poImage->pxDuplicate());
    poHalf->SetOrigin({3, 4, 5}, false);
    poHalf->FitToSize({40, 40});
    poHalf->SetSize({0.5f, 0.5f}, true, true);
    poHalf->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_EQ(poHalf->vecWorldToUV({13, 4, 0}), TY2Vector<float>(100, 0));
    EXPECT_EQ(poHalf->vecWorldToUV({-7, -6, 9}), TY2Vector<float>(-100, -100));

    // Zero pixel sizes leave no slice, with the error, and lookups read the background.
    auto poZero = std::static_pointer_cast<CUVMap>(poImage->pxDuplicate());
    poZero->SetBackgroundValue(0.5f);
    poZero->SetSize({0, 0}, false, false);
    YClearThreadError();
    poZero->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_FALSE(poZero->oSlice());
    EXPECT_EQ(strYLastError(true), "UVMap: Internal error");
    EXPECT_EQ(poZero->tWorldLookUp({0, 0, 0}), 32768);
    EXPECT_EQ(poZero->tUVLookUp({0.5f, 0.5f}), 32768);
    // A source without extent has no aspect ratio: no slice either.
    auto poEmpty = CUVMap::poFromSlice(poPrepSlice(0, 0, 0, 5, 1.0f, [](int, int) { return 0; }));
    poEmpty->SetSize({2, 0}, false, false);
    YClearThreadError();
    poEmpty->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_FALSE(poEmpty->oSlice());
    EXPECT_EQ(strYLastError(true), "UVMap: Internal error");
}

TEST(UVMapPrepare, WorldAndUVLookUpsByHand)
{
    // Columns of grey 20 x c; the top row white. One pixel per unit.
    QImage oImage(10, 10, QImage::Format_RGB32);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            oImage.setPixel(c, r, r == 0 ? qRgb(255, 255, 255) : qRgb(20 * c, 20 * c, 20 * c));
    auto poMap = CUVMap::poFromImage(oImage, "luma", false, 0.25f);
    poMap->SetOrigin({5, 5, 0}, true);
    poMap->Prepare(CVoxelSize(1.0f), nullptr);
    ASSERT_TRUE(poMap->oSlice());
    EXPECT_EQ(poMap->rcEffectiveROI(), TYIntegerRect<int>({-5, -5}, {5, 5}));
    EXPECT_EQ(poMap->vecEffectiveOrigin(), TY3Vector<float>(5, 5, 0));

    // Pixel (x, y) lies at the origin + (x, y): column c of the image is pixel c - 5, and the
    // image's top row is the slice's highest row.
    EXPECT_EQ(poMap->vecWorldToUV({8, 7, 3}), TY2Vector<float>(3, 2));
    EXPECT_EQ(poMap->tWorldLookUp({8, 7, 3}), 257 * 160);
    EXPECT_EQ(poMap->tWorldLookUp({8, 9, 3}), 65535);
    // Outside the image: the background.
    EXPECT_EQ(poMap->tWorldLookUp({20, 7, 3}), 16384);

    // UV (0.5, 0.5) is pixel (-0.5, -0.5): halfway between columns 4 and 5 of the image.
    EXPECT_EQ(poMap->tUVLookUp({0.5f, 0.5f}), 257 * 90);
    EXPECT_NEAR(poMap->fUVLookUp({0.5f, 0.5f}), 257 * 90 / 65535.0, 1e-6);
    EXPECT_EQ(poMap->tUVLookUp({0.55f, 0.95f}), 65535);
    EXPECT_EQ(poMap->tUVLookUp({1.5f, 0.5f}), 16384);
    // Offsets shift the UV origin by fractions of the map.
    poMap->SetOffset(0.1f, 0);
    EXPECT_EQ(poMap->tUVLookUp({0.6f, 0.5f}), 257 * 90);

    poMap->SetOffset(0, 0);
    poMap->SetRepeat(true, false);
    poMap->Prepare(CVoxelSize(1.0f), nullptr);
    EXPECT_EQ(poMap->tUVLookUp({1.5f, 0.5f}), 257 * 90);
    // x = x0 - 1 wraps to x1 - 1.
    EXPECT_EQ(poMap->vecWorldToUV({-1, 5, 0}), TY2Vector<float>(4, 0));
    EXPECT_EQ(poMap->tWorldLookUp({-1, 6, 0}), 257 * 180);

    // A second preparation gives the map a new slice; a copy keeps the old one.
    auto poCopy = std::make_shared<CUVMap>(*poMap);
    EXPECT_EQ(poCopy->oSlice(), poMap->oSlice());
    EXPECT_EQ(poCopy->vecPixelsPerUnit(), TY2Vector<float>(0, 0));
    poMap->Prepare(CVoxelSize(1.0f), nullptr);
    EXPECT_NE(poCopy->oSlice(), poMap->oSlice());
}

TEST(UVMapPrepare, MirroringAndChannelsOfImages)
{
    QImage oImage(4, 2, QImage::Format_ARGB32);
    oImage.fill(qRgba(0, 0, 0, 255));
    oImage.setPixel(0, 0, qRgba(200, 100, 50, 20)); // top left
    struct SCase
    {
        const char* pszChannel;
        bool bInvert, bMirrorH, bMirrorV;
        int x, y; // where the top-left pixel lands
        unsigned short t;
    };
    const SCase aCases[] = {
        {"red", false, false, false, -2, 0, 257 * 200}, {"green", false, false, false, -2, 0, 257 * 100},
        {"blue", false, true, false, 1, 0, 257 * 50},   {"alpha", false, false, true, -2, -1, 257 * 20},
        {"red", true, true, true, 1, -1, 257 * 55},
    };
    for (const SCase& o : aCases)
    {
        auto poMap = CUVMap::poFromImage(oImage, o.pszChannel, o.bInvert, 0);
        poMap->SetMirror(o.bMirrorH, o.bMirrorV);
        poMap->Prepare(CVoxelSize(1.0f), nullptr);
        ASSERT_TRUE(poMap->oSlice()) << o.pszChannel;
        EXPECT_EQ(tAt(*poMap, o.x, o.y), o.t) << o.pszChannel;
    }
    // Mirroring leaves slice sources alone.
    auto poSlice = CUVMap::poFromSlice(poPrepSlice(0, 0, 2, 1, 1.0f, [](int x, int) { return x ? 9 : 5; }));
    poSlice->SetMirror(true, true);
    poSlice->Prepare(CVoxelSize(1.0f), nullptr);
    EXPECT_EQ(tAt(*poSlice, 0, 0), 5);
}

TEST(UVMapPrepare, BlurMarginAndLevels)
{
    auto poRamp = CUVMap::poFromSlice(poPrepSlice(
        -5, -5, 10, 10, 10.0f, [](int x, int) { return static_cast<unsigned short>(2000 + 100 * x); }));
    poRamp->SetOrigin({0, 0, 0}, true);
    // 0.05 pixels: no blur.
    poRamp->SetBlurRadius(0.005f);
    poRamp->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_EQ(poRamp->oSlice()->m_rc, poRamp->rcEffectiveROI());
    EXPECT_EQ(poRamp->m_iBlurMargin, 0);
    EXPECT_EQ(tAt(*poRamp, -5, 0), 1500);
    // 1.5 pixels: a margin of 3 around the image, the region unchanged.
    poRamp->SetBlurRadius(0.15f);
    poRamp->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_EQ(poRamp->m_iBlurMargin, 3);
    EXPECT_EQ(poRamp->rcEffectiveROI(), TYIntegerRect<int>({-5, -5}, {5, 5}));
    EXPECT_EQ(poRamp->oSlice()->m_rc, TYIntegerRect<int>({-8, -8}, {8, 8}));
    // A linear ramp keeps its values under a symmetric blur away from the ends.
    EXPECT_NEAR(tAt(*poRamp, 0, 0), 2000, 2);
    EXPECT_LT(tAt(*poRamp, -5, 0), 1500);

    // A blur wider than any slice leaves no slice, with the error.
    auto poHuge = std::make_shared<CUVMap>(*poRamp);
    poHuge->SetBlurRadius(1e30f);
    YClearThreadError();
    poHuge->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_FALSE(poHuge->oSlice());
    EXPECT_EQ(strYLastError(true), "UVMap: Internal error");

    // Levels: the measured range, then narrowed from both ends.
    poRamp->SetBlurRadius(0);
    poRamp->NormalizeLevels(0);
    EXPECT_EQ(poRamp->m_usLevelLow, 1500);
    EXPECT_EQ(poRamp->m_usLevelHigh, 2400);
    poRamp->NormalizeLevels(0.5f);
    EXPECT_EQ(poRamp->m_usLevelLow, 1725);
    EXPECT_EQ(poRamp->m_usLevelHigh, 2175);
    poRamp->NormalizeLevels(0);
    poRamp->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_EQ(tAt(*poRamp, -5, 0), 0);
    EXPECT_EQ(tAt(*poRamp, 4, 0), 65535);

    // Images are measured through their channel and invert flag.
    QImage oImage(3, 3, QImage::Format_RGB32);
    oImage.fill(qRgb(100, 100, 100));
    oImage.setPixel(1, 1, qRgb(100, 30, 100));
    auto poImage = CUVMap::poFromImage(oImage, "green", true, 0);
    poImage->NormalizeLevels(0);
    EXPECT_EQ(poImage->m_usLevelLow, 257 * 155);
    EXPECT_EQ(poImage->m_usLevelHigh, 257 * 225);
}

TEST(UVMapPrepare, EdgeAndObjectFeathering)
{
    // An object far larger than the map: its silhouette is full over the whole image.
    auto poLarge = poPrepObject({{-64, -64, 0}, {64, 64, 32}}, 10.0f);

    // Left edge of 1 unit = 10 pixels: the leftmost column goes to 0, column x0 + 5 is
    // halved, columns from x0 + 10 on keep their value.
    auto poMap = poFlatMap();
    poMap->SetEdgeFeatherPerSide(1, 0, 0, 0);
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    EXPECT_EQ(tAt(*poMap, -20, 0), 0);
    EXPECT_EQ(tAt(*poMap, -15, 0), 20000);
    EXPECT_EQ(tAt(*poMap, -10, 0), 40000);
    EXPECT_EQ(tAt(*poMap, 19, 0), 40000);
    // s(0.2) = 0.104 at column x0 + 2.
    EXPECT_EQ(tAt(*poMap, -18, 3), ((unsigned(0.104 * 65535) + 1) * 40000) >> 16);

    // The top width fades the lowest row, the bottom width the highest.
    poMap->SetEdgeFeatherPerSide(0, 0, 1, 0);
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    EXPECT_EQ(tAt(*poMap, 0, -10), 0);
    EXPECT_EQ(tAt(*poMap, 0, 9), 40000);
    poMap->SetEdgeFeatherPerSide(0, 0, 0, 1);
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    EXPECT_EQ(tAt(*poMap, 0, 9), 0);
    EXPECT_EQ(tAt(*poMap, 0, -10), 40000);

    // Without an object, or with widths below a pixel, nothing is feathered.
    poMap->SetEdgeFeatherPerSide(1, 1, 1, 1);
    poMap->Prepare(CVoxelSize(10.0f), nullptr);
    EXPECT_EQ(tAt(*poMap, -20, -10), 40000);
    poMap->SetEdgeFeatherPerSide(0.05f, 0.05f, 0.05f, 0.05f);
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    EXPECT_EQ(tAt(*poMap, -20, -10), 40000);

    // An object feather alone: 0 outside the silhouette of an object that covers only the
    // right half (x >= 0), the full value well inside it.
    auto poHalf = poPrepObject({{0, -64, 0}, {64, 64, 32}}, 10.0f);
    auto poFeathered = poFlatMap();
    poFeathered->SetObjectFeather(0.4f);
    poFeathered->Prepare(CVoxelSize(10.0f), poHalf);
    EXPECT_EQ(tAt(*poFeathered, -10, 0), 0);
    EXPECT_LT(tAt(*poFeathered, -3, 0), 2000);
    EXPECT_NEAR(tAt(*poFeathered, 15, 0), 40000, 2);
    EXPECT_GT(tAt(*poFeathered, 4, 0), tAt(*poFeathered, 2, 0));

    // A feather far wider than the object fades everything out, without overflow.
    auto poWide = poFlatMap();
    poWide->SetObjectFeather(1e30f);
    poWide->Prepare(CVoxelSize(10.0f), poHalf);
    ASSERT_TRUE(poWide->oSlice());
    EXPECT_EQ(tAt(*poWide, 15, 0), 0);

    // An object outside the map's view gives no silhouette box: reported, the unfeathered
    // slice kept.
    auto poEmptyObject =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), CVoxelSize(10.0f));
    poEmptyObject->Clear(0);
    poEmptyObject->Simplify(nullptr, false);
    YClearThreadError();
    poFeathered->Prepare(CVoxelSize(10.0f), poEmptyObject);
    EXPECT_EQ(strYLastError(true), "UVMap: silhouette creation failed");
    ASSERT_TRUE(poFeathered->oSlice());
    EXPECT_EQ(tAt(*poFeathered, -10, 0), 40000);
}

TEST(UVMapPrepare, RepeatTilesOverTheObject)
{
    auto poLarge = poPrepObject({{-64, -64, 0}, {64, 64, 32}}, 10.0f);
    auto poMap = CUVMap::poFromSlice(poPrepSlice(
        -20, -10, 40, 20, 10.0f, [](int x, int) { return static_cast<unsigned short>(1000 * (x + 21)); }));
    poMap->SetOrigin({0, 0, 0}, true);
    poMap->SetRepeat(true, false);
    poMap->SetEdgeFeatherPerSide(0, 0, 0.2f, 0);
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    ASSERT_TRUE(poMap->oSlice());
    // The slice and the region span the object's projected box along U.
    const TYIntegerRect<int>& rc = poMap->rcEffectiveROI();
    EXPECT_LE(rc.vecMin.x, -64);
    EXPECT_GE(rc.vecMax.x, 64);
    EXPECT_EQ(rc.vecMin.y, -10);
    EXPECT_EQ(rc.vecMax.y, 10);
    EXPECT_EQ(poMap->oSlice()->m_rc.vecMin.x, rc.vecMin.x);
    // Tiled: pixel 30 holds the image's pixel -10, pixel -50 its pixel -10 as well.
    EXPECT_EQ(tAt(*poMap, 30, 5), 11000);
    EXPECT_EQ(tAt(*poMap, -50, 5), 11000);
    // The top width still fades the lowest row.
    EXPECT_EQ(tAt(*poMap, 30, -10), 0);
    // Lookups wrap over the box's width.
    const int iWidth = iRectWidth(rc);
    EXPECT_EQ(poMap->tWorldLookUp({3.0f, 0.5f, 0}), poMap->tWorldLookUp({3.0f + iWidth / 10.0f, 0.5f, 0}));
}

TEST(UVMapPrepare, FeatherDumpsAreNumberedPerPreparation)
{
    QTemporaryDir oDir;
    auto poLarge = poPrepObject({{-64, -64, 0}, {64, 64, 32}}, 10.0f);
    auto poMap = poFlatMap();
    poMap->SetEdgeFeather(0.5f);
    {
        // A folder that does not exist gets nothing and takes no number.
        CScopedEnv oEnv("EMBOSS_FEATHER_DUMP_DIR", oDir.filePath("missing").toLocal8Bit());
        poMap->Prepare(CVoxelSize(10.0f), poLarge);
        EXPECT_FALSE(QDir(oDir.filePath("missing")).exists());
    }
    CScopedEnv oEnv("EMBOSS_FEATHER_DUMP_DIR", oDir.path().toLocal8Bit());
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    // Not feathered: no files, no number.
    poMap->Prepare(CVoxelSize(10.0f), nullptr);
    poMap->Prepare(CVoxelSize(10.0f), poLarge);
    const QStringList astrFiles = QDir(oDir.path()).entryList(QDir::Files, QDir::Name);
    QStringList astrExpected;
    for (const char* pszNumber : {"000", "001"})
        for (const char* pszStage :
             {"01_image", "02_object_silhouette", "03_object_alpha", "04_combined_alpha", "05_final_texture"})
            astrExpected << QStringLiteral("feather_%1_%2.png").arg(pszNumber, pszStage);
    EXPECT_EQ(astrFiles, astrExpected);
    const QImage oImage(oDir.filePath("feather_001_05_final_texture.png"));
    EXPECT_EQ(oImage.size(), QSize(40, 20));
    EXPECT_TRUE(oImage.isGrayscale());
}
