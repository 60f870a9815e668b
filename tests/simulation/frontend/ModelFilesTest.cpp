/*
 * Writes simulation models to JSON files in a scratch folder, loads them back, and checks what a
 * refused load or a failed write leaves behind. The yardstick is the model's record turned into
 * JSON text: equal text means an equal record, so a refused load must leave that text as it was.
 * Errors and log lines are collected by recorder objects, which have to exist before the call
 * whose messages are checked. Files that break a rule are made either by dumping an incomplete
 * model or by editing the JSON of a good one.
 */
#include "FrontendFixtures.h"
#include "Runtime/Error.h"
#include "quenta/io/model_file.h"
#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Kv;

namespace
{
// Goes through the library's own writer, so two models count as equal when everything the writer
// puts out for their records agrees. Anything a model holds outside its record is not compared.
std::string strJsonOf(const CSimulationModel& oModel)
{
    return quenta::io::write_json(quenta::io::ModelFile(oModel.oRecord()), 1);
}
} // namespace

TEST(SimulationModelFiles, WriteIntoFreshFoldersAndLoadBack)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    // The solver is set explicitly so that the file has a method to carry; the check on
    // method.index() at the end expects to find it again as alternative 1 of the variant.
    oModel.SetSolver([] {
        CSimulationSolver o;
        o.SetConjugateGradient(1e-10, 500);
        return o;
    }());
    // Two folder levels are missing here, so the dump has to create both "out" and "out/sub"
    // before it can write the file.
    const std::filesystem::path oPath = oFolder / "out" / "sub" / "model.json";
    oModel.DumpToJson(oPath.string());
    ASSERT_TRUE(std::filesystem::is_regular_file(oPath));

    CSimulationModel oLoaded;
    ASSERT_TRUE(oLoaded.bLoadModelFromFile(oPath.string()));
    // The record is the file's, and the file is the model's (geometry named as the writer names it).
    EXPECT_EQ(nlohmann::json::parse(strJsonOf(oLoaded)), nlohmann::json::parse(std::ifstream(oPath)));
    // A second trip starts from the loaded model: once a model has come from a file, writing and
    // loading it again must change nothing.
    CSimulationModel oAgain;
    const std::string strSecond = (oFolder / "second.json").string();
    oLoaded.DumpToJson(strSecond);
    ASSERT_TRUE(oAgain.bLoadModelFromFile(strSecond));
    EXPECT_EQ(strJsonOf(oAgain), strJsonOf(oLoaded));
    EXPECT_EQ(oLoaded.oRecord().type, oModel.oRecord().type);
    EXPECT_EQ(oLoaded.oRecord().boundary_conditions.size(), 2u);
    EXPECT_EQ(oLoaded.nGetNumberOfBoundaryConditions(), 2);
    EXPECT_EQ(oLoaded.oRecord().solver.method.index(), 1u);
}

// One model goes through all the refused loads, and its text is compared with strBefore again and
// again, so a load that overwrites part of the record before it fails is noticed.
TEST(SimulationModelFiles, RefusedFilesKeepTheModel)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    const std::string strBefore = strJsonOf(oModel);

    // A multiphysics file (its two empty models are refused on reading, before the kind is looked at).
    CSimulationModel oElectric, oMagnetic;
    oElectric.setAnalysisType(quenta::io::AnalysisType::ELECTRICAL);
    oMagnetic.setAnalysisType(quenta::io::AnalysisType::MAGNETO_STATIC);
    CSimulationMultiphysicsModel oPair;
    oPair.SetMagnetostatics(oElectric, oMagnetic);
    const std::string strPair = (oFolder / "pair" / "multi.json").string();
    oPair.DumpToJson(strPair);
    ASSERT_TRUE(std::filesystem::is_regular_file(strPair));
    {
        // The capture lives only in this block, so the messages it holds belong to this one load.
        // Their wording is left open; there just has to be at least one.
        TestSupport::CLogCapture oLog;
        EXPECT_FALSE(oModel.bLoadModelFromFile(strPair));
        EXPECT_FALSE(oLog.aTexts("Simulation").empty());
    }
    EXPECT_EQ(strJsonOf(oModel), strBefore);

    // A missing file, and a folder.
    EXPECT_FALSE(oModel.bLoadModelFromFile((oFolder / "missing.json").string()));
    // A folder does exist, so a test for existence alone would not be enough to refuse this path.
    EXPECT_FALSE(oModel.bLoadModelFromFile(oFolder.path().string()));
    EXPECT_EQ(strJsonOf(oModel), strBefore);

    // A file that no solve would accept (no analysis type) is reported and refused.
    const std::string strInvalid = (oFolder / "invalid.json").string();
    // The dump of a default model comes before the error recorder is created, so the single error
    // counted below is the one from loading.
    CSimulationModel().DumpToJson(strInvalid);
    TestSupport::CErrorRecorder oErrors;
    EXPECT_FALSE(oModel.bLoadModelFromFile(strInvalid));
    EXPECT_EQ(oErrors.astrErrors.size(), 1);
    EXPECT_EQ(strJsonOf(oModel), strBefore);
}

TEST(SimulationModelFiles, FailedWritesAreReported)
{
    ScratchFolder oFolder;
    // The parent is a file: neither the folder nor the model can be written.
    { std::ofstream(oFolder / "blocker") << "x"; }
    TestSupport::CErrorRecorder oErrors;
    TestSupport::CLogCapture oLog;
    CSimulationModel().DumpToJson((oFolder / "blocker" / "model.json").string());
    EXPECT_EQ(oErrors.astrErrors, QStringList{"Failed to write simulation to JSON file."});
    const auto aTexts = oLog.aTexts("Simulation");
    ASSERT_FALSE(aTexts.empty());
    // Only the last log line is compared; further lines before it are allowed.
    EXPECT_EQ(aTexts.back(), "Could not dump simulation to JSON!");
    CSimulationMultiphysicsModel().DumpToJson((oFolder / "blocker" / "multi.json").string());
    // The recorder keeps adding up: one error from the single model and one from the pair make
    // two.
    EXPECT_EQ(oErrors.astrErrors.size(), 2);
}

TEST(SimulationModelFiles, UniformSourceTermsFromAFile)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    const std::string strPath = (oFolder / "model.json").string();
    oModel.DumpToJson(strPath);
    // The file gets a uniform heat source, which only a file can give a model.
    nlohmann::json oJson = nlohmann::json::parse(std::ifstream(strPath));
    // A plain number takes the place of a list of source terms, so the loaded record has a source
    // term that cannot be counted or appended to.
    oJson["heat_source"] = 1.0;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream still open here could leave the load below with an incomplete file.
    std::ofstream(strPath) << oJson.dump(1);
    CSimulationModel oLoaded;
    ASSERT_TRUE(oLoaded.bLoadModelFromFile(strPath));
    ASSERT_TRUE(oLoaded.oRecord().source_term);

    TestSupport::CErrorRecorder oErrors;
    TestSupport::CLogCapture oLog;
    // The result -1 cannot be mistaken for a number of terms; the append below reports failure in
    // the same way.
    EXPECT_EQ(oLoaded.iGetNumberOfSourceTerms(), -1);
    CSimulationSourceTerm oTerm;
    oTerm.SetCurrentDensity(1.0);
    EXPECT_EQ(oLoaded.iAddSourceTerm(oTerm), -1);
    EXPECT_EQ(oErrors.astrErrors,
              (QStringList{"Failed to get number of source terms.", "Failed to add source term to simulation."}));
    EXPECT_EQ(oLog.aTexts("Simulation"),
              (std::vector<std::string>{"Error: variant does not contain a vector of source terms",
                                        "Cannot append source term: incompatible types encountered."}));
}

// Both models of this pair are filled in, unlike the empty ones used above, so the refusal comes
// from the kind of file and not from its contents.
TEST(SimulationModelFiles, MultiphysicsFilesAreNoModels)
{
    ScratchFolder oFolder;
    const std::filesystem::path oStl = oFolder / "slab.stl";
    pipeline_test::write_box(oStl, {0, 0, 0}, {2, 1, 1});
    auto oSlab = [&](quenta::io::AnalysisType eType, const CSimulationMaterial& oMaterial,
                     const std::function<void(CSimulationBoundaryCondition&, double)>& fnValue, int nComponents)
    {
        CSimulationModel oModel;
        oModel.setAnalysisType(eType);
        CSimulationDiscretization oDisc;
        oDisc.SetNumberOfElements({2, 1, 1});
        oModel.SetDiscretization(oDisc);
        CSimulationDomain oDomain;
        oDomain.SetGeometryPath(oStl.string());
        oDomain.SetDomainMaterial(oMaterial);
        oModel.iAddSimulationDomain(oDomain);
        // Each component is held at 0 on the left face and at 1 on the right, so one component
        // gives two conditions and three components give six.
        for (int c = 0; c < nComponents; ++c)
            for (auto [eFace, d] : {std::pair{quenta::io::BoundaryConditionFace::LEFT, 0.0},
                                    std::pair{quenta::io::BoundaryConditionFace::RIGHT, 1.0}})
            {
                CSimulationBoundaryCondition oCondition;
                fnValue(oCondition, d);
                oCondition.SetOnFace(eFace);
                oCondition.SetComponent(c);
                oModel.iAddBoundaryCondition(oCondition);
            }
        return oModel;
    };
    CSimulationMaterial oConductor, oMagnetic;
    oConductor.SetSteadyCurrent(1.0);
    oMagnetic.SetMagnetoStatic(1.0);
    // The electric potential is a scalar and needs conditions for component 0 only; the magnetic
    // potential is a vector and gets them for all three.
    CSimulationModel oElectric = oSlab(
        quenta::io::AnalysisType::ELECTRICAL, oConductor,
        [](CSimulationBoundaryCondition& o, double d) { o.SetFixedElectricPotential(d); }, 1);
    CSimulationModel oMagnetostatic = oSlab(
        quenta::io::AnalysisType::MAGNETO_STATIC, oMagnetic,
        [](CSimulationBoundaryCondition& o, double d) { o.SetFixedMagneticPotential(d); }, 3);
    CSimulationMultiphysicsModel oPair;
    oPair.SetMagnetostatics(oElectric, oMagnetostatic);
    const std::string strPair = (oFolder / "multi.json").string();
    oPair.DumpToJson(strPair);

    CSimulationModel oModel = oElectric;
    TestSupport::CLogCapture oLog;
    // The pair's files are named relative to the working folder.
    const std::filesystem::path oOld = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it has to be put back for later tests.
    // The check in between is an EXPECT, which carries on after a failure; an ASSERT would leave
    // the test with the folder still changed.
    std::filesystem::current_path(oFolder.path());
    EXPECT_FALSE(oModel.bLoadModelFromFile(strPair));
    std::filesystem::current_path(oOld);
    // Exactly one line is expected, so reading the two models themselves must not have raised a
    // complaint.
    EXPECT_EQ(oLog.aTexts("Simulation"),
              std::vector<std::string>{
                  "The json file that you were trying to read does not represent a simulation model."});
    EXPECT_EQ(strJsonOf(oModel), strJsonOf(oElectric));
}
