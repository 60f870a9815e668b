#pragma once

// NIfTI-1 label volumes (segmentations) as density fields: the voxels whose label is in a
// chosen set become solid. On opening, the file is checked, reduced to a 0/1 mask of the
// labels and resampled (nearest neighbour) to cubic voxels of its smallest spacing.
// niftilib's types stay in the source file. One thread at a time.

#include "Math/Vector3.h"

#include <QString>

#include <memory>
#include <vector>

namespace Kv
{

class CDensityField;

class CNiftiFile
{
public:
    // The largest volume read or made, in voxels (before and after resampling), and the
    // largest number of voxels per axis.
    static constexpr double dMaxVoxels = 4294967295.0;

    CNiftiFile(const QString& strPath, const std::vector<long long>& aLabels);
    ~CNiftiFile();
    CNiftiFile(const CNiftiFile&) = delete;
    CNiftiFile& operator=(const CNiftiFile&) = delete;

    bool bValid() const { return m_bValid; }
    // The datatype and the spatial unit of the current image, each failure reported.
    bool bCheckNiftiFile();
    // Writes the properties to the log channel "Nifti".
    void LogNiftiProperties();
    // The mask as a density field (label voxels full) with repaired gradients; empty when
    // the object is not valid or memory runs out.
    std::shared_ptr<CDensityField> poLoadIntoDensityField();

    // The corner of the first voxel and the spacings before resampling, in millimetres.
    TY3Vector<float> m_vecOriginalOrigin{0, 0, 0};
    TY3Vector<float> m_vecOriginalVoxelSize{0, 0, 0};
    // The same corner of the resampled image.
    TY3Vector<float> m_vecOrigin{0, 0, 0};

private:
    struct SImage;
    // A resampled copy with cubic voxels of the smallest spacing; empty when it cannot be
    // made (reported).
    std::unique_ptr<SImage> poMakeIsotropic(const SImage& oImage, int iInterpolation);
    template <typename T> void ApplyFilter();
    // The header's sizes and spacings can be read and held (reported when not).
    bool bCheckSizes();

    std::unique_ptr<SImage> m_poImage;
    int m_anDimensions[3] = {0, 0, 0};
    int m_iDatatype = 0;
    int64_t m_nVoxels = 0;
    bool m_bValid = true;
    QString m_strPath;
    std::vector<long long> m_aLabels;
};

} // namespace Kv
