#include "Modelling/UVWWarp.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Framework/ChoiceParameters.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "Framework/VectorParameters.h"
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
#include <new>

namespace Kv
{

namespace
{

const QString s_strOutOfMemory = QStringLiteral("UVWWarp: Out of memory");

void Report(const QString& strMessage)
{
    YSetError(TShaperFactory<CUVWWarp>::strRegisteredName() + QStringLiteral(": ") + strMessage);
}

// The stored operand's item at the call's list position (the last one past the end).
std::shared_ptr<IOperand::IItem> poItemAt(const IOperand& oOperand, const YEnvironment& oArguments)
{
    if (oOperand.m_apoItems.empty())
        return nullptr;
    const size_t nIndex = size_t(std::max(0, oArguments.iGetVariable(QStringLiteral("__index"), 0)));
    return oOperand.m_apoItems[std::min(nIndex, oOperand.m_apoItems.size() - 1)];
}

int iQuarterTurns(float fDegrees)
{
    return int(std::floor(fDegrees / 90.0f + 0.5f));
}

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
    const size_t n = 6 * size_t(nTriangle) + 2 * size_t(k);
    return {oSolid.aTriangleUVs[n], oSolid.aTriangleUVs[n + 1]};
}

bool bEmptyOnSomeAxis(const TYIntegerBox<int>& o)
{
    return o.vecMin.x >= o.vecMax.x || o.vecMin.y >= o.vecMax.y || o.vecMin.z >= o.vecMax.z;
}

} // namespace

KV_REGISTER_SHAPER(CUVWWarp, "UVWWarp", SHAPER_TYPE_FILTER);

TShaperParameterList CUVWWarp::aGetParameters()
{
    const QStringList astrModes{QStringLiteral("none"), QStringLiteral("u"), QStringLiteral("v"),
                                QStringLiteral("both"), QStringLiteral("auto")};
    return {std::make_shared<COperandParameter>(QStringLiteral("opInput"), false),
            std::make_shared<CAssemblyParameter>(QStringLiteral("asmMappingMesh"), false),
            std::make_shared<CFloatVector3Parameter>(QStringLiteral("vecUVWRepeat"), YTr("UVW Repeat"), QString(),
                                                     TY3Vector<float>(0, 0, 0)),
            std::make_shared<CFloatVector3Parameter>(QStringLiteral("vecUVWOffset"), YTr("UVW Offset"), QString(),
                                                     TY3Vector<float>(0, 0, 0)),
            std::make_shared<COperandParameter>(QStringLiteral("opReference"), true),
            std::make_shared<CAssemblyParameter>(QStringLiteral("asmSecondaryMesh"), true),
            std::make_shared<CComboBoxParameter>(QStringLiteral("strRepeat"), YTr("Repeat"), astrModes, astrModes,
                                                 QString(), QString(), QString(), QString())};
}

TShaperParameterList CUVWWarp::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

void CUVWWarp::ApplyTypeRestrictions(TShaperParameterList& apoParameters, TShaperParameterList&)
{
    if (!apoParameters.empty())
        apoParameters.front()->astrAllowedTypes = {QStringLiteral("assembly"), QStringLiteral("density")};
}

QString CUVWWarp::strDescription()
{
    return YTr(
        "Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV "
        "coordinates.\n`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be "
        "automatically scaled to the correct size and voxelized.\n`asmMappingMesh` - assembly onto which `opInput` "
        "will be mapped. Must contain UV coordinates.\n`vecUVWRepeat` can be used to specify the number of "
        "repetitions along the U and V coordinates, and thickness along the surface normal.\n`vecUVWOffset` can be "
        "used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.\n"
        "`opReference` - if provided, the bounding box of this operand will be used to determine the part of "
        "`opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond "
        "directly to the entire normalized UV space.\n`asmSecondaryMesh` - optional secondary mesh with UV "
        "coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it "
        "is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - "
        "repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, "
        "v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective "
        "vecUVWRepeat axis value is >= 1, otherwise disabled.");
}

bool CUVWWarp::bProduceResult(const YEnvironment& oArguments, CRecipe* poRecipe, IYActionProgress* poProgress)
{
    const QString strName = strRegisteredName(*this);
    if (!poRecipe)
        return false;
    const CVoxelSize& oVoxelSize = poRecipe->m_oVoxelSize;

    // 1, 2: repeats and offsets.
    QString strRepeat;
    if (!poRecipe->bGetVectorArgument(oArguments, strName, QStringLiteral("vecUVWRepeat"), m_vecUVWScale) ||
        !poRecipe->bGetVectorArgument(oArguments, strName, QStringLiteral("vecUVWOffset"), m_vecUVWOffset) ||
        !poRecipe->bGetStringArgument(oArguments, strName, QStringLiteral("strRepeat"), strRepeat))
        return false;
    strRepeat = strRepeat.trimmed().toLower();
    if (strRepeat == QLatin1String("both") || strRepeat == QLatin1String("true"))
        m_bRepeatU = m_bRepeatV = true;
    else if (strRepeat == QLatin1String("none") || strRepeat == QLatin1String("false"))
        m_bRepeatU = m_bRepeatV = false;
    else if (strRepeat == QLatin1String("u") || strRepeat == QLatin1String("v"))
    {
        m_bRepeatU = strRepeat == QLatin1String("u");
        m_bRepeatV = !m_bRepeatU;
    }
    else
    {
        // "auto" and anything else: an axis repeats when it is tiled at least once.
        m_bRepeatU = m_vecUVWScale.x >= 1;
        m_bRepeatV = m_vecUVWScale.y >= 1;
    }
    TY3Vector<float> vecRepeat = m_vecUVWScale;
    for (float* pf : {&vecRepeat.x, &vecRepeat.y, &vecRepeat.z})
        if (*pf == 0)
            *pf = 1;
    m_vecUVWScale = TY3Vector<float>(1.0f / std::max(1e-6f, vecRepeat.x), 1.0f / std::max(1e-6f, vecRepeat.y), 0);
    const float fRepeatZ = vecRepeat.z;

    // 3: the mapping mesh, in world coordinates.
    std::shared_ptr<CAssemblyInstance> poMappingInstance;
    if (!poRecipe->bGetAssemblyArgument(oArguments, strName, QStringLiteral("asmMappingMesh"), poMappingInstance))
        return false;
    {
        const auto& apoSolids = poMappingInstance->poAssembly()->apoSolids();
        if (apoSolids.empty() || apoSolids.front()->aTriangleUVs.empty())
        {
            Report(QStringLiteral("Missing or invalid value for parameter strMappingMesh."));
            return false;
        }
    }
    m_poMappingMesh = poMappingInstance->poAssembly()->poTransformed(poMappingInstance->matObjectToWorld());

    // 4: the secondary mesh.
    m_poSecondaryMesh.reset();
    if (!oArguments.strGetVariable(QStringLiteral("asmSecondaryMesh"), QString()).isEmpty() &&
        !poRecipe->bGetAssemblyArgument(oArguments, strName, QStringLiteral("asmSecondaryMesh"), m_poSecondaryMesh))
        return false;

    // 5: the pattern.
    const QString strInput = oArguments.strGetVariable(QStringLiteral("opInput"), QString());
    const std::shared_ptr<IOperand> poInputOperand = strInput.isEmpty() ? nullptr : poRecipe->poFindOperand(strInput);
    const std::shared_ptr<IOperand::IItem> poInputItem = poInputOperand ? poItemAt(*poInputOperand, oArguments) : nullptr;
    if (!poInputItem)
    {
        Report(QStringLiteral("Missing or invalid value for parameter opInput."));
        return false;
    }
    TY3IntVector<int> vecPatternOffset(0, 0, 0);
    int nQuarterTurns = 0;
    TY3Vector<float> vecReferenceScale(1, 1, 1);
    const auto poDensityInput = std::dynamic_pointer_cast<CDensityInstance>(poInputItem);
    const auto poAssemblyInput = std::dynamic_pointer_cast<CAssemblyInstance>(poInputItem);
    if (poInputItem->eOperandType() == IOperand::OPERAND_TYPE_DENSITY && poDensityInput && poDensityInput->poField())
    {
        m_poPattern = poDensityInput->poField();
        const TY3Vector<float> vecPost = poDensityInput->vecPostOffset();
        const float fVpu = oVoxelSize.m_fVoxelsPerUnit;
        vecPatternOffset = TY3IntVector<int>(int(std::round(vecPost.x * fVpu)), int(std::round(vecPost.y * fVpu)),
                                             int(std::round(vecPost.z * fVpu)));
        nQuarterTurns = iQuarterTurns(poDensityInput->fPostZRotation());
    }
    else if (poInputItem->eOperandType() == IOperand::OPERAND_TYPE_ASSEMBLY && poAssemblyInput)
    {
        // Scaled so that one tile spans the UV square at the mesh's mean stretch; the scale is
        // set on a copy of the instance, so the stored operand stays as the recipe left it.
        poMappingInstance->UpdateUVStretch();
        const float s = poMappingInstance->fAverageStretch();
        auto poScaled = std::make_shared<CAssemblyInstance>(*poAssemblyInput);
        const TYAxisAlignedBox<float> oBox = poScaled->oFinalBBox();
        const float wx = oBox.vecMax.x - oBox.vecMin.x, wy = oBox.vecMax.y - oBox.vecMin.y;
        vecReferenceScale =
            TY3Vector<float>(s / (wx * m_vecUVWScale.x), s / (wy * m_vecUVWScale.y), fRepeatZ);
        std::shared_ptr<CDensityField> poVoxels;
        if (std::isfinite(vecReferenceScale.x) && std::isfinite(vecReferenceScale.y) && vecReferenceScale.x > 0 &&
            vecReferenceScale.y > 0)
        {
            poScaled->SetShrinkageComp(vecReferenceScale, 0);
            poVoxels = oVoxelizeGeometry(poScaled, poRecipe, poProgress, nullptr, 0);
        }
        if (!poVoxels)
        {
            Report(QStringLiteral("Failed to voxelize the pattern mesh."));
            return false;
        }
        m_poPattern = poVoxels;
        vecPatternOffset = oVoxelSize.vecUnitsToVoxels(poScaled->vecPostOffset());
        nQuarterTurns = iQuarterTurns(poScaled->fPostZRotation());
    }
    else
    {
        Report(QStringLiteral("opPattern is of an unsupported type (must be assembly or density)."));
        return false;
    }

    // 6: the pattern moved and turned as its instance places it.
    if (vecPatternOffset != TY3IntVector<int>(0, 0, 0) || nQuarterTurns != 0)
    {
        auto poPlaced =
            poNewField(m_poPattern->oRotatedBoundingBox(vecPatternOffset, nQuarterTurns), m_poPattern->oVoxelSize());
        if (!poPlaced ||
            !poPlaced->bBooleanOperationOffset(m_poPattern, vecPatternOffset, nQuarterTurns, BOOLEAN_UNION))
        {
            YSetError(s_strOutOfMemory);
            return false;
        }
        poPlaced->Simplify(nullptr, false);
        m_poPattern = poPlaced;
    }

    // 7: the reference box, in pattern voxels.
    TYIntegerBox<int> R = m_poPattern->oIsoBoundingBox();
    float a = 1.5f;
    const QString strReference = oArguments.strGetVariable(QStringLiteral("opReference"), QString());
    if (!strReference.isEmpty())
    {
        a = 0;
        const std::shared_ptr<IOperand> poReference = poRecipe->poFindOperand(strReference);
        if (!poReference)
        {
            Report(QStringLiteral("Reference object ") + strReference + QStringLiteral(" not found."));
            return false;
        }
        const std::shared_ptr<IOperand::IItem> poItem = poItemAt(*poReference, oArguments);
        if (const auto poGeometry = std::dynamic_pointer_cast<CGeometryInstance>(poItem))
        {
            const TYAxisAlignedBox<float> oBox = poGeometry->oUnbiasedBBox();
            const float fVpu = oVoxelSize.m_fVoxelsPerUnit;
            for (int i = 0; i < 3; ++i)
            {
                R.vecMin[i] = int(std::round(vecReferenceScale[i] * oBox.vecMin[i] * fVpu - 0.5f)) + 1;
                R.vecMax[i] = int(std::round(vecReferenceScale[i] * oBox.vecMax[i] * fVpu - 0.5f));
            }
            if (R.vecMin.z >= R.vecMax.z)
            {
                R.vecMin.z = m_poPattern->oIsoBoundingBox().vecMin.z;
                R.vecMax.z = m_poPattern->oIsoBoundingBox().vecMax.z;
            }
        }
        else if (const auto poMap = std::dynamic_pointer_cast<CUVMap>(poItem))
        {
            if (!poMap->bFitted())
                poMap->ApplyPixelSize(oVoxelSize);
            poMap->Prepare(oVoxelSize, nullptr);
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
            Report(QStringLiteral("Object ") + strReference + QStringLiteral(" can't be used as UVW scaling reference."));
            return false;
        }
    }
    else if (bEmptyOnSomeAxis(R))
    {
        // An empty pattern warps to an empty field.
        R = TYIntegerBox<int>({0, 0, 0}, {1, 1, 1});
    }

    // 8, 9: the wrap box and the mapping from (u, v, w) to pattern voxels.
    m_oWrapBox = R;
    m_iUseWrapBox = m_bRepeatU || m_bRepeatV ? 1 : 0;
    const float fPatternVpu = m_poPattern->oVoxelSize().m_fVoxelsPerUnit;
    const float fExtentZ = float(R.vecMax.z - R.vecMin.z);
    m_vecUVWScale.x *= float(R.vecMax.x - R.vecMin.x) - 2 * a;
    m_vecUVWScale.y *= float(R.vecMax.y - R.vecMin.y) - 2 * a;
    m_vecUVWScale.z = m_poSecondaryMesh ? (fExtentZ - 3) * fRepeatZ : fPatternVpu * fRepeatZ;
    m_vecUVWOffset = TY3Vector<float>(float(R.vecMin.x) + a - (fPatternVpu * m_vecUVWOffset.x - 0.5f),
                                      float(R.vecMin.y) + a - (fPatternVpu * m_vecUVWOffset.y - 0.5f),
                                      0 - (fPatternVpu * m_vecUVWOffset.z - 0.5f));
    SUVWPatternMapping oMapping;
    oMapping.poPattern = m_poPattern.get();
    oMapping.vecScale = m_vecUVWScale;
    oMapping.vecOffset = m_vecUVWOffset;
    oMapping.bRepeatU = m_bRepeatU;
    oMapping.bRepeatV = m_bRepeatV;
    oMapping.bUseWrapBox = m_iUseWrapBox != 0;
    oMapping.oWrapBox = m_oWrapBox;
    // The distances along the normal that the pattern's box covers.
    const TYIntegerBox<int> oPatternBox = m_poPattern->oBoundingBox();
    const float d0 = (float(oPatternBox.vecMin.z) - m_vecUVWOffset.z) / m_vecUVWScale.z;
    const float d1 = (float(oPatternBox.vecMax.z) - m_vecUVWOffset.z) / m_vecUVWScale.z;

    // 10: the output window around the mapping mesh, grown by the pattern's height (and at
    // least as far as its prisms reach, so that an offset along the normal is not cut off),
    // or around both meshes.
    const float fVpu = oVoxelSize.m_fVoxelsPerUnit;
    TYAxisAlignedBox<float> oMeshBox = poMappingInstance->oUnbiasedBBox();
    if (m_poSecondaryMesh)
    {
        const TYAxisAlignedBox<float> oSecondary = m_poSecondaryMesh->oUnbiasedBBox();
        oMeshBox.vecMin = oMeshBox.vecMin.vecComponentMin(oSecondary.vecMin);
        oMeshBox.vecMax = oMeshBox.vecMax.vecComponentMax(oSecondary.vecMax);
    }
    int iGrow = 0;
    if (!m_poSecondaryMesh)
    {
        const float fReach = std::max(std::fabs(d0), std::fabs(d1)) * fVpu;
        iGrow = int(std::max(fExtentZ, std::isfinite(fReach) ? std::min(std::ceil(fReach) + 1, 1e6f) : 0.0f));
    }
    TYIntegerBox<int> oWindow;
    for (int i = 0; i < 3; ++i)
    {
        oWindow.vecMin[i] = int(std::floor(oMeshBox.vecMin[i] * fVpu)) - iGrow;
        oWindow.vecMax[i] = int(std::ceil(oMeshBox.vecMax[i] * fVpu)) + 1 + iGrow;
    }
    if (!CVoxelSize::bIsSaneDataWindow(oWindow))
        return false;
    m_poOutput = poNewField(oWindow, oVoxelSize);
    if (!m_poOutput)
    {
        YSetError(s_strOutOfMemory);
        return false;
    }

    // 11 to 14: the prisms, one private field per chunk of triangles.
    m_poMappingMesh->CalculateVertexNormals(false);
    std::atomic<bool> bFailed{false}, bAborted{false};
    YThreadPool* poPool = YThreadPool::poGlobal();
    for (const std::shared_ptr<CSolid>& poSolidShared : m_poMappingMesh->apoSolids())
    {
        const CSolid* poSolid = poSolidShared.get();
        if (poSolid->aTriangleUVs.size() < 6 * size_t(poSolid->nTriangleCount()) ||
            poSolid->aVertexNormals.size() < poSolid->nVertexCount())
            continue;
        poPool->AddWorkBatch(
            0, int(poSolid->nTriangleCount()),
            [this, poSolid, &oMapping, &bFailed, &bAborted, poProgress, d0, d1](int iStart, int iLength, int)
            {
                if (iLength <= 0 || bFailed || bAborted)
                    return;
                try
                {
                    auto poPrivate = poNewField(m_poOutput->oDataWindow(), m_poOutput->oVoxelSize());
                    if (!poPrivate)
                    {
                        bFailed = true;
                        return;
                    }
                    {
                        CUVWPrismFill oFill(*poPrivate, oMapping);
                        for (int t = iStart; t < iStart + iLength && !bFailed; ++t)
                        {
                            if (poProgress && poProgress->bAbortAction())
                            {
                                bAborted = true;
                                return;
                            }
                            TY3Vector<float> aP[3], aN[3];
                            TY2Vector<float> aUV[3];
                            for (int k = 0; k < 3; ++k)
                            {
                                const uint32_t nVertex = poSolid->aTriangles[3 * size_t(t) + size_t(k)];
                                aP[k] = poSolid->vecVertex(nVertex);
                                aN[k] = poSolid->aVertexNormals[nVertex];
                                aUV[k] = vecCornerUV(*poSolid, uint32_t(t), k);
                            }
                            bool bWritten = true;
                            if (!m_poSecondaryMesh)
                                bWritten = oFill.bFillAlongNormals(aP, aN, aUV, d0, d1);
                            else
                            {
                                // A corner without a point of equal UV on the secondary mesh
                                // spans no prism.
                                TY3Vector<float> aS[3];
                                bool bFound = true;
                                for (int k = 0; k < 3 && bFound; ++k)
                                    bFound = m_poSecondaryMesh->bSurfacePointFromUV(
                                        TY3Vector<float>(aUV[k].x, aUV[k].y, 0), &aS[k]);
                                if (bFound)
                                    bWritten = oFill.bFillBetween(aP, aS, aUV);
                            }
                            if (!bWritten)
                                bFailed = true;
                        }
                    }
                    poPrivate->Simplify(nullptr, false);
                    std::lock_guard oGuard(m_oMergeLock);
                    if (!m_poOutput->bBooleanOperation(poPrivate, BOOLEAN_UNION, false))
                        bFailed = true;
                }
                catch (const std::bad_alloc&)
                {
                    bFailed = true;
                }
            });
    }
    poPool->WaitForWork(false);
    if (bAborted)
        return false;
    if (bFailed)
    {
        YSetError(s_strOutOfMemory);
        return false;
    }

    // 15: the result.
    m_poOutput->Simplify(poProgress, false);
    m_poOutput->m_bGradientsValid = false;
    poRecipe->bAssignReturn(oArguments, 0, std::make_shared<CDensityInstance>(m_poOutput, nullptr), true);
    return true;
}

} // namespace Kv
