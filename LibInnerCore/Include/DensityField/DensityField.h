#pragma once

// The engine's voxel solid: a sparse grid of unsigned 16-bit densities (0 empty, 65535
// full, surface at 0x8000) in bricks of 256^3 voxels made of grains of 16^3 voxels. A
// brick or grain whose voxels share one value stores only that value; only grains with
// differing voxels own an 8 KiB block of the field's grain allocator.
//
// A brick or grain that has held no value since construction ("fresh") takes the first
// value written into any of its voxels as the value of all its voxels: writers that build
// a field voxel by voxel write every voxel, or clear the field first.
//
// Counts, boxes, totals and memory figures are current only after Simplify.

#include "Concurrency/ReadWriteMutex.h"
#include "DensityField/BooleanOp.h"
#include "DensityField/Density.h"
#include "Math/Axis.h"
#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"
#include "SparseGrid/SparseGrid.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IYActionProgress;
class QUuid;
class YZipEntry;
template <typename T> class TY44Matrix;
template <typename T> struct TYRay;

namespace Kv
{

class CProjectFileReader;
template <typename T> class TZSlice;
class CProjectFileWriter;
template <typename T, typename TSum> class TSparseField;
enum ENeighborhood : unsigned int;

class CDensityField;

// The statistics a density grain adds to the grid's: the count and box of its voxels at or
// above half density, current while the statistics are valid; and the hooks the grid calls
// to keep them (SparseGrid/SparseGrid.h).
struct SDensityGrainStatistics
{
    using TOwner = CDensityField;
    using TSum = uint64_t;

    int32_t iInsideCount() const { return m_iInsideCount; }
    const TYIntegerBox<unsigned char>& oInsideBox() const { return m_oInsideBox; }

    void SetConstantStatistics(TDensity tValue);
    bool bAnalyzeBlock(const TDensity* pt, const void* pNext, TDensity* ptMean,
                       TYIntegerBox<unsigned char>* poOccupied);
    static void AddToSum(TSum& nSum, TDensity t) { nSum += t; }
    static TDensity tMeanOf4096(TSum nSum) { return static_cast<TDensity>(nSum >> 12); }

    int32_t m_iInsideCount = 0;
    TYIntegerBox<unsigned char> m_oInsideBox;
};

// The statistics a density brick adds to the grid's.
struct SDensityBrickStatistics
{
    int32_t iInsideCount() const { return m_iInsideCount; }
    const TYIntegerBox<unsigned short int>& oInsideBox() const { return m_oInsideBox; }

    void SetConstantStatistics(TDensity tValue);
    void ClearStatistics()
    {
        m_iInsideCount = 0;
        m_oInsideBox.SetEmpty();
    }
    void IncludeGrain(const SDensityGrainStatistics& oGrain, const TY3IntVector<int>& vecOffset);

    TYIntegerBox<unsigned short int> m_oInsideBox;
    int32_t m_iInsideCount = 0;
};

// The grid's grains, bricks and grid for densities.
using CDensityGrain = TGridGrain<TDensity, SDensityGrainStatistics>;
using CDensityBrick = TGridBrick<TDensity, SDensityGrainStatistics, SDensityBrickStatistics>;
using TDensityGrid = TSparseGrid<TDensity, SDensityGrainStatistics, SDensityBrickStatistics>;
extern template class TSparseGrid<TDensity, SDensityGrainStatistics, SDensityBrickStatistics>;

// The sparse grid (SparseGrid/SparseGrid.h) of densities, plus the field's own statistics
// and operations. Its shape constants and index arithmetic (nBrickGrains, nGrainNumber, ...),
// single-voxel reads and writes, neighbourhoods and window come with the grid.
class CDensityField : public TDensityGrid
{
public:
    static constexpr TDensity tHalfDensity = Kv::tHalfDensity;

    using CGrain = CDensityGrain;
    using CBrick = CDensityBrick;

    // The 16-bit density slice of one Z layer (ZSlice.h).
    class CZSlice;

    // Read and write accessors for loops over voxels (DensityField/FieldAccessors.h).
    using CReadAccessor = TReadAccessor<CDensityField>;
    using CWriteAccessor = TWriteAccessor<CDensityField>;

    CDensityField(const TYIntegerBox<int>& oBox, const CVoxelSize& oVoxelSize);
    CDensityField(const CDensityField& oSource);
    ~CDensityField();
    CDensityField& operator=(const CDensityField&) = delete;

    // Every brick and the border become constant v; the gradients are valid again.
    void Clear(TDensity tValue);

    bool bIsEmpty() const;
    bool bHasSolidInBox(const TYAxisAlignedBox<float>& oBox) const;

    // Outward unit normal from central differences; false at saturated voxels and where
    // no axis has a usable difference. No locks.
    bool bVoxelNormal(const TY3IntVector<int>& vecPos, TY3Vector<float>& vecNormal) const;
    // The half-density surface of the nSize^3 voxels (nSize 3, 4 or 5) from vecPos - 1 (- 2
    // for 5) as triangles of four vectors each: three corners in units, then the face
    // normal (V2 - V0) x (V1 - V0), pointing out of the solid, not normalised. With
    // bSkipSaturated, cubes touching a voxel of 0 or 65535 give nothing. Reads under the
    // brick read locks.
    static constexpr int nMaxLocalBlock = 5;
    void GetLocalTriangles(const TY3IntVector<int>& vecPos, int nSize,
                           std::vector<TY3Vector<float>>& avecTriangles, bool bSkipSaturated) const;

    // Surface searches near a position or voxel, along a ray or a segment (SurfacePoint.h).
    class CSurfacePoint;
    // The highest density met along the ray inside the bounding box grown by half a voxel:
    // 0 for a ray that misses it. No locks.
    TDensity tMaxValueAlongRay(const TYRay<float>& oRay) const;
    // Gaussian-weighted mean of the voxel normals within fRadius of the centre, normalised;
    // false when no usable normal lies there or they cancel out. No locks.
    bool vecAreaNormal(const TY3Vector<float>& vecCentre, float fRadius, TY3Vector<float>* pvecNormal) const;

    // The new window is brick aligned and contains the current one. Needs the field alone.
    bool bSetDataWindow(const TYIntegerBox<int>& oNewWindow);
    bool EnsureGutter(const TY3IntVector<int>& vecMargin);
    bool ExpandToContain(const TYIntegerBox<int>& oBox);
    void SwapContents(std::shared_ptr<CDensityField> poOther);

    // Collapses uniform grains and bricks, recomputes statistics, boxes and totals,
    // optionally shrinks the window to the occupied bricks, and compacts the allocator.
    // Needs the field alone.
    void Simplify(IYActionProgress* poProgress, bool bShrink);

    bool bReorderBricks(bool bMirrorX, bool bMirrorY, bool bMirrorZ, int nTurnsX, int nTurnsY, int nTurnsZ);

    // A line of 256 * (bricks along the axis) values through the window along an axis (0
    // x, 1 y, 2 z), starting at the window minimum; the other two coordinates are those of
    // vecPos.
    void GetTile(const TY3IntVector<int>& vecPos, int iAxis, TDensity* ptLine) const;
    bool bSetTile(const TY3IntVector<int>& vecPos, int iAxis, const TDensity* ptLine);
    // One 256 x 256 tile of the maximum along the axis over the whole window: brick
    // column nU along (axis + 1) % 3, row nV along (axis + 2) % 3.
    void ProjectTileMax(TDensity* ptDest, int64_t nStride, int iAxis, uint32_t nU, uint32_t nV) const;

    // Drawing. False only when memory runs out or the window cannot grow.
    bool AxisAlignedBox(const TYIntegerBox<int>& oBox, EBooleanOp eOp, bool bExpand);
    bool ConeSegment(const TY3Vector<float>& vecStart, float fStartRadius, bool bStartRounded,
                     const TY3Vector<float>& vecEnd, float fEndRadius, bool bEndRounded, EBooleanOp eOp,
                     bool bExpand);
    bool Sphere(const TY3Vector<float>& vecCenter, float fRadius, bool bAdd, bool bExpand);

    // Storage in a project file: one element in its manifest, entries in its archive.
    bool bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid) const;
    static std::shared_ptr<CDensityField> poLoadFromProjectFile(CProjectFileReader& oReader,
                                                                QUuid* poUuid = nullptr);

    // Measurements. Only the content hash changes the field (it simplifies with shrinking).
    class CProperties;
    std::shared_ptr<CProperties> oCalculateProperties(IYActionProgress* poProgress) const;
    long long lnNumberOfSolids(float fMinimumVolume) const;
    TYAxisAlignedBox<float> oBoundingBoxInUnits() const;
    TYAxisAlignedBox<float> oUnitBoundingBox() const;
    TYIntegerBox<int> oRotatedBoundingBox(const TY3IntVector<int>& vecOffset, int nQuarterTurns) const;
    TYIntegerBox<int> oRotatedDataWindow(const TY3IntVector<int>& vecOffset, int nQuarterTurns) const;
    TYAxisAlignedBox<float> oTransformedBoundingBox(const TY44Matrix<float>& mat) const;
    // Trilinear reads at voxel coordinates (voxel centres at integers).
    TDensity fGetValue(const TY3Vector<float>& vecPos, bool bWrapX, bool bWrapY, bool bWrapZ,
                       const TYIntegerBox<int>* poWrapBox = nullptr) const;
    int iTrilinearValue(const TY3Vector<float>& vecPos, bool bWrapX, bool bWrapY, bool bWrapZ,
                        const TYIntegerBox<int>* poWrapBox = nullptr) const;
    QString strContentHash();

    // Transforms: one-line forwards to the free functions of DensityField/FieldTransforms.h
    // (bMirror, bRotate90Degrees, poTransformedCopy, poFixedGradientsCopy,
    // poHalfResolutionCopy), which say what each gives.
    bool Mirror(bool bMirrorX, bool bMirrorY, bool bMirrorZ);
    bool Rotate90Degrees(TY3IntVector<int> vecTurns);
    std::shared_ptr<CDensityField> poTransformedCopy(const TY3Vector<float>& vecA1,
                                                     const TY3Vector<float>& vecA2,
                                                     const TY3Vector<float>& vecA3,
                                                     const TY3Vector<float>& vecT) const;
    std::shared_ptr<CDensityField> poFixedGradientsCopy() const;
    std::shared_ptr<CDensityField> poHalfResolutionCopy() const;
    // Field booleans: one-line forwards to the free functions of DensityField/FieldBooleans.h
    // (bOperation, bOperationOffset, bValue) and VoxelConvolution/FieldIntersection.h
    // (bIntersects), which say what each does. This field changes, the other is only read.
    bool bBooleanOperation(std::shared_ptr<CDensityField> poOther, EBooleanOp eOp, bool bShrink);
    bool bBooleanOperationOffset(std::shared_ptr<CDensityField> poOther, const TY3IntVector<int>& vecOffset,
                                 int nQuarterTurns, EBooleanOp eOp);
    bool bBooleanValue(const TY3IntVector<int>& vecPos, TDensity tValue, EBooleanOp eOp);
    bool bIntersects(std::shared_ptr<CDensityField> poOther, bool* pbContained) const;

    // Layer files: one-line forwards to the free functions of SliceFiles/LayerFiles.h
    // (bWriteImageStack, bWriteSVX, bWriteCLI, bWriteSLI), which say what each writes.
    bool bSaveToImageStack(const QString& strPath, const TY3Vector<float>& vecPrintVolume,
                           const TY2IntVector<int>& vecOpticalResolution, double dLayerThickness, bool bPNG,
                           bool bZip, int iPixelFormat, IYActionProgress* poProgress) const;
    bool bSaveToSVXFile(const QString& strPath, IYActionProgress* poProgress) const;
    bool bSaveToCLIFile(const QString& strPath, const TY3Vector<float>& vecPrintVolume,
                        double dLayerThickness, IYActionProgress* poProgress, bool bASCII) const;
    bool bSaveToSLIFile(const QString& strPath, const TY3Vector<float>& vecPrintVolume,
                        double dLayerThickness, IYActionProgress* poProgress) const;

    // The whole line of the data window through vecPos along the axis (window extent
    // values), read through a read accessor; positions outside the window give the border
    // value. bSetAxisLine writes such a line back through a write accessor, leaving constant
    // grains that the line does not change constant; false when the line lies outside the
    // window or a grain block cannot be had.
    void GetAxisLine(const TY3IntVector<int>& vecPos, EYAxis eAxis, TDensity* atLine) const;
    bool bSetAxisLine(const TY3IntVector<int>& vecPos, EYAxis eAxis, const TDensity* atLine);

    // Layers as Z slices. Readers take each brick's read lock, writers its write lock, one
    // brick at a time. A rectangle of voxels (field coordinates) limits a read or a write to
    // the 16 x 16 squares of the window that meet it: a read leaves the other values of the
    // slice as they were, a write leaves the field's other voxels.
    std::shared_ptr<CZSlice> oGetSlice(int z, std::shared_ptr<CZSlice> poReuse, bool bWantNonZeroRect,
                                       int iBlendWeight = 65536,
                                       const TYIntegerRect<int>* prcVoxels = nullptr) const;
    std::shared_ptr<CZSlice> poGetSliceAtHeight(float fZ, std::shared_ptr<CZSlice> poReuse,
                                                bool bWantNonZeroRect) const;
    std::shared_ptr<CZSlice> poGetRotatedSlice(int z, int dx, int dy, int nQuarterTurns,
                                               std::shared_ptr<CZSlice> poReuse) const;
    // Flood fill of a mark field: the view and the logic it decides with, and a one-line
    // forward to FloodFill::poFill (DensityField/FloodFill.h), which says what it gives.
    class IFloodFillNeighborhood;
    class IFloodFillLogic;
    std::shared_ptr<TSparseField<unsigned char, unsigned int>>
    poFloodFill(IFloodFillLogic* poLogic, ENeighborhood eNeighborhood, unsigned int nPasses,
                unsigned char tOutsideMark,
                std::shared_ptr<TSparseField<unsigned char, unsigned int>> poMask);

    // Projections and silhouettes: one-line forwards to the free functions of
    // DensityField/FieldProjections.h (poHeightSlice, poSilhouette, poSurfaceDepthSlice,
    // poSilhouetteInBox), which say what each gives.
    std::shared_ptr<TZSlice<float>> poHeightSlice(float fDefaultHeight, int iCode) const;
    std::shared_ptr<CZSlice> oCreateSilhouette(EYAxis eAxis) const;
    std::shared_ptr<TZSlice<float>> poSurfaceDepthSlice(TY3Vector<float>& vecOrigin,
                                                        const TY3Vector<float>& vecU,
                                                        const TY3Vector<float>& vecV,
                                                        const TY3Vector<float>& vecDirection,
                                                        const TYIntegerRect<int>& rcPixels, float* pafMinMax,
                                                        std::shared_ptr<CZSlice> poHitMask) const;
    std::shared_ptr<CZSlice> oCreateSilhouetteInBox(TY3Vector<float>& vecOrigin,
                                                    const TY3Vector<float>& vecDirection,
                                                    const TY3Vector<float>& vecUp,
                                                    const TYIntegerRect<int>& rcPixels) const;
    bool bSetSlice(int z, const CZSlice& oSlice, const TYIntegerRect<int>* prcVoxels = nullptr);
    bool bBooleanSlice(int z, CZSlice& oSlice, EBooleanOp eOp, bool bSkipReadLock);
    static void BooleanSlicesThreadFn(CDensityField* poDest, const CDensityField* poSource, int zFirst,
                                      int nLayers, TY3IntVector<int> vecOffset, int nQuarterTurns,
                                      EBooleanOp eOp, std::atomic<bool>* pbFailed);
    static std::shared_ptr<CDensityField>
    oFromSlice(const CZSlice& oSlice, float fHeight, const CVoxelSize& oVoxelSize,
               const TY3Vector<float>& vecOrigin, const TY3Vector<float>& vecDirection,
               const TY3Vector<float>& vecReference, IYActionProgress* poProgress);

    // The bounding box plus a border of b voxels as a dense array (x fastest), and back.
    // The caller deletes the buffer (delete[]).
    TDensity* psToDenseBuffer(int iBorder, int* piDX, int* piDY, int* piDZ, TYIntegerBox<int>* poBox) const;
    // Writes the complement of the buffer's interior at the bounding box; false when some
    // layer could not be written.
    bool FromDenseBuffer(const TDensity* psBuffer, int iBorder, int iDX, int iDY, int iDZ);
    // The task of FromDenseBuffer for heights [iFirst, iEnd): psSource is the buffer's first
    // interior voxel at iFirst, vecSize the whole buffer's size, vecOffset the interior's
    // field position in x and y. False when a height could not be written (later heights of
    // the range are left).
    bool FromDenseBufferSlices(int iFirst, int iEnd, uint32_t nBorder, const TDensity* psSource,
                               TY3IntVector<unsigned int> vecSize, TY3IntVector<int> vecOffset);

    TYIntegerBox<int> oIsoBoundingBox() const { return m_oIsoBoundingBox; }
    uint64_t lnAboveHalfDensityVoxels() const { return m_nAboveHalfDensityVoxels; }
    bool bGradientsValid() const { return m_bGradientsValid; }

    TYIntegerBox<int> m_oIsoBoundingBox;
    // The bias (voxels) the field was voxelized with: positive grows the solid.
    float m_fVoxelizationBias = 0;
    uint64_t m_nAboveHalfDensityVoxels = 0;
    bool m_bGradientsValid = true;

protected:
    // One allocated brick, and one allocated grain, of a fill: one-line forwards to the fill's
    // steps. They set the changed flag of each direction in which a change touched their
    // border, and *pbFailed when memory runs out.
    void FloodFillBrick(bool* abChanged, const TY3IntVector<unsigned int>& vecBrick,
                        TSparseField<unsigned char, unsigned int>* poMask, IFloodFillLogic* poLogic,
                        ENeighborhood eNeighborhood, unsigned int nPass, std::atomic<bool>* pbFailed);
    void FloodFillGrain(bool* abChanged, const TY3IntVector<unsigned int>& vecBrick,
                        const TY3IntVector<unsigned int>& vecGrain,
                        TSparseField<unsigned char, unsigned int>* poMask, IFloodFillLogic* poLogic,
                        ENeighborhood eNeighborhood, unsigned int nPass, std::atomic<bool>* pbFailed);

private:
    void ReplaceAllocatorAfterFailedCopy();
};

} // namespace Kv
