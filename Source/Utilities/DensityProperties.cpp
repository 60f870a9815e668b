#include "Utilities/DensityProperties.h"

#include "DensityField/FieldProperties.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{
using CProperties = CDensityField::CProperties;
}

double DensityProperties_dVolume(void* hProperties)
{
    return tCallOn<CProperties>("DensityProperties_dVolume", hProperties, 0.0,
                                [](CProperties& o) { return o.dVolume(); });
}

double DensityProperties_dIsosurfaceArea(void* hProperties)
{
    return tCallOn<CProperties>("DensityProperties_dIsosurfaceArea", hProperties, 0.0,
                                [](CProperties& o) { return o.dIsosurfaceArea(); });
}

double DensityProperties_dFootprintArea(void* hProperties)
{
    return tCallOn<CProperties>("DensityProperties_dFootprintArea", hProperties, 0.0,
                                [](CProperties& o) { return o.dFootprintArea(); });
}

int64_t DensityProperties_lnUniformMeshTriangles(void* hProperties)
{
    return tCallOn<CProperties>("DensityProperties_lnUniformMeshTriangles", hProperties, int64_t(0),
                                [](CProperties& o) { return int64_t(o.lnUniformMeshTriangles()); });
}

TY3Vector<double> DensityProperties_vecCenterOfMass(void* hProperties)
{
    return tCallOn<CProperties>("DensityProperties_vecCenterOfMass", hProperties, TY3Vector<double>(0, 0, 0),
                                [](CProperties& o) { return o.vecCenterOfMass(); });
}
