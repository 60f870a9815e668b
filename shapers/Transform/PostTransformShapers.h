#pragma once

// The post-transformation shapers: each sets the post offset or post Z rotation of a
// duplicate of one object (a geometry instance or a density), the transform that the
// shapers combining voxelized objects apply after voxelization.

#include "Transform/TransformShapers.h"

namespace Kv
{

// The one input of the family: placed geometry or a density (maps and values pass the type
// restriction only from apps, and are refused here), with its description line.
#define KV_POST_TRANSFORM_INPUT(szDocLine)                                                                   \
    TParam<CGeometryInstance> m_poInput{                                                                     \
        this,                                                                                                \
        SOperandInput{QStringLiteral("opInput"),                                                             \
                      QStringLiteral("Incompatible argument type for parameter 'opInput'"), true},           \
        SDocLine{YTr(szDocLine)}};
#define KV_POST_TRANSFORM_OBJECT_INPUT                                                                       \
    KV_POST_TRANSFORM_INPUT("the input object, which can be a geometry instance or a density field.")

class CSetPostRotation : public TTypedShaper<CSetPostRotation>
{
    KV_TRANSFORM_SHAPER_SLOTS_TAGGED(ATTRIBUTE_TAG_NONE)
    KV_POST_TRANSFORM_INPUT("the input operand.")
    // Degrees, rounded to quarter turns where applied.
    TParam<float> m_fRotation{
        this,
        SFloatEdit{QStringLiteral("fZRotation"), QStringLiteral("Z Rotation"), 0.0f, 1, QString(),
                   -2147483648.0f, 2147483648.0f},
        SDocLine{
            YTr("rotation around the Z axis, which will be rounded to the nearest 90-degree increment.")}};
};

class CSetPostTranslation : public TTypedShaper<CSetPostTranslation>
{
    KV_TRANSFORM_SHAPER_SLOTS
    KV_POST_TRANSFORM_OBJECT_INPUT
    TParam<TY3Vector<float>> m_vecPosition{
        this, SVector{QStringLiteral("vecPosition"), QStringLiteral("Position"), QString(), {0, 0, 0}},
        SDocLine{YTr("the new post-voxelization translation.")}};
};

class CPostCenter : public TTypedShaper<CPostCenter>
{
    KV_TRANSFORM_SHAPER_SLOTS
    KV_POST_TRANSFORM_OBJECT_INPUT
};

class CPostAutoZPosition : public TTypedShaper<CPostAutoZPosition>
{
    KV_TRANSFORM_SHAPER_SLOTS
    KV_POST_TRANSFORM_OBJECT_INPUT
};

#undef KV_POST_TRANSFORM_OBJECT_INPUT
#undef KV_POST_TRANSFORM_INPUT

} // namespace Kv
