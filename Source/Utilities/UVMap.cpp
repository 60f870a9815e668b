/*
 * Lets callers of the flat interface create, edit and query CUVMap objects through opaque void*
 * handles. Creators go through pMapHandle, which wraps the new map in a handle, while the other
 * bodies resolve hMap to a CUVMap& before they touch it. Setters mostly pass through Edit and
 * getters through tRead, so resolving handles stays in a few helpers. szExport travels with each
 * call as the name under which it is made, and it opens the error text composed here. The bodies
 * have internal linkage, and the includes at the end tie them to the export list.
 */
#include "Utilities/UVMap.h"

#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryInstance.h"
#include "SparseGrid/VoxelSize.h"
#include "UVMap/UVMap.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

#include "Runtime/Error.h"

#include <QImage>

#include <functional>

using namespace Kv;
using namespace Kv::FlatInterface;

namespace UVMapBodies
{
namespace
{

// Fallback for the seven vector getters below. A caller that receives (0, 0, 0) from an origin
// getter cannot tell it by value from a real origin at zero.
const TY3Vector<float> vecZero(0, 0, 0);

// A new handle around the map, which may be empty: the creators have reported why.
void* pMapHandle(const char* szExport, const std::function<std::shared_ptr<CUVMap>()>& fnMake)
{
    // The cast gives the fallback the type void*, as a bare nullptr would have its own type. The
    // map is converted to a shared pointer to IOperand::IItem, so the handle is made for that base
    // type and not for CUVMap. An empty pointer survives the conversion as an empty one and is
    // still passed to pNewHandle.
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&] { return pNewHandle<IOperand::IItem>(std::shared_ptr<IOperand::IItem>(fnMake())); });
}

// TResult is deduced from the fallback, so the fallback's type also fixes the type of the answer:
// uint16_t(0) makes a 16-bit read and 0.0f a float one. The explicit conversion turns what fnRead
// returns into that type, and copies the object when the accessor returns a reference.
template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hMap, TResult tFallback, FRead fnRead)
{
    return tCallOn<CUVMap>(szExport, hMap, tFallback, [&](CUVMap& o) { return TResult(fnRead(o)); });
}

// The lambdas given to Edit capture the parameters of the calling body by reference. They must
// therefore have run by the time that body returns, and must not be stored for later.
template <class FEdit> void Edit(const char* szExport, void* hMap, FEdit fnEdit)
{
    CallOn<CUVMap>(szExport, hMap, fnEdit);
}

// Two handles have to resolve here: CallOn handles the map, poObjectOf the geometry. When the
// geometry yields no object, the map is left as it was. The map is given the shared pointer
// itself, not a plain reference to the geometry.
void FitToObject(const char* szExport, void* hMap, void* hGeometry)
{
    CallOn<CUVMap>(szExport, hMap,
                   [&](CUVMap& o)
                   {
                       if (std::shared_ptr<CGeometryInstance> po =
                               poObjectOf<CGeometryInstance>(szExport, hGeometry))
                           o.FitToObject(po);
                   });
}

// ---- Construction, fitting, preparation ----

void* New(const char* szExport, void* hImage, const char* szChannel, bool bInvert, float fBackground)
{
    return pMapHandle(szExport,
                      [&]
                      {
                          // An image handle without an image reads as an invalid image, which
                          // the map reports in its own words.
                          const std::shared_ptr<QImage> poImage = poObjectOf<QImage>(szExport, hImage);
                          // Dereferencing an empty poImage would be undefined, so a default
                          // QImage, which is null in Qt's terms, takes its place. poFromImage runs
                          // in both cases, and its result goes into the handle.
                          return CUVMap::poFromImage(poImage ? *poImage : QImage(), strFromApi(szChannel),
                                                     bInvert, fBackground);
                      });
}

// Differs from New only in its source: the path goes to poFromFile, which does the loading, and
// nothing about the file is examined here.
void* New2(const char* szExport, const char* szPath, const char* szChannel, bool bInvert, float fBackground)
{
    return pMapHandle(
        szExport,
        [&] { return CUVMap::poFromFile(strFromApi(szPath), strFromApi(szChannel), bInvert, fBackground); });
}

void* New3(const char* szExport, void* hSlice)
{
    return pMapHandle(szExport,
                      [&]() -> std::shared_ptr<CUVMap>
                      {
                          std::shared_ptr<CDensityField::CZSlice> poSlice =
                              poObjectOf<CDensityField::CZSlice>(szExport, hSlice);
                          // Unlike New, a missing slice skips the map's creator altogether. The
                          // empty pointer still goes through pMapHandle like any other result. The
                          // move hands this function's share of the slice to the creator without
                          // another reference count step.
                          return poSlice ? CUVMap::poFromSlice(std::move(poSlice)) : nullptr;
                      });
}

// Prepares the map for a voxel size alone, so the field argument is null. Without a voxel size
// object nothing is prepared.
void Prepare(const char* szExport, void* hMap, void* hVoxelSize)
{
    Edit(szExport, hMap,
         [&](CUVMap& o)
         {
             if (const std::shared_ptr<CVoxelSize> poSize = poObjectOf<CVoxelSize>(szExport, hVoxelSize))
                 o.Prepare(*poSize, nullptr);
         });
}

void Prepare2(const char* szExport, void* hMap, void* hField)
{
    Edit(szExport, hMap,
         [&](CUVMap& o)
         {
             if (const std::shared_ptr<CDensityInstance> po = poObjectOf<CDensityInstance>(szExport, hField))
             {
                 // The voxel size is taken from the field itself, so the size and the field passed
                 // to Prepare cannot disagree. The local shared pointer keeps the field alive for
                 // the whole call, during which a reference into it may be in use.
                 std::shared_ptr<CDensityField> poField = po->poField();
                 o.Prepare(poField->oVoxelSize(), poField);
             }
         });
}

bool FitToNativeSize(const char* szExport, void* hMap, void* hVoxelSize)
{
    return tCallOn<CUVMap>(szExport, hMap, false,
                           [&](CUVMap& o)
                           {
                               const std::shared_ptr<CVoxelSize> poSize =
                                   poObjectOf<CVoxelSize>(szExport, hVoxelSize);
                               // False here means that the map was not touched, because there was
                               // no size to fit it to. True says only that the fit was carried
                               // out, as FitToNativeSize gives no result that is looked at.
                               if (!poSize)
                                   return false;
                               o.FitToNativeSize(*poSize);
                               return true;
                           });
}

bool FitToPrintSize(const char* szExport, void* hMap)
{
    // The map counts as fitted afterwards in every case (a source without a resolution keeps
    // its size).
    return tCallOn<CUVMap>(szExport, hMap, false,
                           [](CUVMap& o)
                           {
                               o.FitToPrintSize();
                               return true;
                           });
}

void FitToSize(const char* szExport, void* hMap, TY2Vector<float> vecSize)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.FitToSize(vecSize); });
}

// Each dimension has its own percent flag, so a width in percent can be combined with a height
// that is not. The three values go to the map in one call, which keeps the numbers and their
// meaning together.
void SetSize(const char* szExport, void* hMap, TY2Vector<float> vecSize, bool bWidthPercent,
             bool bHeightPercent)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetSize(vecSize, bWidthPercent, bHeightPercent); });
}

void NormalizeLevels(const char* szExport, void* hMap, float fAmount)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.NormalizeLevels(fAmount); });
}

// ---- Setters ----

void SetOrigin(const char* szExport, void* hMap, TY3Vector<float> vecOrigin, bool bAbsolute)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetOrigin(vecOrigin, bAbsolute); });
}

void SetDirection(const char* szExport, void* hMap, TY3Vector<float> vecDirection)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetDirection(vecDirection); });
}

void SetUpVector(const char* szExport, void* hMap, TY3Vector<float> vecUp)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetUpVector(vecUp); });
}

void SetRotation(const char* szExport, void* hMap, float fDegrees)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetRotation(fDegrees); });
}

void SetRepeat(const char* szExport, void* hMap, bool bU, bool bV)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetRepeat(bU, bV); });
}

void SetMirror(const char* szExport, void* hMap, bool bHorizontally, bool bVertically)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetMirror(bHorizontally, bVertically); });
}

void SetInvert(const char* szExport, void* hMap, bool bInvert)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetInvert(bInvert); });
}

void SetSourceChannel(const char* szExport, void* hMap, int iChannel)
{
    Edit(szExport, hMap,
         [&](CUVMap& o)
         {
             // The renderer indexes by the channel: a value outside auto .. luma is refused.
             if (iChannel < CUVMap::CHANNEL_AUTO || iChannel > CUVMap::CHANNEL_LUMA)
             {
                 // The check has to come before the cast to EChannel, while the value is still a
                 // plain int. Both ends of the range are accepted. On refusal the map keeps its
                 // earlier channel, and the message joins the export's name with the rejected
                 // number.
                 YSetError(QLatin1String(szExport) + QStringLiteral(": unknown channel ") +
                           QString::number(iChannel));
                 return;
             }
             o.SetSourceChannel(CUVMap::EChannel(iChannel));
         });
}

void SetBlurRadius(const char* szExport, void* hMap, float fRadius)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetBlurRadius(fRadius); });
}

void SetObjectFeather(const char* szExport, void* hMap, float fWidth)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetObjectFeather(fWidth); });
}

void SetEdgeFeather(const char* szExport, void* hMap, float fWidth)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetEdgeFeather(fWidth); });
}

// The four widths are handed over in the order they came. Which edge each one belongs to is
// settled by CUVMap, so the order must not change here.
void SetEdgeFeatherPerSide(const char* szExport, void* hMap, float fSide1, float fSide2, float fSide3,
                           float fSide4)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetEdgeFeatherPerSide(fSide1, fSide2, fSide3, fSide4); });
}

void SetEdgeFeatherSides(const char* szExport, void* hMap, int iSides)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetEdgeFeatherSides(iSides); });
}

void SetBackgroundValue(const char* szExport, void* hMap, float fLevel)
{
    Edit(szExport, hMap, [&](CUVMap& o) { o.SetBackgroundValue(fLevel); });
}

// ---- Getters and lookups ----

TY3Vector<float> vecOrigin(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecOrigin(); });
}

TY3Vector<float> vecDirection(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecDirection(); });
}

TY3Vector<float> vecUp(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecUp(); });
}

TY3Vector<float> vecAbsoluteOrigin(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecAbsoluteOrigin(); });
}

TY3Vector<float> vecEffectiveOrigin(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecEffectiveOrigin(); });
}

TY3Vector<float> vecEffectiveDirection(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecEffectiveDirection(); });
}

TY3Vector<float> vecEffectiveUp(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, vecZero, [](CUVMap& o) { return o.vecEffectiveUp(); });
}

// Answers the address of the object the map's accessor refers to, not a copy. The pointer is tied
// to the map: it must not be used once the map is gone. The fallback is a null pointer, so callers
// have to test before reading through it.
const TY2Vector<float>* vecSize(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, static_cast<const TY2Vector<float>*>(nullptr),
                 [](CUVMap& o) { return &o.vecSize(); });
}

TYIntegerRect<int> rcEffectiveROI(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, TYIntegerRect<int>(), [](CUVMap& o) { return o.rcEffectiveROI(); });
}

// For this and the other flag getters, false is both a real answer and the fallback, so the value
// alone does not show that the handle was good.
bool bAbsoluteOrigin(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bAbsoluteOrigin(); });
}

bool bWidthPercent(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bWidthPercent(); });
}

bool bHeightPercent(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bHeightPercent(); });
}

bool bRepeatU(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bRepeatU(); });
}

bool bRepeatV(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bRepeatV(); });
}

bool bInvert(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bInvert(); });
}

bool bMirroredHorizontally(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bMirroredHorizontally(); });
}

bool bMirroredVertically(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, false, [](CUVMap& o) { return o.bMirroredVertically(); });
}

// The enum crosses the interface as an int, with the same numbering that SetSourceChannel accepts,
// so a channel read here can be written back.
int eSourceChannel(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0, [](CUVMap& o) { return int(o.eSourceChannel()); });
}

float fBlurRadius(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0.0f, [](CUVMap& o) { return o.fBlurRadius(); });
}

float fObjectFeather(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0.0f, [](CUVMap& o) { return o.fObjectFeather(); });
}

float fRotation(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0.0f, [](CUVMap& o) { return o.fRotation(); });
}

float fBackgroundValue(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0.0f, [](CUVMap& o) { return o.fBackgroundValue(); });
}

float fEdgeFeather(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0.0f, [](CUVMap& o) { return o.fEdgeFeather(); });
}

int iEdgeFeatherSides(const char* szExport, void* hMap)
{
    return tRead(szExport, hMap, 0, [](CUVMap& o) { return o.iEdgeFeatherSides(); });
}

// Puts the image into a QImage object of its own, with its own handle. QImage shares pixels
// implicitly and copies them when one side is modified, so later painting on either does not show
// in the other.
void* oGetImage(const char* szExport, void* hMap)
{
    return pCallHandleOn<CUVMap>(szExport, hMap,
                                 [](CUVMap& o) { return std::make_shared<QImage>(o.oGetImage()); });
}

// Passes on the pointer that the map returns; unlike oGetImage, no new object is made here.
void* oSlice(const char* szExport, void* hMap)
{
    return pCallHandleOn<CUVMap>(szExport, hMap, [](CUVMap& o) { return o.oSlice(); });
}

// Answers the 16-bit level at a three-dimensional position, unscaled. fLookUp asks the same
// question and scales the answer.
uint16_t usLookUp(const char* szExport, void* hMap, TY3Vector<float> vecPosition)
{
    return tRead(szExport, hMap, uint16_t(0), [&](CUVMap& o) { return o.tWorldLookUp(vecPosition); });
}

float fLookUp(const char* szExport, void* hMap, TY3Vector<float> vecPosition)
{
    // Maps the 16-bit range onto 0 to 1: level 0 gives 0.0, 32768 about 0.50001 and 65535 exactly
    // 1.0. The divisor is 65535 and not 65536, as otherwise a full level would stay below 1. The
    // division runs in double and is rounded to float once.
    return tRead(szExport, hMap, 0.0f,
                 [&](CUVMap& o) { return float(double(o.tWorldLookUp(vecPosition)) / 65535.0); });
}

uint16_t usUVLookUp(const char* szExport, void* hMap, TY2Vector<float> vecUV)
{
    return tRead(szExport, hMap, uint16_t(0), [&](CUVMap& o) { return o.tUVLookUp(vecUV); });
}

// Uses the same scale as fLookUp, so levels from both can be compared: 13107 gives 0.2. The two
// divisors have to stay equal.
float fUVLookUp(const char* szExport, void* hMap, TY2Vector<float> vecUV)
{
    return tRead(szExport, hMap, 0.0f,
                 [&](CUVMap& o) { return float(double(o.tUVLookUp(vecUV)) / 65535.0); });
}

} // namespace
} // namespace UVMapBodies

// The header includes the same list, so declarations and definitions come from one source. These
// lines must stay below the bodies, which have to be declared before the definitions can refer to
// them.
#define KV_FLAT_LIST "Utilities/UVMapExports.inc"
#define KV_FLAT_BODIES UVMapBodies
#include "Utilities/FlatDefine.inc"
