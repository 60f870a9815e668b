// NIfTI label volumes written by nibabel.

#include "FileIO/NiftiFile.h"

#include "DensityField/DensityField.h"
#include "support/ErrorRecorder.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{

using namespace Kv;

// Runs the Python body with nibabel as "nib", numpy as "np" and the output path in "path".
bool bWriteNifti(const QString& strPath, const QString& strBody)
{
    const QString strScript =
        "import sys, struct\nimport numpy as np\nimport nibabel as nib\npath = sys.argv[1]\n" + strBody;
    const auto o = TestSupport::RunPython(strScript, {strPath});
    EXPECT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    return o.iExit == 0;
}

// A 40 x 8 x 8 volume of labels x // 4 (0 to 9), with the given numpy type, spacing and unit.
QString strLabelVolume(const char* szType, const char* szSpacing, const char* szUnit)
{
    return QString("d = np.zeros((40, 8, 8), dtype=np.%1)\n"
                   "for x in range(40): d[x, :, :] = x // 4\n"
                   "img = nib.Nifti1Image(d, np.diag([%2, 1.0]))\n"
                   "img.header.set_xyzt_units('%3')\n"
                   "nib.save(img, path)\n")
        .arg(szType, szSpacing, szUnit);
}

TEST(NiftiFile, LabelsSelectTheirVoxels)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("labels.nii");
    ASSERT_TRUE(bWriteNifti(strPath, strLabelVolume("uint8", "1.0, 1.0, 1.0", "mm")));
    CNiftiFile oFile(strPath, {3, 7});
    ASSERT_TRUE(oFile.bValid());
    oFile.LogNiftiProperties();
    auto po = oFile.poLoadIntoDensityField();
    ASSERT_TRUE(po);
    po->Simplify(nullptr, false);
    EXPECT_FLOAT_EQ(po->oVoxelSize().m_fVoxelsPerUnit, 1.0f);
    const int x0 = po->oBoundingBox().vecMin.x - 12;
    // Labels 3 (x 12..15) and 7 (x 28..31) solid; the rest empty.
    for (int x = 0; x < 40; ++x)
    {
        const bool bSolid = (x >= 12 && x < 16) || (x >= 28 && x < 32);
        const unsigned short t =
            po->tGetValue({x0 + x, po->oBoundingBox().vecMin.y + 4, po->oBoundingBox().vecMin.z + 4});
        EXPECT_EQ(t >= 32768, bSolid) << x << " " << t;
    }
    EXPECT_EQ(po->oBoundingBox().vecMax.x - po->oBoundingBox().vecMin.x, 20);

    // No labels: an empty field.
    CNiftiFile oNone(strPath, {});
    ASSERT_TRUE(oNone.bValid());
    auto poNone = oNone.poLoadIntoDensityField();
    ASSERT_TRUE(poNone);
    poNone->Simplify(nullptr, false);
    EXPECT_EQ(poNone->lnAboveHalfDensityVoxels(), 0u);
}

TEST(NiftiFile, AnisotropicSpacingIsResampledToTheSmallest)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("thick.nii.gz");
    ASSERT_TRUE(bWriteNifti(strPath, strLabelVolume("int16", "0.5, 0.5, 2.0", "mm")));
    CNiftiFile oFile(strPath, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(oFile.bValid());
    EXPECT_EQ(oFile.m_vecOriginalVoxelSize, TY3Vector<float>(0.5f, 0.5f, 2.0f));
    auto po = oFile.poLoadIntoDensityField();
    ASSERT_TRUE(po);
    po->Simplify(nullptr, false);
    EXPECT_FLOAT_EQ(po->oVoxelSize().m_fVoxelsPerUnit, 2.0f);
    // Eight slices of 2 mm become 32 slices of 0.5 mm; the corner stays where it was.
    EXPECT_EQ(po->oIsoBoundingBox().vecMax.z - po->oIsoBoundingBox().vecMin.z, 32);
    EXPECT_EQ(po->oIsoBoundingBox().vecMax.x - po->oIsoBoundingBox().vecMin.x, 40);
    EXPECT_NEAR(oFile.m_vecOrigin.z, oFile.m_vecOriginalOrigin.z, 1e-5);
}

TEST(NiftiFile, WideLabelsCompareInFull)
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("wide.nii");
    // 70000 is selected; 4464 (its low 16 bits) and 65536 + 1 are not.
    ASSERT_TRUE(bWriteNifti(strPath, "d = np.full((16, 4, 4), 4464, dtype=np.int32)\n"
                                     "d[0:8, :, :] = 70000\nd[12:16, :, :] = 65537\n"
                                     "img = nib.Nifti1Image(d, np.eye(4))\nimg.header.set_xyzt_units('mm')\n"
                                     "nib.save(img, path)\n"));
    CNiftiFile oFile(strPath, {70000, 1});
    ASSERT_TRUE(oFile.bValid());
    auto po = oFile.poLoadIntoDensityField();
    ASSERT_TRUE(po);
    po->Simplify(nullptr, false);
    EXPECT_EQ(po->oBoundingBox().vecMax.x - po->oBoundingBox().vecMin.x, 8);
}

TEST(NiftiFile, RefusedFiles)
{
    QTemporaryDir oDir;
    const QString strMetres = oDir.filePath("metres.nii");
    ASSERT_TRUE(bWriteNifti(strMetres, strLabelVolume("uint8", "1.0, 1.0, 1.0", "meter")));
    const QString strFloat = oDir.filePath("float.nii");
    ASSERT_TRUE(bWriteNifti(strFloat, strLabelVolume("float32", "1.0, 1.0, 1.0", "mm")));
    // A header claiming 32767^3 (about 2^45) voxels over a tiny file.
    const QString strHuge = oDir.filePath("huge.nii");
    ASSERT_TRUE(bWriteNifti(strHuge, strLabelVolume("uint8", "1.0, 1.0, 1.0", "mm") +
                                         "b = bytearray(open(path, 'rb').read())\n"
                                         "b[42:48] = struct.pack('<3h', 32767, 32767, 32767)\n"
                                         "open(path, 'wb').write(bytes(b))\n"));
    struct SCase
    {
        QString strPath;
        QString strMessage;
    };
    for (const SCase& c :
         {SCase{strMetres, "Nifti: Units other than mm are currently not supported"},
          SCase{strFloat, "Nifti: The datatype NIFTI_TYPE_FLOAT32 is currently not supported."},
          SCase{strHuge, "Nifti: The volume of "}, SCase{oDir.filePath("missing.nii"), ""}})
    {
        TestSupport::CErrorRecorder oErrors;
        CNiftiFile oFile(c.strPath, {1});
        EXPECT_FALSE(oFile.bValid()) << c.strPath.toStdString();
        EXPECT_FALSE(oFile.poLoadIntoDensityField());
        if (c.strMessage.isEmpty())
        {
            EXPECT_TRUE(oErrors.astrErrors.isEmpty());
        }
        else
        {
            ASSERT_FALSE(oErrors.astrErrors.isEmpty()) << c.strPath.toStdString();
            EXPECT_TRUE(oErrors.astrErrors.front().startsWith(c.strMessage))
                << oErrors.astrErrors.front().toStdString();
        }
    }
}

} // namespace

// The volume is placed by the transform the file sets: the sform when its code is set (the
// qform's offsets then mean nothing unless its own code is set too), else the qform. Labels
// 3 in a 3^3 block at indices (3, 2, 1) of a 12 x 10 x 8 volume of 0.5 mm voxels whose first
// voxel centre lies at (2, -3, 4) mm.
TEST(NiftiFile, PlacedByTheTransformTheFileSets)
{
    const char* const szVolume = "d = np.zeros((12, 10, 8), dtype=np.int16)\n"
                                 "d[3:6, 2:5, 1:4] = 3\n"
                                 "a = np.diag([0.5, 0.5, 0.5, 1.0])\n"
                                 "a[:3, 3] = [2.0, -3.0, 4.0]\n"
                                 "q = a.copy()\n"
                                 "q[:3, 3] = [10.0, 10.0, 10.0]\n"
                                 "img = nib.Nifti1Image(d, a)\n"
                                 "img.header.set_xyzt_units('mm')\n";
    struct SCase
    {
        const char* szName;
        const char* szCodes;
    };
    const SCase aCases[] = {
        // What nibabel writes by default: sform code 2, qform code 0 with the offsets filled in.
        {"sform only", ""},
        {"qform only", "img.set_sform(None, code=0)\nimg.set_qform(a, code=1)\n"},
        // Both set, each for its own space: the sform, which resampling also uses.
        {"both", "img.set_qform(q, code=1)\nimg.set_sform(a, code=2)\n"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        QTemporaryDir oDir;
        const QString strPath = oDir.filePath("placed.nii");
        ASSERT_TRUE(bWriteNifti(strPath, QString(szVolume) + c.szCodes + "nib.save(img, path)\n"));
        CNiftiFile oFile(strPath, {3});
        ASSERT_TRUE(oFile.bValid());
        EXPECT_NEAR(oFile.m_vecOriginalOrigin.x, 1.75f, 1e-5);
        EXPECT_NEAR(oFile.m_vecOriginalOrigin.y, -3.25f, 1e-5);
        EXPECT_NEAR(oFile.m_vecOriginalOrigin.z, 3.75f, 1e-5);
        auto po = oFile.poLoadIntoDensityField();
        ASSERT_TRUE(po);
        po->Simplify(nullptr, false);
        EXPECT_EQ(po->lnAboveHalfDensityVoxels(), 27u);
        // The first voxel's corner, 3.5, -6.5 and 7.5 voxels from the origin, rounds to the
        // voxel (4, -7, 8); the block starts 3, 2 and 1 voxels further.
        const TYIntegerBox<int> oBox = po->oIsoBoundingBox();
        EXPECT_EQ(oBox.vecMin, TY3IntVector<int>(7, -5, 9));
        EXPECT_EQ(oBox.vecMax, TY3IntVector<int>(10, -2, 12));
    }
}
