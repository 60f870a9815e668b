/*
 * Builds a 3D texture from a density field and a colour field and writes it zipped to a path. The
 * random-colour entry point derives a colour field from the densities and then hands over to the
 * plain one, so both share one build and write. A density field with stale brick statistics is
 * exchanged for a simplified copy before the build. Bad arguments, lack of memory and a failed
 * build leave an error message and return false.
 */
#include "VolumeTexture/ZippedDensityTexture.h"

#include "Runtime/Error.h"
#include "SparseField/SparseFieldAccessors.h"
#include "SparseGrid/GridLayout.h"
#include "SparseGrid/GridWalk.h"
#include "VolumeTexture/3DTexture.h"

#include <cstring>
#include <new>
#include <random>

namespace Kv
{

namespace
{
// The field itself when its boxes are current, else a simplified copy: the texture is laid
// out over the bounding box, and the caller's field stays as it is.
std::shared_ptr<CDensityField> poWithCurrentBoxes(std::shared_ptr<CDensityField> po)
{
    if (GridWalk::bForEachBrick(*po, GridWalk::ERun::eHere,
                                [&](const GridWalk::SBrick& o)
                                { return po->oBrick(o.nBrick).bStatisticsValid(); }))
        return po;
    // Either allocation may throw std::bad_alloc; the caller has to catch it.
    auto poCopy = std::make_shared<CDensityField>(*po);
    poCopy->Simplify(nullptr, false);
    return poCopy;
}
} // namespace

bool GenerateZippedDensityTexture(std::shared_ptr<CDensityField> poField,
                                  std::shared_ptr<C8BitColorField> poColor, unsigned int nMaxTextureSize,
                                  unsigned int nPrecision, unsigned int nLevel, const QString& strPath)
{
    // Tested before the field is touched, so a bad precision costs no copy and its message wins
    // over that of a null field.
    if (nPrecision != 4 && nPrecision != 5 && nPrecision != 8)
    {
        YSetError(QStringLiteral("Error building texture - invalid precision"));
        return false;
    }
    if (!poField)
    {
        YSetError(QStringLiteral("Error building texture"));
        return false;
    }
    try
    {
        poField = poWithCurrentBoxes(std::move(poField));
    }
    catch (const std::bad_alloc&)
    {
        YSetError(QStringLiteral("GenerateZippedDensityTexture: Out of memory"));
        return false;
    }
    C3DTexture oTexture;
    oTexture.m_poDensityField = std::move(poField);
    oTexture.m_poColorField = std::move(poColor);
    oTexture.m_iState = 1;
    if (!oTexture.bBuild(nMaxTextureSize, nPrecision, nLevel, nLevel))
    {
        // Out of memory has said so already.
        if (!strYLastError(true).contains(QLatin1String("Out of memory")))
            YSetError(QStringLiteral("Error building texture"));
        return false;
    }
    return oTexture.bWriteZipped(strPath);
}

// Gives inside voxels (at or above half density) a random byte and the others 0. Returns null when
// memory runs out and sets no message; that is left to the caller.
std::shared_ptr<C8BitColorField> poRandomColorField(const CDensityField& oField)
{
    std::shared_ptr<C8BitColorField> poColor;
    try
    {
        poColor = std::make_shared<C8BitColorField>(oField.oDataWindow(), oField.oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    poColor->Clear(0);
    // The fixed seed makes the result repeatable: the same densities get the same colours on each
    // call.
    std::mt19937_64 oRandom(777);
    // Random bytes over a whole grain, a block left out when none can be had.
    auto fnRandomGrain = [&](C8BitColorField::CWriteAccessor::COpenGrain& oGrain)
    {
        uint8_t* pb = oGrain.ptBlockToOverwrite();
        if (!pb)
            return;
        // 512 draws of 8 bytes fill the 4096 voxels of a 16 x 16 x 16 grain.
        for (int i = 0; i < 512; ++i)
        {
            const uint64_t n = oRandom();
            // Lowest byte first by shifting, so the order does not depend on the machine:
            // 0x0807060504030201 gives the bytes 1, 2, ... 8.
            for (int b = 0; b < 8; ++b)
                pb[i * 8 + b] = uint8_t(n >> (8 * b));
        }
    };
    // The two fields share the brick grid; bricks, grains and voxels in number order, so that
    // the random stream always lands in the same voxels.
    C8BitColorField::CWriteAccessor oWrite(*poColor);
    // Must stay on the calling thread: the callback shares one generator and one write accessor,
    // and a parallel walk would also make the colours depend on scheduling.
    GridWalk::bForEachBrick(
        oField, GridWalk::ERun::eHere,
        [&](const GridWalk::SBrick& o)
        {
            const CDensityField::CBrick& oDensity = oField.oBrick(o.nBrick);
            // A constant brick below half density has no inside voxel and keeps the 0 from Clear.
            // A constant brick at or above it goes on, grain by grain.
            if (!oDensity.bHasGrains() && oDensity.tConstant() < CDensityField::tHalfDensity)
                return;
            for (uint32_t g = 0; g < Grid::nBrickGrains; ++g)
            {
                const CDensityField::CGrain& oGrain = oDensity.oGrain(g);
                C8BitColorField::CWriteAccessor::COpenGrain oTarget = oWrite.oOpenGrain(o.nBrick, g);
                if (!oGrain.bHasData())
                {
                    if (oGrain.tConstant() >= CDensityField::tHalfDensity)
                        fnRandomGrain(oTarget);
                    continue;
                }
                uint8_t* pb = oTarget.ptBlockToOverwrite();
                if (!pb)
                    continue;
                const TDensity* pt = oGrain.pData();
                for (uint32_t v = 0; v < Grid::nGrainVoxels; ++v)
                {
                    // Only inside voxels draw, one whole 64-bit number each with its low byte
                    // kept. Changing the number of draws here shifts the colours of all later
                    // voxels. The zeros are written out because the block was requested for
                    // overwriting.
                    if (pt[v] >= CDensityField::tHalfDensity)
                        pb[v] = uint8_t(oRandom());
                    else
                        pb[v] = 0;
                }
            }
        });
    oWrite.Release();
    poColor->m_oSecondBox.SetEmpty();
    poColor->Simplify(nullptr, true);
    // A failure here ends like a failed allocation: null, which the caller reports as out of
    // memory.
    if (!poColor->bShrinkToFit())
        return nullptr;
    return poColor;
}

bool GenerateZippedDensityTextureWithRandomColor(std::shared_ptr<CDensityField> poField,
                                                 unsigned int nMaxTextureSize, unsigned int nPrecision,
                                                 unsigned int nLevel, const QString& strPath)
{
    // Repeats the checks of GenerateZippedDensityTexture, because the field is dereferenced below
    // and colouring it is wasted work when the precision is refused.
    if (nPrecision != 4 && nPrecision != 5 && nPrecision != 8)
    {
        YSetError(QStringLiteral("Error building texture - invalid precision"));
        return false;
    }
    if (!poField)
    {
        YSetError(QStringLiteral("Error building texture"));
        return false;
    }
    // Reads only densities and constants, so stale statistics in the caller's field do not matter
    // at this point.
    std::shared_ptr<C8BitColorField> poColor = poRandomColorField(*poField);
    if (!poColor)
    {
        YSetError(QStringLiteral("GenerateZippedDensityTextureWithRandomColor: Out of memory"));
        return false;
    }
    return GenerateZippedDensityTexture(std::move(poField), std::move(poColor), nMaxTextureSize, nPrecision,
                                        nLevel, strPath);
}

} // namespace Kv
