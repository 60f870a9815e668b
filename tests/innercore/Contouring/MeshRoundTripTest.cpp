// A mesh file through a density field and back to a mesh file, passed along as mesh views
// only: read, voxelize, contour, write; the file read back by admesh.

#include "Contouring/IsoContour.h"

#include "ContourChecks.h"
#include "DensityField/DensityField.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshFileWriters.h"
#include "Mesh/MeshIOData.h"
#include "Runtime/Error.h"
#include "Voxelization/SolidVoxelization.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

TEST(MeshRoundTrip, BunnyFileToFieldToFile)
{
    const QString strInput = QStringLiteral(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl");
    QFile oFile(strInput);
    ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
    const auto poMesh = Kv::poReadSTL(QStringLiteral("bunny-closed.stl"), oFile.readAll());
    ASSERT_TRUE(poMesh);

    // The file is in metres; its view places it in millimetres, 2 mm voxels.
    constexpr float fMillimetres = 1000.0f, fVoxel = 2.0f;
    TY44Matrix<float> mat;
    mat.m[0] = mat.m[5] = mat.m[10] = fMillimetres;
    mat.iKind = TY44Matrix<float>::nKindScale;
    const Kv::CMeshView oBunny = poMesh->oView().oPlaced(mat);
    Kv::SSolidPlacement oPlace;
    oPlace.oVoxelSize = Kv::CVoxelSize(1.0f / fVoxel);
    const auto poField =
        Kv::oVoxelizeMeshPlaced(oBunny, Kv::SMeshSolidity::oClosed(oBunny), oPlace, nullptr, nullptr, 0);
    ASSERT_TRUE(poField);

    const Kv::CFieldMesh oContour = Kv::oExtractIsoContour(poField, nullptr);
    ASSERT_GT(std::get<1>(oContour).size(), 1000u);
    QTemporaryDir oDir;
    const QString strOutput = oDir.filePath("bunny-contour.stl");
    ASSERT_TRUE(Kv::bWriteMeshViewToBinarySTL(Kv::oMeshView(oContour), strOutput, nullptr))
        << strYLastError(true).toStdString();

    const TestSupport::SAdmeshReport oIn = TestSupport::oAdmesh(strInput),
                                     oOut = TestSupport::oAdmesh(strOutput);
    ASSERT_EQ(oIn.iExit, 0) << oIn.strOutput.toStdString();
    ASSERT_EQ(oOut.iExit, 0) << oOut.strOutput.toStdString();
    EXPECT_EQ(oOut.dValue("Number of facets"), double(std::get<1>(oContour).size()))
        << oOut.strOutput.toStdString();
    EXPECT_EQ(oOut.dValue("Number of parts"), 1.0) << oOut.strOutput.toStdString();
    for (const char* sz : {"Total disconnected facets", "Backwards edges", "Facets reversed", "Edges fixed",
                           "Degenerate facets"})
        EXPECT_EQ(oOut.dValue(sz), 0.0) << sz << "\n" << oOut.strOutput.toStdString();

    // admesh's volumes of both files (the input's in cubic metres) agree within the voxel
    // error: one voxel layer over a tenth of the surface.
    const double dInput = oIn.dValue("Volume") * double(fMillimetres * fMillimetres * fMillimetres);
    const double dOutput = oOut.dValue("Volume");
    ASSERT_GT(dInput, 0.0) << oIn.strOutput.toStdString();
    const double dArea = ContourChecks::dArea(std::get<0>(oContour), std::get<1>(oContour));
    EXPECT_NEAR(dOutput, dInput, 0.1 * dArea * double(fVoxel)) << oOut.strOutput.toStdString();
}

} // namespace
