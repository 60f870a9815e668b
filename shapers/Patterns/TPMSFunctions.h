#pragma once

// Triply periodic surfaces as level-set functions of a phase triple in radians (one period
// per 2 pi on each axis), in two forms: scaled free functions for the fast generator, with
// their wall factors, and unscaled function objects with value bounds for the accurate
// generator. The sines and cosines are single precision; see TPMSFunctions.cpp for where
// double precision is kept.

#include "Patterns/ImplicitPatternCommon.h"

#include <array>
#include <map>
#include <memory>

namespace Kv
{

// The scaled level-set values S * U.
float fGyroid(float x, float y, float z);
float fFischerKoch(float x, float y, float z);
float fSSurface(float x, float y, float z);
float fSchwarzD(float x, float y, float z);
float fLidinoid(float x, float y, float z);
float fSchwarzP(float x, float y, float z);
float fFRD(float x, float y, float z);
float fSplitPSurface(float x, float y, float z);
float fSkeletalGyroid(float x, float y, float z);
float fSkeletalPSurface(float x, float y, float z);
float fOctoSurface(float x, float y, float z);

using TPatternFunction = float (*)(float, float, float);

// The free function of each kind, and the factor the wall thickness is multiplied by for
// it. Built before first use, never changed; a kind outside the enumeration has no entry.
const std::map<ImplicitPatternCommon::ETPMSPattern, TPatternFunction>& oPatternFunctionTable();
const std::map<ImplicitPatternCommon::ETPMSPattern, float>& oWallFactorTable();

// The kind's free function at every voxel of a grain whose phases along x, y and z are the
// tables' (value i of a table for the voxels at i along its axis), into pfOut (4096 values in
// voxel-number order): the same values as the free function at each voxel. False for a kind
// outside the enumeration.
bool bEvaluateOnAxes(ImplicitPatternCommon::ETPMSPattern ePattern, const std::array<float, 16>& afX,
                     const std::array<float, 16>& afY, const std::array<float, 16>& afZ, float* pfOut);

// The phases of one axis across a graded axis: value [g][i] for the voxels at g along the
// graded axis and at i along this one.
using TPhasePlane = std::array<std::array<float, 16>, 16>;

// The kind's free function at every voxel of a grain graded along axis iGraded (0..2): the
// phase along that axis depends only on the voxel's index along it (afGraded), the phases of
// the two other axes (aafFirst the lower of them) on that index and their own. The same
// values as the free function at each voxel. False for a kind outside the enumeration or an
// axis outside 0..2.
bool bEvaluateOnGradedAxes(ImplicitPatternCommon::ETPMSPattern ePattern, int iGraded,
                           const std::array<float, 16>& afGraded, const TPhasePlane& aafFirst,
                           const TPhasePlane& aafSecond, float* pfOut);

// Element-wise product and sum of two triples.
std::array<float, 3> oApplyFrequencyModulation(const std::array<float, 3>& a, const std::array<float, 3>& b);
std::array<float, 3> oApplyPhaseShift(const std::array<float, 3>& a, const std::array<float, 3>& b);

namespace TPMSFunctions
{

// An unscaled level-set function with the fixed extreme values of its kind. Stateless.
class ITPMSFunction
{
public:
    virtual ~ITPMSFunction() = default;
    virtual float fValueAt(float x, float y, float z) const = 0;
    virtual float fMaxValue() const = 0;
    virtual float fMinValue() const = 0;
};

#define KV_DECLARE_TPMS_FUNCTION(Name)                                                                       \
    class Name final : public ITPMSFunction                                                                  \
    {                                                                                                        \
    public:                                                                                                  \
        float fValueAt(float x, float y, float z) const override;                                            \
        float fMaxValue() const override;                                                                    \
        float fMinValue() const override;                                                                    \
    };
KV_DECLARE_TPMS_FUNCTION(CGyroid)
KV_DECLARE_TPMS_FUNCTION(CFischerKoch)
KV_DECLARE_TPMS_FUNCTION(CSSurface)
KV_DECLARE_TPMS_FUNCTION(CSchwarzD)
KV_DECLARE_TPMS_FUNCTION(CLidinoid)
KV_DECLARE_TPMS_FUNCTION(CSchwarzP)
KV_DECLARE_TPMS_FUNCTION(CFRD)
KV_DECLARE_TPMS_FUNCTION(CSplitPSurface)
KV_DECLARE_TPMS_FUNCTION(CSkeletalGyroid)
KV_DECLARE_TPMS_FUNCTION(CSkeletalPSurface)
KV_DECLARE_TPMS_FUNCTION(COctoSurface)
#undef KV_DECLARE_TPMS_FUNCTION

// A new function object of the kind; empty for a value outside the enumeration.
std::unique_ptr<ITPMSFunction> oFunctionFromEnum(ImplicitPatternCommon::ETPMSPattern ePattern);

} // namespace TPMSFunctions

} // namespace Kv
