#include "Maps/MapShapers.h"

#include "Framework/OperandParameters.h"
#include "Framework/ShaperRegistration.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

namespace Kv
{

namespace
{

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

TShaperParameterList aMapReturn()
{
    return {std::make_shared<CMapParameter>(QString())};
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

void CFitMapToObject::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    if (apoParameters.size() < 2)
        return;
    apoParameters[1]->astrAllowedTypes = {QStringLiteral("assembly"), QStringLiteral("lattice"),
                                          QStringLiteral("density"), QStringLiteral("map")};
}

TShaperParameterList CFitMapToObject::aGetReturns()
{
    return aMapReturn();
}

// ---- Results ----

bool CSetMapBlurRadius::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetBlurRadius(oCall[m_fBlurRadius]);
    return true;
}

bool CSetMapChannel::bChange(const CCall& oCall, CUVMap& oMap)
{
    // An unknown name selects auto without an error.
    oMap.SetSourceChannel(CUVMap::eChannelFromString(oCall[m_strChannel]));
    oMap.SetInvert(oCall[m_bInvert]);
    oMap.SetBackgroundValue(oCall[m_fBackgroundValue]);
    return true;
}

bool CSetMapEdgeFeather::bChange(const CCall& oCall, CUVMap& oMap)
{
    const float f = oCall[m_fEdgeFeather];
    const int iSides = oCall[m_iSides];
    oMap.SetEdgeFeatherPerSide((iSides & 1) ? f : 0, (iSides & 2) ? f : 0, (iSides & 4) ? f : 0,
                               (iSides & 8) ? f : 0);
    return true;
}

bool CSetMapEdgeFeatherPerSide::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetEdgeFeatherPerSide(oCall[m_fLeft], oCall[m_fRight], oCall[m_fTop], oCall[m_fBottom]);
    return true;
}

bool CSetMapObjectFeather::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetObjectFeather(oCall[m_fObjectFeather]);
    return true;
}

bool CSetMapOffset::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetOffset(oCall[m_fOffsetU], oCall[m_fOffsetV]);
    return true;
}

bool CSetMapProjection::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetDirection(oCall[m_vecDirection]);
    oMap.SetOrigin(oCall[m_vecOrigin], oCall[m_bAbsoluteOrigin]);
    oMap.SetUpVector(oCall[m_vecUp]);
    return true;
}

bool CSetMapRepeat::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetRepeat(oCall[m_bRepeatU], oCall[m_bRepeatV]);
    return true;
}

bool CSetMapRotation::bChange(const CCall& oCall, CUVMap& oMap)
{
    oMap.SetRotation(oCall[m_fRotation]);
    return true;
}

bool CSetMapSize::bChange(const CCall& oCall, CUVMap& oMap)
{
    TY2Vector<float> vecSize;
    bool bWidthPercent = false, bHeightPercent = false;
    if (!bParseSize(oCall[m_strWidth], vecSize.x, bWidthPercent))
    {
        YSetError(YTr("SetMapSize: invalid value for parameter 'strWidth'."));
        return false;
    }
    if (!bParseSize(oCall[m_strHeight], vecSize.y, bHeightPercent))
    {
        YSetError(YTr("SetMapSize: invalid value for parameter 'strHeight'."));
        return false;
    }
    oMap.SetSize(vecSize, bWidthPercent, bHeightPercent);
    return true;
}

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
