// The mesh exports of fields are rows of one table: each row is a shaper registered under its
// own name with its parameters, and the guide to adding a file format (docs/ARCHITECTURE.md)
// names every row and the files its steps change.

#include "FileIO/MeshExports.h"
#include "Framework/ShaperInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

namespace
{

QString strArchitectureGuide()
{
    QFile oFile(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../docs/ARCHITECTURE.md"));
    return oFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(oFile.readAll()) : QString();
}

TEST(MeshExportRows, TheTableTheShapersAndTheGuideAgree)
{
    struct SRow
    {
        const char* szName;
        Kv::EMeshFormat eFormat;
        bool bDecimate;
    };
    const SRow aExpected[] = {
        {"ExportVoxelsToSTLFile", Kv::EMeshFormat::BinarySTL, false},
        {"ExportVoxelsToOBJFile", Kv::EMeshFormat::OBJ, false},
        {"ExportVoxelsTo3MFFile", Kv::EMeshFormat::ThreeMF, false},
        {"ExportVoxelsToDecimated3MFFile", Kv::EMeshFormat::ThreeMF, true},
        {"ExportVoxelsToDecimatedOBJFile", Kv::EMeshFormat::OBJ, true},
        {"ExportVoxelsToDecimatedSTLFile", Kv::EMeshFormat::BinarySTL, true},
    };
    const std::span<const Kv::SMeshExportRow> aoRows = Kv::aoMeshExportRows();
    ASSERT_EQ(aoRows.size(), std::size(aExpected));
    const QString strGuide = strArchitectureGuide();
    ASSERT_TRUE(strGuide.contains("### Adding a file format"));
    const QString strSteps = strGuide.mid(strGuide.indexOf("### Adding a file format"));
    for (size_t i = 0; i < aoRows.size(); ++i)
    {
        const Kv::SMeshExportRow& o = aoRows[i];
        SCOPED_TRACE(o.szName);
        EXPECT_STREQ(o.szName, aExpected[i].szName);
        EXPECT_EQ(o.eFormat, aExpected[i].eFormat);
        EXPECT_EQ(o.bDecimate, aExpected[i].bDecimate);
        Kv::CShaperInstance oShaper(nullptr, nullptr, QString::fromLatin1(o.szName));
        ASSERT_TRUE(oShaper.bIsValid());
        QStringList astrParameters;
        for (unsigned n = 0; n < oShaper.nParameters(); ++n)
            astrParameters << oShaper.strParameterName(n);
        QStringList astrWanted{"denInput", "strFileName"};
        if (o.bDecimate)
            astrWanted << "fMaxError"
                       << "fReductionPercent";
        EXPECT_EQ(astrParameters, astrWanted);
        EXPECT_TRUE(strSteps.contains(QStringLiteral("`%1`").arg(QLatin1String(o.szName))));
    }
    // The steps name the places a new format goes, and those places exist.
    for (const char* sz :
         {"LibInnerCore/Include/Mesh/MeshFormats.h", "LibInnerCore/Source/Mesh/MeshFormats.cpp",
          "shapers/FileIO/MeshExports.cpp", "LibInnerCore/Include/Contouring/Meshers.h"})
    {
        EXPECT_TRUE(strSteps.contains(QLatin1String(sz))) << sz;
        EXPECT_TRUE(QFile::exists(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../") + QLatin1String(sz))) << sz;
    }
}

} // namespace
