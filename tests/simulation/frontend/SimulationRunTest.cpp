/*
 * Solves small models through the frontend and compares what its solution handle returns with the
 * library solution inside it, along with the log lines and recorded errors each call leaves
 * behind. A log capture or error recorder sees only what happens while it exists, so the tests
 * create or clear one just before the calls it judges. Most texts are compared word for word, so a
 * changed message breaks a test here. Failed and empty solutions are covered too, as are two
 * solves started from two threads, the output files and the JSON analytics record.
 */
#include "FrontendFixtures.h"
#include "Simulation/SimulationAnalytics.h"
#include "Simulation/SimulationSolution.h"
#include "quenta/io/solution_file.h"
#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace Kv;
using quenta::io::Field;

namespace
{
std::size_t nCount(const std::vector<std::string>& a, const std::string& str)
{
    return std::size_t(std::count(a.begin(), a.end(), str));
}

// Lines of the simulation libraries arrive in their logger's pattern: "[date time] [name] [level] ...".
std::vector<std::string> aLibraryLines(const std::vector<std::string>& aTexts)
{
    // A line counts when it begins with "[20", the start of a bracketed date in this century.
    // "Simulation failed" has no such prefix and is dropped. Order and repeats are kept, which the
    // test for doubled lines relies on.
    std::vector<std::string> a;
    for (const std::string& str : aTexts)
        if (str.rfind("[20", 0) == 0)
            a.push_back(str);
    return a;
}
} // namespace

TEST(SimulationRun, SolveQueriesMatchTheLibrary)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    TestSupport::CLogCapture oLog;
    const std::shared_ptr<CSimulationSolution> poSolution = oModel.oSolve();
    ASSERT_TRUE(poSolution);
    ASSERT_TRUE(poSolution->bIsValid());
    // The capture existed before the solve, so the first text is the version line and the last one
    // is the outcome.
    const auto aTexts = oLog.aTexts("Simulation");
    ASSERT_FALSE(aTexts.empty());
    EXPECT_EQ(aTexts.front(), std::string("Running libsim version ") +
                                  std::string(quenta::run::detail::get_quenta_commit_hash()));
    EXPECT_EQ(aTexts.back(), "Simulation successful");

    // T = x / 2, which linear cells reproduce; each query equals the library's own.
    const auto& poLibrary = poSolution->poSolution();
    // Component 0 is the only one asked for, as temperature is a scalar.
    const auto fnLibrary = poLibrary->make_evaluator(Field::TEMPERATURE, 0);
    // With T = x / 2 these points should give 0.125, 0.5 and 0.95, so a mix-up of their order
    // would show.
    const std::vector<TY3Vector<float>> avecPoints{{0.25f, 0.5f, 0.5f}, {1.0f, 0.3f, 0.7f}, {1.9f, 0.9f, 0.1f}};
    const std::vector<float> afValues = poSolution->aEvaluate(Field::TEMPERATURE, 0, avecPoints);
    ASSERT_EQ(afValues.size(), avecPoints.size());
    for (std::size_t i = 0; i < avecPoints.size(); ++i)
    {
        const TY3Vector<float>& v = avecPoints[i];
        // The library's result is held as a float, so the two comparisons with the handle can be
        // exact. Only the comparison with the analytic x / 2 needs a tolerance.
        const float fLibrary = fnLibrary({double(v.x), double(v.y), double(v.z)});
        EXPECT_EQ(afValues[i], fLibrary);
        EXPECT_EQ(poSolution->fEvaluate(Field::TEMPERATURE, 0, v), fLibrary);
        EXPECT_NEAR(fLibrary, v.x / 2, 1e-5);
    }
    // No points means an empty result, not an error.
    EXPECT_TRUE(poSolution->aEvaluate(Field::TEMPERATURE, 0, {}).empty());
    const auto oRange = poLibrary->get_range(Field::TEMPERATURE, 0);
    EXPECT_EQ(poSolution->fMinValue(Field::TEMPERATURE, 0), oRange.first);
    EXPECT_EQ(poSolution->fMaxValue(Field::TEMPERATURE, 0), oRange.second);
    const std::vector<double> adFlux = poLibrary->compute_domain_integral(Field::HEAT_FLUX);
    ASSERT_EQ(adFlux.size(), 3u);
    // The integral comes as one double per component and is narrowed to float before the exact
    // comparison.
    EXPECT_EQ(poSolution->fComputeDomainIntegral(Field::HEAT_FLUX, 0), float(adFlux[0]));

    // Clearing first leaves just the lines of the next two calls. Valid components of a
    // three-component field are 0 to 2, so 3 and -1 lie just outside on either side. Each call
    // returns zero and logs two lines, the cause and then the general failure.
    oLog.Clear();
    EXPECT_EQ(poSolution->fComputeDomainIntegral(Field::HEAT_FLUX, 3), 0.0f);
    EXPECT_EQ(poSolution->fComputeDomainIntegral(Field::HEAT_FLUX, -1), 0.0f);
    EXPECT_EQ(oLog.aTexts("Simulation"),
              (std::vector<std::string>{
                  "ERROR: Cannot integrate component 3 over a solution field that has 3 components",
                  "ERROR: failed to compute domain integral",
                  "ERROR: Cannot integrate component -1 over a solution field that has 3 components",
                  "ERROR: failed to compute domain integral"}));

    // The solution file reopens with the same answers.
    const std::string strFile = (oFolder / "slab.sol").string();
    poSolution->ToFile(strFile);
    // A second handle is built around the solution read from disk, independent of the solve that
    // wrote it.
    const CSimulationSolution oReopened(quenta::io::make_solution(strFile));
    EXPECT_EQ(oReopened.fEvaluate(Field::TEMPERATURE, 0, avecPoints[1]),
              poSolution->fEvaluate(Field::TEMPERATURE, 0, avecPoints[1]));

    // The STL must be a file.
    TestSupport::CErrorRecorder oErrors;
    oLog.Clear();
    // The path given as STL is a folder that does exist, yet the call must reject it. The recorder
    // gets a general sentence while the log names the path.
    poSolution->WriteToVTK(oFolder.path().string(), (oFolder / "surface").string(), {Field::TEMPERATURE});
    EXPECT_EQ(oErrors.astrErrors, QStringList{"An error occurred when trying to write simulation results to VTK"});
    EXPECT_EQ(oLog.aTexts("Simulation"),
              std::vector<std::string>{"An error occurred while writing the solution to VTK. The input STL file " +
                                       oFolder.path().string() + " does not exist."});
}

TEST(SimulationRun, FailedSolvesGiveInvalidHandles)
{
    CSimulationModel oModel; // no analysis type, nothing to solve
    TestSupport::CLogCapture oLog;
    // Held in an optional so that a fresh recorder can take its place before the second run.
    std::optional<TestSupport::CErrorRecorder> oErrors(std::in_place);
    const std::shared_ptr<CSimulationSolution> poSolution = oModel.oSolve();
    // A failed solve is an error of the run that asked for it.
    EXPECT_EQ(oErrors->astrErrors, QStringList{"Simulation failed"});
    // A failed solve still returns an object. Callers have to ask bIsValid(), as a null check
    // alone would let the failure through.
    ASSERT_TRUE(poSolution);
    EXPECT_FALSE(poSolution->bIsValid());
    const auto aTexts = oLog.aTexts("Simulation");
    // Stops the test here if there are too few lines, which keeps the index size() - 2 below in
    // range.
    ASSERT_GE(aTexts.size(), 3u);
    EXPECT_EQ(aTexts.back(), "Simulation failed");
    // The guard's line holds the exception's text; the line before "Simulation failed".
    EXPECT_FALSE(aTexts[aTexts.size() - 2].empty());
    // Not starting with "[20" means the line was not written in the library's pattern.
    EXPECT_EQ(aTexts[aTexts.size() - 2].rfind("[20", 0), std::string::npos);

    oLog.Clear();
    // The old recorder is destroyed before the new one is built, so the list starts empty and must
    // end with exactly one error.
    oErrors.emplace();
    EXPECT_FALSE(oModel.bExecuteSimulation());
    EXPECT_EQ(oLog.aTexts("Simulation").back(), "Simulation failed");
    EXPECT_EQ(oErrors->astrErrors, QStringList{"Simulation failed"});
}

TEST(SimulationRun, InvalidSolutionAnswersNeutrally)
{
    const CSimulationSolution oSolution;
    EXPECT_FALSE(oSolution.bIsValid());
    TestSupport::CErrorRecorder oErrors;
    TestSupport::CLogCapture oLog;
    EXPECT_EQ(oSolution.fEvaluate(Field::DISPLACEMENT, 0, {0, 0, 0}), 0.0f);
    EXPECT_TRUE(oSolution.aEvaluate(Field::DISPLACEMENT, 0, {{0, 0, 0}}).empty());
    EXPECT_EQ(oSolution.fMinValue(Field::DISPLACEMENT, 0), 0.0f);
    EXPECT_EQ(oSolution.fMaxValue(Field::DISPLACEMENT, 0), 0.0f);
    EXPECT_EQ(oSolution.fComputeDomainIntegral(Field::DISPLACEMENT, 0), 0.0f);
    EXPECT_EQ(oSolution.oKinematicPoint("tip"), nullptr);
    // Neither write call returns a status, so their failure is visible only through the recorder,
    // the log and the absence of the file.
    oSolution.ToFile("never-written.sol");
    oSolution.WriteToVTK("never-written", {Field::DISPLACEMENT});
    EXPECT_FALSE(std::filesystem::exists("never-written.sol"));
    // The whole list is compared in order: the eight calls above record just these four errors.
    // The remaining complaints appear only in the log, where they are counted by text.
    EXPECT_EQ(oErrors.astrErrors,
              (QStringList{"An internal error occured when evaluating the solution: solution is null",
                           "An error occurred when reading the kinematic point tip",
                           "An error occurred when trying to write simulation results to file",
                           "An error occurred when trying to write simulation results to VTK"}));
    const auto aTexts = oLog.aTexts("Simulation");
    EXPECT_EQ(nCount(aTexts, "Cannot evaluate invalid solution."), 3u);
    EXPECT_EQ(nCount(aTexts, "ERROR: Cannot compute integral over invalid solution."), 1u);
    EXPECT_EQ(nCount(aTexts, "ERROR: failed to compute domain integral"), 1u);
}

TEST(SimulationRun, LibraryLinesAreLoggedOnceAsTheyStand)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    std::vector<std::size_t> anLines;
    for (int i = 0; i < 2; ++i)
    {
        // A new capture for each round, so the second count holds nothing from the first solve.
        TestSupport::CLogCapture oLog;
        ASSERT_TRUE(oModel.oSolve()->bIsValid());
        const auto aLines = aLibraryLines(oLog.aTexts("Simulation"));
        // A second registration would deliver each line twice in a row.
        for (std::size_t j = 1; j < aLines.size(); ++j)
            EXPECT_NE(aLines[j], aLines[j - 1]);
        anLines.push_back(aLines.size());
    }
    // Without this check two runs that logged nothing would also compare as equal. The equality
    // then catches a listener added with each solve: 10 lines in the first run would become 20 in
    // the second.
    EXPECT_GT(anLines[0], 0u);
    EXPECT_EQ(anLines[0], anLines[1]);
}

TEST(SimulationRun, TwoThreadsSolveOneAfterTheOther)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    std::shared_ptr<CSimulationSolution> apResults[2];
    // The second thread solves its own copy of the model. Each thread writes a different array
    // element, and the results are read only after join().
    std::thread oOther([&] { apResults[1] = CSimulationModel(oModel).oSolve(); });
    apResults[0] = oModel.oSolve();
    oOther.join();
    for (const auto& po : apResults)
    {
        ASSERT_TRUE(po && po->bIsValid());
        // At x = 1 the slab's temperature is 1 / 2.
        EXPECT_NEAR(po->fEvaluate(Field::TEMPERATURE, 0, {1.0f, 0.5f, 0.5f}), 0.5f, 1e-5f);
    }
}

TEST(SimulationRun, ExecuteWritesTheEntitiesOutputs)
{
    ScratchFolder oFolder;
    CSimulationModel oModel = FrontendFixtures::oThermalSlab(oFolder / "slab.stl");
    const std::filesystem::path oOld = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is put back before the assertion on
    // bDone, because a failed ASSERT leaves the test at once and later tests would then run in the
    // wrong folder.
    std::filesystem::current_path(oFolder.path());
    const bool bDone = oModel.bExecuteSimulation();
    std::filesystem::current_path(oOld);
    ASSERT_TRUE(bDone);
    // The one domain entity (no name) writes a VTU in the working folder.
    bool bVtu = false;
    for (const auto& o : std::filesystem::directory_iterator(oFolder.path()))
        bVtu = bVtu || o.path().extension() == ".vtu";
    EXPECT_TRUE(bVtu);
}

TEST(SimulationRun, AnalyticsRecord)
{
    const Simulation::SAnalyticsContainer oRecord;
    const QJsonObject o = Simulation::oToQJson(oRecord);
    const QJsonObject oSimulation = o["simulation"].toObject();
    // In a fresh record -1 stands for a value not yet known. A missing key would read as 0, so
    // this also shows that the key is there.
    EXPECT_EQ(oSimulation["elapsed"].toInt(), -1);
    EXPECT_EQ(oSimulation["dofs"].toInt(), -1);
    EXPECT_EQ(oSimulation["n_cores"].toInt(), int(std::thread::hardware_concurrency()));
    EXPECT_EQ(oSimulation["model"].toObject()["type"].toString(), "unknown");
    EXPECT_EQ(oSimulation["model"].toObject()["num_domains"].toInt(), 0);
    EXPECT_EQ(o.keys(), QStringList{"simulation"});
    // QJsonObject returns its keys sorted, hence the alphabetical list. Adding a key to the record
    // makes this comparison fail.
    EXPECT_EQ(oSimulation.keys(), (QStringList{"dofs", "elapsed", "model", "n_cores"}));
}
