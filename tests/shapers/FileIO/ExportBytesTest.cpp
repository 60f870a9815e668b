// The bytes every export of a field writes, pinned by digest: the writers and meshers behind
// the export shapers are shared and reorganised from time to time, and a file a user already
// relies on must not change under them by accident. Archives are digested entry by entry (the
// entries' data, not the archive's own time stamps), SVX's manifest without its creation date,
// 3MF's object identities (new on every write) and a file's own path (SLI names its file).
// A writer that is meant to write other bytes updates its digest here, and says why.

#include "DensityField/DensityField.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "innercore/DensityField/ShapeFields.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace
{

// An L of two boxes and a sphere off the origin at a voxel size that is not 1.
std::shared_ptr<Kv::CDensityField> poBytesPart()
{
    auto po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({-24, 0, -8}, {24, 32, 28}),
                                                  Kv::CVoxelSize(0.5f));
    po->Clear(0);
    ShapeFields::AddBox(*po, {{-20, 3, -6}, {6, 11, 5}}, 65535);
    ShapeFields::AddBox(*po, {{-20, 3, 5}, {-13, 11, 20}}, 65535);
    ShapeFields::AddSphere(*po, 0, 14, 8, 7);
    po->Simplify(nullptr, false);
    return po;
}

const char* const szDigest = R"(
import sys, os, re, zipfile, hashlib
def digest(p):
    h = hashlib.sha256()
    if os.path.isdir(p):
        for n in sorted(os.listdir(p)):
            h.update(n.encode()); h.update(open(os.path.join(p, n), 'rb').read())
    elif zipfile.is_zipfile(p):
        z = zipfile.ZipFile(p)
        for n in sorted(z.namelist()):
            d = z.read(n)
            if n == 'manifest.xml':
                d = b'\n'.join(l for l in d.split(b'\n') if b'creationDate' not in l)
            d = re.sub(rb'UUID="[-0-9a-f]*"', b'UUID=""', d)
            h.update(n.encode()); h.update(d)
    else:
        h.update(open(p, 'rb').read().replace(p.encode(), b'FILE'))
    return h.hexdigest()[:16]
print(digest(sys.argv[1]))
)";

struct SBytesCase
{
    const char* szShaper;
    const char* szFile;
    std::vector<std::pair<QString, QString>> aArguments;
    const char* szDigest;
};

TEST(ExportBytes, EveryExportWritesTheBytesItWroteBefore)
{
    QTemporaryDir oDir;
    ASSERT_TRUE(oDir.isValid());
    const std::shared_ptr<Kv::CDensityField> poField = poBytesPart();
    const SBytesCase aCases[] = {
        {"ExportVoxelsToSTLFile", "part.stl", {}, "0c75058757a5934e"},
        {"ExportVoxelsToOBJFile", "part.obj", {}, "629f9d411e29e8c4"},
        {"ExportVoxelsTo3MFFile", "part.3mf", {}, "1e806f45bd844422"},
        {"ExportVoxelsToDecimatedSTLFile", "reduced.stl", {{"fMaxError", "0.5"}}, "b4fca09bc92de3ff"},
        {"ExportVoxelsToDecimatedOBJFile", "reduced.obj", {{"fReductionPercent", "60"}}, "9b0af03166f26f5e"},
        {"ExportVoxelsToDecimated3MFFile",
         "reduced.3mf",
         {{"fMaxError", "0.3"}, {"fReductionPercent", "50"}},
         "6e96d0fa4ff5b877"},
        {"ExportVoxelsToPNGSTack", "png.zip", {{"bZip", "1"}}, "b73f9ce68d1ce748"},
        {"ExportVoxelsToBMPSTack", "bmp", {{"bZip", "0"}}, "bb356b20833d25d6"},
        {"ExportVoxelsToSVXFile", "part.svx", {}, "5cdfb5ea07419eea"},
        {"ExportVoxelsToCLIFile", "part.cli", {}, "242a6b204d7dc2d6"},
        {"ExportVoxelsToEOSSLIFile", "part.sli", {}, "60a3004a96c93368"},
        {"ExportVoxelsToPhotonFile", "part.photon", {}, "48bd1750e2e33ad1"},
    };
    for (const SBytesCase& c : aCases)
    {
        SCOPED_TRACE(c.szShaper);
        YClearThreadError();
        Kv::CShaperInstance oShaper(nullptr, nullptr, QString::fromLatin1(c.szShaper));
        ASSERT_TRUE(oShaper.bIsValid());
        const QString strPath = oDir.filePath(QString::fromLatin1(c.szFile));
        ASSERT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("denInput")),
                                               std::make_shared<Kv::CDensityInstance>(poField, nullptr)));
        ASSERT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("strFileName")), strPath));
        for (const auto& [strName, strValue] : c.aArguments)
            ASSERT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex(strName)), strValue));
        ASSERT_TRUE(oShaper.bProduceResult()) << strYLastError(true).toStdString();
        EXPECT_EQ(TestSupport::strPythonOutput(szDigest, {strPath}).trimmed().toStdString(), c.szDigest);
    }
}

} // namespace
