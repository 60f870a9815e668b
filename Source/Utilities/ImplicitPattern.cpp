/*
 * Lets an app create a pattern generator over a density field, set it up step by step and have it
 * fill a new density instance. Each body runs inside a call helper and leaves the real work to the
 * generator; the code here converts plain integers to enumerations, packs values and checks a few
 * arguments. The fast and the accurate family run side by side over two classes. Functions that
 * both families have carry the family in their name, because all bodies share one namespace and
 * would otherwise collide. Settings live in the generator behind the handle, so they have to be
 * made before the field is generated.
 */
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

namespace ImplicitPatternBodies
{
namespace
{

using ETPMSPattern = ImplicitPatternCommon::ETPMSPattern;
using ECoordinateSystem = ImplicitPatternCommon::ECoordinateSystem;
using EDirection = ImplicitPatternCommon::EDirection;

// A new generator over a shared reference to the field handle's instance.
template <class TPattern> void* pNewPattern(const char* szExport, void* hField)
{
    // The cast gives the fallback the type void*, the same as the lambda's result; a bare nullptr
    // has a type of its own, std::nullptr_t.
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&]() -> void*
                 {
                     // Holding a shared pointer keeps the instance alive while the generator is
                     // built, even if the app lets go of its handle in the meantime.
                     const std::shared_ptr<CDensityInstance> po =
                         poObjectOf<CDensityInstance>(szExport, hField);
                     // Without an instance no generator is made, so the app gets a null handle and
                     // not a generator over nothing.
                     if (!po)
                         return nullptr;
                     return pNewHandle(std::make_shared<TPattern>(po));
                 });
}

// The generated field in a new density instance without a source transform; an empty handle
// when the generator reported a failure.
template <class TPattern> void* pGenerate(const char* szExport, void* hPattern)
{
    // The template argument decides which generator class the handle has to hold. The lambda
    // spells out its result type because its two returns, nullptr and a new instance, would
    // otherwise deduce different types.
    return pCallHandleOn<TPattern>(szExport, hPattern,
                                   [](TPattern& o) -> std::shared_ptr<CDensityInstance>
                                   {
                                       std::shared_ptr<CDensityField> poField = o.oGenerateDensityField();
                                       // A null field means the generator failed; wrapping it
                                       // would hand the app an instance with no field inside.
                                       if (!poField)
                                           return nullptr;
                                       // The local reference is moved, so the new instance takes
                                       // it over instead of sharing it with a variable that is
                                       // about to go.
                                       return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                                   });
}

// Common path of the fast family's setters. The edits capture the export's parameters by
// reference, so they may run only while that export is still on the stack and must not be stored
// for later.
template <class FEdit> void EditFast(const char* szExport, void* hPattern, FEdit fnEdit)
{
    CallOn<CImplicitPattern>(szExport, hPattern, fnEdit);
}

// The same path for the accurate family. The class named here is what separates the two: a handle
// is taken as one generator or the other, and the two setters' edits cannot be mixed.
template <class FEdit> void EditAccurate(const char* szExport, void* hPattern, FEdit fnEdit)
{
    CallOn<CImplicitPatternAccurate>(szExport, hPattern, fnEdit);
}

// Packs the app's values in the member order of the generator's record: direction, value, start,
// end. Value, start and end are all floats, so a swapped pair would compile unnoticed. Nothing is
// checked here, not even that the start lies below the end.
CImplicitPattern::SGradingProperties oGrading(int iDirection, float fValue, float fStart, float fEnd)
{
    return {EDirection(iDirection), fValue, fStart, fEnd};
}

const char* const szConformalError =
    "Cannot set control points for conformal spline: an internal error occurred";

} // namespace

// ---- ImplicitPattern ----

namespace
{

void* ImplicitPatternNew(const char* szExport, void* hField)
{
    return pNewPattern<CImplicitPattern>(szExport, hField);
}

// The cast lets any integer through, so an unknown kind reaches the generator unchanged and has to
// be refused there.
void ImplicitPatternAddTPMS(const char* szExport, void* hPattern, int iPattern)
{
    EditFast(szExport, hPattern, [&](CImplicitPattern& o) { o.AddTPMS(ETPMSPattern(iPattern)); });
}

// Same as the plain form, but the kind comes with a start and an end, which are passed on as given
// without a check of their order.
void ImplicitPatternAddTPMS2(const char* szExport, void* hPattern, int iPattern, float fStart, float fEnd)
{
    EditFast(szExport, hPattern,
             [&](CImplicitPattern& o) { o.AddTPMS(ETPMSPattern(iPattern), fStart, fEnd); });
}

void ImplicitPatternSetCellSize(const char* szExport, void* hPattern, TY3Vector<float> vecCellSize)
{
    EditFast(szExport, hPattern, [&](CImplicitPattern& o) { o.SetCellSize(vecCellSize); });
}

// Only the fast family has this setter. The two corners are passed minimum first and are not
// sorted here.
void SetSize(const char* szExport, void* hPattern, TY3Vector<float> vecMin, TY3Vector<float> vecMax)
{
    EditFast(szExport, hPattern, [&](CImplicitPattern& o) { o.SetSize(vecMin, vecMax); });
}

// Both numbers arrive as int, so a caller that swaps them still compiles; the order is coordinate
// system first, then direction.
void ImplicitPatternSetCoordinateSystem(const char* szExport, void* hPattern, int iSystem, int iDirection)
{
    EditFast(szExport, hPattern,
             [&](CImplicitPattern& o)
             { o.SetCoordinateSystem(ECoordinateSystem(iSystem), EDirection(iDirection)); });
}

void ImplicitPatternSetTransitionDirection(const char* szExport, void* hPattern, int iDirection)
{
    EditFast(szExport, hPattern,
             [&](CImplicitPattern& o) { o.SetTransitionDirection(EDirection(iDirection)); });
}

void ImplicitPatternSetIsovalue(const char* szExport, void* hPattern, float fIsovalue)
{
    EditFast(szExport, hPattern, [&](CImplicitPattern& o) { o.SetIsovalue(fIsovalue); });
}

void ImplicitPatternSetWallThickness(const char* szExport, void* hPattern, float fThickness)
{
    EditFast(szExport, hPattern, [&](CImplicitPattern& o) { o.SetWallThickness(fThickness); });
}

// Short form of SetModulation with the range fixed to 0..1: direction 2 and value 0.5 give the
// record {2, 0.5, 0, 1}, just as SetModulation does with start 0 and end 1.
void SetGrading(const char* szExport, void* hPattern, int iDirection, float fValue)
{
    EditFast(szExport, hPattern,
             [&](CImplicitPattern& o) { o.SetModulation(oGrading(iDirection, fValue, 0, 1)); });
}

void SetModulation(const char* szExport, void* hPattern, int iDirection, float fValue, float fStart,
                   float fEnd)
{
    EditFast(szExport, hPattern,
             [&](CImplicitPattern& o) { o.SetModulation(oGrading(iDirection, fValue, fStart, fEnd)); });
}

// Uses the same record as SetModulation but hands it to the wall thickness setter, so a change to
// oGrading affects both.
void SetWallThicknessModulation(const char* szExport, void* hPattern, int iDirection, float fValue,
                                float fStart, float fEnd)
{
    EditFast(szExport, hPattern,
             [&](CImplicitPattern& o)
             { o.SetWallThicknessModulation(oGrading(iDirection, fValue, fStart, fEnd)); });
}

void SetConformal(const char* szExport, void* hPattern, const TY3Vector<float>* pvecPoints, uint32_t nCount)
{
    Call(szExport,
         [&]
         {
             const std::shared_ptr<CImplicitPattern> po =
                 hPattern ? poObjectOf<CImplicitPattern>(szExport, hPattern) : nullptr;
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

// The 0 is the answer when the call cannot be carried out. It can be mistaken for a pattern
// number, so the app has to look at the error, not at the value alone. The index is passed on
// unchecked.
int eGetPatternType(const char* szExport, void* hPattern, uint32_t nIndex)
{
    return tCallOn<CImplicitPattern>(szExport, hPattern, 0,
                                     [&](CImplicitPattern& o) { return int(o.eGetPatternType(nIndex)); });
}

// As with the pattern kind, a failed call answers 0, which is also a possible iso value.
float fGetIsovalue(const char* szExport, void* hPattern)
{
    return tCallOn<CImplicitPattern>(szExport, hPattern, 0.0f,
                                     [](CImplicitPattern& o) { return o.fGetIsovalue(); });
}

float fGetWallThickness(const char* szExport, void* hPattern)
{
    return tCallOn<CImplicitPattern>(szExport, hPattern, 0.0f,
                                     [](CImplicitPattern& o) { return o.fGetWallThickness(); });
}

// Reads the generator as it stands now; settings made after this call do not reach the field
// already returned.
void* ImplicitPatternoGenerateDensityField(const char* szExport, void* hPattern)
{
    return pGenerate<CImplicitPattern>(szExport, hPattern);
}

// ---- ImplicitPatternAccurate ----

void* ImplicitPatternAccurateNew(const char* szExport, void* hField)
{
    return pNewPattern<CImplicitPatternAccurate>(szExport, hField);
}

void ImplicitPatternAccurateAddTPMS(const char* szExport, void* hPattern, int iPattern)
{
    EditAccurate(szExport, hPattern, [&](CImplicitPatternAccurate& o) { o.AddTPMS(ETPMSPattern(iPattern)); });
}

void ImplicitPatternAccurateAddTPMS2(const char* szExport, void* hPattern, int iPattern, float fStart,
                                     float fEnd)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o) { o.AddTPMS(ETPMSPattern(iPattern), fStart, fEnd); });
}

void ImplicitPatternAccurateSetCellSize(const char* szExport, void* hPattern, TY3Vector<float> vecCellSize)
{
    EditAccurate(szExport, hPattern, [&](CImplicitPatternAccurate& o) { o.SetCellSize(vecCellSize); });
}

void ImplicitPatternAccurateSetCoordinateSystem(const char* szExport, void* hPattern, int iSystem,
                                                int iDirection)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.SetCoordinateSystem(ECoordinateSystem(iSystem), EDirection(iDirection)); });
}

void ImplicitPatternAccurateSetTransitionDirection(const char* szExport, void* hPattern, int iDirection)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o) { o.SetTransitionDirection(EDirection(iDirection)); });
}

// The flag comes as an integer and is reduced to a bool by comparing with 0, so 1, 2 and -1 all
// mean yes.
void SetLocalOrientation(const char* szExport, void* hPattern, TY3Vector<float> vecAngles,
                         TY3Vector<float> vecOrigin, int iMoveToDefaultOrigin)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.SetLocalOrientation(vecAngles, vecOrigin, iMoveToDefaultOrigin != 0); });
}

// The float argument picks the generator's constant overload; SetIsovalue2 reaches the overload
// for a function through the same method name.
void ImplicitPatternAccurateSetIsovalue(const char* szExport, void* hPattern, float fIsovalue)
{
    EditAccurate(szExport, hPattern, [&](CImplicitPatternAccurate& o) { o.SetIsovalue(fIsovalue); });
}

void SetIsovalue2(const char* szExport, void* hPattern, FPatternFunction fnIsovalue)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 {
                     // A null function would be called on the engine's workers.
                     if (!fnIsovalue)
                     {
                         YSetError(QLatin1String(szExport) + QStringLiteral(": no function given"));
                         return;
                     }
                     // The function is called later, during generation, so it has to stay valid
                     // well beyond this call.
                     o.SetIsovalue(fnIsovalue);
                 });
}

void ImplicitPatternAccurateSetWallThickness(const char* szExport, void* hPattern, float fThickness)
{
    EditAccurate(szExport, hPattern, [&](CImplicitPatternAccurate& o) { o.SetWallThickness(fThickness); });
}

void SetWallThickness2(const char* szExport, void* hPattern, FPatternFunction fnThickness)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 {
                     // The same guard as in SetIsovalue2; returning here leaves the thickness set
                     // earlier in place.
                     if (!fnThickness)
                     {
                         YSetError(QLatin1String(szExport) + QStringLiteral(": no function given"));
                         return;
                     }
                     o.SetWallThickness(fnThickness);
                 });
}

// Here the four values go to the generator one by one, not as the record that the fast family
// uses.
void AddIsovalueTransition(const char* szExport, void* hPattern, int iDirection, float fValue, float fStart,
                           float fEnd)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddIsovalueTransition(EDirection(iDirection), fValue, fStart, fEnd); });
}

// The cell axis is fixed by the export and the direction is chosen by the app, so the two are
// independent. The Y and Z forms below differ only in the method they call; a change to one
// usually belongs in all three.
void AddCellSizeXModulation(const char* szExport, void* hPattern, int iDirection, float fValue, float fStart,
                            float fEnd)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddCellSizeXModulation(EDirection(iDirection), fValue, fStart, fEnd); });
}

void AddCellSizeYModulation(const char* szExport, void* hPattern, int iDirection, float fValue, float fStart,
                            float fEnd)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddCellSizeYModulation(EDirection(iDirection), fValue, fStart, fEnd); });
}

void AddCellSizeZModulation(const char* szExport, void* hPattern, int iDirection, float fValue, float fStart,
                            float fEnd)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 { o.AddCellSizeZModulation(EDirection(iDirection), fValue, fStart, fEnd); });
}

void AddWallThicknessModulation(const char* szExport, void* hPattern, int iDirection, float fValue,
                                float fStart, float fEnd)
{
    EditAccurate(szExport, hPattern,
                 [&](CImplicitPatternAccurate& o)
                 {
                     // The length is worked out once, for both the check and the record. A range 0
                     // to 1 gives 1 and passes; 5 to 5 gives 0 and 3 to 2 gives -1, and both are
                     // refused before the generator is touched.
                     const float fLength = fEnd - fStart;
                     // Also refuses NaN ends.
                     if (!(fLength >= 1e-6f))
                     {
                         YSetError(
                             QStringLiteral("Implicit Pattern Modulation: End must be larger than start."));
                         return;
                     }
                     // The length has to match end minus start, since the record carries all three
                     // values.
                     o.AddWallThicknessModulation({EDirection(iDirection), fValue, fStart, fEnd, fLength});
                 });
}

void* ImplicitPatternAccurateoGenerateDensityField(const char* szExport, void* hPattern)
{
    return pGenerate<CImplicitPatternAccurate>(szExport, hPattern);
}

} // namespace
} // namespace ImplicitPatternBodies

// Both macros have to be defined before the include below, which can see only what stands above
// it; the same goes for the bodies themselves.
#define KV_FLAT_LIST "Utilities/ImplicitPatternExports.inc"
#define KV_FLAT_BODIES ImplicitPatternBodies
#include "Utilities/FlatDefine.inc"
