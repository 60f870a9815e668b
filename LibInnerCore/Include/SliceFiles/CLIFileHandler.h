#pragma once

// A layer file in the Common Layer Interface format (version 2.00), ASCII or binary: per
// layer the closed polylines of one density slice's outline, in 16-bit coordinates of 0.01
// units placed on the build plate. Layers are contoured into word buffers (the binary form)
// on the pool and written in layer order; the ASCII form is read back out of them.
//
// The object is the output file, written beside its target and renamed over it by bClose
// once whole: a failed or unfinished export leaves an earlier file as it was.

#include "DensityField/DensityField.h"
#include "Math/IntegerBox.h"
#include "Math/Vector3.h"
#include "Runtime/SafeSaveFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Kv
{

class CCLIFileHandler : public YSafeSaveFile
{
public:
    // Added to every coordinate (0.01 units); the scale is the voxels per unit x 1024.
    struct SPlacement
    {
        int32_t iOffsetX = 0;
        int32_t iOffsetY = 0;
        int32_t iScale = 1024;
    };
    // The binary words of a run of consecutive layers.
    using TChunk = std::vector<uint16_t>;

    // Opens the file and writes the header (nLayers + 1 layers: one at height 0 comes first)
    // and the geometry start. The caller checks isOpen().
    CCLIFileHandler(const QString& strFileName, int nLayers, bool bASCII);

    // The placement on a plate of the print volume (units) of a field with this voxel size
    // and voxel bounding box: an object reaching below 0 keeps its position about the plate's
    // centre when it fits there, else its low side moves to 0 (a warning in "Warning"). An
    // object larger than the plate is placed all the same, with an error text set.
    static SPlacement oFitToBuildVolume(const CVoxelSize& oVoxelSize, const TY3Vector<float>& vecPrintVolume,
                                        const TYIntegerBox<int>& oBox);
    // A coordinate (1/1024 voxel) on the plate, clamped to 0 ... 65535.
    static uint16_t nPlaced(int64_t iCoordinate, int32_t iOffset, int32_t iScale);
    // A polygon point of a slice's contours on the plate: the contours put the sample of
    // voxel i at i, and the field has it at the voxel's centre, half a voxel further (voxel i
    // covers [i s, (i + 1) s)), where the field's meshes and pictures put it too.
    static uint16_t nPlacedContourPoint(int64_t iCoordinate, int32_t iOffset, int32_t iScale)
    {
        return nPlaced(iCoordinate + 512, iOffset, iScale);
    }

    // Appends one binary layer: the outline polygons of the slice (simplified within 0.02
    // voxel) at the height in units.
    static void ContourSlice(const SPlacement& oPlacement, TChunk& aChunk,
                             const std::shared_ptr<CDensityField::CZSlice>& poSlice, float fHeight);
    // Fills chunks of consecutive layers, in order, with the layers [0, nLayers), calling
    // fnFill(chunk, first layer, end layer) for each range on the pool (a few per thread).
    static void ContourSlicesParallel(int nLayers, std::vector<TChunk>& aChunks, size_t nWordsPerLayer,
                                      const std::function<void(TChunk&, int, int)>& fnFill);
    // False when the file is not open or a write failed.
    bool WriteLayers(const TChunk& aChunk);
    // Writes the end and renames the file over its target; false (the target untouched)
    // when anything could not be written.
    bool bClose();

    bool bASCII() const { return m_bASCII; }

private:
    void WriteHeader(int nLayers);
    void WriteGeometryStart();

    bool m_bASCII = false;
};

} // namespace Kv
