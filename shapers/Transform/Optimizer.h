#pragma once

// Derivative-free minimisation of a scalar objective over a vector of float parameters, for
// apps: simulated annealing or simultaneous perturbation stochastic approximation (SPSA),
// chosen by the settings it is built from. Optional lower and upper bounds per parameter are
// enforced by a quadratic penalty. The random source is an engine owned by each call with a
// fixed seed, so a run repeats exactly.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace Kv
{

struct SimulatedAnnealingParameters
{
    uint64_t maxIterations = 1000000; // largest number of moves tried
    double initialTemperature = 10000.0;
    uint64_t initMoves = 1000;   // moves before the move sizes start to adapt
    uint64_t moveCtrlSweep = 100; // sweeps between two adaptations of the move sizes
    double tolerance = 1e-7;     // a sweep that changes the objective less counts towards the end
    int32_t maxToleranceSweep = 3; // such sweeps in a row that end the run
    double maxMoveCoef = 20.0;   // largest move size
    double initMoveCoef = 0.3;   // starting move size
    double gain = 0.3;           // proportional control of the move sizes
};

struct SPSAParameters
{
    double alpha;              // exponent of the step size's decay
    double gamma;              // exponent of the evaluation step's decay
    double stepSize;           // scale of the step size
    double evaluationStepSize; // scale of the evaluation step
    uint64_t maxIterations;
    double tolerance; // the run ends when one iteration changes the objective less
};

class COptimizer
{
public:
    using TSettings = std::variant<SimulatedAnnealingParameters, SPSAParameters>;
    using TObjective = std::function<float(const std::vector<float>&)>;
    // Entry i: the lower and the upper bound of parameter i; parameters past the list are free.
    using TBounds = std::vector<std::pair<std::optional<float>, std::optional<float>>>;

    // Simulated annealing with its default settings.
    COptimizer();
    explicit COptimizer(const TSettings& oSettings);

    // The parameters the optimiser ends with, as many as given. Throws what the objective
    // throws, std::bad_function_call for an empty objective and std::runtime_error
    // "Unknown optimization algorithm specified!" for settings that hold no algorithm.
    std::vector<float> oOptimize(const TObjective& fnObjective, const std::vector<float>& aInitial) const;
    // With 100000 times the squared excess over each present bound added to the objective.
    // A bounds list longer than the parameters throws std::out_of_range
    // "Mat::operator(): index out of bounds" at the first evaluation.
    std::vector<float> oOptimize(const TObjective& fnObjective, const std::vector<float>& aInitial,
                                 const TBounds& aBounds) const;

    const TSettings& oSettings() const { return m_oSettings; }

private:
    std::vector<float> oRun(const std::function<double(const std::vector<double>&)>& fnEvaluate,
                            const std::vector<float>& aInitial) const;

    TSettings m_oSettings;
};

} // namespace Kv
