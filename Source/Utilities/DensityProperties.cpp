/*
 * Forwards reads of a measured field's figures from the flat interface to the CProperties object
 * behind a handle. Each body passes the handle and a zero result to tCallOn, which runs a small
 * lambda on the object; nothing is computed or cached here.
 */
#include "Utilities/DensityProperties.h"

#include "DensityField/FieldProperties.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace DensityPropertiesBodies
{
namespace
{
using CProperties = CDensityField::CProperties;
}

namespace
{

double dVolume(const char* szExport, void* hProperties)
{
    return tCallOn<CProperties>(szExport, hProperties, 0.0, [](CProperties& o) { return o.dVolume(); });
}

double dIsosurfaceArea(const char* szExport, void* hProperties)
{
    return tCallOn<CProperties>(szExport, hProperties, 0.0,
                                [](CProperties& o) { return o.dIsosurfaceArea(); });
}

double dFootprintArea(const char* szExport, void* hProperties)
{
    return tCallOn<CProperties>(szExport, hProperties, 0.0,
                                [](CProperties& o) { return o.dFootprintArea(); });
}

// The cast fixes the result at 64 bits, whatever integer type the object's own method returns.
int64_t lnUniformMeshTriangles(const char* szExport, void* hProperties)
{
    return tCallOn<CProperties>(szExport, hProperties, int64_t(0),
                                [](CProperties& o) { return int64_t(o.lnUniformMeshTriangles()); });
}

// The zero passed here is the origin, which can also be a genuine centre of mass.
TY3Vector<double> vecCenterOfMass(const char* szExport, void* hProperties)
{
    return tCallOn<CProperties>(szExport, hProperties, TY3Vector<double>(0, 0, 0),
                                [](CProperties& o) { return o.vecCenterOfMass(); });
}

} // namespace
} // namespace DensityPropertiesBodies

// FlatDefine.inc works from these two macros, so they and the bodies above must come before its
// include.
#define KV_FLAT_LIST "Utilities/DensityPropertiesExports.inc"
#define KV_FLAT_BODIES DensityPropertiesBodies
#include "Utilities/FlatDefine.inc"
