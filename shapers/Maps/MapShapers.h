/*
 * Declares the map shapers and the template that gives the setters their common course. A concrete
 * setter brings its TParam members, a description and bChange; TMapSetter brings the "mapInput"
 * parameter, the return list and the bRun that copies, changes and assigns. The fit shaper stays
 * outside the template because it has a bRun of its own that also evaluates a reference operand.
 * The TParam members declare the arguments, while the values of a run are read from the call with
 * oCall[member].
 */
#pragma once

// The map shapers: each takes a UV map "mapInput", never changes it, and returns a copy
// with one group of properties set (fitting to a reference object, blur, channel, edge and
// object feathering, offset, projection, repeat, rotation, size), so that recipes can chain
// them in front of the shapers that read maps.

#include "Framework/OperandParameters.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <cfloat>

namespace Kv
{

// Fits the map to the box of another object.
class CFitMapToObject : public TTypedShaper<CFitMapToObject>
{
public:
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;
    // Limits "op" to the operand types that bRun can fit to; the return list is left untouched.
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters,
                               TShaperParameterList& apoReturns) override;

protected:
    // Fits a copy and assigns it as result 0. It fails with an error naming the operand when "op"
    // has no current item, is of another type, or its item can't be cast to the class its type
    // calls for.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    // Copied at the start of bRun, so the fit is written to the copy and not to this map.
    TParam<CUVMap> m_poInput{this, SMapInput{QStringLiteral("mapInput")},
                             SDocLine{YTr("the image map to be fitted")}};
    // An assembly, lattice or density (its box), or a map (its fit).
    TParam<SPickedItem> m_oReference{this,
                                     SOperandItem{QStringLiteral("op"), false,
                                                  YTr("missing value for parameter 'op'."), YTr("operand '"),
                                                  YTr("' not found.")},
                                     SDocLine{YTr("reference object")}};
};

// The course of the setters: "mapInput" and the setter's own arguments bound, bChange sets
// its properties on a copy of the map, and the copy is result 0. The input is never changed.
template <class TSelf> class TMapSetter : public TTypedShaper<TSelf>
{
public:
    TShaperParameterList aGetReturns() override { return {std::make_shared<CMapParameter>(QString())}; }

protected:
    // With the input's line of the setter's description (none by default).
    explicit TMapSetter(SDocLine oInputLine = {})
        : m_poInput{this, SMapInput{QStringLiteral("mapInput")}, std::move(oInputLine)}
    {
    }

    // Final, so that a setter can't bypass the copy; bChange is the place where setters differ.
    bool bRun(const CCall& oCall, IYActionProgress*) final
    {
        // The input is held through a shared pointer that others may use too, hence a new map and
        // not a change in place.
        auto poCopy = std::make_shared<CUVMap>(*oCall[m_poInput]);
        // On failure the copy is released here and no result is assigned.
        if (!bChange(oCall, *poCopy))
            return false;
        // The copy is moved out, so poCopy must not be used after this line.
        oCall.bAssignReturn(0, std::move(poCopy), false);
        return true;
    }
    // False after YSetError.
    virtual bool bChange(const CCall& oCall, CUVMap& oMap) = 0;

    // A width or radius in mm: a slider from 0 to fMax, any value from 0 up accepted.
    static SFloatSlider oWidth(const char* szName, const char* szLabel, float fDefault, float fMax)
    {
        // The slider's end and the accepted maximum are separate: with fMax = 10 the slider stops
        // at 10, but a recipe may still pass 25. Negative values lie outside the accepted range.
        return {
            QLatin1String(szName), QLatin1String(szLabel), fDefault, 0.0f, fMax, 1, QString(), 0.0f, FLT_MAX};
    }
    // The input's line where the description has always run it on from its last sentence.
    static SDocLine oRunOnInputLine()
    {
        return SDocLine{.strText = YTr("the image map to be modified"), .bNewLine = false};
    }
    // A plain number starting at 0. Unlike oWidth it passes no limits, as offsets and angles may
    // be negative.
    static SFloatEdit oNumber(const char* szName, const char* szLabel)
    {
        return {QLatin1String(szName), QLatin1String(szLabel), 0.0f, 1, QString()};
    }
    // Like the other helpers it takes name and label as Latin-1 text, and the label doesn't go
    // through YTr.
    static SToggle oToggle(const char* szName, const char* szLabel, bool bDefault)
    {
        return {QLatin1String(szName), QLatin1String(szLabel), bDefault};
    }
    // The vector given last is the default value.
    static SVector oVector(const char* szName, const char* szLabel, const TY3Vector<float>& vec)
    {
        return {QLatin1String(szName), QLatin1String(szLabel), QString(), vec};
    }

private:
    // Private, so a setter sees only the copy handed to bChange. As a base class member it is
    // constructed before the setter's own parameters and so is bound to the shaper ahead of them.
    TParam<CUVMap> m_poInput;
};

// The slider ends at 10 mm, but larger radii are accepted.
class CSetMapBlurRadius final : public TMapSetter<CSetMapBlurRadius>
{
public:
    CSetMapBlurRadius() : TMapSetter(SDocLine{YTr("the source image map")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    TParam<float> m_fBlurRadius{this, oWidth("fBlurRadius", "Blur Radius", 0.1f, 10),
                                SDocLine{YTr("blur radius in mm")}};
};

// Sets how pixels become a value: which channel is read, whether it is inverted, and what holds
// outside the image.
class CSetMapChannel final : public TMapSetter<CSetMapChannel>
{
public:
    CSetMapChannel() : TMapSetter(SDocLine{YTr("the image map to be modified")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    // Kept as text and turned into a channel only in bChange, through CUVMap::eChannelFromString.
    TParam<QString> m_strChannel{
        this, SChannel{QStringLiteral("strChannel"), QStringLiteral("Channel"), QStringLiteral("auto")},
        SDocLine{YTr("the channel to be used to determine the map's value. Possible choices are 'luma', "
                     "'red', 'green', 'blue', 'alpha' and 'auto'.")}};
    TParam<bool> m_bInvert{
        this, oToggle("bInvert", "Invert", false),
        SDocLine{YTr(
            "whether the image map should be inverted, i.e. white interpreted as zero and black as one.")}};
    // Not a length: oWidth is used for its slider from 0 to 1. Its open upper limit applies here
    // too, so values above 1 are accepted.
    TParam<float> m_fBackgroundValue{
        this, oWidth("fBackgroundValue", "Background value", 0, 1),
        SDocLine{YTr("the value returned by the map outside of the image area. Default is zero.")}};
};

// Gives one width to a chosen set of sides. It writes the same four widths as
// SetMapEdgeFeatherPerSide, so in a chain of the two the later one decides all four sides.
class CSetMapEdgeFeather final : public TMapSetter<CSetMapEdgeFeather>
{
public:
    CSetMapEdgeFeather() : TMapSetter(SDocLine{YTr("the source image map")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    // Applied to the sides whose bit is set in m_iSides; the others get 0.
    TParam<float> m_fEdgeFeather{this, oWidth("fEdgeFeather", "Edge Feather", 0.1f, 1),
                                 SDocLine{YTr("edge feather in mm")}};
    // Bit 0 left, 1 right, 2 top, 3 bottom.
    TParam<int> m_iSides{
        this, SIntSlider{QStringLiteral("iSides"), QStringLiteral("Sides"), 15, 0, 15, QString(), 0, 15},
        SDocLine{YTr("bitmask of edges to feather: Left=1, Right=2, Top=4, Bottom=8 (all=15)")}};
};

// The counterpart of SetMapEdgeFeather for widths that differ from side to side.
class CSetMapEdgeFeatherPerSide final : public TMapSetter<CSetMapEdgeFeatherPerSide>
{
public:
    CSetMapEdgeFeatherPerSide() : TMapSetter(SDocLine{YTr("the source image map")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    // This line documents all four widths. Its text begins with the other three names, and the ",
    // " passed after it lets them continue the list that `fLeft` starts.
    TParam<float> m_fLeft{this, oWidth("fLeft", "Left", 0, 100),
                          SDocLine{YTr("`fRight`, `fTop`, `fBottom` - feather width on each side, in mm. A "
                                       "value of 0 keeps that side sharp."),
                                   QStringLiteral(", ")}};
    // Has no documentation line of its own, like the two below, because the line of m_fLeft covers
    // it. Renaming one of them means changing that text as well.
    TParam<float> m_fRight{this, oWidth("fRight", "Right", 0, 100)};
    TParam<float> m_fTop{this, oWidth("fTop", "Top", 0, 100)};
    TParam<float> m_fBottom{this, oWidth("fBottom", "Bottom", 0, 100)};
};

// Concerns the outline of the object the map is projected on, whereas the two edge feather setters
// work on the borders of the image.
class CSetMapObjectFeather final : public TMapSetter<CSetMapObjectFeather>
{
public:
    CSetMapObjectFeather() : TMapSetter(SDocLine{YTr("the source image map")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    TParam<float> m_fObjectFeather{
        this, oWidth("fObjectFeather", "Object Feather", 0, 100),
        SDocLine{
            YTr("distance over which the projection fades around the object's silhouette boundary, in mm")}};
};

// Offsets count in sizes of the map and not in mm: 0.5 in U is half the map's width, and -1 is one
// full width the other way.
class CSetMapOffset final : public TMapSetter<CSetMapOffset>
{
public:
    CSetMapOffset() : TMapSetter(SDocLine{YTr("the image map to be modified")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    TParam<float> m_fOffsetU{
        this, oNumber("fOffsetU", "Offset U"),
        SDocLine{YTr("offset in the U direction, as a fraction or multiple of the image map's width")}};
    TParam<float> m_fOffsetV{
        this, oNumber("fOffsetV", "Offset V"),
        SDocLine{YTr("offset in the V direction, as a fraction or multiple of the image map's height")}};
};

// Sets direction, origin and up vector together, so arguments left out are applied with their
// defaults.
class CSetMapProjection final : public TMapSetter<CSetMapProjection>
{
public:
    CSetMapProjection() : TMapSetter(SDocLine{YTr("the image map to be projected")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    TParam<TY3Vector<float>> m_vecDirection{this, oVector("vecDirection", "Projection Direction", {0, 0, 0}),
                                            SDocLine{YTr("projection direction")}};
    // How this is read depends on m_bAbsoluteOrigin. With false, (0, 0, 0) leaves the fitted
    // origin where it is; with true, it puts the corner at the world origin.
    TParam<TY3Vector<float>> m_vecOrigin{this, oVector("vecOrigin", "Origin", {0, 0, 0}),
                                         SDocLine{YTr("(optional) location of the map's bottom left corner "
                                                      "(UV coordinate origin) in world coordinates")}};
    // Together with the direction this sets up the projection's coordinate system, to which the
    // angle of SetMapRotation is then applied.
    TParam<TY3Vector<float>> m_vecUp{this, oVector("vecUp", "Up Direction", {0, 0, 1}),
                                     SDocLine{YTr("(optional) direction of the map's vertical (V) axis")}};
    // Declared last, but handed to the map in the same call as m_vecOrigin.
    TParam<bool> m_bAbsoluteOrigin{
        this, oToggle("bAbsoluteOrigin", "Absolute Origin", false),
        SDocLine{YTr("(optional) if true, the given origin is treated as absolute, in world coordinates. If "
                     "false, it's an offset to the origin determined by fitting to an object."),
                 QStringLiteral(" ")}};
};

// Each direction has its own toggle, and both are off by default.
class CSetMapRepeat final : public TMapSetter<CSetMapRepeat>
{
public:
    CSetMapRepeat() : TMapSetter(SDocLine{YTr("the image map to be modified")}) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    // The reference has always named these two bU and bV.
    TParam<bool> m_bRepeatU{this, oToggle("bRepeatU", "Repeat U", false),
                            SDocLine{.strText = YTr("enable repeating in the U direction"),
                                     .strShownName = QStringLiteral("bU")}};
    // The parameter itself is declared as bRepeatV; bV is just the name passed for the
    // description.
    TParam<bool> m_bRepeatV{this, oToggle("bRepeatV", "Repeat V", false),
                            SDocLine{.strText = YTr("enable repeating in the V direction"),
                                     .strShownName = QStringLiteral("bV")}};
};

// Turns the map around the projection direction, on top of the system given by direction and up
// vector.
class CSetMapRotation final : public TMapSetter<CSetMapRotation>
{
public:
    CSetMapRotation() : TMapSetter(oRunOnInputLine()) {}
    QString strDescription() override;

protected:
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    // In degrees, passed to the map as entered, with no wrapping to a single turn here.
    TParam<float> m_fRotation{this, oNumber("fRotation", "Rotation"),
                              SDocLine{YTr("rotation angle in degrees")}};
};

// Sizes in units, or followed by "%" a share of the object's.
class CSetMapSize final : public TMapSetter<CSetMapSize>
{
public:
    CSetMapSize() : TMapSetter(oRunOnInputLine()) {}
    QString strDescription() override;

protected:
    // The one setter here whose bChange can fail, since its sizes arrive as text that has to be
    // parsed.
    bool bChange(const CCall& oCall, CUVMap& oMap) override;

private:
    // Text and not a number, because of the optional "%". The default "100%" is parsed to 1.0 with
    // the percent flag set.
    TParam<QString> m_strWidth{
        this,
        SText{QStringLiteral("strWidth"), QStringLiteral("Width"), QStringLiteral("100%"), QString(), false},
        SDocLine{YTr("the width of the image map in either units or percent (with % postfix)")}};
    // Parsed independently of the width, so one may be in percent and the other in units.
    TParam<QString> m_strHeight{this,
                                SText{QStringLiteral("strHeight"), QStringLiteral("Height"),
                                      QStringLiteral("100%"), QString(), false},
                                SDocLine{YTr("the height of the image map in either units or percent")}};
};

} // namespace Kv
