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

namespace
{

const TY3Vector<float> vecZero(0, 0, 0);

// A new handle around the map, which may be empty: the creators have reported why.
void* pMapHandle(const char* szExport, const std::function<std::shared_ptr<CUVMap>()>& fnMake)
{
    return tCall(szExport, static_cast<void*>(nullptr),
                 [&] { return pNewHandle<IOperand::IItem>(std::shared_ptr<IOperand::IItem>(fnMake())); });
}

template <class TResult, class FRead>
TResult tRead(const char* szExport, void* hMap, TResult tFallback, FRead fnRead)
{
    return tCallOn<CUVMap>(szExport, hMap, tFallback, [&](CUVMap& o) { return TResult(fnRead(o)); });
}

template <class FEdit> void Edit(const char* szExport, void* hMap, FEdit fnEdit)
{
    CallOn<CUVMap>(szExport, hMap, fnEdit);
}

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

} // namespace

// ---- Construction, fitting, preparation ----

void* UVMap_UVMap(void* hImage, const char* szChannel, bool bInvert, float fBackground)
{
    return pMapHandle("UVMap_UVMap",
                      [&]
                      {
                          // An image handle without an image reads as an invalid image, which
                          // the map reports in its own words.
                          const std::shared_ptr<QImage> poImage = poObjectOf<QImage>("UVMap_UVMap", hImage);
                          return CUVMap::poFromImage(poImage ? *poImage : QImage(), strFromApi(szChannel),
                                                     bInvert, fBackground);
                      });
}

void* UVMap_UVMap2(const char* szPath, const char* szChannel, bool bInvert, float fBackground)
{
    return pMapHandle(
        "UVMap_UVMap2",
        [&] { return CUVMap::poFromFile(strFromApi(szPath), strFromApi(szChannel), bInvert, fBackground); });
}

void* UVMap_UVMap3(void* hSlice)
{
    return pMapHandle("UVMap_UVMap3",
                      [&]() -> std::shared_ptr<CUVMap>
                      {
                          std::shared_ptr<CDensityField::CZSlice> poSlice =
                              poObjectOf<CDensityField::CZSlice>("UVMap_UVMap3", hSlice);
                          return poSlice ? CUVMap::poFromSlice(std::move(poSlice)) : nullptr;
                      });
}

void UVMap_Prepare(void* hMap, void* hVoxelSize)
{
    Edit("UVMap_Prepare", hMap,
         [&](CUVMap& o)
         {
             if (const std::shared_ptr<CVoxelSize> poSize =
                     poObjectOf<CVoxelSize>("UVMap_Prepare", hVoxelSize))
                 o.Prepare(*poSize, nullptr);
         });
}

void UVMap_Prepare2(void* hMap, void* hField)
{
    Edit("UVMap_Prepare2", hMap,
         [&](CUVMap& o)
         {
             if (const std::shared_ptr<CDensityInstance> po =
                     poObjectOf<CDensityInstance>("UVMap_Prepare2", hField))
             {
                 std::shared_ptr<CDensityField> poField = po->poField();
                 o.Prepare(poField->oVoxelSize(), poField);
             }
         });
}

bool UVMap_FitToNativeSize(void* hMap, void* hVoxelSize)
{
    return tCallOn<CUVMap>("UVMap_FitToNativeSize", hMap, false,
                           [&](CUVMap& o)
                           {
                               const std::shared_ptr<CVoxelSize> poSize =
                                   poObjectOf<CVoxelSize>("UVMap_FitToNativeSize", hVoxelSize);
                               if (!poSize)
                                   return false;
                               o.FitToNativeSize(*poSize);
                               return true;
                           });
}

bool UVMap_FitToPrintSize(void* hMap)
{
    // The map counts as fitted afterwards in every case (a source without a resolution keeps
    // its size).
    return tCallOn<CUVMap>("UVMap_FitToPrintSize", hMap, false,
                           [](CUVMap& o)
                           {
                               o.FitToPrintSize();
                               return true;
                           });
}

void UVMap_FitToObject(void* hMap, void* hGeometry)
{
    FitToObject("UVMap_FitToObject", hMap, hGeometry);
}

void UVMap_FitToObject2(void* hMap, void* hGeometry)
{
    FitToObject("UVMap_FitToObject2", hMap, hGeometry);
}

void UVMap_FitToSize(void* hMap, TY2Vector<float> vecSize)
{
    Edit("UVMap_FitToSize", hMap, [&](CUVMap& o) { o.FitToSize(vecSize); });
}

void UVMap_SetSize(void* hMap, TY2Vector<float> vecSize, bool bWidthPercent, bool bHeightPercent)
{
    Edit("UVMap_SetSize", hMap, [&](CUVMap& o) { o.SetSize(vecSize, bWidthPercent, bHeightPercent); });
}

void UVMap_NormalizeLevels(void* hMap, float fAmount)
{
    Edit("UVMap_NormalizeLevels", hMap, [&](CUVMap& o) { o.NormalizeLevels(fAmount); });
}

// ---- Setters ----

void UVMap_SetOrigin(void* hMap, TY3Vector<float> vecOrigin, bool bAbsolute)
{
    Edit("UVMap_SetOrigin", hMap, [&](CUVMap& o) { o.SetOrigin(vecOrigin, bAbsolute); });
}

void UVMap_SetDirection(void* hMap, TY3Vector<float> vecDirection)
{
    Edit("UVMap_SetDirection", hMap, [&](CUVMap& o) { o.SetDirection(vecDirection); });
}

void UVMap_SetUpVector(void* hMap, TY3Vector<float> vecUp)
{
    Edit("UVMap_SetUpVector", hMap, [&](CUVMap& o) { o.SetUpVector(vecUp); });
}

void UVMap_SetRotation(void* hMap, float fDegrees)
{
    Edit("UVMap_SetRotation", hMap, [&](CUVMap& o) { o.SetRotation(fDegrees); });
}

void UVMap_SetRepeat(void* hMap, bool bU, bool bV)
{
    Edit("UVMap_SetRepeat", hMap, [&](CUVMap& o) { o.SetRepeat(bU, bV); });
}

void UVMap_SetMirror(void* hMap, bool bHorizontally, bool bVertically)
{
    Edit("UVMap_SetMirror", hMap, [&](CUVMap& o) { o.SetMirror(bHorizontally, bVertically); });
}

void UVMap_SetInvert(void* hMap, bool bInvert)
{
    Edit("UVMap_SetInvert", hMap, [&](CUVMap& o) { o.SetInvert(bInvert); });
}

void UVMap_SetSourceChannel(void* hMap, int iChannel)
{
    Edit("UVMap_SetSourceChannel", hMap,
         [&](CUVMap& o)
         {
             // The renderer indexes by the channel: a value outside auto .. luma is refused.
             if (iChannel < CUVMap::CHANNEL_AUTO || iChannel > CUVMap::CHANNEL_LUMA)
             {
                 YSetError(QStringLiteral("UVMap_SetSourceChannel: unknown channel ") +
                           QString::number(iChannel));
                 return;
             }
             o.SetSourceChannel(CUVMap::EChannel(iChannel));
         });
}

void UVMap_SetBlurRadius(void* hMap, float fRadius)
{
    Edit("UVMap_SetBlurRadius", hMap, [&](CUVMap& o) { o.SetBlurRadius(fRadius); });
}

void UVMap_SetObjectFeather(void* hMap, float fWidth)
{
    Edit("UVMap_SetObjectFeather", hMap, [&](CUVMap& o) { o.SetObjectFeather(fWidth); });
}

void UVMap_SetEdgeFeather(void* hMap, float fWidth)
{
    Edit("UVMap_SetEdgeFeather", hMap, [&](CUVMap& o) { o.SetEdgeFeather(fWidth); });
}

void UVMap_SetEdgeFeatherPerSide(void* hMap, float fSide1, float fSide2, float fSide3, float fSide4)
{
    Edit("UVMap_SetEdgeFeatherPerSide", hMap,
         [&](CUVMap& o) { o.SetEdgeFeatherPerSide(fSide1, fSide2, fSide3, fSide4); });
}

void UVMap_SetEdgeFeatherSides(void* hMap, int iSides)
{
    Edit("UVMap_SetEdgeFeatherSides", hMap, [&](CUVMap& o) { o.SetEdgeFeatherSides(iSides); });
}

void UVMap_SetBackgroundValue(void* hMap, float fLevel)
{
    Edit("UVMap_SetBackgroundValue", hMap, [&](CUVMap& o) { o.SetBackgroundValue(fLevel); });
}

// ---- Getters and lookups ----

TY3Vector<float> UVMap_vecOrigin(void* hMap)
{
    return tRead("UVMap_vecOrigin", hMap, vecZero, [](CUVMap& o) { return o.vecOrigin(); });
}

TY3Vector<float> UVMap_vecDirection(void* hMap)
{
    return tRead("UVMap_vecDirection", hMap, vecZero, [](CUVMap& o) { return o.vecDirection(); });
}

TY3Vector<float> UVMap_vecUp(void* hMap)
{
    return tRead("UVMap_vecUp", hMap, vecZero, [](CUVMap& o) { return o.vecUp(); });
}

TY3Vector<float> UVMap_vecAbsoluteOrigin(void* hMap)
{
    return tRead("UVMap_vecAbsoluteOrigin", hMap, vecZero, [](CUVMap& o) { return o.vecAbsoluteOrigin(); });
}

TY3Vector<float> UVMap_vecEffectiveOrigin(void* hMap)
{
    return tRead("UVMap_vecEffectiveOrigin", hMap, vecZero, [](CUVMap& o) { return o.vecEffectiveOrigin(); });
}

TY3Vector<float> UVMap_vecEffectiveDirection(void* hMap)
{
    return tRead("UVMap_vecEffectiveDirection", hMap, vecZero,
                 [](CUVMap& o) { return o.vecEffectiveDirection(); });
}

TY3Vector<float> UVMap_vecEffectiveUp(void* hMap)
{
    return tRead("UVMap_vecEffectiveUp", hMap, vecZero, [](CUVMap& o) { return o.vecEffectiveUp(); });
}

const TY2Vector<float>* UVMap_vecSize(void* hMap)
{
    return tRead("UVMap_vecSize", hMap, static_cast<const TY2Vector<float>*>(nullptr),
                 [](CUVMap& o) { return &o.vecSize(); });
}

TYIntegerRect<int> UVMap_rcEffectiveROI(void* hMap)
{
    return tRead("UVMap_rcEffectiveROI", hMap, TYIntegerRect<int>(),
                 [](CUVMap& o) { return o.rcEffectiveROI(); });
}

bool UVMap_bAbsoluteOrigin(void* hMap)
{
    return tRead("UVMap_bAbsoluteOrigin", hMap, false, [](CUVMap& o) { return o.bAbsoluteOrigin(); });
}

bool UVMap_bWidthPercent(void* hMap)
{
    return tRead("UVMap_bWidthPercent", hMap, false, [](CUVMap& o) { return o.bWidthPercent(); });
}

bool UVMap_bHeightPercent(void* hMap)
{
    return tRead("UVMap_bHeightPercent", hMap, false, [](CUVMap& o) { return o.bHeightPercent(); });
}

bool UVMap_bRepeatU(void* hMap)
{
    return tRead("UVMap_bRepeatU", hMap, false, [](CUVMap& o) { return o.bRepeatU(); });
}

bool UVMap_bRepeatV(void* hMap)
{
    return tRead("UVMap_bRepeatV", hMap, false, [](CUVMap& o) { return o.bRepeatV(); });
}

bool UVMap_bInvert(void* hMap)
{
    return tRead("UVMap_bInvert", hMap, false, [](CUVMap& o) { return o.bInvert(); });
}

bool UVMap_bMirroredHorizontally(void* hMap)
{
    return tRead("UVMap_bMirroredHorizontally", hMap, false,
                 [](CUVMap& o) { return o.bMirroredHorizontally(); });
}

bool UVMap_bMirroredVertically(void* hMap)
{
    return tRead("UVMap_bMirroredVertically", hMap, false, [](CUVMap& o) { return o.bMirroredVertically(); });
}

int UVMap_eSourceChannel(void* hMap)
{
    return tRead("UVMap_eSourceChannel", hMap, 0, [](CUVMap& o) { return int(o.eSourceChannel()); });
}

float UVMap_fBlurRadius(void* hMap)
{
    return tRead("UVMap_fBlurRadius", hMap, 0.0f, [](CUVMap& o) { return o.fBlurRadius(); });
}

float UVMap_fObjectFeather(void* hMap)
{
    return tRead("UVMap_fObjectFeather", hMap, 0.0f, [](CUVMap& o) { return o.fObjectFeather(); });
}

float UVMap_fRotation(void* hMap)
{
    return tRead("UVMap_fRotation", hMap, 0.0f, [](CUVMap& o) { return o.fRotation(); });
}

float UVMap_fBackgroundValue(void* hMap)
{
    return tRead("UVMap_fBackgroundValue", hMap, 0.0f, [](CUVMap& o) { return o.fBackgroundValue(); });
}

float UVMap_fEdgeFeather(void* hMap)
{
    return tRead("UVMap_fEdgeFeather", hMap, 0.0f, [](CUVMap& o) { return o.fEdgeFeather(); });
}

int UVMap_iEdgeFeatherSides(void* hMap)
{
    return tRead("UVMap_iEdgeFeatherSides", hMap, 0, [](CUVMap& o) { return o.iEdgeFeatherSides(); });
}

void* UVMap_oGetImage(void* hMap)
{
    return pCallHandleOn<CUVMap>("UVMap_oGetImage", hMap,
                                 [](CUVMap& o) { return std::make_shared<QImage>(o.oGetImage()); });
}

void* UVMap_oSlice(void* hMap)
{
    return pCallHandleOn<CUVMap>("UVMap_oSlice", hMap, [](CUVMap& o) { return o.oSlice(); });
}

uint16_t UVMap_usLookUp(void* hMap, TY3Vector<float> vecPosition)
{
    return tRead("UVMap_usLookUp", hMap, uint16_t(0), [&](CUVMap& o) { return o.tWorldLookUp(vecPosition); });
}

float UVMap_fLookUp(void* hMap, TY3Vector<float> vecPosition)
{
    return tRead("UVMap_fLookUp", hMap, 0.0f,
                 [&](CUVMap& o) { return float(double(o.tWorldLookUp(vecPosition)) / 65535.0); });
}

uint16_t UVMap_usUVLookUp(void* hMap, TY2Vector<float> vecUV)
{
    return tRead("UVMap_usUVLookUp", hMap, uint16_t(0), [&](CUVMap& o) { return o.tUVLookUp(vecUV); });
}

float UVMap_fUVLookUp(void* hMap, TY2Vector<float> vecUV)
{
    return tRead("UVMap_fUVLookUp", hMap, 0.0f,
                 [&](CUVMap& o) { return float(double(o.tUVLookUp(vecUV)) / 65535.0); });
}
