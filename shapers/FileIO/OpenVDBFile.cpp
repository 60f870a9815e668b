// OpenVDB's headers are heavy: this file is the only one of the shapers that includes them,
// before any Qt header, whose keyword macros would rewrite OpenVDB's functions.
#include <openvdb/openvdb.h>
#include <openvdb/tools/ChangeBackground.h>
#include <openvdb/tools/FindActiveValues.h>
#include <openvdb/tools/GridTransformer.h>
#include <openvdb/tools/Prune.h>

#include "FileIO/OpenVDBFile.h"

#include "DensityField/FieldAccessors.h"
#include "FileIO/ImportShaper.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/GridWalk.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace Kv
{

namespace
{

using TGrid = openvdb::FloatGrid;
constexpr int nGrainEdge = int(CDensityField::nGrainEdge);
constexpr int nBrickEdge = int(CDensityField::nBrickEdge);

// Signed distance to density: D at the surface's outside edge of the band, 0 on it.
struct SDensityMapping
{
    explicit SDensityMapping(float fDiagonal) : fD(fDiagonal), dFactor(32767.5 / double(fDiagonal)) {}
    TDensity tDensity(float v) const
    {
        const double x = double(fD - v) * dFactor + 0.5;
        return x <= 0 ? 0 : x >= 65535.0 ? 65535 : static_cast<TDensity>(x);
    }
    float fD;
    double dFactor;
};

using TFind = openvdb::tools::FindActiveValues<TGrid::TreeType>;

// A brick's 16 x 16 x 16 grains, each written whole through an accessor of the task's own
// (the field starts fresh, so a grain of one value stays a constant and nothing is
// allocated for it): grains with active values voxel by voxel from the grid, the others
// full where the grid is negative at their first voxel, else empty.
void ConvertBrick(const TGrid* poGrid, const TFind* poFind, CDensityField* poField, openvdb::Coord oOrigin,
                  SDensityMapping oMapping, std::atomic<bool>* pbFailed)
{
    if (pbFailed->load(std::memory_order_relaxed))
        return;
    TGrid::ConstAccessor oAccessor = poGrid->getConstAccessor();
    CDensityField::CWriteAccessor oWriter(*poField);
    std::array<TDensity, CDensityField::nGrainVoxels> atValues;
    constexpr int nGrains = nBrickEdge / nGrainEdge;
    for (int g = 0; g < nGrains * nGrains * nGrains; ++g)
    {
        const openvdb::Coord oGrain =
            oOrigin.offsetBy((g % nGrains) * nGrainEdge, (g / nGrains % nGrains) * nGrainEdge,
                             g / (nGrains * nGrains) * nGrainEdge);
        if (poFind->anyActiveValues(openvdb::CoordBBox(oGrain, oGrain.offsetBy(nGrainEdge - 1))))
        {
            size_t i = 0;
            for (int z = 0; z < nGrainEdge; ++z)
                for (int y = 0; y < nGrainEdge; ++y)
                    for (int x = 0; x < nGrainEdge; ++x, ++i)
                        atValues[i] = oMapping.tDensity(oAccessor.getValue(oGrain.offsetBy(x, y, z)));
        }
        else
            atValues.fill(oAccessor.getValue(oGrain) < 0 ? 65535 : 0);
        for (int z = 0; z < nGrainEdge; ++z)
            if (!oWriter.bSetSlab({oGrain.x(), oGrain.y(), oGrain.z() + z}, nGrainEdge, nGrainEdge,
                                  atValues.data() + size_t(z) * nGrainEdge * nGrainEdge))
            {
                YSetError(YTr("OpenVDBFile: Out of memory"));
                pbFailed->store(true);
                return;
            }
    }
}

// The bricks of the field, z outermost: a brick with active values is converted by a task
// of its own on the pool, which alone writes it (the tasks of all bricks are queued before
// the wait); one without becomes a constant, full where the grid is negative at its first
// voxel. Tasks share one failure flag.
bool bConvertBricks(const TGrid& oGrid, CDensityField& oField, const SDensityMapping& oMapping)
{
    const TFind oFind(oGrid.tree());
    std::atomic<bool> bFailed{false};
    GridWalk::bForEachBrick(
        oField, GridWalk::ERun::ePool,
        [&](const GridWalk::SBrick& o)
        {
            const openvdb::Coord oBrick(o.vecOrigin.x, o.vecOrigin.y, o.vecOrigin.z);
            if (oFind.anyActiveValues(openvdb::CoordBBox(oBrick, oBrick.offsetBy(nBrickEdge - 1))))
            {
                ConvertBrick(&oGrid, &oFind, &oField, oBrick, oMapping, &bFailed);
                return;
            }
            CDensityField::CWriteAccessor oWrite(oField);
            oWrite.SetBrickConstant(o.nBrick, oGrid.tree().getValue(oBrick) < 0 ? 65535 : 0);
        });
    return !bFailed.load();
}

} // namespace

namespace
{

// The file's first grid, a float grid; null after the message.
TGrid::Ptr poReadFirstGrid(const QString& strPath, const QString& strPrefix)
{
    openvdb::initialize();
    openvdb::GridPtrVecPtr poGrids;
    try
    {
        openvdb::io::File oFile(strPath.toStdString());
        // Read whole at once: a file cut short fails here, not later inside a mapped read.
        oFile.open(false);
        poGrids = oFile.getGrids();
        oFile.close();
    }
    catch (const std::exception& o)
    {
        YSetError(strPrefix + YTr("Cannot read ") + strPath + QStringLiteral(": ") +
                  QString::fromStdString(o.what()));
        return {};
    }
    if (!poGrids || poGrids->empty())
    {
        YSetError(strPrefix + YTr("The file holds no grid: ") + strPath);
        return {};
    }
    const TGrid::Ptr poSource = openvdb::gridPtrCast<TGrid>(poGrids->front());
    if (!poSource)
        YSetError(strPrefix + YTr("The first grid is not a float grid: ") + strPath);
    return poSource;
}

// The grid resampled onto the field's voxels (edge fEdge), the background at the voxel
// diagonal. The field's voxel i covers [i s, (i + 1) s): its value is the grid's at the
// voxel's centre, half a voxel above the index point, as the field's own exports write it.
TGrid::Ptr poResampleToVoxels(const TGrid& oSource, float fEdge, float fDiagonal)
{
    const TGrid::Ptr poCopy = oSource.copyWithNewTree();
    openvdb::tools::changeBackground(poCopy->tree(), fDiagonal);
    openvdb::math::Transform::Ptr poTransform =
        openvdb::math::Transform::createLinearTransform(double(fEdge));
    poTransform->postTranslate(openvdb::Vec3d(double(fEdge) / 2, double(fEdge) / 2, double(fEdge) / 2));
    poCopy->setTransform(poTransform);
    openvdb::tools::resampleToMatch<openvdb::tools::BoxSampler>(oSource, *poCopy);
    openvdb::tools::prune(poCopy->tree(), 0.0f);
    return poCopy;
}

// The field's window: the grid's active voxels (one voxel at the origin for none); false
// after the message when they span too many voxels.
bool bActiveWindow(const TGrid& oGrid, const QString& strPath, const QString& strPrefix,
                   TYIntegerBox<int>& oBox)
{
    openvdb::CoordBBox oActive = oGrid.evalActiveVoxelBoundingBox();
    if (oActive.empty())
        oActive = openvdb::CoordBBox(openvdb::Coord(0), openvdb::Coord(0));
    const openvdb::Coord oExtent = oActive.extents();
    if (double(oExtent.x()) * double(oExtent.y()) * double(oExtent.z()) > double(COpenVDBFile::nMaxVoxels))
    {
        YSetError(strPrefix +
                  YTr("The grid's active voxels span %1 x %2 x %3 voxels, too many: ")
                      .arg(oExtent.x())
                      .arg(oExtent.y())
                      .arg(oExtent.z()) +
                  strPath);
        return false;
    }
    oBox = TYIntegerBox<int>({oActive.min().x(), oActive.min().y(), oActive.min().z()},
                             {oActive.max().x() + 1, oActive.max().y() + 1, oActive.max().z() + 1});
    return true;
}

} // namespace

std::shared_ptr<CDensityField> COpenVDBFile::poReadField(const QString& strPath, const CVoxelSize& oVoxelSize)
{
    const QString strPrefix = YTr("OpenVDBFile: ");
    const TGrid::Ptr poSource = poReadFirstGrid(strPath, strPrefix);
    if (!poSource)
        return {};
    const float fEdge = oVoxelSize.m_fVoxelSize;
    const float fDiagonal = oVoxelSize.m_fVoxelDiagonal;
    if (!(fEdge > 0) || !std::isfinite(fDiagonal))
    {
        YSetError(strPrefix + YTr("The recipe has no usable voxel size."));
        return {};
    }
    const TGrid::Ptr poCopy = poResampleToVoxels(*poSource, fEdge, fDiagonal);
    TYIntegerBox<int> oBox;
    if (!bActiveWindow(*poCopy, strPath, strPrefix, oBox) ||
        !CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oBox)))
        return {};
    std::shared_ptr<CDensityField> poField;
    try
    {
        poField = std::make_shared<CDensityField>(oBox, oVoxelSize);
    }
    catch (const std::bad_alloc&)
    {
        YSetError(YTr("OpenVDBFile: Out of memory"));
        return {};
    }
    if (!bConvertBricks(*poCopy, *poField, SDensityMapping(fDiagonal)))
        return {};
    std::shared_ptr<CDensityField> poFixed = poField->poFixedGradientsCopy();
    if (!poFixed)
    {
        YSetError(YTr("OpenVDBFile: Out of memory"));
        return {};
    }
    poFixed->Simplify(nullptr, false);
    return poFixed;
}

TShaperParameterList COpenVDBFile::aGetReturns()
{
    return {std::make_shared<CDensityParameter>(QString(), false)};
}

QString COpenVDBFile::strDescription()
{
    return YTr("Opens a .vdb file and returns its contents as density field.");
}

bool COpenVDBFile::bRun(const CCall& oCall, IYActionProgress*)
{
    const QString strPath = ImportShaper::strResolveInputPath(oCall[m_strFileName]);
    std::shared_ptr<CDensityField> poField;
    try
    {
        poField = poReadField(strPath, oCall.oRecipe().m_oVoxelSize);
    }
    catch (const std::exception& o)
    {
        YSetError(YTr("OpenVDBFile: ") + QString::fromStdString(o.what()));
        return false;
    }
    if (!poField)
        return false;
    ImportShaper::Finish(oCall.oArguments(), &oCall.oRecipe(),
                         std::make_shared<CDensityInstance>(poField, nullptr));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COpenVDBFile, "OpenVDBFile", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
