#pragma once

// Smooth test solids for the shell shapers (cylinders along any axis, spheres) at two
// voxels per millimetre, a shaper call as a recipe step makes it, and closed-form checks.

#include "innercore/DensityField/ShapeFields.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace ShellTest
{

using V3 = TY3Vector<float>;

constexpr float fVpu = 2.0f;
constexpr float fVs = 1.0f / fVpu;

// A field over +-64 mm whose density ramps over four voxels across the surface of the
// signed distance fnInside (mm, positive inside), painted over the box [lo, hi] (mm).
inline std::shared_ptr<Kv::CDensityField> poSmoothField(const std::function<float(const V3&)>& fnInside, V3 lo,
                                                        V3 hi)
{
    auto po = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({-128, -128, -128}, {128, 128, 128}),
                                                  Kv::CVoxelSize(fVpu));
    po->Clear(0);
    const auto fnVoxel = [](float f) { return int(std::floor(f * fVpu)); };
    ShapeFields::Paint(*po,
                       {{fnVoxel(lo.x) - 4, fnVoxel(lo.y) - 4, fnVoxel(lo.z) - 4},
                        {fnVoxel(hi.x) + 5, fnVoxel(hi.y) + 5, fnVoxel(hi.z) + 5}},
                       [&](int x, int y, int z, unsigned short)
                       {
                           const V3 p((float(x) + 0.5f) * fVs, (float(y) + 0.5f) * fVs, (float(z) + 0.5f) * fVs);
                           const float f = std::clamp(0.5f + fnInside(p) / (4 * fVs), 0.0f, 1.0f);
                           return static_cast<unsigned short>(std::lround(f * 65535));
                       });
    po->Simplify(nullptr, false);
    return po;
}

// The distance of p from the axis a through (cx, cy) of the slice plane, and p's axial
// coordinate.
inline float fRho(const V3& p, int a, float cx = 0, float cy = 0)
{
    const float x = p[(a + 1) % 3] - cx, y = p[(a + 2) % 3] - cy;
    return std::sqrt(x * x + y * y);
}

// An upright cylinder of radius r around axis a through (cx, cy), from z0 to z1 along it.
inline std::shared_ptr<Kv::CDensityField> poCylinder(int a, float r, float z0, float z1, float cx = 0, float cy = 0)
{
    V3 lo, hi;
    lo[a] = z0;
    hi[a] = z1;
    lo[(a + 1) % 3] = cx - r;
    hi[(a + 1) % 3] = cx + r;
    lo[(a + 2) % 3] = cy - r;
    hi[(a + 2) % 3] = cy + r;
    return poSmoothField([=](const V3& p) { return std::min({r - fRho(p, a, cx, cy), p[a] - z0, z1 - p[a]}); },
                         lo, hi);
}

inline std::shared_ptr<Kv::CDensityField> poSphere(float r)
{
    return poSmoothField([=](const V3& p) { return r - p.rLength(); }, V3(-r, -r, -r), V3(r, r, r));
}

// One shaper call as a recipe step makes it: a variable per argument, objects stored in the
// recipe under their own names, results under "__out0" and "__out1".
struct SShellCall
{
    Kv::CRecipe oRecipe;
    YEnvironment oArguments;

    // The recipe's voxel size, which voxelization inside a shaper takes.
    explicit SShellCall(float fRecipeVpu = fVpu) : oRecipe(QString(), fRecipeVpu)
    {
        oArguments.poVariable(QStringLiteral("__return0"), true)->SetValue(QStringLiteral("__out0"), false);
        oArguments.poVariable(QStringLiteral("__return1"), true)->SetValue(QStringLiteral("__out1"), false);
        // The footprint parameters' defaults.
        Arg("fUpperAngleThreshold", 35).Arg("fLowerAngleThreshold", 25);
        Arg("strAxis", QStringLiteral("Z")).Arg("strSeamDirection", QStringLiteral("X+"));
        YClearThreadError();
    }
    SShellCall& Arg(const char* szName, const QString& strValue)
    {
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(strValue, false);
        return *this;
    }
    SShellCall& Arg(const char* szName, double d) { return Arg(szName, QString::number(d, 'g', 17)); }
    SShellCall& Object(const char* szName, std::shared_ptr<Kv::CGeometryInstance> po)
    {
        const QString strKey = QStringLiteral("__in_") + QLatin1String(szName);
        oRecipe.m_oStoredOperands[strKey] = std::make_shared<Kv::CGeometryOperand>(po);
        return Arg(szName, strKey);
    }
    SShellCall& Field(const char* szName, std::shared_ptr<Kv::CDensityField> po)
    {
        return Object(szName, std::make_shared<Kv::CDensityInstance>(po, nullptr));
    }
    bool bRun(Kv::IFilter& oShaper) { return oShaper.bProduceResult(oArguments, &oRecipe, nullptr); }
    template <class T> std::shared_ptr<T> poOut(int i = 0) const
    {
        std::shared_ptr<Kv::IOperand> po = oRecipe.poFindOperand(QStringLiteral("__out") + QString::number(i));
        return po && !po->m_apoItems.empty() ? std::dynamic_pointer_cast<T>(po->m_apoItems.front()) : nullptr;
    }
};

// Sum of the densities of the field as volume (mm^3).
inline double dVolume(const Kv::CDensityField& o)
{
    double dSum = 0;
    const TYIntegerBox<int> w = o.oDataWindow();
    std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
    for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
    {
        poSlice = o.oGetSlice(z, poSlice, false);
        for (int y = poSlice->m_rc.vecMin.y; y < poSlice->m_rc.vecMax.y; ++y)
        {
            const unsigned short* p = poSlice->ptRow(y);
            for (int x = 0; x < poSlice->iWidth(); ++x)
                dSum += p[x];
        }
    }
    return dSum / 65535.0 * double(fVs) * fVs * fVs;
}

} // namespace ShellTest
