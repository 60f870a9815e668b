#pragma once

// Meshes with texture coordinates built in code: a grid over the parameter square (s, t),
// placed by a function, whose UV is (s, t) itself; the triangles wind so that the normal
// points along dP/ds x dP/dt, and the vertex normals are the surface's own. A flat plate and
// an open cylinder come ready made.

#include "GeometryInstance/AssemblyInstance.h"
#include "Math/Vector3.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include <cmath>
#include <functional>
#include <memory>

namespace TestSupport
{

using FSurface = std::function<TY3Vector<float>(double, double)>;

inline std::shared_ptr<Kv::CAssemblyInstance> poUVGrid(int nu, int nv, const FSurface& fnPlace,
                                                       const FSurface& fnNormal)
{
    auto poSolid = std::make_shared<Kv::CSolid>(uint32_t((nu + 1) * (nv + 1)), uint32_t(2 * nu * nv));
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i)
        {
            const TY3Vector<float> p = fnPlace(double(i) / nu, double(j) / nv);
            poSolid->aVertices.insert(poSolid->aVertices.end(), {p.x, p.y, p.z});
            poSolid->aVertexNormals.push_back(fnNormal(double(i) / nu, double(j) / nv));
        }
    auto fnCorner = [&](int i, int j)
    {
        poSolid->aTriangles.push_back(uint32_t(j * (nu + 1) + i));
        poSolid->aTriangleUVs.insert(poSolid->aTriangleUVs.end(), {float(i) / float(nu), float(j) / float(nv)});
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
        {
            fnCorner(i, j), fnCorner(i + 1, j), fnCorner(i + 1, j + 1);
            fnCorner(i, j), fnCorner(i + 1, j + 1), fnCorner(i, j + 1);
        }
    poSolid->aTriangleInfos.assign(poSolid->aTriangles.size() / 3, Kv::CSolid::STriangleInfo());
    poSolid->bWatertight = false;
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    return std::make_shared<Kv::CAssemblyInstance>(poAssembly);
}

// The plate [0, fWidth] x [0, fDepth] at height fZ, normal +z.
inline std::shared_ptr<Kv::CAssemblyInstance> poUVPlate(float fWidth, float fDepth, float fZ = 0, int n = 8)
{
    return poUVGrid(
        n, n, [=](double s, double t) { return TY3Vector<float>(float(s * fWidth), float(t * fDepth), fZ); },
        [](double, double) { return TY3Vector<float>(0, 0, 1); });
}

// The open cylinder of the radius about the z axis from 0 to fHeight; u runs round it from
// the x axis, v up it, normals point outwards.
inline TY3Vector<double> vecOnCylinder(double fRadius, double fHeight, double u, double v)
{
    const double a = 2 * 3.14159265358979323846 * u;
    return {fRadius * std::cos(a), fRadius * std::sin(a), fHeight * v};
}

inline std::shared_ptr<Kv::CAssemblyInstance> poUVCylinder(float fRadius, float fHeight, int nAround, int nUp)
{
    return poUVGrid(
        nAround, nUp, [=](double s, double t) { return TY3Vector<float>(vecOnCylinder(fRadius, fHeight, s, t)); },
        [](double s, double) { return TY3Vector<float>(vecOnCylinder(1, 0, s, 0)); });
}

} // namespace TestSupport
