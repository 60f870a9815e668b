/*
 * Runs the engine's optimiser on an app's float array and writes the result back into that array.
 * Both exports end in nOptimize, which checks the arguments, has oSettingsFrom turn the app's
 * record into engine settings, and wraps the app's function as the objective. The bounded export
 * first converts its flat list of bounds into one pair per value. The exports return 0 on success
 * and 1 on failure.
 */
#include "Utilities/Optimizer.h"

#include "Runtime/Error.h"
#include "Transform/Optimizer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

using namespace Kv::FlatInterface;

namespace OptimizerBodies
{
namespace
{

// The settings an app's record asks for; nullopt (after a report) when it names a record
// but gives none.
std::optional<Kv::COptimizer::TSettings>
oSettingsFrom(const char* szExport, KV_OPTIMIZATION_ALGORITHM eAlgorithm, const void* pRecord)
{
    // This has to come before the copies below, which read through pRecord. Other algorithm
    // numbers never touch the record, so null is fine for them.
    if ((eAlgorithm == 0 || eAlgorithm == 1) && !pRecord)
    {
        YSetError(QStringLiteral("%1: no settings record given for algorithm %2")
                      .arg(QString::fromUtf8(szExport))
                      .arg(eAlgorithm));
        return std::nullopt;
    }
    if (eAlgorithm == 0)
    {
        KvSimulatedAnnealingRecord o;
        // Copying the bytes into a local record means the app's pointer needs no particular
        // alignment.
        std::memcpy(&o, pRecord, sizeof o);
        Kv::SimulatedAnnealingParameters oParameters;
        oParameters.maxIterations = o.nMaxIterations;
        oParameters.initialTemperature = o.dInitialTemperature;
        oParameters.initMoves = o.nInitialMoves;
        oParameters.moveCtrlSweep = o.nMoveControlSweep;
        oParameters.tolerance = o.dTolerance;
        oParameters.maxToleranceSweep = o.nMaxToleranceSweep;
        oParameters.maxMoveCoef = o.dMaxMoveCoefficient;
        oParameters.initMoveCoef = o.dInitialMoveCoefficient;
        oParameters.gain = o.dGain;
        return Kv::COptimizer::TSettings(oParameters);
    }
    if (eAlgorithm == 1)
    {
        // The initialiser below is positional, so its values must stay in the order of the
        // SPSAParameters members. A count of -5 becomes 0 before the cast to unsigned.
        KvSPSARecord o;
        std::memcpy(&o, pRecord, sizeof o);
        // A negative iteration count asks for no iteration, not for 2^64 of them.
        return Kv::COptimizer::TSettings(
            Kv::SPSAParameters{o.dAlpha, o.dGamma, o.dStepSize, o.dEvaluationStepSize,
                               uint64_t(std::max<int64_t>(o.nMaxIterations, 0)), o.dTolerance});
    }
    // The defaults apps are promised for any other algorithm.
    Kv::SimulatedAnnealingParameters oDefaults;
    oDefaults.maxIterations = 1000000;
    oDefaults.initialTemperature = 10000.0;
    oDefaults.initMoves = 1000;
    oDefaults.moveCtrlSweep = 100;
    oDefaults.tolerance = 0.00001;
    oDefaults.maxToleranceSweep = 3;
    oDefaults.maxMoveCoef = 20.0;
    oDefaults.initMoveCoef = 0.3;
    oDefaults.gain = 0.3;
    return Kv::COptimizer::TSettings(oDefaults);
}

int32_t nOptimize(const char* szExport, KV_OPTIMIZATION_ALGORITHM eAlgorithm, const void* pRecord,
                  KvOptimizerObjective fnObjective, float* pafValues, int32_t nCount,
                  const Kv::COptimizer::TBounds* paBounds)
{
    return tCall(
        szExport, int32_t(1),
        [&]() -> int32_t
        {
            // A count of 0 may come with a null value pointer, but the objective is needed in
            // every case.
            if (nCount < 0 || (nCount > 0 && !pafValues) || !fnObjective)
            {
                YSetError(QStringLiteral("%1: no objective or values given, or a negative count (%2)")
                              .arg(QString::fromUtf8(szExport))
                              .arg(nCount));
                return 1;
            }
            const std::optional<Kv::COptimizer::TSettings> oSettings =
                oSettingsFrom(szExport, eAlgorithm, pRecord);
            if (!oSettings)
                return 1;
            // The optimiser works from this copy, so the app's array keeps its start values until
            // a result exists; a run that fails before then leaves them unchanged.
            const std::vector<float> aInitial(pafValues, pafValues + nCount);
            const Kv::COptimizer oOptimizer(*oSettings);
            // The app's function gets a pointer into the optimiser's own vector, so it should read
            // the values during the call and not keep the pointer.
            const auto fnEvaluate = [fnObjective](const std::vector<float>& a)
            { return fnObjective(a.data(), int32_t(a.size())); };
            const std::vector<float> aResult = paBounds
                                                   ? oOptimizer.oOptimize(fnEvaluate, aInitial, *paBounds)
                                                   : oOptimizer.oOptimize(fnEvaluate, aInitial);
            // The smaller of the two sizes is copied, so the write can't pass the end of the app's
            // array. A shorter result would leave the remaining values as they were.
            std::copy_n(aResult.begin(), std::min<std::size_t>(aResult.size(), std::size_t(nCount)),
                        pafValues);
            return 0;
        });
}

int32_t Optimizer_Optimize(const char* szExport, KV_OPTIMIZATION_ALGORITHM eAlgorithm, const void* pRecord,
                           KvOptimizerObjective fnObjective, float* pafValues, int32_t nCount)
{
    return nOptimize(szExport, eAlgorithm, pRecord, fnObjective, pafValues, nCount, nullptr);
}

int32_t Optimizer_Optimize_Bounded(const char* szExport, KV_OPTIMIZATION_ALGORITHM eAlgorithm,
                                   const void* pRecord, KvOptimizerObjective fnObjective, float* pafValues,
                                   int32_t nCount, const KvOptimizerBound* paBounds, int32_t nBoundCount)
{
    return tCall(szExport, int32_t(1),
                 [&]() -> int32_t
                 {
                     // The product is formed in 64 bits: an nCount of 1500000000 gives 3000000000,
                     // which doesn't fit in int32_t. Three values need exactly six bounds, and
                     // zero values need none, so paBounds may then be null.
                     if (nCount < 0 || nBoundCount != 2 * int64_t(nCount) || (nBoundCount > 0 && !paBounds))
                         throw std::invalid_argument("Optimization failed. Incompatible number of bounds!");
                     Kv::COptimizer::TBounds aBounds(static_cast<std::size_t>(nCount));
                     for (int32_t i = 0; i < nCount; ++i)
                     {
                         // Bounds lie in pairs, lower then upper: value 2 reads entries 4 and 5.
                         // The count check above keeps both indices inside the list and within
                         // int32_t.
                         const KvOptimizerBound& oLower = paBounds[2 * i];
                         const KvOptimizerBound& oUpper = paBounds[2 * i + 1];
                         // A side that isn't set keeps the state it has in a newly made pair;
                         // fValue isn't read for it.
                         if (oLower.nIsSet)
                             aBounds[i].first = oLower.fValue;
                         if (oUpper.nIsSet)
                             aBounds[i].second = oUpper.fValue;
                     }
                     // The pairs are passed by pointer, which works because aBounds outlives this
                     // call. nOptimize makes the remaining checks on the values and the objective.
                     return nOptimize(szExport, eAlgorithm, pRecord, fnObjective, pafValues, nCount,
                                      &aBounds);
                 });
}

} // namespace
} // namespace OptimizerBodies

#define KV_FLAT_LIST "Utilities/OptimizerExports.inc"
#define KV_FLAT_BODIES OptimizerBodies
#include "Utilities/FlatDefine.inc"
