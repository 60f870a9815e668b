/*
 * Smooths a density field by pulling a voxel towards the weighted mean of its 26 neighbours when
 * it is a strict extremum along at least one line through it. A run builds a new field like the
 * input, filters it brick by brick on the pool, simplifies it and returns it in a new instance.
 * The work narrows from brick to grain to voxel: bricks and grains without voxel data are copied,
 * the rest is computed. Neighbours are read from the input field, so the order in which bricks
 * finish does not change the result.
 */
#include "Modelling/AntiAlias.h"

#include "DensityField/FieldAccessors.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Modelling/DensityLists.h"
#include "Modelling/FilterInput.h"
#include "Modelling/ShaperArguments.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"

#include <algorithm>

namespace Kv
{

// Face neighbours weigh 4, edge neighbours 2, corners 1: 56 over all 26.
const CAntiAlias::SPair CAntiAlias::aoPairs[13] = {
    {1, 0, 0, 2}, {0, 1, 0, 2},  {0, 0, 1, 2}, {1, 1, 0, 1},  {-1, 1, 0, 1}, {1, 0, 1, 1},  {-1, 0, 1, 1},
    {0, 1, 1, 1}, {0, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 1, 0}, {1, -1, 1, 0}, {-1, -1, 1, 0}};

TDensity CAntiAlias::tFiltered(TDensity tCentre, const TDensity* atPairs)
{
    const int P = tCentre;
    // The weighted sum reaches at most 56 * 65535 = 3669960, which fits an int.
    int iSum = 0, nExtremal = 0;
    for (int i = 0; i < 13; ++i)
    {
        const int a = atPairs[2 * i], b = atPairs[2 * i + 1];
        iSum += (a + b) << aoPairs[i].iShift;
        // Both ends must lie strictly on the same side of the centre. A slope (a < P < b) or an
        // end equal to the centre does not count, so flat areas and even gradients stay as they
        // are.
        nExtremal += (a < P && b < P) || (a > P && b > P);
    }
    if (nExtremal == 0)
        return tCentre;
    // 9362 = floor(65536 / 7): seven extremal pairs move almost all the way, eight or more
    // all the way. The shift floors, as the division towards negative infinity asks.
    const int64_t f = std::min<int64_t>(9362 * int64_t(nExtremal), 65536);
    // With P = 1000, a mean of 300 and one extremal pair, f is 9362 and 9362 * -700 >> 16 floors
    // to -100, giving 900. The product can reach 2^32, hence the 64-bit factor.
    const int64_t iValue = P + ((f * (iSum / 56 - P)) >> 16);
    // The result already lies between the centre and the mean, so the clamp just keeps the
    // narrowing cast within range.
    return TDensity(std::clamp<int64_t>(iValue, 0, 65535));
}

namespace
{

// Grain g of the output, filtered from the same grain of the input, which holds values.
bool bFilterGrain(const CDensityField::CGrain& oIn, CDensityField::CWriteAccessor::COpenGrain& oOut,
                  const TY3IntVector<int>& vecOrigin, CDensityField::CReadAccessor& oRead)
{
    // Every value of the block is written below: it is not filled first.
    TDensity* ptOut = oOut.ptBlockToOverwrite();
    if (!ptOut)
        return false;
    int aiOffsets[13];
    // Steps between voxels of one grain, with x fastest, then y, then z: {-1, 1, 0} becomes 15 and
    // {-1, -1, 1} becomes 239. Negating a step reaches the other voxel of the pair.
    for (int i = 0; i < 13; ++i)
        aiOffsets[i] =
            CAntiAlias::aoPairs[i].dx + 16 * CAntiAlias::aoPairs[i].dy + 256 * CAntiAlias::aoPairs[i].dz;
    const TDensity* ptIn = oIn.pData();
    TDensity atPairs[26];
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const uint32_t v = CDensityField::nVoxelNumber(uint32_t(x), uint32_t(y), uint32_t(z));
                // With every coordinate in 1..14 all 26 neighbours lie in this grain, so plain
                // pointer steps reach them. The outer layer would step out of the block and goes
                // through the accessor instead.
                const bool bInterior = x >= 1 && x <= 14 && y >= 1 && y <= 14 && z >= 1 && z <= 14;
                if (bInterior)
                    for (int i = 0; i < 13; ++i)
                    {
                        atPairs[2 * i] = ptIn[int(v) + aiOffsets[i]];
                        atPairs[2 * i + 1] = ptIn[int(v) - aiOffsets[i]];
                    }
                else
                    for (int i = 0; i < 13; ++i)
                    {
                        const CAntiAlias::SPair& o = CAntiAlias::aoPairs[i];
                        const TY3IntVector<int> vecPos(vecOrigin.x + x, vecOrigin.y + y, vecOrigin.z + z);
                        // Field coordinates let the accessor cross into neighbouring grains and
                        // bricks. The pair order must match the table, because tFiltered takes
                        // each weight by index.
                        atPairs[2 * i] = oRead.tGetValue({vecPos.x + o.dx, vecPos.y + o.dy, vecPos.z + o.dz});
                        atPairs[2 * i + 1] =
                            oRead.tGetValue({vecPos.x - o.dx, vecPos.y - o.dy, vecPos.z - o.dz});
                    }
                // The centre comes from the input block, so a voxel filtered earlier does not
                // influence the ones after it.
                ptOut[v] = CAntiAlias::tFiltered(ptIn[v], atPairs);
            }
    return true;
}

// Brick n of the output from the same brick of the input: constant bricks and grains are
// copied, grains with data filtered voxel by voxel.
bool bFilterBrick(const CDensityField& oInput, CDensityField& oOutput, const GridWalk::SBrick& oPlace)
{
    const CDensityField::CBrick& oIn = oInput.oBrick(oPlace.nBrick);
    // The accessors are local to this call, so concurrent jobs do not share one.
    CDensityField::CWriteAccessor oWrite(oOutput);
    if (!oIn.bHasGrains())
        return oWrite.bCopyBrick(oPlace.nBrick, oIn);
    CDensityField::CReadAccessor oRead(oInput);
    for (uint32_t gz = 0; gz < 16; ++gz)
        for (uint32_t gy = 0; gy < 16; ++gy)
            for (uint32_t gx = 0; gx < 16; ++gx)
            {
                // nGrainNumber takes voxel coordinates within the brick, hence the factor 16.
                const uint32_t g = CDensityField::nGrainNumber(16 * gx, 16 * gy, 16 * gz);
                const CDensityField::CGrain& oGrainIn = oIn.oGrain(g);
                CDensityField::CWriteAccessor::COpenGrain oGrainOut = oWrite.oOpenGrain(oPlace.nBrick, g);
                if (!oGrainIn.bHasData())
                {
                    if (!oGrainOut.bCopyFrom(oGrainIn))
                        return false;
                    continue;
                }
                // The grain's first voxel in field coordinates, needed for the neighbour reads
                // that leave the grain.
                const TY3IntVector<int> vecGrain(oPlace.vecOrigin.x + 16 * int(gx),
                                                 oPlace.vecOrigin.y + 16 * int(gy),
                                                 oPlace.vecOrigin.z + 16 * int(gz));
                if (!bFilterGrain(oGrainIn, oGrainOut, vecGrain, oRead))
                    return false;
            }
    return true;
}

} // namespace

KV_REGISTER_SHAPER(CAntiAlias, "Antialias", SHAPER_TYPE_FILTER);

TShaperParameterList CAntiAlias::aGetReturns()
{
    return aDensityReturnList();
}

QString CAntiAlias::strDescription()
{
    return YTr(
        "Attempts to reduce aliasing originating from the voxelization of features which are below the "
        "Nyquist limit. Visually, the aliasing looks like little isolated specks, usually near concave "
        "edges, or step-like artifacts on thin convex edges.");
}

std::shared_ptr<CDensityField> CAntiAlias::poFilteredField(const CDensityField& oInput,
                                                           IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityField> poOutput = poNewFieldLike(oInput);
    // The comma expression reports the error, discards its result and returns an empty pointer.
    if (!poOutput)
        return bOutOfMemory("AntiAlias"), nullptr;
    poOutput->Clear(0);
    poOutput->SetBorderValue(oInput.tBorderValue());
    // Bricks are independent: each job reads the input and writes only its own brick.
    const bool bDone = GridWalk::bForEachBrick(oInput, GridWalk::ERun::ePool,
                                               [&](const GridWalk::SBrick& o)
                                               { return bFilterBrick(oInput, *poOutput, o); });
    if (!bDone)
        return bOutOfMemory("AntiAlias"), nullptr;
    // Simplifying waits until the walk has succeeded, when no job writes to the output any more.
    poOutput->Simplify(poProgress, false);
    return poOutput;
}

bool CAntiAlias::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    const std::shared_ptr<CDensityInstance>& poInput = oCall[m_poInput];
    std::shared_ptr<CDensityField> poOutput = poFilteredField(*poInput->poField(), poProgress);
    // The error was already reported where the field was built.
    if (!poOutput)
        return false;
    oCall.bAssignReturn(0, std::make_shared<CDensityInstance>(poOutput, poInput.get()));
    return true;
}

} // namespace Kv
