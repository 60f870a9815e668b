#include "Maps/MapShapers.h"

#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/ValueParameters.h"
#include "Framework/VectorParameters.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <functional>
#include <limits>

namespace Kv
{

namespace
{

constexpr float fHuge = std::numeric_limits<float>::max();

KV_REGISTER_SHAPER(CFitMapToObject, "FitMapToObject", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapBlurRadius, "SetMapBlurRadius", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapChannel, "SetMapChannel", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapEdgeFeather, "SetMapEdgeFeather", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapEdgeFeatherPerSide, "SetMapEdgeFeatherPerSide", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapObjectFeather, "SetMapObjectFeather", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapOffset, "SetMapOffset", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapProjection, "SetMapProjection", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapRepeat, "SetMapRepeat", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapRotation, "SetMapRotation", SHAPER_TYPE_FILTER);
KV_REGISTER_SHAPER(CSetMapSize, "SetMapSize", SHAPER_TYPE_FILTER);

std::shared_ptr<CShaperParameter> poMapInput()
{
    return std::make_shared<CMapParameter>(QStringLiteral("mapInput"));
}

TShaperParameterList aMapReturn()
{
    return {std::make_shared<CMapParameter>(QString())};
}

std::shared_ptr<CShaperParameter> poSlider(const char* szName, const char* szLabel, float fDefault,
                                           float fMax)
{
    return std::make_shared<CFloatSliderParameter>(QLatin1String(szName), QLatin1String(szLabel), fDefault,
                                                   0.0f, fMax, 1, QString());
}

std::shared_ptr<CShaperParameter> poEditBox(const char* szName, const char* szLabel)
{
    return std::make_shared<CFloatEditBoxParameter>(QLatin1String(szName), QLatin1String(szLabel), 0.0f, 1,
                                                    QString());
}

std::shared_ptr<CShaperParameter> poToggle(const char* szName, const char* szLabel, bool bDefault)
{
    return std::make_shared<CBooleanToggleParameter>(QLatin1String(szName), QLatin1String(szLabel), bDefault);
}

std::shared_ptr<CShaperParameter> poVector(const char* szName, const char* szLabel,
                                           const TY3Vector<float>& vec)
{
    return std::make_shared<CFloatVector3Parameter>(QLatin1String(szName), QLatin1String(szLabel), QString(),
                                                    vec);
}

// The shared course of the ten setters: read "mapInput", let fnChange read the other
// arguments and change a copy of the map (false: a getter has reported, nothing is
// assigned), then assign the copy as return 0. The input is never changed.
bool bRunOnCopy(const YEnvironment& oArguments, CRecipe* poRecipe, const QString& strShaper,
                const std::function<bool(CUVMap&)>& fnChange)
{
    std::shared_ptr<CUVMap> poInput;
    if (!poRecipe || !poRecipe->bGetMapArgument(oArguments, strShaper, QStringLiteral("mapInput"), poInput))
        return false;
    auto poCopy = std::make_shared<CUVMap>(*poInput);
    if (!fnChange(*poCopy))
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::move(poCopy), false);
    return true;
}

// A non-negative float argument.
bool bGetWidth(const YEnvironment& oArguments, CRecipe* poRecipe, const QString& strShaper,
               const char* szName, float& f)
{
    return poRecipe->bGetFloatArgument(oArguments, strShaper, QLatin1String(szName), f, 0.0f, fHuge);
}

// A size text: a number in units, or followed by "%" (blanks allowed before it) a percentage.
bool bParseSize(const QString& strText, float& fValue, bool& bPercent)
{
    QString str = strText;
    bPercent = str.endsWith(QLatin1Char('%'));
    if (bPercent)
    {
        str.chop(1);
        str = str.trimmed();
    }
    bool bOk = false;
    fValue = str.toFloat(&bOk);
    if (!bOk)
        return false;
    if (bPercent)
        fValue *= 0.01f;
    return true;
}

} // namespace

// ---- Parameters and returns ----

TShaperParameterList CFitMapToObject::aGetParameters()
{
    return {poMapInput(), std::make_shared<COperandParameter>(QStringLiteral("op"), false)};
}

void CFitMapToObject::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    if (apoParameters.size() < 2)
        return;
    apoParameters[1]->astrAllowedTypes = {QStringLiteral("assembly"), QStringLiteral("lattice"),
                                          QStringLiteral("density"), QStringLiteral("map")};
}

TShaperParameterList CSetMapBlurRadius::aGetParameters()
{
    return {poMapInput(), poSlider("fBlurRadius", "Blur Radius", 0.1f, 10)};
}

TShaperParameterList CSetMapChannel::aGetParameters()
{
    return {poMapInput(),
            std::make_shared<CChannelParameter>(QStringLiteral("strChannel"), QStringLiteral("Channel"),
                                                QStringLiteral("auto")),
            poToggle("bInvert", "Invert", false), poSlider("fBackgroundValue", "Background value", 0, 1)};
}

TShaperParameterList CSetMapEdgeFeather::aGetParameters()
{
    return {poMapInput(), poSlider("fEdgeFeather", "Edge Feather", 0.1f, 1),
            std::make_shared<CIntSliderParameter>(QStringLiteral("iSides"), QStringLiteral("Sides"), 15, 0,
                                                  15, QString())};
}

TShaperParameterList CSetMapEdgeFeatherPerSide::aGetParameters()
{
    return {poMapInput(), poSlider("fLeft", "Left", 0, 100), poSlider("fRight", "Right", 0, 100),
            poSlider("fTop", "Top", 0, 100), poSlider("fBottom", "Bottom", 0, 100)};
}

TShaperParameterList CSetMapObjectFeather::aGetParameters()
{
    return {poMapInput(), poSlider("fObjectFeather", "Object Feather", 0, 100)};
}

TShaperParameterList CSetMapOffset::aGetParameters()
{
    return {poMapInput(), poEditBox("fOffsetU", "Offset U"), poEditBox("fOffsetV", "Offset V")};
}

TShaperParameterList CSetMapProjection::aGetParameters()
{
    return {poMapInput(), poVector("vecDirection", "Projection Direction", {0, 0, 0}),
            poVector("vecOrigin", "Origin", {0, 0, 0}), poVector("vecUp", "Up Direction", {0, 0, 1}),
            poToggle("bAbsoluteOrigin", "Absolute Origin", false)};
}

TShaperParameterList CSetMapRepeat::aGetParameters()
{
    return {poMapInput(), poToggle("bRepeatU", "Repeat U", false), poToggle("bRepeatV", "Repeat V", false)};
}

TShaperParameterList CSetMapRotation::aGetParameters()
{
    return {poMapInput(), poEditBox("fRotation", "Rotation")};
}

TShaperParameterList CSetMapSize::aGetParameters()
{
    auto poText = [](const char* szName, const char* szLabel)
    {
        return std::make_shared<CStringEditBoxParameter>(QLatin1String(szName), QLatin1String(szLabel),
                                                         QStringLiteral("100%"), QString(), false);
    };
    return {poMapInput(), poText("strWidth", "Width"), poText("strHeight", "Height")};
}

#define KV_MAP_SHAPER_RETURNS(Class)                                                                         \
    TShaperParameterList Class::aGetReturns()                                                                \
    {                                                                                                        \
        return aMapReturn();                                                                                 \
    }
KV_MAP_SHAPER_RETURNS(CFitMapToObject)
KV_MAP_SHAPER_RETURNS(CSetMapBlurRadius)
KV_MAP_SHAPER_RETURNS(CSetMapChannel)
KV_MAP_SHAPER_RETURNS(CSetMapEdgeFeather)
KV_MAP_SHAPER_RETURNS(CSetMapEdgeFeatherPerSide)
KV_MAP_SHAPER_RETURNS(CSetMapObjectFeather)
KV_MAP_SHAPER_RETURNS(CSetMapOffset)
KV_MAP_SHAPER_RETURNS(CSetMapProjection)
KV_MAP_SHAPER_RETURNS(CSetMapRepeat)
KV_MAP_SHAPER_RETURNS(CSetMapRotation)
KV_MAP_SHAPER_RETURNS(CSetMapSize)
#undef KV_MAP_SHAPER_RETURNS

// ---- Results ----

bool CSetMapBlurRadius::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapBlurRadius");
    return bRunOnCopy(oArguments, poRecipe, strShaper,
                      [&](CUVMap& oMap)
                      {
                          float f = 0;
                          if (!bGetWidth(oArguments, poRecipe, strShaper, "fBlurRadius", f))
                              return false;
                          oMap.SetBlurRadius(f);
                          return true;
                      });
}

bool CSetMapChannel::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapChannel");
    return bRunOnCopy(
        oArguments, poRecipe, strShaper,
        [&](CUVMap& oMap)
        {
            QString strChannel;
            bool bInvert = false;
            float fBackground = 0;
            if (!poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strChannel"),
                                              strChannel) ||
                !poRecipe->bGetBoolArgument(oArguments, strShaper, QStringLiteral("bInvert"), bInvert) ||
                !bGetWidth(oArguments, poRecipe, strShaper, "fBackgroundValue", fBackground))
                return false;
            // An unknown name selects auto without an error.
            oMap.SetSourceChannel(CUVMap::eChannelFromString(strChannel));
            oMap.SetInvert(bInvert);
            oMap.SetBackgroundValue(fBackground);
            return true;
        });
}

bool CSetMapEdgeFeather::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapEdgeFeather");
    return bRunOnCopy(
        oArguments, poRecipe, strShaper,
        [&](CUVMap& oMap)
        {
            float f = 0;
            int iSides = 0;
            if (!bGetWidth(oArguments, poRecipe, strShaper, "fEdgeFeather", f) ||
                !poRecipe->bGetIntArgument(oArguments, strShaper, QStringLiteral("iSides"), iSides, 0, 15))
                return false;
            oMap.SetEdgeFeatherPerSide((iSides & 1) ? f : 0, (iSides & 2) ? f : 0, (iSides & 4) ? f : 0,
                                       (iSides & 8) ? f : 0);
            return true;
        });
}

bool CSetMapEdgeFeatherPerSide::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                               IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapEdgeFeatherPerSide");
    return bRunOnCopy(oArguments, poRecipe, strShaper,
                      [&](CUVMap& oMap)
                      {
                          float fLeft = 0, fRight = 0, fTop = 0, fBottom = 0;
                          if (!bGetWidth(oArguments, poRecipe, strShaper, "fLeft", fLeft) ||
                              !bGetWidth(oArguments, poRecipe, strShaper, "fRight", fRight) ||
                              !bGetWidth(oArguments, poRecipe, strShaper, "fTop", fTop) ||
                              !bGetWidth(oArguments, poRecipe, strShaper, "fBottom", fBottom))
                              return false;
                          oMap.SetEdgeFeatherPerSide(fLeft, fRight, fTop, fBottom);
                          return true;
                      });
}

bool CSetMapObjectFeather::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                          IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapObjectFeather");
    return bRunOnCopy(oArguments, poRecipe, strShaper,
                      [&](CUVMap& oMap)
                      {
                          float f = 0;
                          if (!bGetWidth(oArguments, poRecipe, strShaper, "fObjectFeather", f))
                              return false;
                          oMap.SetObjectFeather(f);
                          return true;
                      });
}

bool CSetMapOffset::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapOffset");
    return bRunOnCopy(oArguments, poRecipe, strShaper,
                      [&](CUVMap& oMap)
                      {
                          float fU = 0, fV = 0;
                          if (!poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fOffsetU"),
                                                           fU, -fHuge, fHuge) ||
                              !poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fOffsetV"),
                                                           fV, -fHuge, fHuge))
                              return false;
                          oMap.SetOffset(fU, fV);
                          return true;
                      });
}

bool CSetMapProjection::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapProjection");
    return bRunOnCopy(
        oArguments, poRecipe, strShaper,
        [&](CUVMap& oMap)
        {
            TY3Vector<float> vecDirection, vecOrigin, vecUp;
            bool bAbsolute = false;
            if (!poRecipe->bGetVectorArgument(oArguments, strShaper, QStringLiteral("vecDirection"),
                                              vecDirection) ||
                !poRecipe->bGetVectorArgument(oArguments, strShaper, QStringLiteral("vecOrigin"),
                                              vecOrigin) ||
                !poRecipe->bGetVectorArgument(oArguments, strShaper, QStringLiteral("vecUp"), vecUp) ||
                !poRecipe->bGetBoolArgument(oArguments, strShaper, QStringLiteral("bAbsoluteOrigin"),
                                            bAbsolute))
                return false;
            oMap.SetDirection(vecDirection);
            oMap.SetOrigin(vecOrigin, bAbsolute);
            oMap.SetUpVector(vecUp);
            return true;
        });
}

bool CSetMapRepeat::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapRepeat");
    return bRunOnCopy(
        oArguments, poRecipe, strShaper,
        [&](CUVMap& oMap)
        {
            bool bU = false, bV = false;
            if (!poRecipe->bGetBoolArgument(oArguments, strShaper, QStringLiteral("bRepeatU"), bU) ||
                !poRecipe->bGetBoolArgument(oArguments, strShaper, QStringLiteral("bRepeatV"), bV))
                return false;
            oMap.SetRepeat(bU, bV);
            return true;
        });
}

bool CSetMapRotation::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapRotation");
    return bRunOnCopy(oArguments, poRecipe, strShaper,
                      [&](CUVMap& oMap)
                      {
                          float f = 0;
                          if (!poRecipe->bGetFloatArgument(oArguments, strShaper, QStringLiteral("fRotation"),
                                                           f, -fHuge, fHuge))
                              return false;
                          oMap.SetRotation(f);
                          return true;
                      });
}

bool CSetMapSize::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress*)
{
    const QString strShaper = QStringLiteral("SetMapSize");
    return bRunOnCopy(
        oArguments, poRecipe, strShaper,
        [&](CUVMap& oMap)
        {
            QString strWidth, strHeight;
            if (!poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strWidth"), strWidth) ||
                !poRecipe->bGetStringArgument(oArguments, strShaper, QStringLiteral("strHeight"), strHeight))
                return false;
            TY2Vector<float> vecSize;
            bool bWidthPercent = false, bHeightPercent = false;
            if (!bParseSize(strWidth, vecSize.x, bWidthPercent))
            {
                YSetError(YTr("SetMapSize: invalid value for parameter 'strWidth'."));
                return false;
            }
            if (!bParseSize(strHeight, vecSize.y, bHeightPercent))
            {
                YSetError(YTr("SetMapSize: invalid value for parameter 'strHeight'."));
                return false;
            }
            oMap.SetSize(vecSize, bWidthPercent, bHeightPercent);
            return true;
        });
}

// ---- Descriptions ----

QString CFitMapToObject::strDescription()
{
    return YTr("Fits the image map `mapInput` to the specified reference object `op`.\n"
               "`mapInput` - the image map to be fitted\n"
               "`op` - reference object");
}

QString CSetMapBlurRadius::strDescription()
{
    return YTr("Returns a copy of `mapInput` with the blur radius set to the specified value.\n"
               "`mapInput` - the source image map\n"
               "`fBlurRadius` - blur radius in mm");
}

QString CSetMapChannel::strDescription()
{
    return YTr(
        "Sets the channel mapping of the image map `mapInput`.\n"
        "`mapInput` - the image map to be modified\n"
        "`strChannel` - the channel to be used to determine the map's value. Possible choices are "
        "'luma', 'red', 'green', 'blue', 'alpha' and 'auto'.\n"
        "`bInvert` - whether the image map should be inverted, i.e. white interpreted as zero and black "
        "as one.\n"
        "`fBackgroundValue` - the value returned by the map outside of the image area. Default is zero.");
}

QString CSetMapEdgeFeather::strDescription()
{
    return YTr("Returns a copy of `mapInput` with edge feather set to the specified value.\n"
               "`mapInput` - the source image map\n"
               "`fEdgeFeather` - edge feather in mm\n"
               "`iSides` - bitmask of edges to feather: Left=1, Right=2, Top=4, Bottom=8 (all=15)");
}

QString CSetMapEdgeFeatherPerSide::strDescription()
{
    return YTr("Returns a copy of `mapInput` with per-side image-rect edge feather widths.\n"
               "`mapInput` - the source image map\n"
               "`fLeft`, `fRight`, `fTop`, `fBottom` - feather width on each side, in mm. A value of 0 keeps "
               "that side sharp.");
}

QString CSetMapObjectFeather::strDescription()
{
    return YTr("Returns a copy of `mapInput` with object-silhouette feather set to the specified value.\n"
               "`mapInput` - the source image map\n"
               "`fObjectFeather` - distance over which the projection fades around the object's silhouette "
               "boundary, in mm");
}

QString CSetMapOffset::strDescription()
{
    return YTr("Sets the offset of the input image map in the U and/or V direction.\n"
               "`mapInput` - the image map to be modified\n"
               "`fOffsetU` - offset in the U direction, as a fraction or multiple of the image map's width\n"
               "`fOffsetV` - offset in the V direction, as a fraction or multiple of the image map's height");
}

QString CSetMapProjection::strDescription()
{
    return YTr(
        "Projects the image map `mapInput` in the specified direction, with an optional origin and 'up' "
        "vector.\n"
        "`mapInput` - the image map to be projected\n"
        "`vecDirection` - projection direction\n"
        "`vecOrigin` - (optional) location of the map's bottom left corner (UV coordinate origin) in "
        "world coordinates\n"
        "`vecUp` - (optional) direction of the map's vertical (V) axis\n"
        "`bAbsoluteOrigin` (optional) if true, the given origin is treated as absolute, in world "
        "coordinates. If false, it's an offset to the origin determined by fitting to an object.");
}

QString CSetMapRepeat::strDescription()
{
    return YTr("Enables the repeating of the input image map in the U and/or V direction.\n"
               "`mapInput` - the image map to be modified\n"
               "`bU` - enable repeating in the U direction\n"
               "`bV` - enable repeating in the V direction");
}

QString CSetMapRotation::strDescription()
{
    return YTr("Sets the rotation of the input image map around the projection direction.\n"
               "This rotation is applied after the map's projection coordinate system has been established "
               "based on the direction and 'up' vectors.`mapInput` - the image map to be modified\n"
               "`fRotation` - rotation angle in degrees");
}

QString CSetMapSize::strDescription()
{
    return YTr("Sets the size of the image map `mapInput` to the specified absolute or relative values.\n"
               "If either or both of the dimensions are in percent, they will be relative to the target "
               "object, or reference object if the map is fitted to one.`mapInput` - the image map to be "
               "modified\n"
               "`strWidth` - the width of the image map in either units or percent (with % postfix)\n"
               "`strHeight` - the height of the image map in either units or percent");
}

} // namespace Kv
