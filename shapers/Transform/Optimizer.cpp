#include "Transform/Optimizer.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace Kv
{

namespace
{

// Every call draws from its own engine with this seed: runs repeat.
constexpr uint64_t nSeed = 0x5eed5eedULL;
// The exponential cooling schedule: T <- (1 - lambda) T after each move.
constexpr double dLambda = 0.001;
// The acceptance ratio the move-size control steers towards.
constexpr double dTargetAcceptance = 0.44;
constexpr double dPenaltyWeight = 100000.0;

using TEvaluate = std::function<double(const std::vector<double>&)>;

// Simulated annealing over one coordinate per move, the coordinates in turn (n moves make a
// sweep). A move is drawn from a Laplace distribution scaled by the coordinate's move size
// and accepted by the Metropolis rule at the current temperature.
void Anneal(const SimulatedAnnealingParameters& o, const TEvaluate& fnEvaluate, std::vector<double>& x)
{
    const std::size_t n = x.size();
    double dEnergy = fnEvaluate(x);
    if (n == 0)
        return;
    std::mt19937_64 oEngine(nSeed);
    std::uniform_real_distribution<double> oUniform(0.0, 1.0);
    std::vector<double> aMoveSize(n, o.initMoveCoef);
    std::vector<uint64_t> anAccepted(n, 0);
    double dTemperature = o.initialTemperature;
    double dSweepStartEnergy = dEnergy;
    int32_t nQuietSweeps = 0;
    uint64_t nSweeps = 0, nSweepsSinceControl = 0;
    for (uint64_t i = 0; i < o.maxIterations; ++i)
    {
        const std::size_t k = std::size_t(i % n);
        const double u = 2.0 * oUniform(oEngine) - 1.0;
        const double dMove = u < 0 ? std::log1p(u) * aMoveSize[k] : -std::log1p(-u) * aMoveSize[k];
        const double dOld = x[k];
        x[k] = dOld + dMove;
        const double dNewEnergy = fnEvaluate(x);
        const double dDelta = dNewEnergy - dEnergy;
        if (dDelta <= 0 || (dTemperature > 0 && oUniform(oEngine) < std::exp(-dDelta / dTemperature)))
        {
            dEnergy = dNewEnergy;
            ++anAccepted[k];
        }
        else
            x[k] = dOld;
        dTemperature *= 1.0 - dLambda;
        if (k + 1 < n)
            continue;

        // A sweep ended. An unchanged objective counts towards the end only once the
        // temperature is below the tolerance as well: before that it is a streak of rejected
        // moves (likely with few parameters), not a frozen state.
        ++nSweeps;
        if (std::fabs(dEnergy - dSweepStartEnergy) < o.tolerance && dTemperature < o.tolerance)
        {
            if (++nQuietSweeps >= o.maxToleranceSweep)
                return;
        }
        else
            nQuietSweeps = 0;
        dSweepStartEnergy = dEnergy;
        if (i + 1 < o.initMoves)
        {
            std::fill(anAccepted.begin(), anAccepted.end(), 0);
            continue;
        }
        if (++nSweepsSinceControl < std::max<uint64_t>(o.moveCtrlSweep, 1))
            continue;
        // Move sizes grow while most moves are accepted and shrink while few are.
        for (std::size_t j = 0; j < n; ++j)
        {
            const double dRatio = double(anAccepted[j]) / double(nSweepsSinceControl);
            aMoveSize[j] = std::min(std::exp(std::log(aMoveSize[j]) + o.gain * (dRatio - dTargetAcceptance)),
                                    o.maxMoveCoef);
            anAccepted[j] = 0;
        }
        nSweepsSinceControl = 0;
    }
}

// SPSA: a gradient estimate from two evaluations along a random +-1 perturbation per
// iteration, with gains a / (k + 1 + A)^alpha and c / (k + 1)^gamma, A = 0.001 x iterations.
void Perturb(const SPSAParameters& o, const TEvaluate& fnEvaluate, std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::mt19937_64 oEngine(nSeed);
    std::bernoulli_distribution oSign(0.5);
    const double dStability = 0.001 * double(o.maxIterations);
    std::vector<double> aDelta(n), xPlus(n), xMinus(n);
    double dLast = fnEvaluate(x);
    for (uint64_t k = 0; k < o.maxIterations; ++k)
    {
        const double ak = o.stepSize / std::pow(double(k) + 1.0 + dStability, o.alpha);
        const double ck = o.evaluationStepSize / std::pow(double(k) + 1.0, o.gamma);
        for (std::size_t j = 0; j < n; ++j)
        {
            aDelta[j] = oSign(oEngine) ? 1.0 : -1.0;
            xPlus[j] = x[j] + ck * aDelta[j];
            xMinus[j] = x[j] - ck * aDelta[j];
        }
        const double dDifference = fnEvaluate(xPlus) - fnEvaluate(xMinus);
        for (std::size_t j = 0; j < n; ++j)
            x[j] -= ak * dDifference / (2.0 * ck * aDelta[j]);
        const double dObjective = fnEvaluate(x);
        if (std::fabs(dObjective - dLast) < o.tolerance)
            return;
        dLast = dObjective;
    }
}

std::vector<float> aFloats(const std::vector<double>& a)
{
    std::vector<float> o(a.size());
    std::transform(a.begin(), a.end(), o.begin(), [](double d) { return float(d); });
    return o;
}

} // namespace

COptimizer::COptimizer() : m_oSettings(SimulatedAnnealingParameters())
{
}

COptimizer::COptimizer(const TSettings& oSettings) : m_oSettings(oSettings)
{
}

std::vector<float> COptimizer::oRun(const TEvaluate& fnEvaluate, const std::vector<float>& aInitial) const
{
    std::vector<double> x(aInitial.begin(), aInitial.end());
    if (const auto* po = std::get_if<SimulatedAnnealingParameters>(&m_oSettings))
        Anneal(*po, fnEvaluate, x);
    else if (const auto* po = std::get_if<SPSAParameters>(&m_oSettings))
        Perturb(*po, fnEvaluate, x);
    else
        throw std::runtime_error("Unknown optimization algorithm specified!");
    return aFloats(x);
}

std::vector<float> COptimizer::oOptimize(const TObjective& fnObjective, const std::vector<float>& aInitial) const
{
    return oRun([&fnObjective](const std::vector<double>& x) { return double(fnObjective(aFloats(x))); }, aInitial);
}

std::vector<float> COptimizer::oOptimize(const TObjective& fnObjective, const std::vector<float>& aInitial,
                                         const TBounds& aBounds) const
{
    return oRun(
        [&](const std::vector<double>& x)
        {
            double dPenalty = 0;
            for (std::size_t i = 0; i < aBounds.size(); ++i)
            {
                if (i >= x.size())
                    throw std::out_of_range("Mat::operator(): index out of bounds");
                const auto& [oLower, oUpper] = aBounds[i];
                if (oLower && x[i] < double(*oLower))
                    dPenalty += std::pow(double(*oLower) - x[i], 2.0);
                if (oUpper && x[i] > double(*oUpper))
                    dPenalty += std::pow(x[i] - double(*oUpper), 2.0);
            }
            return double(fnObjective(aFloats(x))) + dPenaltyWeight * dPenalty;
        },
        aInitial);
}

} // namespace Kv
