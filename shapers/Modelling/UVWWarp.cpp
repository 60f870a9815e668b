/*
 * Fills a density field with a pattern bent onto a mapping mesh through its UV coordinates. bRun
 * loads the arguments into a SUVWWarpRun and calls its steps in a fixed order: the pattern becomes
 * a placed voxel field, a reference box in it stands for the UV square, and SetMapping derives a
 * linear map from the two. Mesh triangles then become prisms, along their normals or towards a
 * secondary mesh. The thread pool fills them in private fields that are merged into one output. A
 * step that returns false ends the run without a result.
 */
#include "Modelling/UVWWarp.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/InstanceConversion.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Modelling/UVWWarpFill.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "UVMap/UVMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

namespace Kv
{

namespace
{

const QString s_strOutOfMemory = QStringLiteral("UVWWarp: Out of memory");

// The registered name in front tells which shaper the message comes from.
void Report(const QString& strMessage)
{
    YSetError(TShaperFactory<CUVWWarp>::strRegisteredName() + QStringLiteral(": ") + strMessage);
}

// Rounds to the nearest quarter turn, halves upward: 44 gives 0, 45 gives 1, -45 gives 0 and -46
// gives -1. Full turns are not reduced, so 360 gives 4.
int iQuarterTurns(float fDegrees)
{
    return int(std::floor(fDegrees / 90.0f + 0.5f));
}

// Null stands for a failed allocation, so callers test the pointer instead of catching. Clearing
// to 0 gives the later unions an empty field to start from.
std::shared_ptr<CDensityField> poNewField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize)
{
    try
    {
        auto po = std::make_shared<CDensityField>(oBox, oVoxelSize);
        po->Clear(0);
        return po;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

TY2Vector<float> vecCornerUV(const CSolid& oSolid, uint32_t nTriangle, int k)
{
    // Three corners of two floats make six per triangle: corner 1 of triangle 2 starts at index
    // 14.
    const size_t n = 6 * size_t(nTriangle) + 2 * size_t(k);
    return {oSolid.aTriangleUVs[n], oSolid.aTriangleUVs[n + 1]};
}

// The maximum is exclusive, so equal bounds on an axis already mean that the box holds no voxel.
bool bEmptyOnSomeAxis(const TYIntegerBox<int>& o)
{
    return o.vecMin.x >= o.vecMax.x || o.vecMin.y >= o.vecMax.y || o.vecMin.z >= o.vecMax.z;
}

} // namespace

KV_REGISTER_SHAPER(CUVWWarp, "UVWWarp", SHAPER_TYPE_FILTER);

QStringList CUVWWarp::astrRepeatModes()
{
    return {QStringLiteral("none"), QStringLiteral("u"), QStringLiteral("v"), QStringLiteral("both"),
            QStringLiteral("auto")};
}

TShaperParameterList CUVWWarp::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

void CUVWWarp::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    // Applies to whichever parameter comes first in the list, so the input's place in the
    // parameter order matters.
    if (!apoParameters.empty())
        apoParameters.front()->astrAllowedTypes = {QStringLiteral("assembly"), QStringLiteral("density")};
}

QString CUVWWarp::strDescription()
{
    return YTr("Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV "
               "coordinates.") +
           strParameterLines();
}

namespace
{

// One warp, from the arguments to the result. The steps below fill it in order; each
// returns false after its message.
struct SUVWWarpRun
{
    // oVoxelSize is bound through oRecipe. Members are initialised in the order of their
    // declaration, so oRecipe has to stay declared before it.
    SUVWWarpRun(const CCall& oCall, IYActionProgress* po)
        : oRecipe(oCall.oRecipe()), oArguments(oCall.oArguments()), poProgress(po),
          oVoxelSize(oRecipe.m_oVoxelSize)
    {
    }

    void SetRepeats(const QString& strMode);
    bool bCheckMappingMesh();
    bool bReadPattern();
    bool bPlacePattern();
    bool bReferenceBox();
    void SetMapping();
    bool bMakeOutput();
    bool bFillPrisms();
    void FillChunk(const CSolid& oSolid, int iStart, int iLength);
    void AssignResult();

    CRecipe& oRecipe;
    const YEnvironment& oArguments;
    IYActionProgress* const poProgress;
    const CVoxelSize& oVoxelSize;

    // The repeats (as reciprocal tile sizes until SetMapping scales them to the pattern) and
    // the offsets, as the call gives them until SetMapping.
    TY3Vector<float> vecUVWScale{0, 0, 0};
    TY3Vector<float> vecUVWOffset{0, 0, 0};
    bool bRepeatU = false;
    bool bRepeatV = false;
    float fRepeatZ = 1;
    std::shared_ptr<CAssemblyInstance> poMappingInstance;
    // The mapping mesh in world coordinates.
    std::shared_ptr<CAssembly> poMappingMesh;
    std::shared_ptr<CAssemblyInstance> poSecondaryMesh;
    std::shared_ptr<IOperand::IItem> poInputItem;
    // The operand whose box spans the UV square (none: the pattern's own box).
    SPickedItem oReferenceItem;
    std::shared_ptr<CDensityField> poPattern;
    // Where the pattern's instance places it, in voxels and quarter turns about z.
    TY3IntVector<int> vecPatternOffset{0, 0, 0};
    int nQuarterTurns = 0;
    TY3Vector<float> vecReferenceScale{1, 1, 1};
    // The part of the pattern that spans the UV square, in pattern voxels, and the margin
    // kept inside it in x and y.
    TYIntegerBox<int> oReference;
    float fMargin = 1.5f;
    SUVWPatternMapping oMapping;
    // The distances along the normal that the pattern's box covers.
    float d0 = 0, d1 = 0;
    std::shared_ptr<CDensityField> poOutput;
    // Guards poOutput while the chunks merge their private fields into it.
    std::mutex oMergeLock;
    // Any worker can set these; the others poll them to stop early, and bFillPrisms reads them
    // after its wait.
    std::atomic<bool> bFailed{false}, bAborted{false};
};

// The repeats of the call (in vecUVWScale) and its repeat mode.
void SUVWWarpRun::SetRepeats(const QString& strMode)
{
    const QString strRepeat = strMode.trimmed().toLower();
    if (strRepeat == QLatin1String("both") || strRepeat == QLatin1String("true"))
        bRepeatU = bRepeatV = true;
    else if (strRepeat == QLatin1String("none") || strRepeat == QLatin1String("false"))
        bRepeatU = bRepeatV = false;
    else if (strRepeat == QLatin1String("u") || strRepeat == QLatin1String("v"))
    {
        bRepeatU = strRepeat == QLatin1String("u");
        bRepeatV = !bRepeatU;
    }
    else
    {
        // "auto" and anything else: an axis repeats when it is tiled at least once.
        bRepeatU = vecUVWScale.x >= 1;
        bRepeatV = vecUVWScale.y >= 1;
    }
    TY3Vector<float> vecRepeat = vecUVWScale;
    for (float* pf : {&vecRepeat.x, &vecRepeat.y, &vecRepeat.z})
        if (*pf == 0)
            *pf = 1;
    // From here on vecUVWScale holds reciprocals: repeats of (4, 0.5, 0) become (0.25, 2, 0), with
    // fRepeatZ 1. The floor of 1e-6 also catches negative values and keeps the division finite.
    vecUVWScale =
        TY3Vector<float>(1.0f / std::max(1e-6f, vecRepeat.x), 1.0f / std::max(1e-6f, vecRepeat.y), 0);
    fRepeatZ = vecRepeat.z;
}

bool SUVWWarpRun::bCheckMappingMesh()
{
    const auto& apoSolids = poMappingInstance->poAssembly()->apoSolids();
    // The first solid alone decides here; bFillPrisms passes over later solids that lack UVs.
    if (apoSolids.empty() || apoSolids.front()->aTriangleUVs.empty())
    {
        Report(QStringLiteral("Missing or invalid value for parameter strMappingMesh."));
        return false;
    }
    poMappingMesh = poMappingInstance->poAssembly()->poTransformed(poMappingInstance->matObjectToWorld());
    return true;
}

bool SUVWWarpRun::bReadPattern()
{
    const auto poDensityInput = std::dynamic_pointer_cast<CDensityInstance>(poInputItem);
    const auto poAssemblyInput = std::dynamic_pointer_cast<CAssemblyInstance>(poInputItem);
    if (poInputItem->eOperandType() == IOperand::OPERAND_TYPE_DENSITY && poDensityInput &&
        poDensityInput->poField())
    {
        // The field is shared with the operand, not copied, so no step may write to it;
        // bPlacePattern builds a new one when the pattern has to move.
        poPattern = poDensityInput->poField();
        const TY3Vector<float> vecPost = poDensityInput->vecPostOffset();
        const float fVpu = oVoxelSize.m_fVoxelsPerUnit;
        // Placement is in whole voxels: 1.26 units at 10 voxels per unit are 12.6 and become 13.
        vecPatternOffset =
            TY3IntVector<int>(int(std::round(vecPost.x * fVpu)), int(std::round(vecPost.y * fVpu)),
                              int(std::round(vecPost.z * fVpu)));
        nQuarterTurns = iQuarterTurns(poDensityInput->fPostZRotation());
        return true;
    }
    if (poInputItem->eOperandType() != IOperand::OPERAND_TYPE_ASSEMBLY || !poAssemblyInput)
    {
        Report(QStringLiteral("opPattern is of an unsupported type (must be assembly or density)."));
        return false;
    }
    // Scaled so that one tile spans the UV square at the mesh's mean stretch; the scale is
    // set on a copy of the instance, so the stored operand stays as the recipe left it.
    poMappingInstance->UpdateUVStretch();
    const float s = poMappingInstance->fAverageStretch();
    auto poScaled = std::make_shared<CAssemblyInstance>(*poAssemblyInput);
    const TYAxisAlignedBox<float> oBox = poScaled->oFinalBBox();
    const float wx = oBox.vecMax.x - oBox.vecMin.x, wy = oBox.vecMax.y - oBox.vecMin.y;
    // With a stretch of 50, a pattern 10 wide and a reciprocal repeat of 0.5, x is scaled by 10. A
    // pattern without width in x or y divides by zero; the test below catches that, and the run
    // ends with the voxelizing message.
    vecReferenceScale = TY3Vector<float>(s / (wx * vecUVWScale.x), s / (wy * vecUVWScale.y), fRepeatZ);
    std::shared_ptr<CDensityField> poVoxels;
    if (std::isfinite(vecReferenceScale.x) && std::isfinite(vecReferenceScale.y) && vecReferenceScale.x > 0 &&
        vecReferenceScale.y > 0)
    {
        poScaled->SetShrinkageComp(vecReferenceScale, 0);
        poVoxels = oVoxelizeGeometry(poScaled, &oRecipe, poProgress, nullptr, 0);
    }
    if (!poVoxels)
    {
        Report(QStringLiteral("Failed to voxelize the pattern mesh."));
        return false;
    }
    poPattern = poVoxels;
    // Kept for bPlacePattern, which applies the offset and the turns just as for a density
    // pattern.
    vecPatternOffset = oVoxelSize.vecUnitsToVoxels(poScaled->vecPostOffset());
    nQuarterTurns = iQuarterTurns(poScaled->fPostZRotation());
    return true;
}

// The pattern moved and turned as its instance places it.
bool SUVWWarpRun::bPlacePattern()
{
    if (vecPatternOffset == TY3IntVector<int>(0, 0, 0) && nQuarterTurns == 0)
        return true;
    // Sized by the turned and shifted box, so that the union has room for the whole pattern. The
    // source field is read and stays as it was.
    auto poPlaced =
        poNewField(poPattern->oRotatedBoundingBox(vecPatternOffset, nQuarterTurns), poPattern->oVoxelSize());
    if (!poPlaced ||
        !poPlaced->bBooleanOperationOffset(poPattern, vecPatternOffset, nQuarterTurns, BOOLEAN_UNION))
    {
        YSetError(s_strOutOfMemory);
        return false;
    }
    poPlaced->Simplify(nullptr, false);
    poPattern = poPlaced;
    return true;
}

bool SUVWWarpRun::bReferenceBox()
{
    TYIntegerBox<int>& R = oReference;
    // Without a reference operand this box is final, together with the default margin of 1.5
    // voxels.
    R = poPattern->oIsoBoundingBox();
    const QString& strReference = oReferenceItem.strName;
    if (!oReferenceItem.poOperand)
    {
        // An empty pattern warps to an empty field.
        if (bEmptyOnSomeAxis(R))
            R = TYIntegerBox<int>({0, 0, 0}, {1, 1, 1});
        return true;
    }
    // An explicit reference is used at its full extent, without a margin.
    fMargin = 0;
    const std::shared_ptr<IOperand::IItem>& poItem = oReferenceItem.poItem;
    if (const auto poGeometry = std::dynamic_pointer_cast<CGeometryInstance>(poItem))
    {
        const TYAxisAlignedBox<float> oBox = poGeometry->oUnbiasedBBox();
        const float fVpu = oVoxelSize.m_fVoxelsPerUnit;
        for (int i = 0; i < 3; ++i)
        {
            // Bounds between voxels round inward: 2.4 becomes 3 and 7.6 becomes 7.
            // vecReferenceScale is the scale that a pattern mesh was given, so reference and
            // pattern stay in step; for a density pattern it is 1.
            R.vecMin[i] = int(std::round(vecReferenceScale[i] * oBox.vecMin[i] * fVpu - 0.5f)) + 1;
            R.vecMax[i] = int(std::round(vecReferenceScale[i] * oBox.vecMax[i] * fVpu - 0.5f));
        }
        // A reference without height takes the pattern's range in z. There is no such fallback for
        // x and y, where an empty range ends in the message below.
        if (R.vecMin.z >= R.vecMax.z)
        {
            R.vecMin.z = poPattern->oIsoBoundingBox().vecMin.z;
            R.vecMax.z = poPattern->oIsoBoundingBox().vecMax.z;
        }
    }
    else if (const auto poMap = std::dynamic_pointer_cast<CUVMap>(poItem))
    {
        if (!poMap->bFitted())
            poMap->ApplyPixelSize(oVoxelSize);
        poMap->Prepare(oVoxelSize, nullptr);
        // A map supplies x and y alone; z keeps the range of the pattern's box set above.
        const TYIntegerRect<int>& rc = poMap->rcEffectiveROI();
        R.vecMin.x = rc.vecMin.x;
        R.vecMin.y = rc.vecMin.y;
        R.vecMax.x = rc.vecMax.x;
        R.vecMax.y = rc.vecMax.y;
    }
    else
        R = TYIntegerBox<int>();
    if (bEmptyOnSomeAxis(R))
    {
        Report(QStringLiteral("Object ") + strReference +
               QStringLiteral(" can't be used as UVW scaling reference."));
        return false;
    }
    return true;
}

// The wrap box and the mapping from (u, v, w) to pattern voxels.
void SUVWWarpRun::SetMapping()
{
    // vecUVWScale and vecUVWOffset are overwritten in place, so this must run exactly once, after
    // bReferenceBox has settled the box and the margin.
    const TYIntegerBox<int>& R = oReference;
    const float fPatternVpu = poPattern->oVoxelSize().m_fVoxelsPerUnit;
    const float fExtentZ = float(R.vecMax.z - R.vecMin.z);
    // With bounds 0 to 103, margin 1.5 and a reciprocal repeat of 1, one UV unit spans 100 voxels.
    // A call offset of 0 then puts u = 0 at voxel coordinate 2 and u = 1 at 102.
    vecUVWScale.x *= float(R.vecMax.x - R.vecMin.x) - 2 * fMargin;
    vecUVWScale.y *= float(R.vecMax.y - R.vecMin.y) - 2 * fMargin;
    // Between two meshes the scale follows the pattern's height, less 3 voxels. Along normals w is
    // a distance in units, hence the voxels per unit.
    vecUVWScale.z = poSecondaryMesh ? (fExtentZ - 3) * fRepeatZ : fPatternVpu * fRepeatZ;
    vecUVWOffset = TY3Vector<float>(float(R.vecMin.x) + fMargin - (fPatternVpu * vecUVWOffset.x - 0.5f),
                                    float(R.vecMin.y) + fMargin - (fPatternVpu * vecUVWOffset.y - 0.5f),
                                    0 - (fPatternVpu * vecUVWOffset.z - 0.5f));
    // A plain pointer: poPattern has to keep this field until the prisms are filled.
    oMapping.poPattern = poPattern.get();
    oMapping.vecScale = vecUVWScale;
    oMapping.vecOffset = vecUVWOffset;
    oMapping.bRepeatU = bRepeatU;
    oMapping.bRepeatV = bRepeatV;
    oMapping.bUseWrapBox = bRepeatU || bRepeatV;
    oMapping.oWrapBox = R;
    const TYIntegerBox<int> oPatternBox = poPattern->oBoundingBox();
    // Solves z = d * scale + offset for the ends of the pattern's box. At 10 voxels per unit, with
    // repeat 1, no offset and z from 0 to 20, d0 is -0.05 and d1 is 1.95.
    d0 = (float(oPatternBox.vecMin.z) - vecUVWOffset.z) / vecUVWScale.z;
    d1 = (float(oPatternBox.vecMax.z) - vecUVWOffset.z) / vecUVWScale.z;
}

// The output window around the mapping mesh, grown by the pattern's height (and at least as
// far as its prisms reach, so that an offset along the normal is not cut off), or around
// both meshes.
bool SUVWWarpRun::bMakeOutput()
{
    const float fVpu = oVoxelSize.m_fVoxelsPerUnit;
    TYAxisAlignedBox<float> oMeshBox = poMappingInstance->oUnbiasedBBox();
    int iGrow = 0;
    if (poSecondaryMesh)
    {
        const TYAxisAlignedBox<float> oSecondary = poSecondaryMesh->oUnbiasedBBox();
        // Prisms between two meshes are bounded by both, so the joint box takes the place of
        // growing the window.
        oMeshBox.vecMin = oMeshBox.vecMin.vecComponentMin(oSecondary.vecMin);
        oMeshBox.vecMax = oMeshBox.vecMax.vecComponentMax(oSecondary.vecMax);
    }
    else
    {
        const float fExtentZ = float(oReference.vecMax.z - oReference.vecMin.z);
        // The larger absolute distance counts, as normals may point in any direction. A reach of
        // 1.95 units at 10 voxels per unit is 19.5 voxels and grows the window by at least 21. The
        // cap of 1e6 keeps the conversion to int in range, and a reach that is not finite adds
        // nothing.
        const float fReach = std::max(std::fabs(d0), std::fabs(d1)) * fVpu;
        iGrow = int(std::max(fExtentZ, std::isfinite(fReach) ? std::min(std::ceil(fReach) + 1, 1e6f) : 0.0f));
    }
    TYIntegerBox<int> oWindow;
    for (int i = 0; i < 3; ++i)
    {
        oWindow.vecMin[i] = int(std::floor(oMeshBox.vecMin[i] * fVpu)) - iGrow;
        oWindow.vecMax[i] = int(std::ceil(oMeshBox.vecMax[i] * fVpu)) + 1 + iGrow;
    }
    // Tested before the allocation, so that a window of unreasonable size does not get that far.
    if (!CVoxelSize::bIsSaneDataWindow(oWindow))
        return false;
    poOutput = poNewField(oWindow, oVoxelSize);
    if (!poOutput)
    {
        YSetError(s_strOutOfMemory);
        return false;
    }
    return true;
}

// The prisms, one private field per chunk of triangles.
bool SUVWWarpRun::bFillPrisms()
{
    // The workers read these normals, so they have to be complete before the first chunk is
    // queued.
    poMappingMesh->CalculateVertexNormals(false);
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (const std::shared_ptr<CSolid>& poSolidShared : poMappingMesh->apoSolids())
    {
        const CSolid* poSolid = poSolidShared.get();
        if (poSolid->aTriangleUVs.size() < 6 * size_t(poSolid->nTriangleCount()) ||
            poSolid->aVertexNormals.size() < poSolid->nVertexCount())
            continue;
        // The lambda holds this and a plain solid pointer. Both outlast the work, because the wait
        // below comes before any return and poMappingMesh owns the solids.
        poPool->AddWorkBatch(0, int(poSolid->nTriangleCount()),
                             [this, poSolid](int iStart, int iLength, int)
                             { FillChunk(*poSolid, iStart, iLength); });
    }
    poPool->WaitForWork(false);
    // An abort is tested first and sets no error message, even if a worker failed as well.
    if (bAborted)
        return false;
    if (bFailed)
    {
        YSetError(s_strOutOfMemory);
        return false;
    }
    return true;
}

void SUVWWarpRun::FillChunk(const CSolid& oSolid, int iStart, int iLength)
{
    if (iLength <= 0 || bFailed || bAborted)
        return;
    try
    {
        // Covers the whole output window, so the chunk's prisms can lie anywhere in it and are
        // written without a lock. The price is one field per chunk in progress.
        auto poPrivate = poNewField(poOutput->oDataWindow(), poOutput->oVoxelSize());
        if (!poPrivate)
        {
            bFailed = true;
            return;
        }
        {
            // The enclosing block ends the life of oFill before the field is simplified and
            // merged.
            CUVWPrismFill oFill(*poPrivate, oMapping);
            for (int t = iStart; t < iStart + iLength && !bFailed; ++t)
            {
                if (poProgress && poProgress->bAbortAction())
                {
                    // An aborted chunk returns before the merge, and the flag makes chunks that
                    // have not started yet return at once.
                    bAborted = true;
                    return;
                }
                TY3Vector<float> aP[3], aN[3];
                TY2Vector<float> aUV[3];
                for (int k = 0; k < 3; ++k)
                {
                    const uint32_t nVertex = oSolid.aTriangles[3 * size_t(t) + size_t(k)];
                    aP[k] = oSolid.vecVertex(nVertex);
                    aN[k] = oSolid.aVertexNormals[nVertex];
                    aUV[k] = vecCornerUV(oSolid, uint32_t(t), k);
                }
                bool bWritten = true;
                if (!poSecondaryMesh)
                    bWritten = oFill.bFillAlongNormals(aP, aN, aUV, d0, d1);
                else
                {
                    // A corner without a point of equal UV on the secondary mesh spans no
                    // prism.
                    TY3Vector<float> aS[3];
                    // The search stops at the first corner without a match. bWritten stays true
                    // then, so the triangle is left out and does not count as a failure.
                    bool bFound = true;
                    for (int k = 0; k < 3 && bFound; ++k)
                        bFound = poSecondaryMesh->bSurfacePointFromUV(TY3Vector<float>(aUV[k].x, aUV[k].y, 0),
                                                                      &aS[k]);
                    if (bFound)
                        bWritten = oFill.bFillBetween(aP, aS, aUV);
                }
                // Ends this chunk's loop and stops the others at their next check. What still gets
                // merged does not matter, since bFillPrisms then discards the run.
                if (!bWritten)
                    bFailed = true;
            }
        }
        // Done before the lock is taken, so chunks simplify in parallel and just the union is
        // serialised.
        poPrivate->Simplify(nullptr, false);
        std::lock_guard oGuard(oMergeLock);
        if (!poOutput->bBooleanOperation(poPrivate, BOOLEAN_UNION, false))
            bFailed = true;
    }
    catch (const std::bad_alloc&)
    {
        // Turned into a flag so that the exception does not leave the pool's work item;
        // bFillPrisms reports it from the calling thread.
        bFailed = true;
    }
}

void SUVWWarpRun::AssignResult()
{
    poOutput->Simplify(poProgress, false);
    // The unions have changed the voxels, so gradients must not be taken as current.
    poOutput->m_bGradientsValid = false;
    oRecipe.bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(poOutput, nullptr), true);
}

} // namespace

bool CUVWWarp::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    // Lives on this stack while pool workers use it, which holds because bFillPrisms waits for
    // them before it returns.
    SUVWWarpRun o(oCall, poProgress);
    o.vecUVWScale = oCall[m_vecUVWRepeat];
    o.vecUVWOffset = oCall[m_vecUVWOffset];
    // Reads the repeats from vecUVWScale and replaces them with reciprocals, so they have to be
    // stored first.
    o.SetRepeats(oCall[m_strRepeat]);
    o.poMappingInstance = oCall[m_poMappingMesh];
    o.poSecondaryMesh = oCall[m_poSecondaryMesh];
    o.poInputItem = oCall[m_poInput];
    o.oReferenceItem = oCall[m_oReference];
    if (!o.bCheckMappingMesh() || !o.bReadPattern() || !o.bPlacePattern() || !o.bReferenceBox())
        return false;
    // Needs the reference box, and supplies the distances d0 and d1 from which bMakeOutput sizes
    // its window.
    o.SetMapping();
    if (!o.bMakeOutput() || !o.bFillPrisms())
        return false;
    o.AssignResult();
    return true;
}

} // namespace Kv
