#pragma once

// The post-transformation shapers: each sets the post offset or post Z rotation of a
// duplicate of one object (a geometry instance or a density), the transform that the
// shapers combining voxelized objects apply after voxelization.

#include "Transform/TransformShapers.h"

namespace Kv
{

// The one input of the family: placed geometry or a density (maps and values pass the type
// restriction only from apps, and are refused here).
#define KV_POST_TRANSFORM_INPUT                                                                              \
    TParam<CGeometryInstance> m_poInput{                                                                     \
        this, SOperandInput{QStringLiteral("opInput"),                                                       \
                            QStringLiteral("Incompatible argument type for parameter 'opInput'"), true}};

class CSetPostRotation : public TTypedShaper<CSetPostRotation>
{
    KV_TRANSFORM_SHAPER_SLOTS_TAGGED(ATTRIBUTE_TAG_NONE)
    KV_POST_TRANSFORM_INPUT
    // Degrees, rounded to quarter turns where applied.
    TParam<float> m_fRotation{this, SFloatEdit{QStringLiteral("fZRotation"), QStringLiteral("Z Rotation"),
                                               0.0f, 1, QString(), -2147483648.0f, 2147483648.0f}};
};

class CSetPostTranslation : public TTypedShaper<CSetPostTranslation>
{
    KV_TRANSFORM_SHAPER_SLOTS
    KV_POST_TRANSFORM_INPUT
    TParam<TY3Vector<float>> m_vecPosition{
        this, SVector{QStringLiteral("vecPosition"), QStringLiteral("Position"), QString(), {0, 0, 0}}};
};

class CPostCenter : public TTypedShaper<CPostCenter>
{
    KV_TRANSFORM_SHAPER_SLOTS
    KV_POST_TRANSFORM_INPUT
};

class CPostAutoZPosition : public TTypedShaper<CPostAutoZPosition>
{
    KV_TRANSFORM_SHAPER_SLOTS
    KV_POST_TRANSFORM_INPUT
};

#undef KV_POST_TRANSFORM_INPUT

} // namespace Kv
