#pragma once

// A binary EOS SLI slice file: a fixed header block, a layer index and one record per layer
// holding the layer's closed polylines in 16-bit coordinates of 0.01 mm, the field's origin
// at the centre of the build plate. Header and index are written when the file is closed.
//
// The object is the output file, written beside its target and renamed over it by bClose
// once whole: a failed or unfinished export leaves an earlier file as it was.

#include "DensityField/DensityField.h"
#include "Math/IntegerBox.h"
#include "Math/Vector3.h"
#include "Runtime/SafeSaveFile.h"
#include "SliceFiles/SliceContour.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class CSLIFileHandler : public YSafeSaveFile
{
public:
    static constexpr int nHeaderSize = 20680;
    // Offsets stored in the file count from this byte.
    static constexpr int nOffsetBase = 48;

    // Opens the file, fills the header from the field's voxel bounding box and voxel size
    // and the print volume (units), and writes the empty layer at height 0. The caller
    // checks isOpen().
    CSLIFileHandler(const QString& strFileName, unsigned int nLayers, const TYIntegerBox<int>& oBox,
                    const CVoxelSize& oVoxelSize, const TY3Vector<float>& vecPrintVolume);

    // The records of a run of consecutive layers, encoded apart from the file (on any
    // thread) and written in order by WriteLayers.
    struct SLayerRun
    {
        struct SLayer
        {
            size_t nEnd;      // the end of the layer's record in abRecords
            uint16_t nHeight; // 0.01 mm
        };
        QByteArray abRecords;
        std::vector<SLayer> aLayers;
        uint32_t nPolylines = 0;
    };

    // The outline polygons of a slice, simplified within 0.02 voxel.
    static std::vector<CZSliceIntContour::TPolygon> aLayerPolygons(const std::shared_ptr<CDensityField::CZSlice>& poSlice);
    // Adds the slice as a layer at the height in millimetres.
    void AddLayer(const std::shared_ptr<CDensityField::CZSlice>& poSlice, float fHeight);
    // Appends to the run the record of a layer at the height in millimetres with these
    // polygons (each cut to the points a record takes). It only reads the handler, so runs
    // may be encoded on several threads at once.
    void EncodeLayer(SLayerRun& oRun, std::vector<CZSliceIntContour::TPolygon>& aPolygons,
                     float fHeight) const;
    // Writes the run's records and their index entries; false when the file is not open or
    // a write failed.
    bool WriteLayers(const SLayerRun& oRun);
    // An index entry at the height (0.01 mm) for the record at the current position.
    void AddIndexEntry(uint16_t nHeight);
    // Writes header and index and renames the file over its target; false (the target
    // untouched) when anything could not be written.
    bool bClose();

private:
    struct SIndexEntry
    {
        uint16_t nHeight;
        int32_t iOffset;
    };
    uint16_t nPlacedX(int64_t x) const;
    uint16_t nPlacedY(int64_t y) const;

    int32_t m_iOffsetX = 0;
    int32_t m_iOffsetY = 0;
    int32_t m_iScale = 1024;
    QByteArray m_abHeader;
    std::vector<SIndexEntry> m_aIndex;
    size_t m_nIndexRoom = 0; // entries the file keeps room for
    uint32_t m_nPolylines = 0;
};

} // namespace Kv
