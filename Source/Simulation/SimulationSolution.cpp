/*
 * Reads values out of a finished solution and writes its results to files. Calls into the solution
 * run inside Simulation::bGuarded, which turns a throw into false; the method then reports the
 * failure and returns zero, an empty list or a null pointer. A handle without a solution is a
 * normal state, left by a failed solve, so each path tests the pointer before using it. Some
 * failures reach YSetError, while those of eval_minmax and fComputeDomainIntegral are written to
 * the log by these methods. The component number passes through nComponent wherever the solution
 * or its result list needs it.
 */
#include "Simulation/SimulationSolution.h"

#include "Runtime/Error.h"
#include "Simulation/SimulationGuard.h"

#include <filesystem>
#include <stdexcept>

namespace Kv
{
namespace
{
// The component as the solution takes it: widened with its sign (-1 asks for the largest index).
std::size_t nComponent(int iComponent)
{
    // Where size_t has 64 bits, -1 becomes 18446744073709551615 and 2 stays 2.
    return std::size_t(std::int64_t(iComponent));
}

TY3Vector<double> vecOf(const std::array<double, 3>& a)
{
    return TY3Vector<double>(a[0], a[1], a[2]);
}
} // namespace

TY3Vector<double> CKinematicPointSolution::vecDisplacement() const
{
    TY3Vector<double> vec(0, 0, 0);
    // The order of the two tests matters: a null element ends the condition before the lambda
    // could dereference it. Both failures share one message and the zero vector.
    if (!m_poElement || !Simulation::bGuarded([&] { vec = vecOf(m_poElement->displacement()); }))
    {
        YSetError("An error occurred when reading the displacement of a kinematic point");
        return TY3Vector<double>(0, 0, 0);
    }
    return vec;
}

TY3Vector<double> CKinematicPointSolution::vecRotation() const
{
    TY3Vector<double> vec(0, 0, 0);
    // As in vecDisplacement, the null test must come first, and a failed read gives zeros along
    // with the error.
    if (!m_poElement || !Simulation::bGuarded([&] { vec = vecOf(m_poElement->rotation()); }))
    {
        YSetError("An error occurred when reading the rotation of a kinematic point");
        return TY3Vector<double>(0, 0, 0);
    }
    return vec;
}

float CSimulationSolution::fEvaluate(quenta::io::Field eField, int iComponent, const TY3Vector<float>& vecPoint) const
{
    if (!m_poSolution)
    {
        YSetError("An internal error occured when evaluating the solution: solution is null");
        return 0.0f;
    }
    float fResult = 0.0f;
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            // An evaluator is made for this one point and dropped again. For many points of the
            // same field and component, aEvaluate makes one and reuses it.
            quenta::io::PointEvaluator fnEvaluate = m_poSolution->make_evaluator(eField, nComponent(iComponent));
            fResult = fnEvaluate({double(vecPoint.x), double(vecPoint.y), double(vecPoint.z)});
        });
    if (!bDone)
    {
        YSetError("An error occurred when evaluating the solution");
        return 0.0f;
    }
    return fResult;
}

std::vector<float> CSimulationSolution::aEvaluate(quenta::io::Field eField, int iComponent,
                                                  const std::vector<TY3Vector<float>>& avecPoints) const
{
    // A missing solution is logged here and gives an empty list, whereas fEvaluate reports it as
    // an error.
    if (!m_poSolution)
    {
        Simulation::LogSimulation("Cannot evaluate invalid solution.");
        return {};
    }
    // Sized up front so that value i belongs to point i.
    std::vector<float> aValues(avecPoints.size(), 0.0f);
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            // No points means no work: the evaluator is not made, and the empty list is returned
            // as a success.
            if (avecPoints.empty())
                return;
            quenta::io::PointEvaluator fnEvaluate = m_poSolution->make_evaluator(eField, nComponent(iComponent));
            const auto aPoints = Simulation::to_point3_vector<double>(avecPoints);
            for (std::size_t i = 0; i < aPoints.size(); ++i)
                aValues[i] = fnEvaluate(aPoints[i]);
        });
    if (!bDone)
    {
        YSetError("An error occurred when evaluating the solution");
        // A throw at any point discards the values computed before it, so callers get either one
        // value per point or none. For a non-empty input, an empty result therefore means failure.
        return {};
    }
    return aValues;
}

std::pair<double, double> CSimulationSolution::eval_minmax(quenta::io::Field eField, int iComponent) const
{
    std::pair<double, double> oRange(0.0, 0.0);
    // The && skips the guarded call when there is no solution, so a null pointer and a throw end
    // in the same branch, with the same log line and the range (0, 0).
    const bool bDone = m_poSolution && Simulation::bGuarded(
                                           [&]
                                           {
                                               const auto oFloats =
                                                   m_poSolution->get_range(eField, nComponent(iComponent));
                                               oRange = {double(oFloats.first), double(oFloats.second)};
                                           });
    if (!bDone)
    {
        Simulation::LogSimulation("Cannot evaluate invalid solution.");
        return {0.0, 0.0};
    }
    return oRange;
}

float CSimulationSolution::fMinValue(quenta::io::Field eField, int iComponent) const
{
    // Asks for the whole range and keeps one end. Code that needs both ends can call eval_minmax
    // once instead of having the range fetched twice.
    return float(eval_minmax(eField, iComponent).first);
}

float CSimulationSolution::fMaxValue(quenta::io::Field eField, int iComponent) const
{
    return float(eval_minmax(eField, iComponent).second);
}

float CSimulationSolution::fComputeDomainIntegral(quenta::io::Field eField, int iComponent) const
{
    float fResult = 0.0f;
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            // Thrown inside the guard on purpose of control flow: a missing solution then leaves
            // through the same failure branch as an error of the integration.
            if (!m_poSolution)
                throw std::runtime_error("ERROR: Cannot compute integral over invalid solution.");
            const std::vector<double> adIntegral = m_poSolution->compute_domain_integral(eField);
            // The integral has one entry per component, and this test keeps the index below within
            // the list. With three entries, 2 passes and 3 throws; -1 throws too, since it is
            // widened to the largest index. The message prints iComponent itself, so it shows -1
            // and not the widened number.
            if (nComponent(iComponent) >= adIntegral.size())
                throw std::runtime_error("ERROR: Cannot integrate component " + std::to_string(iComponent) +
                                         " over a solution field that has " + std::to_string(adIntegral.size()) +
                                         " components");
            fResult = float(adIntegral[nComponent(iComponent)]);
        });
    if (!bDone)
    {
        Simulation::LogSimulation("ERROR: failed to compute domain integral");
        return 0.0f;
    }
    return fResult;
}

std::shared_ptr<CKinematicPointSolution> CSimulationSolution::oKinematicPoint(const std::string& strName) const
{
    std::shared_ptr<CKinematicPointSolution> poPoint;
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            if (!m_poSolution)
                throw std::runtime_error("Cannot read a kinematic point of an invalid solution.");
            // The wrapper is made inside the guard, so a throw while looking up the name leaves
            // the pointer empty and the caller gets nullptr with an error that names the point.
            poPoint = std::make_shared<CKinematicPointSolution>(m_poSolution->rigid_body_element(strName));
        });
    if (!bDone)
    {
        YSetError("An error occurred when reading the kinematic point " + QString::fromStdString(strName));
        return nullptr;
    }
    return poPoint;
}

void CSimulationSolution::ToFile(const std::string& strPath) const
{
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            if (!m_poSolution)
                throw std::runtime_error("An error occurred while writing the solution to file. The solution is invalid.");
            m_poSolution->to_file(std::filesystem::path(strPath));
        });
    if (!bDone)
        YSetError("An error occurred when trying to write simulation results to file");
}

void CSimulationSolution::WriteToVTK(std::string strStlPath, std::string strOutput,
                                     const std::vector<quenta::io::Field>& aeFields) const
{
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            if (!m_poSolution)
                throw std::runtime_error("An error occurred while writing the solution to VTK. The solution is invalid.");
            const std::filesystem::path oStl(strStlPath);
            // Tested before any output is requested, so that the message can name the path. A
            // folder fails this test as well as a missing file.
            if (!std::filesystem::is_regular_file(oStl))
                throw std::runtime_error("An error occurred while writing the solution to VTK. The input STL file " +
                                         strStlPath + " does not exist.");
            // The entity lives for this call alone and is passed as a list of one, so the request
            // covers exactly the fields and the output name given here.
            quenta::io::PostprocessingEntity oEntity;
            oEntity.name = strOutput;
            oEntity.fields = aeFields;
            oEntity.definition = quenta::io::GeometryPathPostprocessing{strStlPath};
            m_poSolution->make_postprocessing({oEntity});
        });
    if (!bDone)
        YSetError("An error occurred when trying to write simulation results to VTK");
}

void CSimulationSolution::WriteToVTK(std::string strOutput, const std::vector<quenta::io::Field>& aeFields) const
{
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            if (!m_poSolution)
                throw std::runtime_error("An error occurred while writing the solution to VTK. The solution is invalid.");
            quenta::io::PostprocessingEntity oEntity;
            oEntity.name = strOutput;
            oEntity.fields = aeFields;
            // Evaluates on the domain itself, the kind a new CSimulationModel starts with, so no
            // STL file is needed or checked.
            oEntity.definition = quenta::io::DomainPostprocessing{};
            m_poSolution->make_postprocessing({oEntity});
        });
    if (!bDone)
        YSetError("An error occurred when trying to write simulation results to VTK");
}
} // namespace Kv
