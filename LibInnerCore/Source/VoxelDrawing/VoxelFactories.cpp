/*
 * Builds density fields for a cube, a cylinder, a drill hole and a torus from sizes given in
 * units. Each factory scales its sizes by voxels per unit into an integer box, asks poNewField for
 * a field over that box, draws, and passes the field with a success flag to poFinish. The first
 * three shapes use the field's own drawing calls, which take unscaled units, while the torus is
 * computed voxel by voxel on the thread pool. A null result means that no field could be made or
 * that drawing failed.
 */
#include "VoxelDrawing/VoxelFactories.h"

#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>

namespace Kv
{

namespace
{
// round() with halves away from zero, held inside the range a sane window can have.
int iRoundVoxels(double d)
{
    // Without this bound the cast of lround's result to int could overflow. NaN fails d < 0 and so
    // becomes +1000000000, as +infinity does.
    if (!std::isfinite(d) || std::fabs(d) > 1e9)
        return d < 0 ? -1000000000 : 1000000000;
    return int(std::lround(d));
}

// A field over the box, or empty with the reason reported.
std::shared_ptr<CDensityField> poNewField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize,
                                          const char* pszName)
{
    // The test runs on the box widened to bricks and comes before the allocation, so a refused
    // size never reaches make_shared.
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oBox)))
        return nullptr;
    try
    {
        return std::make_shared<CDensityField>(oBox, oVoxelSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QString::fromLatin1(pszName) + QStringLiteral(": Out of memory"));
        return nullptr;
    }
}

// Takes the drawing result as a flag: on false the partly drawn field is dropped and the failure
// is reported as lack of memory, otherwise the field is simplified before it is handed out.
std::shared_ptr<CDensityField> poFinish(std::shared_ptr<CDensityField> poField, bool bDrawn,
                                        const char* pszName)
{
    if (!bDrawn)
    {
        YSetError(QString::fromLatin1(pszName) + QStringLiteral(": Out of memory"));
        return nullptr;
    }
    poField->Simplify(nullptr, true);
    return poField;
}
} // namespace

std::shared_ptr<CDensityField> oCreateCube(float x, float y, float z, const CVoxelSize& oVoxelSize)
{
    const float vpu = oVoxelSize.m_fVoxelsPerUnit;
    // The box starts at the origin and is not centred: x = 2.5 at 10 voxels per unit gives 0 to
    // 25.
    const TYIntegerBox<int> oBox({0, 0, 0}, {iRoundVoxels(double(x) * vpu), iRoundVoxels(double(y) * vpu),
                                             iRoundVoxels(double(z) * vpu)});
    auto poField = poNewField(oBox, oVoxelSize, "CreateCube");
    if (!poField)
        return nullptr;
    return poFinish(poField, poField->AxisAlignedBox(oBox, BOOLEAN_UNION, true), "CreateCube");
}

std::shared_ptr<CDensityField> oCreateCylinder(float fRadius, float fHeight, const CVoxelSize& oVoxelSize)
{
    const float vpu = oVoxelSize.m_fVoxelsPerUnit;
    // The box is in voxels and centred on the z axis, with its base at z = 0.
    const int n = iRoundVoxels(double(fRadius) * vpu);
    auto poField = poNewField(TYIntegerBox<int>({-n, -n, 0}, {n, n, iRoundVoxels(double(fHeight) * vpu)}),
                              oVoxelSize, "CreateCylinder");
    if (!poField)
        return nullptr;
    const bool bOk =
        poField->ConeSegment(TY3Vector<float>(0, 0, 0), fRadius, false, TY3Vector<float>(0, 0, fHeight),
                             fRadius, false, BOOLEAN_UNION, true);
    return poFinish(poField, bOk, "CreateCylinder");
}

std::shared_ptr<CDensityField> oCreateDrillHole(float fRadius, float fDepth, float fTipAngle,
                                                const CVoxelSize& oVoxelSize)
{
    // Angles outside 0..180 are reported and drawn with a flat bottom.
    float h = 0;
    // The tip is a cone of height radius / tan(half the angle): radius 3 at 90 degrees gives about
    // 3. At 180 degrees the tangent has no finite value, so h stays 0.
    if (fTipAngle < 0)
        YSetError("Angle input cannot be negative.");
    else if (fTipAngle > 180)
        YSetError("Angle input cannot be larger than 180 degrees.");
    else if (std::fabs(180 - fTipAngle) >= 1e-6f)
        h = fRadius / std::tan(fTipAngle * float(M_PI) / 180.0f * 0.5f);
    const float vpu = oVoxelSize.m_fVoxelsPerUnit;
    const int n = iRoundVoxels(double(fRadius) * vpu);
    // A tip angle near 0 makes an endless tip, which no window can hold.
    auto poField =
        poNewField(TYIntegerBox<int>({-n, -n, 0}, {n, n, iRoundVoxels((double(h) + fDepth) * vpu)}),
                   oVoxelSize, "CreateDrillHole");
    if (!poField)
        return nullptr;
    // The tip widens from a point at z = 0 to the full radius at z = h, and the shaft continues
    // from there. The depth therefore excludes the tip: h = 3 and depth 10 end at z = 13.
    bool bOk = poField->ConeSegment(TY3Vector<float>(0, 0, 0), 0, false, TY3Vector<float>(0, 0, h), fRadius,
                                    false, BOOLEAN_UNION, true);
    // The shaft is skipped when the tip has already failed.
    bOk =
        bOk && poField->ConeSegment(TY3Vector<float>(0, 0, h), fRadius, false,
                                    TY3Vector<float>(0, 0, h + fDepth), fRadius, false, BOOLEAN_UNION, true);
    return poFinish(poField, bOk, "CreateDrillHole");
}

// Computes only voxels with x, y and z at or above 0 and mirrors each value into the other
// octants. The radii arrive in voxels. A failed write clears *pbOk, which is never set to true
// here, so the caller must initialise it.
void CreateTorusThreadFn(const std::shared_ptr<CDensityField>& poField, const TY3IntVector<int>& vecUpper,
                         float fMajorVoxels, float fMinorVoxels, const CVoxelSize& oVoxelSize, int iFirstX,
                         int nCount, int /*iWorker*/, bool* pbOk)
{
    const double c = oVoxelSize.m_fVoxelDiagonal;
    const double s = oVoxelSize.m_fVoxelSize;
    // Density falls linearly across the surface: 32768 on it, 65535 at c or more inside, 0 at c or
    // more outside. Half of c outside gives 16384.
    const double dDensityPerUnit = 32767.5 / c;
    for (int x = iFirstX; x < iFirstX + nCount; ++x)
        for (int y = 0; y <= vecUpper.y; ++y)
            for (int z = 0; z <= vecUpper.z; ++z)
            {
                // g is the distance from the z axis and m the distance from the circle at the
                // tube's centre, both in voxels; s turns the difference to the minor radius into
                // units.
                const double g = std::sqrt(double(x) * x + double(y) * y);
                const double m = std::sqrt(double(z) * z + (g - fMajorVoxels) * (g - fMajorVoxels));
                const double dValue =
                    std::clamp((c - (m - fMinorVoxels) * s) * dDensityPerUnit + 0.5, 0.0, 65535.0);
                const TDensity tValue = (TDensity)dValue;
                // Skipping zeros relies on the field having been cleared to 0 beforehand.
                if (tValue == 0)
                    continue;
                // Bits 0, 1 and 2 of i flip x, y and z. Where a coordinate is 0, the same voxel
                // simply gets the same value again.
                for (int i = 0; i < 8; ++i)
                {
                    const TY3IntVector<int> p((i & 1) ? -x : x, (i & 2) ? -y : y, (i & 4) ? -z : z);
                    const TYIntegerBox<int>& w = poField->oDataWindow();
                    // The window's upper bounds are exclusive, so a point can fall outside while
                    // its mirror image is still inside.
                    if (p.x < w.vecMin.x || p.x >= w.vecMax.x || p.y < w.vecMin.y || p.y >= w.vecMax.y ||
                        p.z < w.vecMin.z || p.z >= w.vecMax.z)
                        continue;
                    if (!poField->bSetValue(p, tValue) && pbOk)
                        *pbOk = false;
                }
            }
}

std::shared_ptr<CDensityField> oCreateTorus(float fMajorRadius, float fMinorRadius,
                                            const CVoxelSize& oVoxelSize)
{
    const double vpu = oVoxelSize.m_fVoxelsPerUnit;
    // The two extra voxels leave room for densities that fade out beyond the nominal surface.
    // Radii 5 and 1 at 10 voxels per unit give 62 here and 12 for nZ.
    const int nXY = iRoundVoxels((double(fMajorRadius) + fMinorRadius) * vpu) + 2;
    const int nZ = iRoundVoxels(double(fMinorRadius) * vpu) + 2;
    const int nXYLow = iRoundVoxels(-(double(fMajorRadius) + fMinorRadius) * vpu) - 2;
    const int nZLow = iRoundVoxels(-double(fMinorRadius) * vpu) - 2;
    const TYIntegerBox<int> oBox({nXYLow, nXYLow, nZLow}, {nXY, nXY, nZ});
    auto poField = poNewField(oBox, oVoxelSize, "CreateTorus");
    if (!poField)
        return nullptr;
    poField->Clear(0);
    YThreadPool* poPool = YThreadPool::poGlobal();
    // Shared by the chunks, which only ever store false, so their finishing order does not matter.
    auto pbOk = std::make_shared<std::atomic<bool>>(true);
    const float fMajor = float(fMajorRadius * vpu), fMinor = float(fMinorRadius * vpu);
    // Only x from 0 upward is queued, since the worker mirrors to negative x.
    poPool->AddWorkBatch(0, oBox.vecMax.x,
                         [poField, pbOk, fMajor, fMinor, oVoxelSize,
                          vecUpper = oBox.vecMax](int iFirst, int nCount, int iChunk)
                         {
                             bool bOk = true;
                             CreateTorusThreadFn(poField, vecUpper, fMajor, fMinor, oVoxelSize, iFirst,
                                                 nCount, iChunk, &bOk);
                             if (!bOk)
                                 pbOk->store(false);
                         });
    // The chunks must be done before the flag is read and poFinish simplifies the field.
    poPool->WaitForWork(false);
    return poFinish(poField, pbOk->load(), "CreateTorus");
}

} // namespace Kv
