#pragma once

// The transform shapers: each moves, turns, scales or re-parametrises a duplicate of one
// geometry object and returns it; the input is never changed.

#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Runtime/Translation.h"

namespace Kv
{

// The slots of a typed shaper of the family, tagged as a modifier or (_TAGGED) otherwise; its
// parameters follow as members.
#define KV_TRANSFORM_SHAPER_SLOTS KV_TRANSFORM_SHAPER_SLOTS_TAGGED(ATTRIBUTE_TAG_MODIFIER)
#define KV_TRANSFORM_SHAPER_SLOTS_TAGGED(eAttributeTag)                                                      \
public:                                                                                                      \
    EAttributeTag eTag() override                                                                            \
    {                                                                                                        \
        return eAttributeTag;                                                                                \
    }                                                                                                        \
    TShaperParameterList aGetReturns() override;                                                             \
    void ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList& apoReturns)        \
        override;                                                                                            \
    QString strDescription() override;                                                                       \
                                                                                                             \
protected:                                                                                                   \
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;                                    \
                                                                                                             \
private:

class CTranslate : public TTypedShaper<CTranslate>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{
        this, SOperandInput{QStringLiteral("opInput"),
                            QStringLiteral("Incompatible argument type for parameter 'opInput'")}};
    // Rounded to whole voxels for a density.
    TParam<TY3Vector<float>> m_vecOffset{
        this, SVector{QStringLiteral("vecOffset"), QStringLiteral("Offset"), QString(), {0, 0, 0}}};
};

class CRotate : public TTypedShaper<CRotate>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
    // Degrees about X, Y and Z, added to the current orientation.
    TParam<TY3Vector<float>> m_vecEuler{
        this, SVector{QStringLiteral("vecEulerDeg"), QStringLiteral("Rotation"), QString(), {0, 0, 0}}};
    // Turns about the centre of the object's box rather than its origin.
    TParam<bool> m_bLocal{this, SToggle{QStringLiteral("bLocal"), QStringLiteral("Local"), false}};
};

class CRotateAroundAxis : public TTypedShaper<CRotateAroundAxis>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
    // Not the zero vector (the body refuses it).
    TParam<TY3Vector<float>> m_vecAxis{
        this, SVector{QStringLiteral("vecAxis"), QStringLiteral("Axis"), QString(), {0, 0, 0}}};
    // Degrees about the axis, any number (the slider shows 0 to 90).
    TParam<float> m_fAngle{this, SFloatSlider{QStringLiteral("fAngleDeg"), QStringLiteral("Rotation"), 35.0f,
                                              0.0f, 90.0f, 0, QString()}};
    TParam<bool> m_bLocal{this, SToggle{QStringLiteral("bLocal"), QStringLiteral("Local"), false}};
};

class CSetScale : public TTypedShaper<CSetScale>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")},
                                        SDocLine{YTr("the input geometry instance.")}};
    // Not zero on all three axes (the body refuses it).
    TParam<TY3Vector<float>> m_vecScale{
        this, SVector{QStringLiteral("vecScale"), QStringLiteral("Scale"), QString(), {1, 1, 1}},
        SDocLine{YTr(
            "the values the geometry instance will be scaled by in X, Y and Z directions respectively.")}};
};

class CSetPosition : public TTypedShaper<CSetPosition>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CGeometryInstance> m_poInput{this, SGeometryInput{QStringLiteral("geoInput")}};
    TParam<TY3Vector<float>> m_vecPosition{
        this, SVector{QStringLiteral("vecPosition"), QStringLiteral("Offset"), QString(), {0, 0, 0}}};
};

class CCenter : public TTypedShaper<CCenter>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CDensityInstance> m_poInput{this, SDensityInput{QStringLiteral("denInput")}};
};

class CSetBias : public TTypedShaper<CSetBias>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CAssemblyInstance> m_poInput{
        this, SAssemblyInput{QStringLiteral("asmInput")},
        SDocLine{YTr("the input assembly, for which voxelization bias should be set.")}};
    TParam<float> m_fBias{
        this, SFloatEdit{QStringLiteral("fBias"), QStringLiteral("Bias"), 0.0f, 1, QString(), -2.0f, 2.0f},
        SDocLine{YTr("new voxelization bias for the assembly.")}};
};

class CSetRadius : public TTypedShaper<CSetRadius>
{
    KV_TRANSFORM_SHAPER_SLOTS
    TParam<CLatticeInstance> m_poInput{this, SLatticeInput{QStringLiteral("latInput")}};
    // In mm, not below 0.
    TParam<float> m_fRadius{
        this, SFloatEdit{QStringLiteral("fRadius"), QStringLiteral("Radius"), 0.5f, 1, QString(), 0.0f}};
};

} // namespace Kv
