// Photon files and zipped print jobs, read back by Python readers written from the layouts
// (and PIL); the CLI, EOS SLI and Photon export shapers run by name.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "FileIO/PhotonData.h"
#include "FileIO/ZippedFormat.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Project/Material.h"
#include "Project/PrintProfiles.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "Runtime/Error.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/FieldExportRun.h"
#include "support/FileBytes.h"
#include "support/LastError.h"
#include "support/TablePrintProfiles.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <map>

using Kv::CDensityField;

namespace
{

using CTableProfiles = TestSupport::CTablePrintProfiles;

// Header, previews, parameters and every layer record with its run bytes decoded: rows from
// the top, each of resolution X pixels from the left, as '0' and '1'.
const char* const szPhotonReader = R"PY(
import json, struct, sys
d = open(sys.argv[1], 'rb').read()
u32 = lambda o: struct.unpack_from('<I', d, o)[0]
u16 = lambda o: struct.unpack_from('<H', d, o)[0]
f32 = lambda o: struct.unpack_from('<f', d, o)[0]
h = {'magic': u32(0), 'version': u32(4), 'bed': [f32(8), f32(12), f32(16)], 'layerHeight': f32(32),
     'exposure': f32(36), 'bottomExposure': f32(40), 'lightOff': f32(44), 'bottomCount': u32(48),
     'resX': u32(52), 'resY': u32(56), 'large': u32(60), 'table': u32(64), 'layers': u32(68),
     'small': u32(72), 'projection': u32(80), 'params': u32(84), 'paramsSize': u32(88), 'aa': u32(92),
     'pwm': u16(96), 'bottomPwm': u16(98), 'size': len(d)}
for name, side in (('large', 120), ('small', 60)):
    o = h[name]
    h[name + 'Head'] = [u32(o), u32(o + 4), u32(o + 8), u32(o + 12), any(d[o + 32:o + 32 + side * side * 2])]
p = h['params']
h['parameters'] = [f32(p + 4 * k) for k in range(10)] + [u32(p + 40)]
rowbits = (h['resX'] + 31) // 32 * 32
records = []
for r in range(max(1, h['aa']) * h['layers']):
    o = h['table'] + 36 * r
    off, size = u32(o + 12), u32(o + 16)
    bits = []
    for b in d[off:off + size]:
        assert 1 <= b & 0x7f <= 125
        bits.extend([b >> 7] * (b & 0x7f))
    assert len(bits) == rowbits * h['resY'], (len(bits), rowbits, h['resY'])
    rows = [''.join(str(v) for v in bits[y * rowbits:(y + 1) * rowbits][::-1][:h['resX']]) for y in range(h['resY'])]
    records.append({'pos': f32(o), 'exposure': f32(o + 4), 'lightOff': f32(o + 8), 'offset': off, 'bitmap': ''.join(rows)})
h['records'] = records
print(json.dumps(h))
)PY";

// Runs the Python reader on the file and parses the JSON it prints. The reader prints nothing
// until all records are decoded, so a run of length 0 or above 125, or an image whose runs don't
// fill its rows exactly, leaves no JSON. The expectation then fails but the test goes on with an
// empty object, whose look-ups give 0 and empty arrays.
QJsonObject oReadPhoton(const QString& strPath)
{
    const QString str = TestSupport::strPythonOutput(QString::fromUtf8(szPhotonReader), {strPath});
    const QJsonDocument o = QJsonDocument::fromJson(str.toUtf8());
    EXPECT_TRUE(o.isObject()) << str.left(2000).toStdString();
    return o.object();
}

using TestSupport::strTakeError;

// An asymmetric part: a box with a sphere, 10 voxels tall, partial densities on the sphere.
std::shared_ptr<CDensityField> poPart()
{
    // The grid is wider than the 144 x 256 print area the tests compare, which looks up x from -72
    // to 71 and y from -128 to 127, so the look-ups stay inside the field.
    auto po = ShapeFields::poField({{-100, -150, -4}, {100, 150, 16}});
    // Neither the box nor the sphere is centred on x or y, so a mirrored or swapped axis changes
    // the bitmap.
    ShapeFields::AddBox(*po, {{-30, -50, 0}, {20, 40, 6}}, 65535);
    ShapeFields::AddSphere(*po, 40, 60, 5, 4);
    po->Simplify(nullptr, false);
    return po;
}

// The field's slice at the height seen as the print area, one pixel per voxel: rows from
// the top, "1" at or above half density.
QString strExpectedBitmap(const CDensityField& oField, float fHeight, int W, int H)
{
    auto po = oField.poGetSliceAtHeight(fHeight, nullptr, false);
    QString str;
    str.reserve(W * H);
    // The origin lies in the middle of the area and y falls as the rows go down. For W = 144 and H
    // = 256, px 0 is x = -72 and px 143 is x = 71, while py 0 is y = 127 and py 255 is y = -128.
    for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px)
            str += po->tGetValue({-(W / 2) + px, (H - H / 2) - 1 - py}) >= 32768 ? '1' : '0';
    return str;
}

} // namespace

// Saves the part with a table of known settings and reads the file back without the code that
// wrote it. The header and parameters are held against those settings or the defaults, then each
// record's bitmap against a slice taken directly from the field.
TEST(PhotonFile, LayersDecodeToTheSlices)
{
    auto poField = poPart();
    CTableProfiles oProfiles;
    oProfiles.m_aPrinter = {{"antiAliasingLevel", 4}, {"projectionType", 0}, {"lightPWM", 200}};
    oProfiles.m_aMaterial = {{"exposureTime", 3},
                             {"bottomExposureTime", 30},
                             {"bottomLayerCount", 2},
                             {"bottomLightOffDelay", 1.5},
                             {"liftingSpeed", 80}};
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("part.photon");
    {
        // The inner scope ends the writer's life before the file is read back.
        Kv::CPhotonData oFile(strPath);
        ASSERT_TRUE(oFile.bSaveDensityField(poField, &oProfiles, "Default", 0.1, nullptr))
            << strTakeError().toStdString();
    }
    const QJsonObject o = oReadPhoton(strPath);
    EXPECT_EQ(0x12FD0019, o["magic"].toInt());
    EXPECT_EQ(2, o["version"].toInt());
    // 14.4 and 0.1 have no exact binary form, so the value goes back to float before the
    // comparison. Values such as 3, 30 and 6.5 are exact and are compared as doubles.
    EXPECT_FLOAT_EQ(14.4f, float(o["bed"].toArray()[0].toDouble()));
    EXPECT_FLOAT_EQ(0.1f, float(o["layerHeight"].toDouble()));
    EXPECT_EQ(3.0, o["exposure"].toDouble());
    EXPECT_EQ(30.0, o["bottomExposure"].toDouble());
    EXPECT_EQ(6.5, o["lightOff"].toDouble()); // absent: the default
    EXPECT_EQ(2, o["bottomCount"].toInt());
    EXPECT_EQ(144, o["resX"].toInt());
    EXPECT_EQ(256, o["resY"].toInt());
    // The blocks follow one another without gaps. The large preview has its head at 112 and pixels
    // at 144, and 120 x 120 x 2 = 28800 bytes lead to 28944. The small one starts there with
    // pixels at 28976, and 7200 bytes lead to the parameters at 36176. Their 60 bytes end at
    // 36236, where the layer table begins.
    EXPECT_EQ(112, o["large"].toInt());
    EXPECT_EQ(36236, o["table"].toInt());
    EXPECT_EQ(28944, o["small"].toInt());
    EXPECT_EQ(0, o["projection"].toInt());
    EXPECT_EQ(36176, o["params"].toInt());
    EXPECT_EQ(60, o["paramsSize"].toInt());
    EXPECT_EQ(4, o["aa"].toInt());
    EXPECT_EQ(200, o["pwm"].toInt());
    // The lightPWM of the table reaches the field for normal layers; the one for bottom layers
    // stays at 255.
    EXPECT_EQ(255, o["bottomPwm"].toInt());
    // Previews without a project display: zero pixels.
    EXPECT_EQ(QJsonArray({120, 120, 144, 28800, false}), o["largeHead"].toArray());
    // The five values are width, height, offset of the pixels, their size in bytes, and whether
    // any pixel byte is set. The pixels come 32 bytes after the head: 28944 + 32 = 28976.
    EXPECT_EQ(QJsonArray({60, 60, 28976, 7200, false}), o["smallHead"].toArray());
    // Ten floats and one integer. The lifting speed of 80, the bottom light-off delay of 1.5 and
    // the bottom layer count of 2 come from the table; the 6.5 repeats the light-off time of the
    // header.
    EXPECT_EQ(QJsonArray({5.0, 65.0, 5.0, 80.0, 150.0, 0.0, 0.0, 0.0, 1.5, 6.5, 2}),
              o["parameters"].toArray());

    // 10 voxels tall at 10 voxels per mm in 0.1 mm layers; 4 levels each.
    const int nLayers = 10;
    ASSERT_EQ(nLayers, o["layers"].toInt());
    const QJsonArray aRecords = o["records"].toArray();
    // The table is grouped by level: first the ten layers of level 1, then those of level 2, and
    // so on. Layer 3 at level 2 is therefore record 1 * 10 + 3 = 13.
    ASSERT_EQ(4 * nLayers, aRecords.size());
    // Heights count from the bottom of the part, not from the bottom of the grid at z = -4.
    const float fFloor = float(poField->oIsoBoundingBox().vecMin.z);
    // Counts the images of levels 2 to 4 that differ from level 1 of their layer. With none, the
    // comparison of bitmaps could not tell the levels apart.
    int nDifferentLevels = 0;
    // Records and images are ordered differently, so the offsets rise in the order of these loops
    // and not along the table: the image of record 10 follows that of record 0, and record 1 comes
    // after record 30.
    qint64 nLastOffset = 0;
    for (int i = 0; i < nLayers; ++i)
        for (int j = 1; j <= 4; ++j)
        {
            const QJsonObject oRecord = aRecords[(j - 1) * nLayers + i].toObject();
            // The four levels of a layer share one position; the level changes the height of the
            // slice, not the stored value.
            EXPECT_FLOAT_EQ(float(i) * 0.1f, float(oRecord["pos"].toDouble()));
            // With a bottom layer count of 2, layers 0 and 1 take the bottom times and layer 2 is
            // the first with the normal ones.
            EXPECT_EQ(i < 2 ? 30.0 : 3.0, oRecord["exposure"].toDouble());
            EXPECT_FLOAT_EQ(i < 2 ? 1.5f : 6.5f, float(oRecord["lightOff"].toDouble()));
            // Images in the order produced: layer by layer, level by level.
            EXPECT_GT(qint64(oRecord["offset"].toDouble()), nLastOffset);
            nLastOffset = qint64(oRecord["offset"].toDouble());
            // The height is in voxels: a layer of 0.1 mm is one voxel, and the four levels lie a
            // quarter of a voxel apart. Layer 3 at level 3 is cut 3 + 0.5 = 3.5 voxels above the
            // floor.
            const float h = fFloor + (1.0f / 4.0f) * float(j - 1) + float(i) * 1.0f;
            const QString strBitmap = oRecord["bitmap"].toString();
            // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 36864
            // characters; the layer and level are printed instead.
            EXPECT_TRUE(strBitmap == strExpectedBitmap(*poField, h, 144, 256)) << i << " " << j;
            if (j > 1 && strBitmap != aRecords[i].toObject()["bitmap"].toString())
                ++nDifferentLevels;
        }
    EXPECT_GT(nDifferentLevels, 0); // the sphere's ramp shows between levels
}

// Checks the run encoder by itself, then a file without layers written from default profiles, and
// last two failed saves, one at opening and one at writing. The parts share one folder, and the
// file made in the second is the one the last must leave unchanged.
TEST(PhotonFile, RunsEmptyFieldsDefaultsAndFailures)
{
    // A run of 300 equal pixels: 125, 125 and 50, after the row's 20 filler bits (4 of its
    // last byte, 16 of the row's padding); checked on a BMP written by Qt.
    QImage oImage(300, 1, QImage::Format_Mono);
    oImage.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    oImage.fill(0);
    // In a one-bit image setPixel takes an index into the colour table, so 1 means white here.
    for (int x = 0; x < 300; ++x)
        oImage.setPixel(x, 0, 1);
    QByteArray abBMP;
    QBuffer oBuffer(&abBMP);
    ASSERT_TRUE(oBuffer.open(QIODevice::WriteOnly) && oImage.save(&oBuffer, "BMP"));
    // Qt's BMP writer leaves a row's padding bytes uninitialised: zero them, as the layers'
    // own pictures have them.
    ASSERT_GT(abBMP.size(), 14);
    // A BMP file stores the offset of its pixels as a little-endian 32-bit number at byte 10. The
    // size check before it makes sure those four bytes exist.
    const int iPixels = int(qFromLittleEndian<quint32>(abBMP.constData() + 10));
    // The single row of 300 bits needs 38 bytes and is padded to a multiple of four, which gives
    // 40. Bytes 38 and 39 are the padding cleared next.
    ASSERT_EQ(abBMP.size(), iPixels + 40);
    for (int b = 38; b < 40; ++b)
        abBMP[iPixels + b] = 0;
    // The high bit of a run byte is the pixel value and the low seven bits are the length: 0x14 is
    // 20 zeros, 0xFD is 125 ones and 0xB2 is 50 ones. The filler comes first because a row is
    // encoded from its right end.
    EXPECT_EQ(QByteArray("\x14\xFD\xFD\xB2"), Kv::CPhotonData::abRunLengths(abBMP));
    // Input too short to hold a BMP header gives an empty result.
    EXPECT_TRUE(Kv::CPhotonData::abRunLengths("BM").isEmpty());

    // A field lower than one layer: header, previews and parameters only. A material
    // without settings leaves every default (light-off 6.5 in header and parameters).
    QTemporaryDir oDir;
    auto poFlat = ShapeFields::poField({{-8, -8, 0}, {8, 8, 4}});
    // One voxel at 10 voxels per mm is 0.1 mm, half of the 0.2 mm layer used below.
    ShapeFields::AddBox(*poFlat, {{-2, -2, 0}, {2, 2, 1}}, 65535);
    poFlat->Simplify(nullptr, false);
    // The printer receives a bare pointer to its family, so the family is declared first and
    // outlives it.
    auto poFamily = std::make_shared<Kv::CPrinterFamily>();
    auto poPrinter = std::make_shared<Kv::CPrinter>(poFamily.get());
    auto poMaterial = std::make_shared<Kv::CMaterial>();
    Kv::CPrinterProfiles oProfiles(poPrinter, poMaterial);
    const QString strFlat = oDir.filePath("flat.photon");
    {
        Kv::CPhotonData oFile(strFlat);
        ASSERT_TRUE(oFile.bSaveDensityField(poFlat, &oProfiles, "Default", 0.2, nullptr));
    }
    QJsonObject o = oReadPhoton(strFlat);
    // 36236 is the offset at which the layer table starts in a file with layers, so the file ends
    // right after the parameters.
    EXPECT_EQ(36236, o["size"].toInt());
    EXPECT_EQ(0, o["layers"].toInt());
    EXPECT_EQ(0, o["aa"].toInt());
    EXPECT_EQ(6.5, o["lightOff"].toDouble());
    EXPECT_EQ(6.5, o["parameters"].toArray()[9].toDouble());
    // The first test sets a bottom layer count of 2 and a projection of 0, both different from the
    // defaults seen here.
    EXPECT_EQ(8, o["bottomCount"].toInt());
    EXPECT_EQ(1, o["projection"].toInt());
    EXPECT_FLOAT_EQ(200.0f, float(o["bed"].toArray()[0].toDouble())); // the printer's volume
    // The material's own setting is read through its look-up.
    poMaterial->SetProperty("exposureTime", "4.5", "Default", 0.2);
    {
        // Saves over the file from before, with the profile name and layer height under which the
        // property was set.
        Kv::CPhotonData oFile(strFlat);
        ASSERT_TRUE(oFile.bSaveDensityField(poFlat, &oProfiles, "Default", 0.2, nullptr));
    }
    EXPECT_EQ(4.5, oReadPhoton(strFlat)["exposure"].toDouble());

    // Failures: a folder that does not exist; an existing file stays byte for byte.
    const QString strMissing = oDir.filePath("none/part.photon");
    {
        Kv::CPhotonData oFile(strMissing);
        EXPECT_FALSE(oFile.bSaveDensityField(poFlat, &oProfiles, "Default", 0.2, nullptr));
    }
    EXPECT_TRUE(strTakeError().startsWith("Error opening output file: " + strMissing));
    const QByteArray abEarlier = TestSupport::abReadFile(strFlat);
    CTableProfiles oBad;
    // The save with this level count gets past opening the file and fails later, hence the other
    // message below.
    oBad.m_aPrinter = {{"antiAliasingLevel", 1e9}};
    {
        Kv::CPhotonData oFile(strFlat);
        EXPECT_FALSE(oFile.bSaveDensityField(poFlat, &oBad, "Default", 0.2, nullptr));
    }
    EXPECT_TRUE(strTakeError().startsWith("Error writing output file: " + strFlat));
    EXPECT_EQ(abEarlier, TestSupport::abReadFile(strFlat));
    // Hidden files are listed too, so a temporary file left behind by a save would show up.
    EXPECT_EQ(QStringList{"flat.photon"}, QDir(oDir.path()).entryList(QDir::Files | QDir::Hidden));
}

// Puts one slice into two archives, one closed by hand and one by the destructor, and lets Python
// list their entries. Refused entries must be missing from that list, and the images must have the
// printer's size with the disc in the middle.
TEST(ZippedPrintJob, EntriesImagesAndRefusals)
{
    // A disc of radius 20 voxels centred on the origin, at 10 voxels per mm.
    auto poSlice = std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({-300, -300}, {300, 300}),
                                                            ShapeFields::oVoxelSize());
    poSlice->Fill(0);
    // The row pointer starts at the left edge of the slice, so x = -300 is element 0. The limit of
    // 400 is the radius of 20 squared.
    for (int y = -300; y < 300; ++y)
        for (int x = -300; x < 300; ++x)
            poSlice->ptRow(y)[x + 300] = x * x + y * y <= 400 ? 65535 : 0;
    // 1440 pixels over 36 mm and 2560 over 64 mm are both 40 pixels per mm, or 4 per voxel. The
    // disc is thus about 80 pixels in radius, and the reader's tolerance of 4 pixels is one voxel.
    auto poPlain = std::make_shared<CTableProfiles>();
    poPlain->m_vecVolume = {36.0f, 64.0f, 100.0f};
    poPlain->m_vecResolution = {1440, 2560};
    auto poPadded = std::make_shared<CTableProfiles>(*poPlain);
    // The padding is added on both sides: 1440 + 2 * 10 = 1460 and 2560 + 2 * 20 = 2600 pixels.
    poPadded->m_vecPadding = {10, 20};

    QTemporaryDir oDir;
    const QString strJob = oDir.filePath("job.zip"), strPadded = oDir.filePath("padded.zip");
    {
        Kv::CZippedFormat oJob(strJob, poPlain);
        ASSERT_TRUE(oJob.bIsOpen());
        EXPECT_TRUE(oJob.bAddTextFile("manifest.txt", QString::fromUtf8("Schicht \xC3\xBC")));
        // The extension is accepted in capitals and the entry keeps its name as given.
        EXPECT_TRUE(oJob.bAddSlice("slice0.PNG", poSlice, CDensityField::CZSlice::PF_8BIT));
        EXPECT_TRUE(oJob.bAddSlice("slice1.bmp", poSlice, CDensityField::CZSlice::PF_1BIT));
        // A refused entry does not spoil the job: closing still succeeds, and neither this name
        // nor the screenshot's appears in the list.
        EXPECT_FALSE(oJob.bAddSlice("slice2.tif", poSlice, CDensityField::CZSlice::PF_8BIT));
        EXPECT_FALSE(oJob.bAddScreenshot("view.png", 64, 64)); // no project display
        EXPECT_TRUE(oJob.bClose());
        EXPECT_FALSE(oJob.bIsOpen());
        // Once closed, the job refuses further entries and a second close.
        EXPECT_FALSE(oJob.bAddTextFile("late.txt", "x"));
        EXPECT_FALSE(oJob.bAddSlice("late.png", poSlice, CDensityField::CZSlice::PF_8BIT));
        EXPECT_FALSE(oJob.bClose());
    }
    {
        // Closed by the destructor.
        Kv::CZippedFormat oJob(strPadded, poPadded);
        EXPECT_TRUE(oJob.bAddSlice("slice0.png", poSlice, CDensityField::CZSlice::PF_8BIT));
    }
    // Entries, image sizes, and the disc's centre of the lit pixels in the image.
    const char* const szReader = R"PY(
import io, sys, zipfile
from PIL import Image
for path in sys.argv[1:]:
    z = zipfile.ZipFile(path)
    assert z.testzip() is None
    out = [path.rsplit('/', 1)[-1]]
    for n in z.namelist():
        data = z.read(n)
        if n.endswith('.txt'):
            out.append('%s=%s' % (n, data.decode('utf-8')))
            continue
        im = Image.open(io.BytesIO(data)).convert('L')
        w, h = im.size
        px = im.load()
        lit = [(x, y) for y in range(0, h) for x in range(0, w) if px[x, y] > 127]
        cx = sum(p[0] for p in lit) / len(lit) + 0.5
        cy = sum(p[1] for p in lit) / len(lit) + 0.5
        centred = abs(cx - w / 2) <= 4 and abs(cy - h / 2) <= 4
        out.append('%s %dx%d %s' % (n, w, h, 'centred' if centred else '%.1f,%.1f' % (cx, cy)))
    print(' | '.join(out))
)PY";
    // Prints one line per archive with the entries in stored order. An image off the middle prints
    // its centre in place of the word, so a failure shows where the disc went.
    const QString str = TestSupport::strPythonOutput(QString::fromUtf8(szReader), {strJob, strPadded});
    EXPECT_EQ(QString::fromUtf8("job.zip | manifest.txt=Schicht \xC3\xBC | slice0.PNG 1440x2560 centred | "
                                "slice1.bmp 1440x2560 centred\npadded.zip | slice0.png 1460x2600 centred"),
              str);
}

TEST(PrinterExports, ShapersWriteWithTheProjectSetup)
{
    const Kv::IRecipeProject* poProject = Kv::IRecipeProject::poGlobal();
    ASSERT_NE(poProject, nullptr);
    auto poField = poPart();
    QTemporaryDir oDir;
    struct SCase
    {
        const char* szShaper;
        const char* szFile;
        // Kept as a byte array because the Photon start contains zero bytes. It is built with an
        // explicit length of 8, since a plain C string would end after the first byte; the bytes
        // are 0x12FD0019 and 2 in little-endian order.
        QByteArray abStart;
    };
    const SCase aCases[] = {
        {"ExportVoxelsToCLIFile", "part.cli", "$$HEADERSTART\n$$BINARY\n"},
        {"ExportVoxelsToEOSSLIFile", "part.sli", "EOS 1993 SLI FILE"},
        {"ExportVoxelsToPhotonFile", "part.photon", QByteArray("\x19\x00\xFD\x12\x02\x00\x00\x00", 8)},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szShaper);
        const TestSupport::SFieldExportRun oRun =
            TestSupport::oRunFieldExport(c.szShaper, poField, oDir.filePath(c.szFile));
        EXPECT_TRUE(oRun.bOk) << oRun.strError.toStdString();
        EXPECT_TRUE(TestSupport::abReadFile(oDir.filePath(c.szFile)).startsWith(c.abStart));
        // A folder that does not exist: refused, nothing made.
        const TestSupport::SFieldExportRun oMissing = TestSupport::oRunFieldExport(
            c.szShaper, poField, oDir.filePath(QStringLiteral("none/") + c.szFile));
        EXPECT_FALSE(oMissing.bOk);
        EXPECT_TRUE(oMissing.strError.startsWith("Error ")) << oMissing.strError.toStdString();
        EXPECT_FALSE(QDir(oDir.filePath("none")).exists());
    }
    // The name in lower case must find the same shaper.
    Kv::CShaperInstance oCLI(nullptr, nullptr, QStringLiteral("exportvoxelstoclifile"));
    ASSERT_TRUE(oCLI.bIsValid());
}

// Gives the global project its own printer, material, profile name and layer height, exports by
// shaper name and looks for those values in the file.
TEST(PrinterExports, PhotonTakesTheProjectsPrinterMaterialProfileAndLayers)
{
    // A printer and material of the project that differ from every default of the format.
    Kv::CProject& oProject = Kv::CProject::oGlobal();
    // The setup belongs to a project shared by the whole process, so it is kept here and put back
    // after the export.
    const Kv::CProject::SPrintingSetup oFormer = oProject.oPrintingSetup();
    auto poFamily = std::make_shared<Kv::CPrinterFamily>();
    auto poPrinter = std::make_shared<Kv::CPrinter>(poFamily.get());
    poPrinter->m_vecPrintVolume = {66, 40, 100};
    poPrinter->m_anOpticalResolution[0] = 264;
    poPrinter->m_anOpticalResolution[1] = 160;
    poPrinter->SetProperty("antiAliasingLevel", "4");
    auto poMaterial = std::make_shared<Kv::CMaterial>();
    // Material settings are stored under a profile name and layer height; both must match the
    // setup given to the project below.
    poMaterial->SetProperty("exposureTime", "7.5", "Fine", 0.05);
    poMaterial->SetProperty("bottomLayerCount", "3", "Fine", 0.05);
    oProject.SetPrintingSetup({poPrinter, poMaterial, "Fine", 0.05});
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("part.photon");
    const TestSupport::SFieldExportRun oRun =
        TestSupport::oRunFieldExport("ExportVoxelsToPhotonFile", poPart(), strPath);
    // Restored before the assertion, which leaves the test on failure and would otherwise hand
    // this setup to later tests.
    oProject.SetPrintingSetup(oFormer);
    ASSERT_TRUE(oRun.bOk) << oRun.strError.toStdString();
    const QJsonObject o = oReadPhoton(strPath);
    EXPECT_EQ(o["bed"].toArray(), QJsonArray({66.0, 40.0, 100.0}));
    // A width of 264 is not a multiple of 32, so each row is stored as 288 bits, 24 of them filler
    // that the reader drops.
    EXPECT_EQ(o["resX"].toInt(), 264);
    EXPECT_EQ(o["resY"].toInt(), 160);
    EXPECT_EQ(o["aa"].toInt(), 4);
    EXPECT_EQ(o["exposure"].toDouble(), 7.5);
    EXPECT_EQ(o["bottomCount"].toInt(), 3);
    EXPECT_FLOAT_EQ(float(o["layerHeight"].toDouble()), 0.05f);
    // 10 voxels tall at 10 voxels per mm in 0.05 mm layers, four levels each.
    EXPECT_EQ(o["layers"].toInt(), 20);
    EXPECT_EQ(o["records"].toArray().size(), 4 * 20);
}
