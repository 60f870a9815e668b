// The colour slice stack: palettes from material lists, both dithering methods, the layer
// images read back by PIL and by Qt, file names and refusals.

#include "DensityField/DensityField.h"
#include "FileIO/StratasysStackExport.h"
#include "Runtime/Error.h"
#include "SliceFiles/ColorLayerStack.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace
{

using Kv::CExportVoxelsToStratasysStack;
using TColor = Kv::TSparseField<Kv::S32BitColor, Kv::TColorSum>;

// A 20-voxel cube at 10 voxels per unit; its colour field (5 voxels per unit) grey on the
// left half, cyan on the right, and half-transparent green in the top quarter.
struct SColouredCube
{
    std::shared_ptr<Kv::CDensityField> poField;
    std::shared_ptr<TColor> poColor;
};

SColouredCube oColouredCube()
{
    SColouredCube o;
    o.poField = ShapeFields::poField({{0, 0, 0}, {32, 32, 32}});
    ShapeFields::AddBox(*o.poField, {{4, 4, 4}, {24, 24, 24}}, 65535);
    o.poField->Simplify(nullptr, false);
    o.poColor = std::make_shared<TColor>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), Kv::CVoxelSize(5.0f));
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                Kv::S32BitColor c{};
                if (z >= 10)
                    c = {0, 255, 0, 128};
                else if (x < 7)
                    c = {128, 128, 128, 255};
                else
                    c = {0, 255, 255, 255};
                o.poColor->bSetValue({x, y, z}, c);
            }
    return o;
}

// The layer files by PIL: count, size, dpi, and the set of colours used across all layers.
const char* const szLayers = R"(
import sys, glob
from PIL import Image
files = sorted(glob.glob(sys.argv[1] + '[0-9][0-9][0-9][0-9].png'))
colours = set()
sizes = set()
dpis = set()
corner = set()
for f in files:
    im = Image.open(f)
    sizes.add(im.size)
    dpis.add(tuple(round(d) for d in im.info.get('dpi', (0, 0))))
    rgba = im.convert('RGBA')
    colours |= set(c for n, c in rgba.getcolors(4096))
    corner.add(rgba.getpixel((0, 0)))
print(len(files), sorted(sizes), sorted(dpis), ' '.join('%02x%02x%02x%02x' % (c[3], c[0], c[1], c[2]) for c in sorted(colours)), sorted(corner), sep='|')
)";

TEST(StratasysStack, LayersOfTheMaterialColoursBothWays)
{
    const SColouredCube o = oColouredCube();
    QTemporaryDir oDir;
    CExportVoxelsToStratasysStack oShaper;
    for (const bool bDiffusion : {false, true})
    {
        const QString strPrefix = oDir.filePath(bDiffusion ? "diffused" : "ordered");
        ASSERT_TRUE(oShaper.bWriteStack(o.poField, o.poColor, strPrefix + ".png", 0.1f, bDiffusion,
                                        "VeroCyan,VeroMgnt,VeroYellow"))
            << strYLastError(true).toStdString();
        // 20 layers of 0.1 mm; the part spans 20 voxels of 0.1 mm: x 4..24 grown by 4 gives
        // 0..28 voxels, 2.362 pixels per voxel, so 66 pixels; y at 1.181 gives 33.
        const QString str = TestSupport::strPythonOutput(szLayers, {strPrefix});
        EXPECT_TRUE(str.startsWith("20|[(66, 33)]|[(600, 300)]|")) << str.toStdString();
        // Only the transparent entry and the three materials.
        for (const QString& strColour : str.section('|', 3, 3).split(' '))
            EXPECT_TRUE(QStringList({"00000000", "ff005a9e", "ffa62162", "ffc8bd03"}).contains(strColour))
                << strColour.toStdString() << " in " << str.toStdString();
        EXPECT_TRUE(str.endsWith("[(0, 0, 0, 0)]")) << str.toStdString();
    }

    // A second call with another list: only its own palette.
    ASSERT_TRUE(oShaper.bWriteStack(o.poField, o.poColor, oDir.filePath("two.png"), 0.1f, false,
                                    "VeroCyan|VeroMgnt"));
    const QString str = TestSupport::strPythonOutput(szLayers, {oDir.filePath("two")});
    EXPECT_EQ(str.section('|', 3, 3), "00000000 ff005a9e ffa62162") << str.toStdString();
}

// Mixed materials approach the target colour: the mean Lab colour of the palette entries
// chosen over a 4 x 4 x 4 block of pixels and layers of the grey region, mixed from white and
// black, lies near the grey's.
TEST(StratasysStack, OrderedMixtureMeansMatchTheTarget)
{
    const SColouredCube o = oColouredCube();
    QTemporaryDir oDir;
    CExportVoxelsToStratasysStack oShaper;
    ASSERT_TRUE(oShaper.bWriteStack(o.poField, o.poColor, oDir.filePath("p.png"), 0.1f, false,
                                    "VeroPureWht,VeroBlack"));
    TYColor<float> clrMean;
    int n = 0;
    for (int nLayer = 4; nLayer < 8; ++nLayer)
    {
        QImage oImage(oDir.filePath(QString("p%1.png").arg(nLayer, 4, 10, QChar('0'))));
        ASSERT_FALSE(oImage.isNull());
        // Grey region: voxels x 6..12, y 8..20 (inside the part, away from the colour seam).
        for (int r = 12; r < 16; ++r)
            for (int c = 16; c < 20; ++c)
            {
                const QRgb rgb = oImage.pixel(c, r);
                TYColor<float> clr(qRed(rgb) / 255.0f, qGreen(rgb) / 255.0f, qBlue(rgb) / 255.0f,
                                   qAlpha(rgb) / 255.0f);
                clr.RGBtoLab();
                clrMean.r += clr.r;
                clrMean.g += clr.g;
                clrMean.b += clr.b;
                ++n;
            }
    }
    ASSERT_EQ(n, 64);
    TYColor<float> clrGrey(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
    clrGrey.RGBtoLab();
    const double dDistance =
        std::hypot(clrMean.r / n - clrGrey.r, clrMean.g / n - clrGrey.g, clrMean.b / n - clrGrey.b);
    // One sample of 64 moves L* by about 1.5: within three of them.
    EXPECT_LT(dDistance, 5.0) << clrMean.r / n << " " << clrMean.g / n << " " << clrMean.b / n;
}

// The stack ends at the first empty layer above the part's floor, whatever order the pool's
// tasks finish in: two boxes one above the other with a gap write the lower box's layers only,
// the same files every time.
TEST(StratasysStack, AGapEndsTheStackEveryTime)
{
    const SColouredCube o = oColouredCube();
    auto poTwo = ShapeFields::poField({{0, 0, 0}, {32, 32, 32}});
    ShapeFields::AddBox(*poTwo, {{4, 4, 4}, {24, 24, 10}}, 65535);
    ShapeFields::AddBox(*poTwo, {{4, 4, 16}, {24, 24, 30}}, 65535);
    poTwo->Simplify(nullptr, false);
    QStringList astrFirst;
    for (int nRun = 0; nRun < 4; ++nRun)
    {
        QTemporaryDir oDir;
        CExportVoxelsToStratasysStack oShaper;
        ASSERT_TRUE(oShaper.bWriteStack(poTwo, o.poColor, oDir.filePath("gap.png"), 0.1f, false,
                                        "VeroCyan,VeroMgnt,VeroYellow"))
            << strYLastError(true).toStdString();
        const QStringList astr = QDir(oDir.path()).entryList(QDir::Files, QDir::Name);
        QStringList astrBytes;
        for (const QString& str : astr)
        {
            QFile oFile(oDir.filePath(str));
            ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
            astrBytes << str + QLatin1Char(' ') + QString::number(qHash(oFile.readAll()));
        }
        // Voxel layers 4 to 9, one layer each.
        EXPECT_EQ(astr, QStringList({"gap0000.png", "gap0001.png", "gap0002.png", "gap0003.png",
                                     "gap0004.png", "gap0005.png"}));
        if (nRun == 0)
            astrFirst = astrBytes;
        EXPECT_EQ(astrBytes, astrFirst);
    }
}

TEST(StratasysStack, NamesKernelAndRefusals)
{
    const SColouredCube o = oColouredCube();
    QTemporaryDir oDir;
    CExportVoxelsToStratasysStack oShaper;
    ASSERT_TRUE(oShaper.bWriteStack(o.poField, o.poColor, oDir.filePath("a.b.png"), 1.0f, true,
                                    "#80FF0000,vErOcLeAr"));
    EXPECT_TRUE(QFile::exists(oDir.filePath("a.b0000.png")));
    EXPECT_TRUE(QFile::exists(oDir.filePath("a.b0001.png")));

    struct SCase
    {
        const char* szMaterials;
        float fColorVoxelsPerUnit;
        const char* szError;
    };
    const SCase aCases[] = {
        {"VeroCyan,Gold", 5.0f, "Project.ExportVoxelsToStratasysStack: Unknown material / color: Gold"},
        {"VeroCyan", 4.0f, "Color and density voxel sizes have to have an integer ratio"},
    };
    for (const SCase& c : aCases)
    {
        YClearThreadError();
        auto poColor = std::make_shared<TColor>(TYIntegerBox<int>({0, 0, 0}, {8, 8, 8}),
                                                Kv::CVoxelSize(c.fColorVoxelsPerUnit));
        EXPECT_FALSE(
            oShaper.bWriteStack(o.poField, poColor, oDir.filePath("x.png"), 0.1f, false, c.szMaterials));
        EXPECT_EQ(strYLastError(true), c.szError);
    }
    YClearThreadError();
    // A list without a colour of any opacity (six digits have alpha 0) writes nothing.
    ASSERT_TRUE(oShaper.bWriteStack(o.poField, o.poColor, oDir.filePath("none.png"), 0.1f, false, "FF0000"));
    EXPECT_FALSE(QFile::exists(oDir.filePath("none0000.png")));

    Kv::ColorLayerStack::SDiffusionTap aTaps[46];
    Kv::ColorLayerStack::BuildDiffusionKernel(aTaps, 100);
    int anPerLayer[3] = {};
    double dSum = 0;
    for (const auto& t : aTaps)
    {
        ++anPerLayer[t.dz];
        dSum += t.weight;
        EXPECT_EQ(t.offset, t.dy * 100 + t.dx);
    }
    EXPECT_EQ(anPerLayer[0], 12);
    EXPECT_EQ(anPerLayer[1], 21);
    EXPECT_EQ(anPerLayer[2], 13);
    EXPECT_NEAR(dSum, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(aTaps[0].weight, 7.0f / 132);
}

} // namespace
