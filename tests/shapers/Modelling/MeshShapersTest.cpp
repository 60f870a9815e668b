// The variable offset of a 4 mm cube whose faces carry materials (one face grown by 0.5 mm,
// one moved in by 0.3 mm, read where the half-density surface crosses the axis), the
// dictionary format, and the subdivision's methods and iteration range.
#include "Modelling/VariableOffsetMesh.h"

#include "MeshFixtures.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Kv;
using namespace ModellingTest;

namespace
{

constexpr float fOffsetVoxelsPerUnit = 10.0f;

// Where along x the surface crosses half density on the line (y, z) in millimetres,
// between voxel centres; the first rising and the last falling crossing.
std::pair<float, float> oCrossingsAlongX(const CDensityField& o, float y, float z)
{
    const int iy = int(std::floor(y * fOffsetVoxelsPerUnit)), iz = int(std::floor(z * fOffsetVoxelsPerUnit));
    float fIn = NAN, fOut = NAN;
    for (int x = -60; x < 60; ++x)
    {
        const double a = o.tGetValue({x, iy, iz}), b = o.tGetValue({x + 1, iy, iz});
        const float p = float((x + 0.5 + (32768.0 - a) / (b - a)) / fOffsetVoxelsPerUnit);
        if (a < 32768 && b >= 32768 && std::isnan(fIn))
            fIn = p;
        if (a >= 32768 && b < 32768)
            fOut = p;
    }
    return {fIn, fOut};
}

struct SOffsetRun
{
    bool bResult = false;
    std::shared_ptr<CDensityField> poField;
    QStringList astrErrors;
};

SOffsetRun oRunVariableOffset(const QByteArray& abDictionary, const QString (&astrMaterials)[6])
{
    QTemporaryDir oDir;
    const QString strPath = oDir.filePath("offsets.txt");
    QFile oFile(strPath);
    EXPECT_TRUE(oFile.open(QIODevice::WriteOnly));
    oFile.write(abDictionary);
    oFile.close();
    auto poMesh = std::make_shared<CAssemblyInstance>(poAssemblyFromOBJ(abBoxOBJ(4, 4, 4, astrMaterials)));
    TestSupport::CErrorRecorder oErrors;
    std::shared_ptr<IOperand::IItem> poResult;
    SOffsetRun o;
    o.bResult = bRunOnOperands("VariableOffsetMesh", {{"mesh", poMesh}},
                               {{"asmInput", "mesh"}, {"strOffsetDictionary", strPath}}, &poResult,
                               fOffsetVoxelsPerUnit);
    if (auto po = std::dynamic_pointer_cast<CDensityInstance>(poResult))
        o.poField = po->poField();
    o.astrErrors = oErrors.astrErrors;
    return o;
}

} // namespace

TEST(VariableOffsetMesh, MaterialsMovedByTheirOffsets)
{
    const QString astrMaterials[6] = {"red", "blue", "", "", "", "green"};
    // Written with carriage returns only; blue grows, red and green move in, plain stays.
    const SOffsetRun o = oRunVariableOffset("red -0.3\rblue\t0.5\r\rgreen -0.3\runused 2\r", astrMaterials);
    ASSERT_TRUE(o.bResult) << o.astrErrors.join("\n").toStdString();
    ASSERT_TRUE(o.poField);
    const auto [fIn, fOut] = oCrossingsAlongX(*o.poField, 0.05f, 0.05f);
    EXPECT_NEAR(fIn, -2 + 0.3f, 0.06f);
    EXPECT_NEAR(fOut, 2 + 0.5f, 0.06f);
    // Along y the plain faces stay where they were.
    EXPECT_EQ(o.poField->tGetValue({0, 25, 0}), 0);
    EXPECT_GE(o.poField->tGetValue({0, 18, 0}), 0x8000);
    // Near the edge of the grown face and the face moved in (green, +z), the growth wins:
    // the negative offset is applied first.
    EXPECT_GE(o.poField->tGetValue({22, 0, 18}), 0x8000);
    EXPECT_LT(o.poField->tGetValue({0, 0, 18}), 0x8000);
}

TEST(VariableOffsetMesh, DictionaryLines)
{
    TestSupport::CErrorRecorder oErrors;
    const std::map<QString, float> map = CVariableOffsetMesh::mapParseDictionary(
        "Steel  Blue   0.5\n\n  red\t-0.25  \nbad line x\n0.75\nred 1e-1\r\nlast\t\t2");
    EXPECT_EQ(map, (std::map<QString, float>{{"Steel  Blue", 0.5f}, {"red", 0.1f}, {"", 0.75f}, {"last", 2.0f}}));
    EXPECT_EQ(oErrors.astrErrors, QStringList({"VariableOffsetMesh: Syntax error in offset dictionary at line 4"}));
    EXPECT_EQ(CVariableOffsetMesh::mapParseDictionary("a 1\rb 2\rc x"),
              (std::map<QString, float>{{"a", 1.0f}, {"b", 2.0f}}));
}

TEST(VariableOffsetMesh, UnreadableDictionaryAndBadLines)
{
    const QString astrMaterials[6] = {"red", "blue", "", "", "", ""};
    SOffsetRun o = oRunVariableOffset("", astrMaterials);
    EXPECT_FALSE(o.bResult);
    ASSERT_EQ(o.astrErrors.size(), 1);
    EXPECT_TRUE(o.astrErrors[0].startsWith("VariableOffsetMesh: error reading offset dictionary /"));
    // A line that does not read is reported, and the run goes on.
    o = oRunVariableOffset("blue 0.05\nred minus\n", astrMaterials);
    EXPECT_TRUE(o.bResult);
    EXPECT_EQ(o.astrErrors, QStringList({"VariableOffsetMesh: Syntax error in offset dictionary at line 2"}));
    ASSERT_TRUE(o.poField);
    EXPECT_NEAR(oCrossingsAlongX(*o.poField, 0.05f, 0.05f).second, 2.05f, 0.06f);
}

TEST(SubdivideMesh, MethodsAndIterations)
{
    const QString astrNone[6];
    auto poBox = std::make_shared<CAssemblyInstance>(poAssemblyFromOBJ(abBoxOBJ(4, 4, 4, astrNone)));
    poBox->SetPosition({10, 0, 0}, 0);
    const size_t nTriangles = poBox->poAssembly()->apoSolids()[0]->nTriangleCount();
    struct SCase
    {
        const char* pszMethod;
        const char* pszIterations;
        bool bCatmullClark;
    };
    const SCase aCases[] = {{"Bezier", "1", false}, {"BEZIER", "2", false}, {"Catmull-Clark", "1", true},
                            {"catmull-clark", "2", true}, {"cc", "1", true}, {"", "1", true}};
    for (const SCase& o : aCases)
    {
        std::shared_ptr<IOperand::IItem> poResult;
        ASSERT_TRUE(bRunOnOperands("SubdivideMesh", {{"mesh", poBox}},
                                   {{"asmInput", "mesh"}, {"iIterations", o.pszIterations}, {"strMethod", o.pszMethod}},
                                   &poResult, 10.0f))
            << o.pszMethod;
        auto poMesh = std::dynamic_pointer_cast<CAssemblyInstance>(poResult);
        ASSERT_TRUE(poMesh);
        // The reference: the assembly's own subdivision, repeated.
        std::shared_ptr<CAssembly> poExpected = poBox->poAssembly();
        for (int i = 0; i < QString(o.pszIterations).toInt(); ++i)
            poExpected = poExpected->poSubdivided(o.bCatmullClark);
        EXPECT_EQ(poMesh->poAssembly()->apoSolids()[0]->nTriangleCount(),
                  poExpected->apoSolids()[0]->nTriangleCount())
            << o.pszMethod;
        EXPECT_DOUBLE_EQ(poMesh->poAssembly()->apoSolids()[0]->dVolume, poExpected->apoSolids()[0]->dVolume)
            << o.pszMethod;
        EXPECT_GT(poMesh->poAssembly()->apoSolids()[0]->nTriangleCount(), nTriangles);
        EXPECT_EQ(poMesh->vecPosition(), TY3Vector<float>(0, 0, 0));
    }
    // The two methods shape the box apart.
    EXPECT_NE(poBox->poAssembly()->poSubdivided(true)->apoSolids()[0]->dVolume,
              poBox->poAssembly()->poSubdivided(false)->apoSolids()[0]->dVolume);
    TestSupport::CErrorRecorder oErrors;
    for (const char* psz : {"0", "6"})
        EXPECT_FALSE(bRunOnOperands("SubdivideMesh", {{"mesh", poBox}},
                                    {{"asmInput", "mesh"}, {"iIterations", psz}, {"strMethod", "Bezier"}}, nullptr,
                                    10.0f));
    EXPECT_EQ(oErrors.astrErrors.size(), 2);
}
