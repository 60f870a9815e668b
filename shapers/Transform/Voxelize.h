#pragma once

// The voxelize filter: turns a geometry object (an assembly, a lattice or an oriented point
// cloud) into a density field placed like the object, taking an earlier voxelization of the
// same geometry at the same voxel size from the operand cache when it still holds one.

#include "Framework/TypedParameters.h"

namespace Kv
{

class CVoxelize : public TTypedShaper<CVoxelize>
{
public:
    EAttributeTag eTag() override { return ATTRIBUTE_TAG_MODIFIER; }
    TShaperParameterList aGetReturns() override;
    QString strDescription() override;

protected:
    // Stores the density instance as result 0.
    bool bRun(const CCall& oCall, IYActionProgress* poProgress) override;

private:
    TParam<CGeometryInstance> m_poGeometry{this, SGeometryInput{QStringLiteral("geoInput")}};
};

} // namespace Kv
