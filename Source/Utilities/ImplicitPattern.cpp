#include "Utilities/ImplicitPattern.h"

#include "GeometryInstance/DensityInstance.h"
#include "Patterns/ImplicitPattern.h"
#include "Patterns/ImplicitPatternAccurate.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include <stdexcept>
#include <vector>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

using ETPMSPattern = ImplicitPatternCommon::ETPMSPattern;
using ECoordinateSystem = ImplicitPatternCommon::ECoordinateSystem;
using EDirection = ImplicitPatternCommon::EDirection;

// A new generator over a shared reference to the field handle's instance.
template <class TPattern> void* pNewPattern(const char* szExport, void* hField)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     const std::shared_ptr<CDensityInstance> po =
                         poObjectOf<CDensityInstance>(szExport, hField);
                     if (!po)
                         return nullptr;
                     return pNewHandle(std::make_shared<TPattern>(po));
                 });
}

// The generated field in a new density instance without a source transform; an empty handle
// when the generator reported a failure.
template <class TPattern> void* pGenerate(const char* szExport, void* hPattern)
{
    return pCallHandleOn<TPattern>(szExport, hPattern,
                                   [](TPattern& o) -> std::shared_ptr<CDensityInstance>
                                   {
                                       std::shared_ptr<CDensityField> poField = o.oGenerateDensityField();
                                       if (!poField)
                                           return nullptr;
                                       return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                                   });
}

template <class FEdit> void EditFast(const char* szExport, void* hPattern, FEdit fnEdit)
{
    CallOn<CImplicitPattern>(szExport, hPattern, fnEdit);
}

template <class FEdit> void EditAccurate(const char* szExport, void* hPattern, FEdit fnEdit)
{
    CallOn<CImplicitPatternAccurate>(szExport, hPattern, fnEdit);
}

CImplicitPattern::SGradingProperties oGrading(int iDirection, float fValue, float fStart, float fEnd)
{
    return {EDirection(iDirection), fValue, fStart, fEnd};
}

const char* const szConformalError =
    "Cannot set control points for conformal spline: an internal error occurred";

} // namespace

// ---- ImplicitPattern ----

void* ImplicitPattern_ImplicitPattern(void* hField)
{
    return pNewPattern<CImplicitPattern>("ImplicitPattern_ImplicitPattern", hField);
}

void ImplicitPattern_AddTPMS(void* hPattern, int iPattern)
{
    EditFast("ImplicitPattern_AddTPMS", hPattern,
             [&](CImplicitPattern& o) { o.AddTPMS(ETPMSPattern(iPattern)); });
}

void ImplicitPattern_AddTPMS2(void* hPattern, int iPattern, float fStart, float fEnd)
{
    EditFast("ImplicitPattern_AddTPMS2", hPattern,
             [&](CImplicitPattern& o) { o.AddTPMS(ETPMSPattern(iPattern), fStart, fEnd); });
}

void ImplicitPattern_SetCellSize(void* hPattern, TY3Vector<float> vecCellSize)
{
    EditFast("ImplicitPattern_SetCellSize", hPattern,
             [&](CImplicitPattern& o) { o.SetCellSize(vecCellSize); });
}

void ImplicitPattern_SetSize(void* hPattern, TY3Vector<float> vecMin, TY3Vector<float> vecMax)
{
    EditFast("ImplicitPattern_SetSize", hPattern, [&](CImplicitPattern& o) { o.SetSize(vecMin, vecMax); });
}

void ImplicitPattern_SetCoordinateSystem(void* hPattern, int iSystem, int iDirection)
{
    EditFast("ImplicitPattern_SetCoordinateSystem", hPattern,
             [&](CImplicitPattern& o)
             { o.SetCoordinateSystem(ECoordinateSystem(iSystem), EDirection(iDirection)); });
}

void ImplicitPattern_SetTransitionDirection(void* hPattern, int iDirection)
{
    EditFast("ImplicitPattern_SetTransitionDirection", hPattern,
             [&](CImplicitPattern& o) { o.SetTransitionDirection(EDirection(iDirection)); });
}

void ImplicitPattern_SetIsovalue(void* hPattern, float fIsovalue)
{
    EditFast("ImplicitPattern_SetIsovalue", hPattern, [&](CImplicitPattern& o) { o.SetIsovalue(fIsovalue); });
}

void ImplicitPattern_SetWallThickness(void* hPattern, float fThickness)
{
    EditFast("ImplicitPattern_SetWallThickness", hPattern,
             [&](CImplicitPattern& o) { o.SetWallThickness(fThickness); });
}

void ImplicitPattern_SetGrading(void* hPattern, int iDirection, float fValue)
{
    EditFast("ImplicitPattern_SetGrading", hPattern,
             [&](CImplicitPattern& o) { o.SetModulation(oGrading(iDirection, fValue, 0, 1)); });
}

void ImplicitPattern_SetModulation(void* hPattern, int iDirection, float fValue, float fStart, float fEnd)
{
    EditFast("ImplicitPattern_SetModulation", hPattern,
             [&](CImplicitPattern& o) { o.SetModulation(oGrading(iDirection, fValue, fStart, fEnd)); });
}

void ImplicitPattern_SetWallThicknessModulation(void* hPattern, int iDirection, float fValue, float fStart,
                                                float fEnd)
{
    EditFast("ImplicitPattern_SetWallThicknessModulation", hPattern,
             [&](CImplicitPattern& o)
             { o.SetWallThicknessModulation(oGrading(iDirection, fValue, fStart, fEnd)); });
}

void ImplicitPattern_SetConformal(void* hPattern, const TY3Vector<float>* pvecPoints, uint32_t nCount)
{
    Call("ImplicitPattern_SetConformal",
         [&]
         {
             const std::shared_ptr<CImplicitPattern> po =
                 hPattern ? poObjectOf<CImplicitPattern>("ImplicitPattern_SetConformal", hPattern) : nullptr;
             if (po && pvecPoints)
             {
                 try
                 {
                     po->SetConformal(std::vector<TY3Vector<float>>(pvecPoints, pvecPoints + nCount));
                 }
                 catch (const std::exception& oException)
                 {
                     YLogFile::poGlobal()->LogText("ImplicitPattern", QString::fromUtf8(oException.what()));
                 }
                 catch (...)
                 {
                     YLogFile::poGlobal()->LogText("ImplicitPattern",
                                                   QStringLiteral("An internal error occured"));
                 }
             }
             YSetError(QString::fromUtf8(szConformalError));
         });
}

int ImplicitPattern_eGetPatternType(void* hPattern, uint32_t nIndex)
{
    return tCallOn<CImplicitPattern>("ImplicitPattern_eGetPatternType", hPattern, 0,
                                     [&](CImplicitPattern& o) { return int(o.eGetPatternType(nIndex)); });
}

float ImplicitPattern_fGetIsovalue(void* hPattern)
{
    return tCallOn<CImplicitPattern>("ImplicitPattern_fGetIsovalue", hPattern, 0.0f,
                                     [](CImplicitPattern& o) { return o.fGetIsovalue(); });
}

float ImplicitPattern_fGetWallThickness(void* hPattern)
{
    return tCallOn<CImplicitPattern>("ImplicitPattern_fGetWallThickness", hPattern, 0.0f,
                                     [](CImplicitPattern& o) { return o.fGetWallThickness(); });
}

void* ImplicitPattern_oGenerateDensityField(void* hPattern)
{
    return pGenerate<CImplicitPattern>("ImplicitPattern_oGenerateDensityField", hPattern);
}

// ---- ImplicitPatternAccurate ----

void* ImplicitPatternAccurate_ImplicitPatternAccurate(void* hField)
{
    return pNewPattern<CImplicitPatternAccurate>("ImplicitPatternAccurate_ImplicitPatternAccurate", hField);
}

void ImplicitPatternAccurate_AddTPMS(void* hPattern, int iPattern)
{
    EditAccurate("ImplicitPatternAccurate_AddTPMS", hPattern,
                 [&](CImplicitPatternAccurate& o) { o.AddTPMS(ETPMSPattern(iPattern)); });
}

void ImplicitPatternAccurate_AddTPMS2(void* hPattern, int iPattern, float fStart, float fEnd)
{
    EditAccurate("ImplicitPatternAccurate_AddTPMS2", hPattern,
                 [&](CImplicitPatternAccurate& o) { o.AddTPMS(ETPMSPattern(iPattern), fStart, fEnd); });
}

void ImplicitPatternAccurate_SetCellSize(void* hPattern, TY3Vector<float> vecCellSize)
{
    EditAccurate("ImplicitPatternAccurate_SetCellSize", hPattern,
                 [&](CImplicitPatternAccurate& o) { o.SetCellSize(vecCellSize); });
}

void ImplicitPatternAccurate_SetCoordinateSystem(void* hPattern, int iSystem, int iDirection)
{
    EditAccurate("ImplicitPatternAccurate_SetCoordinateSystem", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.SetCoordinateSystem(ECoordinateSystem(iSystem), EDirection(iDirection)); });
}

void ImplicitPatternAccurate_SetTransitionDirection(void* hPattern, int iDirection)
{
    EditAccurate("ImplicitPatternAccurate_SetTransitionDirection", hPattern,
                 [&](CImplicitPatternAccurate& o) { o.SetTransitionDirection(EDirection(iDirection)); });
}

void ImplicitPatternAccurate_SetLocalOrientation(void* hPattern, TY3Vector<float> vecAngles,
                                                 TY3Vector<float> vecOrigin, int iMoveToDefaultOrigin)
{
    EditAccurate("ImplicitPatternAccurate_SetLocalOrientation", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.SetLocalOrientation(vecAngles, vecOrigin, iMoveToDefaultOrigin != 0); });
}

void ImplicitPatternAccurate_SetIsovalue(void* hPattern, float fIsovalue)
{
    EditAccurate("ImplicitPatternAccurate_SetIsovalue", hPattern,
                 [&](CImplicitPatternAccurate& o) { o.SetIsovalue(fIsovalue); });
}

void ImplicitPatternAccurate_SetIsovalue2(void* hPattern, FPatternFunction fnIsovalue)
{
    EditAccurate("ImplicitPatternAccurate_SetIsovalue2", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 {
                     // A null function would be called on the engine's workers.
                     if (!fnIsovalue)
                     {
                         YSetError(QStringLiteral("ImplicitPatternAccurate_SetIsovalue2: no function given"));
                         return;
                     }
                     o.SetIsovalue(fnIsovalue);
                 });
}

void ImplicitPatternAccurate_SetWallThickness(void* hPattern, float fThickness)
{
    EditAccurate("ImplicitPatternAccurate_SetWallThickness", hPattern,
                 [&](CImplicitPatternAccurate& o) { o.SetWallThickness(fThickness); });
}

void ImplicitPatternAccurate_SetWallThickness2(void* hPattern, FPatternFunction fnThickness)
{
    EditAccurate("ImplicitPatternAccurate_SetWallThickness2", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 {
                     if (!fnThickness)
                     {
                         YSetError(
                             QStringLiteral("ImplicitPatternAccurate_SetWallThickness2: no function given"));
                         return;
                     }
                     o.SetWallThickness(fnThickness);
                 });
}

void ImplicitPatternAccurate_AddIsovalueTransition(void* hPattern, int iDirection, float fValue, float fStart,
                                                   float fEnd)
{
    EditAccurate("ImplicitPatternAccurate_AddIsovalueTransition", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddIsovalueTransition(EDirection(iDirection), fValue, fStart, fEnd); });
}

void ImplicitPatternAccurate_AddCellSizeXModulation(void* hPattern, int iDirection, float fValue,
                                                    float fStart, float fEnd)
{
    EditAccurate("ImplicitPatternAccurate_AddCellSizeXModulation", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddCellSizeXModulation(EDirection(iDirection), fValue, fStart, fEnd); });
}

void ImplicitPatternAccurate_AddCellSizeYModulation(void* hPattern, int iDirection, float fValue,
                                                    float fStart, float fEnd)
{
    EditAccurate("ImplicitPatternAccurate_AddCellSizeYModulation", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddCellSizeYModulation(EDirection(iDirection), fValue, fStart, fEnd); });
}

void ImplicitPatternAccurate_AddCellSizeZModulation(void* hPattern, int iDirection, float fValue,
                                                    float fStart, float fEnd)
{
    EditAccurate("ImplicitPatternAccurate_AddCellSizeZModulation", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddCellSizeZModulation(EDirection(iDirection), fValue, fStart, fEnd); });
}

void ImplicitPatternAccurate_AddWallThicknessModulation(void* hPattern, int iDirection, float fValue,
                                                        float fStart, float fEnd)
{
    EditAccurate("ImplicitPatternAccurate_AddWallThicknessModulation", hPattern,
                 [&](CImplicitPatternAccurate& o)
                 {
                     const float fLength = fEnd - fStart;
                     // Also refuses NaN ends.
                     if (!(fLength >= 1e-6f))
                     {
                         YSetError(
                             QStringLiteral("Implicit Pattern Modulation: End must be larger than start."));
                         return;
                     }
                     o.AddWallThicknessModulation({EDirection(iDirection), fValue, fStart, fEnd, fLength});
                 });
}

void* ImplicitPatternAccurate_oGenerateDensityField(void* hPattern)
{
    return pGenerate<CImplicitPatternAccurate>("ImplicitPatternAccurate_oGenerateDensityField", hPattern);
}
