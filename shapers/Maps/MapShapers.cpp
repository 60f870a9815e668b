/*
 * Supplies what sets the map shapers apart: their registration, their descriptions and, for the
 * setters, the bChange step. TMapSetter::bRun calls bChange with a fresh copy of the input map, so
 * the code here may write to oMap freely, and returning false drops that copy. The fit shaper has
 * its own bRun and gets only its return list, type restrictions and description here. Each
 * description ends with strParameterLines(), so parameter texts are kept with the parameters.
 */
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

// A new setter needs its own line here, because the shared template TMapSetter registers nothing
// by itself.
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

// One map, matching the index 0 that CFitMapToObject::bRun assigns.
TShaperParameterList aMapReturn()
{
    return {std::make_shared<CMapParameter>(QString())};
}

// A size text: a number in units, or followed by "%" (blanks allowed before it) a percentage.
bool bParseSize(const QString& strText, float& fValue, bool& bPercent)
{
    QString str = strText;
    // The sign must be the last character. "50 %" is cut to "50 ", trimmed to "50" and ends as 0.5
    // with bPercent true; "12.5" stays 12.5 with bPercent false.
    bPercent = str.endsWith(QLatin1Char('%'));
    if (bPercent)
    {
        str.chop(1);
        str = str.trimmed();
    }
    bool bOk = false;
    // An empty text or a lone "%" fails here as well. bPercent has been written by then, so
    // callers must go by the return value and not by the outputs.
    fValue = str.toFloat(&bOk);
    if (!bOk)
        return false;
    // Percentages leave as fractions, "100%" as 1.0, and bPercent is what tells such a 1.0 from
    // one unit.
    if (bPercent)
        fValue *= 0.01f;
    return true;
}

} // namespace

// ---- Parameters and returns ----

void CFitMapToObject::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    // The list is addressed by position, with "op" second, so a shorter list is left as it is.
    if (apoParameters.size() < 2)
        return;
    // These are the types that the switch in bRun handles; its default branch rejects any other.
    // Keep the two in step when adding a type.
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
    // Invert and background value are written along with the channel on every run, so arguments
    // left at their defaults are applied too.
    oMap.SetInvert(oCall[m_bInvert]);
    oMap.SetBackgroundValue(oCall[m_fBackgroundValue]);
    return true;
}

bool CSetMapEdgeFeather::bChange(const CCall& oCall, CUVMap& oMap)
{
    const float f = oCall[m_fEdgeFeather];
    const int iSides = oCall[m_iSides];
    // Each bit selects the common width or 0. With iSides = 5 and a width of 0.1, left and top get
    // 0.1 while right and bottom get 0. A side whose bit is clear is thus passed as 0 and doesn't
    // keep an earlier width.
    oMap.SetEdgeFeatherPerSide((iSides & 1) ? f : 0, (iSides & 2) ? f : 0, (iSides & 4) ? f : 0,
                               (iSides & 8) ? f : 0);
    return true;
}

bool CSetMapEdgeFeatherPerSide::bChange(const CCall& oCall, CUVMap& oMap)
{
    // The four widths are passed in the order left, right, top, bottom, the same order as the bits
    // of SetMapEdgeFeather.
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
    // The flag travels with the origin because it decides how the three coordinates are read: as a
    // world position or as a shift of the fitted origin.
    oMap.SetOrigin(oCall[m_vecOrigin], oCall[m_bAbsoluteOrigin]);
    oMap.SetUpVector(oCall[m_vecUp]);
    return true;
}

bool CSetMapRepeat::bChange(const CCall& oCall, CUVMap& oMap)
{
    // Both directions are passed each time, so asking for U alone also passes false for V.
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
    // Each dimension has its own flag, so units and percent can be mixed: width "50%" and height
    // "30" give (0.5, 30) with true and false.
    bool bWidthPercent = false, bHeightPercent = false;
    if (!bParseSize(oCall[m_strWidth], vecSize.x, bWidthPercent))
    {
        // The error is set before returning false, as TMapSetter::bRun adds no message of its own.
        YSetError(YTr("SetMapSize: invalid value for parameter 'strWidth'."));
        return false;
    }
    if (!bParseSize(oCall[m_strHeight], vecSize.y, bHeightPercent))
    {
        YSetError(YTr("SetMapSize: invalid value for parameter 'strHeight'."));
        return false;
    }
    // Reached only when both texts were parsed, so a bad height never leaves a map with just its
    // width changed.
    oMap.SetSize(vecSize, bWidthPercent, bHeightPercent);
    return true;
}

QString CFitMapToObject::strDescription()
{
    return YTr("Fits the image map `mapInput` to the specified reference object `op`.") + strParameterLines();
}

QString CSetMapBlurRadius::strDescription()
{
    return YTr("Returns a copy of `mapInput` with the blur radius set to the specified value.") +
           strParameterLines();
}

QString CSetMapChannel::strDescription()
{
    return YTr("Sets the channel mapping of the image map `mapInput`.") + strParameterLines();
}

QString CSetMapEdgeFeather::strDescription()
{
    return YTr("Returns a copy of `mapInput` with edge feather set to the specified value.") +
           strParameterLines();
}

QString CSetMapEdgeFeatherPerSide::strDescription()
{
    return YTr("Returns a copy of `mapInput` with per-side image-rect edge feather widths.") +
           strParameterLines();
}

QString CSetMapObjectFeather::strDescription()
{
    return YTr("Returns a copy of `mapInput` with object-silhouette feather set to the specified value.") +
           strParameterLines();
}

QString CSetMapOffset::strDescription()
{
    return YTr("Sets the offset of the input image map in the U and/or V direction.") + strParameterLines();
}

QString CSetMapProjection::strDescription()
{
    return YTr("Projects the image map `mapInput` in the specified direction, with an optional origin and "
               "'up' vector.") +
           strParameterLines();
}

QString CSetMapRepeat::strDescription()
{
    return YTr("Enables the repeating of the input image map in the U and/or V direction.") +
           strParameterLines();
}

QString CSetMapRotation::strDescription()
{
    // The text ends without a line break, since the constructor uses oRunOnInputLine() to let the
    // input's line follow the last sentence directly.
    return YTr("Sets the rotation of the input image map around the projection direction.\nThis rotation is "
               "applied after the map's projection coordinate system has been established based on the "
               "direction and 'up' vectors.") +
           strParameterLines();
}

QString CSetMapSize::strDescription()
{
    return YTr("Sets the size of the image map `mapInput` to the specified absolute or relative values.\nIf "
               "either or both of the dimensions are in percent, they will be relative to the target object, "
               "or reference object if the map is fitted to one.") +
           strParameterLines();
}

} // namespace Kv
