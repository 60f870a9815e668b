// The entry points that take geometry instances: which solids of an assembly are voxelized,
// in which order, and how their fields are combined under the cavity policy; lattices and
// oriented point clouds opened and handed to their voxelizers; a density instance's surface.
#include "GeometryInstance/InstanceConversion.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Voxelization/LatticeVoxelization.h"
#include "Voxelization/LatticeVoxelizationShared.h"
#include "Voxelization/SolidVoxelization.h"
#include "Voxelization/VoxelizationRun.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace Kv
{

namespace
{

// Guards s_oServices for the length of a copy or an assignment only, so the recipe callbacks run
// without this lock held.
std::mutex s_oServicesLock;
SVoxelizationRecipeServices s_oServices;

// Returns a copy, so a caller keeps one consistent set of callbacks even if another thread
// installs new ones meanwhile.
SVoxelizationRecipeServices oServices()
{
    std::lock_guard<std::mutex> oGuard(s_oServicesLock);
    return s_oServices;
}

// Measures the solid's own box, before any instance placement; the result serves only as a sort
// key.
float fLargestEdge(CSolid& oSolid)
{
    const TY3Vector<float> vec = oSolid.oBBox().vecSize();
    return std::max({vec.x, vec.y, vec.z});
}

// Tells whether box a lies inside box b. The comparisons are inclusive, so two equal boxes each
// count as within the other.
bool bWithin(const TYAxisAlignedBox<float>& a, const TYAxisAlignedBox<float>& b)
{
    return b.vecMin.x <= a.vecMin.x && b.vecMin.y <= a.vecMin.y && b.vecMin.z <= a.vecMin.z &&
           a.vecMax.x <= b.vecMax.x && a.vecMax.y <= b.vecMax.y && a.vecMax.z <= b.vecMax.z;
}

// Solids with their sizes, largest first (stable: equal sizes keep list order).
using TSized = std::vector<std::pair<float, std::shared_ptr<CSolid>>>;
void SortLargestFirst(TSized& a)
{
    std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
}

} // namespace

// Replaces the whole set at once. A solid already being voxelized keeps its own copy, but
// oVoxelizeSolid fetches the set anew on each call, so a change during an assembly run reaches its
// next solid.
void InstallVoxelizationRecipeServices(const SVoxelizationRecipeServices& oNew)
{
    std::lock_guard<std::mutex> oGuard(s_oServicesLock);
    s_oServices = oNew;
}

// Gathers the instance's transform, bias and scale, the recipe's voxel size and the assembly's
// policy into one placement record, then leaves the work to oVoxelizeSolidPlaced. Without a solid,
// an assembly, a recipe or an installed voxel size callback the result is null, which
// oVoxelizeAssembly treats as failure of the whole assembly.
std::shared_ptr<CDensityField> oVoxelizeSolid(std::shared_ptr<CSolid> poSolid,
                                              std::shared_ptr<CAssemblyInstance> poInstance,
                                              CRecipe* poRecipe, IYActionProgress* poProgress,
                                              TYIntegerBox<int>* poWindowBox, float fLift)
{
    const SVoxelizationRecipeServices oRecipe = oServices();
    if (!poSolid || !poInstance || !poInstance->poAssembly() || !oRecipe.pfnVoxelSize || !poRecipe)
        return {};
    const CAssembly& oAssembly = *poInstance->poAssembly();
    SSolidPlacement oPlace;
    oPlace.matObjectToWorld = poInstance->matObjectToWorld();
    oPlace.fBias = poInstance->fBias();
    oPlace.vecScale = poInstance->vecScale();
    oPlace.oVoxelSize = oRecipe.pfnVoxelSize(poRecipe);
    oPlace.strImportedFromFile = oAssembly.strImportedFromFile();
    oPlace.bVolumeCheck = oAssembly.eOpenMeshPolicy() == CAssembly::eOpenMeshStrict;
    // The callback is optional and is set only when installed. The lambda holds poRecipe as a raw
    // pointer, so the recipe must outlive every use of oPlace.
    if (oRecipe.pfnFillCavities)
        oPlace.pfnFillCavities = [poRecipe, pfn = oRecipe.pfnFillCavities](
                                     std::shared_ptr<CDensityField> poField, IYActionProgress* poStepProgress)
        { return pfn(poRecipe, std::move(poField), poStepProgress); };
    return oVoxelizeSolidPlaced(std::move(poSolid), oPlace, poProgress, poWindowBox, fLift);
}

// Works in two passes: first the outer solids are combined, then the cavity candidates are tested
// against that result. One solid that yields no field, a failed combination or an abort discards
// everything, so callers don't receive a partly built assembly.
std::shared_ptr<CDensityField> oVoxelizeAssembly(std::shared_ptr<CAssemblyInstance> poInstance,
                                                 CRecipe* poRecipe, IYActionProgress* poProgress,
                                                 TYIntegerBox<int>* poWindowBox, float fLift)
{
    if (!poInstance || !poInstance->poAssembly())
        return {};
    const CAssembly& oAssembly = *poInstance->poAssembly();
    if (oAssembly.strIntent().compare(QStringLiteral("preview"), Qt::CaseInsensitive) == 0)
        return {};
    Voxelization::CVoxelizationRun oRun(poProgress);
    const CAssembly::ECavityPolicy eCavity = oAssembly.eCavityPolicy();
    const std::vector<std::shared_ptr<CSolid>>& apoSolids = oAssembly.apoSolids();
    // The solids share 95% of the progress and the closing simplification takes the other 5%. With
    // four solids each step is 0.2375; the max keeps an empty list from dividing by zero.
    const float fStep = 0.95f / float(std::max<size_t>(1, apoSolids.size()));

    std::set<const CSolid*> aCandidates;
    TSized aOuter;
    for (const std::shared_ptr<CSolid>& poA : apoSolids)
    {
        bool bCavity = false;
        // A solid is a candidate when its box fits in that of another solid not yet marked.
        // Skipping marked ones keeps two solids with equal boxes from marking each other: the
        // first listed becomes the candidate and the second stays outer.
        if (eCavity == CAssembly::eCavityHeuristic)
            for (const std::shared_ptr<CSolid>& poB : apoSolids)
                if (poB != poA && !aCandidates.count(poB.get()) && bWithin(poA->oBBox(), poB->oBBox()))
                {
                    aCandidates.insert(poA.get());
                    bCavity = true;
                    break;
                }
        if (!bCavity)
            aOuter.push_back({fLargestEdge(*poA), poA});
    }
    if (aOuter.empty())
        return {};
    SortLargestFirst(aOuter);

    const bool bNormals = eCavity == CAssembly::eCavityNormals;
    std::shared_ptr<CDensityField> poResult;
    // Merges a field into poResult in place, so poResult must be set before the first call. The
    // joint data window is checked before the boolean runs, and an empty window of the other field
    // doesn't enlarge it. False means the caller has to give up.
    auto fnCombine = [&](const std::shared_ptr<CDensityField>& poField, EBooleanOp eOp)
    {
        TYIntegerBox<int> oUnion = poResult->oDataWindow();
        const TYIntegerBox<int> oOther = poField->oDataWindow();
        if (!oOther.bIsEmpty())
        {
            oUnion.vecMin = oUnion.vecMin.vecComponentMin(oOther.vecMin);
            oUnion.vecMax = oUnion.vecMax.vecComponentMax(oOther.vecMax);
        }
        return CVoxelSize::bIsSaneDataWindow(oUnion) && poResult->bBooleanOperation(poField, eOp, true);
    };
    for (const auto& [fSize, poSolid] : aOuter)
    {
        if (oRun.bAborted())
            return {};
        oRun.NextStep(fStep);
        std::shared_ptr<CDensityField> poField =
            oVoxelizeSolid(poSolid, poInstance, poRecipe, oRun.poProgress(), poWindowBox, fLift);
        if (!poField)
            return {};
        // Only under the normals policy does orientation decide here; under the other policies
        // each outer solid is added.
        const bool bSubtract = bNormals && poSolid->bFlippedInsideOut;
        if (!poResult)
        {
            // An inside-out solid met before any positive one has nothing to be cut from, so its
            // field is dropped. The first positive solid's field becomes the result that later
            // ones are merged into.
            if (!bSubtract)
                poResult = poField;
            continue;
        }
        if (!fnCombine(poField, bSubtract ? BOOLEAN_DIFFERENCE : BOOLEAN_UNION))
            return {};
    }
    // Reached without a result when each outer solid was inside out under the normals policy.
    if (!poResult)
        return {};

    // Candidates exist only under the heuristic policy, so for the others this list is empty and
    // the second pass does nothing.
    TSized aCavities;
    for (const std::shared_ptr<CSolid>& po : apoSolids)
        if (aCandidates.count(po.get()))
            aCavities.push_back({fLargestEdge(*po), po});
    // Order matters because each step changes what the next solid is tested against. With edges
    // 10, 6 and 2 nested in one another, 6 is cut from 10 first; 2 is then compared with the
    // hollowed body and is added if it no longer overlaps.
    SortLargestFirst(aCavities);
    for (const auto& [fSize, poSolid] : aCavities)
    {
        if (oRun.bAborted())
            return {};
        oRun.NextStep(fStep);
        std::shared_ptr<CDensityField> poField =
            oVoxelizeSolid(poSolid, poInstance, poRecipe, oRun.poProgress(), poWindowBox, fLift);
        if (!poField)
            return {};
        bool bContained = false;
        const bool bOverlaps = poField->bIntersects(poResult, &bContained);
        // Fitting inside another box is only a hint, so the fields decide. A part that sits in an
        // empty corner of a larger part's box doesn't overlap and is added; an overlapping one is
        // cut out if it is contained or inside out, and added otherwise.
        const bool bSubtract = bOverlaps && (bContained || poSolid->bFlippedInsideOut);
        if (!fnCombine(poField, bSubtract ? BOOLEAN_DIFFERENCE : BOOLEAN_UNION))
            return {};
    }
    oRun.NextStep(0.05f);
    poResult->Simplify(oRun.poProgress(), false);
    return poResult;
}

// Picks the path by the instance's dynamic type. Only assemblies receive fLift, and a density
// instance hands back its own field without using the recipe or the window, so the caller shares
// that field with the instance.
std::shared_ptr<CDensityField> oVoxelizeGeometry(std::shared_ptr<CGeometryInstance> poInstance,
                                                 CRecipe* poRecipe, IYActionProgress* poProgress,
                                                 TYIntegerBox<int>* poWindowBox, float fLift)
{
    if (auto poAssembly = std::dynamic_pointer_cast<CAssemblyInstance>(poInstance))
        return oVoxelizeAssembly(std::move(poAssembly), poRecipe, poProgress, poWindowBox, fLift);
    const SVoxelizationRecipeServices oRecipe = oServices();
    // Lattices and point clouds need the voxel size up front, hence null without a recipe or an
    // installed callback.
    if (auto poLattice = std::dynamic_pointer_cast<CLatticeInstance>(poInstance))
        return poRecipe && oRecipe.pfnVoxelSize
                   ? oVoxelizeLattice(std::move(poLattice), oRecipe.pfnVoxelSize(poRecipe), poProgress,
                                      poWindowBox)
                   : nullptr;
    if (auto poDensity = std::dynamic_pointer_cast<CDensityInstance>(poInstance))
        return poDensity->poField();
    if (auto poCloud = std::dynamic_pointer_cast<COrientedPointCloudInstance>(poInstance))
        return poRecipe && oRecipe.pfnVoxelSize
                   ? oVoxelizePointCloud(std::move(poCloud), oRecipe.pfnVoxelSize(poRecipe), poRecipe,
                                         poProgress, poWindowBox)
                   : nullptr;
    // A null instance also ends here, since each cast of it gives null.
    return {};
}

// Unwraps the instance and passes its lattice, transform and bias to the overload that takes a
// lattice by reference; an instance without a lattice gives null.
std::shared_ptr<CDensityField> oVoxelizeLattice(std::shared_ptr<CLatticeInstance> poInstance,
                                                const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                                                TYIntegerBox<int>* poWindowBox)
{
    const std::shared_ptr<CLattice> poLattice = poInstance ? poInstance->poLattice() : nullptr;
    if (!poLattice)
        return {};
    return oVoxelizeLattice(*poLattice, poInstance->matObjectToWorld(), poInstance->fBias(), oVoxelSize,
                            poProgress, poWindowBox);
}

// The cloud in voxel space, a closed mesh through it by the pivoting ball, an assembly of
// that mesh back in model units, and the assembly's voxelization through the entry point.
std::shared_ptr<CDensityField> oVoxelizePointCloud(std::shared_ptr<COrientedPointCloudInstance> poInstance,
                                                   const CVoxelSize& oVoxelSize, CRecipe* poRecipe,
                                                   IYActionProgress* poProgress,
                                                   TYIntegerBox<int>* poWindowBox)
{
    const std::shared_ptr<COrientedPointCloud> poCloud = poInstance ? poInstance->poPointCloud() : nullptr;
    if (!poCloud || poCloud->m_aPoints.empty())
        return {};
    Voxelization::CVoxelizationRun oRun(poProgress);
    oRun.NextStep(0.05f);

    const float fVoxelsPerUnit = oVoxelSize.m_fVoxelsPerUnit;
    // Placement and scaling are applied to the points together. At 10 voxels per unit, a span of 2
    // units becomes 20 voxels.
    const std::shared_ptr<COrientedPointCloud> poVoxels = poCloud->poTransformed(
        Voxelization::matUniformScale(fVoxelsPerUnit) * poInstance->matObjectToWorld(), true);

    TYIntegerBox<int> oBox;
    // The window is settled before meshing, so a cloud without a usable window skips that work.
    // The resulting oBox, in voxels, limits the final voxelization.
    if (!Voxelization::CVoxelizationRun::bWindow(poVoxels->oBBox(), LatticeVoxelization::fSqrt3, poWindowBox,
                                                 oBox))
        return {};

    const std::shared_ptr<CMeshIOData> poMesh = poVoxels->poToManifoldMesh();
    if (!poMesh)
        return {};
    poMesh->SplitIntoSolids(oRun.poProgress());
    std::shared_ptr<CAssembly> poAssembly =
        CAssembly::poFromMeshData(poMesh, QStringLiteral("OPC"), poProgress, CAssembly::EOpenMeshPolicy(2),
                                  CAssembly::ENonManifoldMeshPolicy(1), CAssembly::ECavityPolicy(2));
    if (!poAssembly)
        return {};
    // Undoes only the voxel scale, 20 voxels going back to 2 units at 10 per unit. The instance's
    // object-to-world transform stays in the vertices, so it isn't set again on the new instance.
    poAssembly = poAssembly->poTransformed(Voxelization::matUniformScale(1.0f / fVoxelsPerUnit));
    if (!poAssembly)
        return {};
    oRun.LogStep("OPC to Assembly: %d ms");

    auto poAssemblyInstance = std::make_shared<CAssemblyInstance>(poAssembly);
    poAssemblyInstance->SetPostOffset(poInstance->vecPostOffset(), 0);
    poAssemblyInstance->SetPostZRotation(poInstance->fPostZRotation(), 0);
    // The voxel size is fetched again from poRecipe on this path, while oBox was measured with
    // oVoxelSize. The two must agree, as they do when oVoxelizeGeometry makes the call with the
    // same callback.
    return oVoxelizeGeometry(poAssemblyInstance, poRecipe, poProgress, &oBox, 0);
}

// Unlike the voxelizers above, which return null, this throws when the instance or its field is
// missing. Otherwise the overload that takes a field does the extraction.
CFieldMesh oExtractIsoContour(const std::shared_ptr<CDensityInstance>& poInstance,
                                  IYActionProgress* poProgress)
{
    if (!poInstance || !poInstance->poField())
        throw std::runtime_error("Error: invalid density field passed!");
    return oExtractIsoContour(poInstance->poField(), poProgress);
}

} // namespace Kv
