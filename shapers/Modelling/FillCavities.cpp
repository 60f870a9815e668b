#include "Modelling/FillCavities.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseField/SparseField.h"
#include "Voxelization/FillLogicSupport.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Kv
{

namespace
{

constexpr unsigned char tOutside = 2;

// Marks: 2 reached from outside below half density, 1 reached on the inside of a wall
// (climbing), 0 not reached. Pass 1 takes back what climbed into a pocket from above.
class CCavityLogic final : public CProgressFillLogic
{
public:
    using CProgressFillLogic::CProgressFillLogic;

    bool bDecide(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_nPass == 0)
        {
            for (unsigned i = 0; i < o.m_nNeighbors; ++i)
            {
                if (o.bNeighborMaskAllocated(int(i)))
                    continue;
                const unsigned char tMark = o.tNeighborMask(int(i));
                if (tMark == tOutside)
                {
                    if (o.m_tDensity < 0x8000)
                    {
                        o.SetMark(tOutside);
                        return false;
                    }
                    if (o.m_tDensity != 0xFFFF)
                    {
                        o.SetMark(1);
                        return false;
                    }
                }
                else if (tMark == 1 && o.m_tDensity < o.tNeighborDensity(int(i)))
                {
                    o.SetMark(1);
                    if (o.m_tDensity >= 0x8000)
                        return false;
                }
            }
            return true;
        }
        if (o.m_tMark != 1)
            return true;
        for (unsigned i = 0; i < o.m_nNeighbors; ++i)
            if (!o.bNeighborMaskAllocated(int(i)) && o.tNeighborMask(int(i)) == 0 &&
                o.tNeighborDensity(int(i)) < o.m_tDensity)
            {
                o.SetMark(0);
                return false;
            }
        return true;
    }

    unsigned int nPriority(CDensityField::IFloodFillNeighborhood& o) override
    {
        if (!o.bCenterDensityAllocated() && o.m_tMark == tOutside)
            return 0;
        if (o.m_nPass == 1)
            return o.bCenterDensityAllocated() ? 1 : 0;
        return nCreepPriority(o, tOutside);
    }
};

} // namespace

TShaperParameterList CFillCavities::aGetParameters()
{
    return {std::make_shared<CDensityParameter>(QStringLiteral("denInput"), false)};
}

TShaperParameterList CFillCavities::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString CFillCavities::strDescription()
{
    return YTr("Fills all fully-enclosed cavities in the input density field `denInput`.");
}

std::shared_ptr<CDensityField> CFillCavities::poFillCavities(const std::shared_ptr<CDensityField>& poInput,
                                                             IYActionProgress* poProgress)
{
    if (!poInput)
        return {};
    CCavityLogic oLogic(poProgress);
    std::shared_ptr<TSparseField<unsigned char, unsigned int>> poMask =
        poInput->poFloodFill(&oLogic, eNeighborhood18, 2, tOutside, nullptr);
    if (!poMask)
        return {};
    const TYIntegerBox<int> oWindow = poInput->oDataWindow();
    // Enclosed voxels lie within the bounding box; beyond it the flood reached everything.
    const TYIntegerBox<int> oBox = poInput->oBoundingBox();
    std::shared_ptr<CDensityField> poResult;
    try
    {
        poResult = std::make_shared<CDensityField>(oWindow, poInput->oVoxelSize());
    }
    catch (const std::bad_alloc&)
    {
        poResult.reset();
    }
    // The input's values everywhere (united into an empty field); then the layers of the
    // bounding box get their cavities filled.
    if (poResult)
        poResult->Clear(0);
    if (!poResult || !poResult->bBooleanOperation(poInput, BOOLEAN_UNION, false))
    {
        YSetError(QStringLiteral("FillCavities: Out of memory"));
        return {};
    }
    // Layer by layer on the pool: the input's values where the flood came, full elsewhere.
    std::atomic<bool> bFailed{false};
    const TSparseField<unsigned char, unsigned int>* poMaskField = poMask.get();
    // Nobody writes the mask any more: its rows are read without locks.
    auto fnLayers = [&](int zFirst, int nLayers, int)
    {
        std::shared_ptr<CDensityField::CZSlice> poSlice;
        std::vector<unsigned char> atMarks(size_t(std::max(0, oBox.vecMax.x - oBox.vecMin.x)));
        for (int z = zFirst; z < zFirst + nLayers && !bFailed.load(std::memory_order_relaxed); ++z)
        {
            poSlice = poInput->oGetSlice(z, std::move(poSlice), false);
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            {
                unsigned short* pRow = poSlice->ptRow(y) + (oBox.vecMin.x - poSlice->m_rc.vecMin.x);
                poMaskField->GetRowUnlocked({oBox.vecMin.x, y, z}, int(atMarks.size()), atMarks.data());
                for (size_t i = 0; i < atMarks.size(); ++i)
                    if (atMarks[i] == 0)
                        pRow[i] = 0xFFFF;
            }
            poSlice->InvalidateStatistics();
            if (!poResult->bSetSlice(z, *poSlice))
                bFailed.store(true);
        }
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    if (!oBox.bIsEmpty())
        poPool->AddWorkBatch(oBox.vecMin.z, oBox.vecMax.z - oBox.vecMin.z, fnLayers);
    poPool->WaitForWork(false);
    if (bFailed.load())
    {
        YSetError(QStringLiteral("FillCavities: Out of memory"));
        return {};
    }
    if (poProgress && poProgress->bAbortAction())
        return {};
    poResult->Simplify(poProgress, false);
    return poResult;
}

bool CFillCavities::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe,
                                   IYActionProgress* poProgress)
{
    std::shared_ptr<CDensityInstance> poInput;
    if (!poRecipe || !poRecipe->bGetDensityArgument(oArguments, QStringLiteral("FillCavities"),
                                                    QStringLiteral("denInput"), poInput))
        return false;
    std::shared_ptr<CDensityField> poResult = poFillCavities(poInput->poField(), poProgress);
    if (!poResult)
        return false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poResult, poInput.get()), true);
    return true;
}

namespace
{
class CFillCavitiesFactory final : public IShaper::CFactory
{
public:
    CFillCavitiesFactory() : CFactory(SHAPER_TYPE_FILTER, QStringLiteral("FillCavities")) {}
    std::shared_ptr<IShaper> pxCreateShaper() const override { return std::make_shared<CFillCavities>(); }
};
const CFillCavitiesFactory s_oFactory;
} // namespace

} // namespace Kv
