#pragma once

// The flat interface's optimiser: minimises an app's objective over its float values with
// the engine's optimiser. The settings records cross by pointer in the layouts below; the
// objective is called in the calling thread, one evaluation at a time.

#include "Utilities/FlatInterface.h"

#include <cstdint>

extern "C"
{

    // 0: simulated annealing with a KvSimulatedAnnealingRecord; 1: SPSA with a KvSPSARecord;
    // any other value: simulated annealing with its defaults, the record not read.
    typedef int32_t KV_OPTIMIZATION_ALGORITHM;

    struct KvSimulatedAnnealingRecord
    {
        uint64_t nMaxIterations;
        double dInitialTemperature;
        uint64_t nInitialMoves;
        uint64_t nMoveControlSweep;
        double dTolerance;
        int32_t nMaxToleranceSweep;
        double dMaxMoveCoefficient;
        double dInitialMoveCoefficient;
        double dGain;
    };

    struct KvSPSARecord
    {
        double dAlpha;
        double dGamma;
        double dStepSize;
        double dEvaluationStepSize;
        int64_t nMaxIterations;
        double dTolerance;
    };

    // One bound: set when nIsSet is nonzero.
    struct KvOptimizerBound
    {
        int32_t nIsSet;
        float fValue;
    };

    typedef float (*KvOptimizerObjective)(const float* pafValues, int32_t nCount);
}

static_assert(sizeof(KvSimulatedAnnealingRecord) == 72 && alignof(KvSimulatedAnnealingRecord) == 8);
static_assert(sizeof(KvSPSARecord) == 48);
static_assert(sizeof(KvOptimizerBound) == 8);

#define KV_FLAT_LIST "Utilities/OptimizerExports.inc"
#include "Utilities/FlatDeclare.inc"
