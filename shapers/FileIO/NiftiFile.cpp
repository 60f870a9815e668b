/*
 * Reads a NIfTI label image and turns chosen labels into a density field. The constructor does
 * most of the work in a fixed order: it checks the header, loads the voxels, reduces them to a
 * mask of 0 and 1, and resamples that mask to cubic voxels. Each stage works on the image held in
 * m_poImage, and a failure clears m_bValid and ends construction, so an object can exist without
 * usable data. poLoadIntoDensityField tests that flag, places the mask on the voxel grid and
 * writes it row by row with the sign reversed.
 */
#include "FileIO/NiftiFile.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <unordered_set>

#include <nifti1_io.h>

namespace Kv
{

// The image, freed with it.
struct CNiftiFile::SImage
{
    // Takes over the image, which may be null when the library could not read or create it; the
    // destructor allows for that.
    explicit SImage(nifti_image* p) : pImage(p) {}
    ~SImage()
    {
        if (pImage)
            nifti_image_free(pImage);
    }
    // Not copyable, since two owners would free the same image twice.
    SImage(const SImage&) = delete;
    SImage& operator=(const SImage&) = delete;
    nifti_image* pImage;
};

namespace
{

// The integer types the class handles. This list, the switch in the constructor and the one in
// tMaskValue have to name the same types: one missing from tMaskValue would read as 0 everywhere.
bool bSupportedDatatype(int iDatatype)
{
    return iDatatype == NIFTI_TYPE_UINT8 || iDatatype == NIFTI_TYPE_INT16 || iDatatype == NIFTI_TYPE_INT32 ||
           iDatatype == NIFTI_TYPE_INT8 || iDatatype == NIFTI_TYPE_UINT16;
}

QString strDatatypeMessage(int iDatatype)
{
    return YTr("Nifti: The datatype ") + QString::fromLatin1(nifti_datatype_to_string(iDatatype)) +
           YTr(" is currently not supported.");
}

// The index-to-world and world-to-index matrices of the image: the sform when it is set,
// else the qform. Placement and resampling both go through these: a file may set only the
// sform (the quaternion fields then mean nothing and the reader leaves its offsets at 0), or
// both, each for its own space.
const mat44& matToWorld(const nifti_image* p)
{
    return p->sform_code > 0 ? p->sto_xyz : p->qto_xyz;
}
const mat44& matToIndex(const nifti_image* p)
{
    return p->sform_code > 0 ? p->sto_ijk : p->qto_ijk;
}

// The corner of the first voxel: where the image's transform puts that voxel's centre (the
// quaternion offsets for a qform), less half a voxel per axis.
TY3Vector<float> vecCorner(const nifti_image* p)
{
    // The last column is where index (0, 0, 0) lands, the first voxel's centre. With a centre at
    // 10 and a spacing of 3 the corner is at 8.5.
    const mat44& m = matToWorld(p);
    return {m.m[0][3] - p->dx / 2, m.m[1][3] - p->dy / 2, m.m[2][3] - p->dz / 2};
}

// Value i of the mask as the field reads it (the datatype's table).
unsigned short tMaskValue(const nifti_image* p, size_t i)
{
    // Once ApplyFilter has run the data holds just 0 and 1, so the conversions below do not change
    // a mask. On other data they would wrap: -1 in a signed type comes out as 65535.
    switch (p->datatype)
    {
    case NIFTI_TYPE_UINT8:
        return static_cast<const unsigned char*>(p->data)[i];
    case NIFTI_TYPE_INT16:
        return static_cast<unsigned short>(static_cast<const short*>(p->data)[i]);
    case NIFTI_TYPE_INT32:
        return static_cast<unsigned short>(static_cast<const int*>(p->data)[i] & 0xFFFF);
    case NIFTI_TYPE_INT8:
        return static_cast<unsigned short>(static_cast<short>(static_cast<const signed char*>(p->data)[i]));
    case NIFTI_TYPE_UINT16:
        return static_cast<const unsigned short*>(p->data)[i];
    default:
        return 0;
    }
}

} // namespace

// The stages depend on their order. The header is checked before the voxels are loaded, the labels
// are filtered before resampling, and the origin and spacing of the file are stored before the
// resampled image replaces it.
CNiftiFile::CNiftiFile(const QString& strPath, const std::vector<long long>& aLabels)
    : m_strPath(strPath), m_aLabels(aLabels)
{
    const QByteArray abPath = QFile::encodeName(strPath);
    // A path that is no regular file is not handed to the library. Of the library's answers, 1
    // means NIfTI in a single file and 2 a pair of header and image files; the others, such as 0
    // for ANALYZE, are refused.
    const int iKind = QFileInfo(strPath).isFile() ? is_nifti_file(abPath.constData()) : -1;
    if (iKind != 1 && iKind != 2)
    {
        m_bValid = false;
        return;
    }
    // The 0 asks for the header without the voxels, so an unsuitable or oversized image is turned
    // down before memory is taken for its data.
    m_poImage = std::make_unique<SImage>(nifti_image_read(abPath.constData(), 0));
    // The null test must come first, because bCheckSizes uses the image without testing it.
    if (!m_poImage->pImage || !bCheckNiftiFile() || !bCheckSizes())
    {
        m_bValid = false;
        return;
    }
    // Reads the file again, now with its voxels; the image that held just the header is freed by
    // the assignment.
    m_poImage = std::make_unique<SImage>(nifti_image_read(abPath.constData(), 1));
    nifti_image* p = m_poImage->pImage;
    if (!p || !p->data)
    {
        m_bValid = false;
        return;
    }
    // Must be taken here: after resampling, the image carries the new spacing and a moved first
    // centre.
    m_vecOriginalOrigin = vecCorner(p);
    m_vecOriginalVoxelSize = {p->dx, p->dy, p->dz};
    // Picks the element type that matches the stored data, since ApplyFilter walks the buffer as
    // an array of that type.
    switch (p->datatype)
    {
    case NIFTI_TYPE_UINT8:
        ApplyFilter<unsigned char>();
        break;
    case NIFTI_TYPE_INT16:
        ApplyFilter<short int>();
        break;
    case NIFTI_TYPE_INT32:
        ApplyFilter<int>();
        break;
    case NIFTI_TYPE_INT8:
        ApplyFilter<char>();
        break;
    case NIFTI_TYPE_UINT16:
        ApplyFilter<unsigned short int>();
        break;
    default:
        YSetError(strDatatypeMessage(p->datatype));
        m_bValid = false;
        return;
    }
    std::unique_ptr<SImage> poResampled = poMakeIsotropic(*m_poImage, 0);
    if (!poResampled)
    {
        m_bValid = false;
        return;
    }
    // This frees the loaded image, so p is dangling until the next line sets it again. The sizes,
    // voxel count and origin stored below describe the cubic image, not the file.
    m_poImage = std::move(poResampled);
    p = m_poImage->pImage;
    m_anDimensions[0] = p->nx;
    m_anDimensions[1] = p->ny;
    m_anDimensions[2] = p->nz;
    m_iDatatype = p->datatype;
    m_nVoxels = int64_t(p->nvox);
    m_vecOrigin = vecCorner(p);
}

CNiftiFile::~CNiftiFile() = default;

// Checks the type and the unit from the header alone. The unit is still checked after an
// unsupported type, and either one makes the result false. A header that leaves its unit unset is
// refused like one in another unit, because its lengths could not be read as millimetres.
bool CNiftiFile::bCheckNiftiFile()
{
    const nifti_image* p = m_poImage ? m_poImage->pImage : nullptr;
    if (!p)
        return false;
    bool bOk = true;
    if (!bSupportedDatatype(p->datatype))
    {
        YSetError(strDatatypeMessage(p->datatype));
        bOk = false;
    }
    if (QString::fromLatin1(nifti_units_string(XYZT_TO_SPACE(p->xyz_units)))
            .compare(QLatin1String("mm"), Qt::CaseInsensitive) != 0)
    {
        YSetError(YTr("Nifti: Units other than mm are currently not supported"));
        bOk = false;
    }
    return bOk;
}

// Keeps the later steps from dividing by a bad spacing or allocating a huge image. It expects a
// non-null image and needs the header alone.
bool CNiftiFile::bCheckSizes()
{
    const nifti_image* p = m_poImage->pImage;
    const int n = p->dim[0];
    if (n < 1 || n > 7)
    {
        YSetError(YTr("Nifti: The image has %1 dimensions.").arg(n));
        return false;
    }
    // Counted in double, because the product of up to seven sizes could overflow an integer before
    // it is compared with the limit.
    double dVoxels = 1, dResampled = 1;
    float fSmallest = 0;
    // Looks at the spatial axes the image has and finds the smallest spacing, which becomes the
    // cubic voxel's edge. Writing the test as a negated "greater than 0" also catches NaN, which
    // fails every comparison.
    for (int i = 1; i <= std::min(n, 3); ++i)
        if (!(p->pixdim[i] > 0) || !std::isfinite(p->pixdim[i]))
        {
            YSetError(YTr("Nifti: The voxel spacing of axis %1 is not positive: %2")
                          .arg(i)
                          .arg(double(p->pixdim[i])));
            return false;
        }
        else if (fSmallest == 0 || p->pixdim[i] < fSmallest)
            fSmallest = p->pixdim[i];
    for (int i = 1; i <= n; ++i)
    {
        if (p->dim[i] < 1)
        {
            YSetError(YTr("Nifti: The size of axis %1 is not positive: %2").arg(i).arg(p->dim[i]));
            return false;
        }
        dVoxels *= p->dim[i];
        // The size after resampling, where a spatial axis grows by its spacing over the smallest.
        // An image of 512 x 512 x 100 voxels at 0.5, 0.5 and 2 mm has 26,214,400 voxels, but
        // 104,857,600 once its 100 slices become 400. Axes past the third keep their size.
        dResampled *= i <= 3 ? std::ceil(double(p->dim[i]) * p->pixdim[i] / fSmallest) : double(p->dim[i]);
    }
    if (dVoxels > dMaxVoxels || dResampled > dMaxVoxels)
    {
        YSetError(YTr("Nifti: The volume of %1 voxels (%2 with cubic voxels) is too large.")
                      .arg(dVoxels, 0, 'g', 15)
                      .arg(dResampled, 0, 'g', 15));
        return false;
    }
    return true;
}

// Overwrites the image with a mask: 1 where the value is one of the labels, 0 elsewhere. T has to
// be the stored element type. Values are compared as long long, so a label that T cannot hold,
// such as 300 in 8-bit data, matches nothing, and an empty list of labels gives an all-zero mask.
// Duplicate labels have no effect, as they go into a set.
template <typename T> void CNiftiFile::ApplyFilter()
{
    const std::unordered_set<long long> aSet(m_aLabels.begin(), m_aLabels.end());
    nifti_image* p = m_poImage->pImage;
    T* pt = static_cast<T*>(p->data);
    for (size_t i = 0; i < p->nvox; ++i)
        pt[i] = aSet.count(static_cast<long long>(pt[i])) ? T(1) : T(0);
}

namespace
{

// The new image's spacing d on every axis, its placement and its matrices: the outer corner
// of the first voxel stays where it was.
void SetIsotropicGeometry(nifti_image* pNew, const nifti_image* pOld, float d)
{
    // The library keeps each spacing twice, as a named field and in pixdim, and both have to be
    // set alike.
    pNew->dx = pNew->pixdim[1] = d;
    pNew->dy = pNew->pixdim[2] = d;
    pNew->dz = pNew->pixdim[3] = d;
    pNew->xyz_units = pOld->xyz_units;
    pNew->qform_code = pOld->qform_code;
    pNew->sform_code = pOld->sform_code;
    pNew->quatern_b = pOld->quatern_b;
    pNew->quatern_c = pOld->quatern_c;
    pNew->quatern_d = pOld->quatern_d;
    pNew->qfac = pOld->qfac;
    // Moves the first centre so that the corner stays put. With an old centre at 10, an old
    // spacing of 3 and d = 1 the new centre is 0.5 + 10 - 1.5 = 9, and both corners are at 8.5.
    pNew->qoffset_x = d / 2 + pOld->qoffset_x - pOld->dx / 2;
    pNew->qoffset_y = d / 2 + pOld->qoffset_y - pOld->dy / 2;
    pNew->qoffset_z = d / 2 + pOld->qoffset_z - pOld->dz / 2;
    // The rotation is carried over unchanged, but the matrix also contains spacing and offset, so
    // it is rebuilt from the new values.
    pNew->qto_xyz = nifti_quatern_to_mat44(pNew->quatern_b, pNew->quatern_c, pNew->quatern_d, pNew->qoffset_x,
                                           pNew->qoffset_y, pNew->qoffset_z, d, d, d, pNew->qfac);
    pNew->qto_ijk = nifti_mat44_inverse(pNew->qto_xyz);
    // Without an sform, matToWorld and matToIndex use the qform matrices, which are complete at
    // this point.
    if (pNew->sform_code <= 0)
        return;
    const float afOld[3] = {pOld->dx, pOld->dy, pOld->dz};
    for (int r = 0; r < 3; ++r)
    {
        // A column is the world step for one index along that axis, so it is scaled by new over
        // old spacing: a step of (0, 0, 3) becomes (0, 0, 1) for d = 1.
        for (int c = 0; c < 3; ++c)
            pNew->sto_xyz.m[r][c] = pOld->sto_xyz.m[r][c] * d / afOld[c];
        pNew->sto_xyz.m[r][3] = d / 2 + pOld->sto_xyz.m[r][3] - afOld[r] / 2;
    }
    for (int c = 0; c < 4; ++c)
        pNew->sto_xyz.m[3][c] = pOld->sto_xyz.m[3][c];
    pNew->sto_ijk = nifti_mat44_inverse(pNew->sto_xyz);
}

// Nearest neighbour under the identity deformation: each new voxel's centre, through the new
// image's index-to-world and the old image's world-to-index matrices, rounded; outside the old
// image the padding value 0 (the new image starts zero-filled).
void ResampleNearest(nifti_image* pNew, const nifti_image* pOld)
{
    const mat44& A = matToWorld(pNew);
    const mat44& B = matToIndex(pOld);
    const int64_t nOldVolume = int64_t(pOld->nx) * pOld->ny * pOld->nz;
    const int64_t nNewVolume = int64_t(pNew->nx) * pNew->ny * pNew->nz;
    // Axes beyond the third are treated as a run of separate volumes. The lower bound of 1 avoids
    // a division by zero.
    const int64_t nVolumes = int64_t(pNew->nvox) / std::max<int64_t>(1, nNewVolume);
    const size_t nBytes = size_t(pOld->nbyper);
    const auto* pbOld = static_cast<const unsigned char*>(pOld->data);
    auto* pbNew = static_cast<unsigned char*>(pNew->data);
    // Advances in storage order, x fastest, so the nesting of the loops must stay as it is. It is
    // counted in the loop header, which means a skipped voxel still moves it on.
    size_t iNew = 0;
    for (int64_t t = 0; t < nVolumes; ++t)
        for (int k = 0; k < pNew->nz; ++k)
            for (int j = 0; j < pNew->ny; ++j)
                for (int i = 0; i < pNew->nx; ++i, ++iNew)
                {
                    double adWorld[3];
                    for (int r = 0; r < 3; ++r)
                        adWorld[r] = double(A.m[r][0]) * i + double(A.m[r][1]) * j + double(A.m[r][2]) * k +
                                     double(A.m[r][3]);
                    int64_t anIndex[3];
                    // With old centres at 10, 13 and so on and new ones at 9, 10, 11, 12, the old
                    // indices are -0.33, 0, 0.33 and 0.67. They round to 0, 0, 0 and 1, so three
                    // new voxels repeat each old one.
                    for (int r = 0; r < 3; ++r)
                        anIndex[r] = int64_t(
                            std::llround(double(B.m[r][0]) * adWorld[0] + double(B.m[r][1]) * adWorld[1] +
                                         double(B.m[r][2]) * adWorld[2] + double(B.m[r][3])));
                    if (anIndex[0] < 0 || anIndex[0] >= pOld->nx || anIndex[1] < 0 ||
                        anIndex[1] >= pOld->ny || anIndex[2] < 0 || anIndex[2] >= pOld->nz)
                        continue;
                    // Volume t of the new image reads volume t of the old one; values are not
                    // mixed between volumes.
                    const int64_t iOld = t * nOldVolume + anIndex[0] +
                                         int64_t(pOld->nx) * (anIndex[1] + int64_t(pOld->ny) * anIndex[2]);
                    // Copies raw bytes, which works for each supported type because both images
                    // were made with the same datatype.
                    std::memcpy(pbNew + iNew * nBytes, pbOld + size_t(iOld) * nBytes, nBytes);
                }
}

} // namespace

// Returns a new image whose voxel edge is the smallest spacing among the first three axes, so no
// axis loses resolution. The source image is left as it was, and an empty pointer means the
// allocation failed.
std::unique_ptr<CNiftiFile::SImage> CNiftiFile::poMakeIsotropic(const SImage& oImage, int iInterpolation)
{
    // Only nearest neighbour keeps a mask a mask; it is the only interpolation here.
    (void)iInterpolation;
    const nifti_image* pOld = oImage.pImage;
    const int n = pOld->dim[0];
    float d = pOld->pixdim[1];
    if (n >= 2)
        d = std::min(d, pOld->pixdim[2]);
    if (n >= 3)
        d = std::min(d, pOld->pixdim[3]);
    int anDims[8];
    std::memcpy(anDims, pOld->dim, sizeof(anDims));
    // Rounded up so that the new voxels cover the whole old extent: 5 voxels of 3 mm at d = 2 need
    // 7.5 and get 8. The part that sticks out may fall outside the old image and then stays 0.
    for (int i = 1; i <= 3 && i <= n; ++i)
        anDims[i] = int(std::ceil(float(pOld->dim[i]) * pOld->pixdim[i] / d));
    // The 1 asks for a zero-filled data buffer, which ResampleNearest relies on. The owner takes
    // the image at once, so the early return below frees it.
    auto poNew = std::make_unique<SImage>(nifti_make_new_nim(anDims, pOld->datatype, 1));
    nifti_image* pNew = poNew->pImage;
    if (!pNew || !pNew->data)
    {
        YSetError(YTr("Nifti: Out of memory"));
        return {};
    }
    // Has to come before the resampling, which reads the new image's matrices.
    SetIsotropicGeometry(pNew, pOld, d);
    ResampleNearest(pNew, pOld);
    // Sets names in the image structure; no file is written here.
    nifti_set_filenames(pNew, "tempIsotropicImage", 0, 0);
    return poNew;
}

// Logs the state after construction, so sizes and origin are those of the cubic image. The tests
// on p let it run when no image was kept.
void CNiftiFile::LogNiftiProperties()
{
    YLogFile* poLog = YLogFile::poGlobal();
    const nifti_image* p = m_poImage ? m_poImage->pImage : nullptr;
    poLog->Log("Nifti", "DType = %s", nifti_datatype_to_string(m_iDatatype));
    poLog->Log("Nifti", "nVoxels = %i", int(m_nVoxels));
    poLog->Log("Nifti", "File units = %s", p ? nifti_units_string(XYZT_TO_SPACE(p->xyz_units)) : "");
    poLog->Log("Nifti", "Bricks in dimension [x,y,z]:  %i, %i, %i", p ? p->nt : 0, p ? p->nu : 0,
               p ? p->nv : 0);
    poLog->Log("Nifti", "Size of Voxelfield: nx = %i, ny = %i, nz = %i", m_anDimensions[0], m_anDimensions[1],
               m_anDimensions[2]);
    poLog->Log("Nifti", "Origin: (%f, %f, %f)", double(m_vecOrigin.x), double(m_vecOrigin.y),
               double(m_vecOrigin.z));
}

// Gives an empty pointer when construction failed, when the field would be too large, when memory
// runs out or when a row cannot be written. The object's own image is not changed, so it may be
// called again.
std::shared_ptr<CDensityField> CNiftiFile::poLoadIntoDensityField()
{
    if (!m_bValid || !m_poImage)
        return {};
    const nifti_image* p = m_poImage->pImage;
    // One spacing stands for all three axes, since the constructor has made the voxels cubic.
    const float d = p->dx;
    // Expresses the corner in whole voxels: 8.5 mm at 0.5 mm per voxel is index 17. A corner
    // between grid positions is rounded, which shifts the mask by at most half a voxel.
    const TY3IntVector<int> vecOffset(int(std::lround(m_vecOrigin.x / p->dx)),
                                      int(std::lround(m_vecOrigin.y / p->dy)),
                                      int(std::lround(m_vecOrigin.z / p->dz)));
    const TYIntegerBox<int> oBox(vecOffset, {vecOffset.x + p->nx, vecOffset.y + p->ny, vecOffset.z + p->nz});
    // Tested on the box enlarged to whole bricks and before the field is created, so an excessive
    // window costs no allocation.
    if (!CVoxelSize::bIsSaneDataWindow(CVoxelSize::oExpandToBricks(oBox)))
        return {};
    std::shared_ptr<CDensityField> poField;
    try
    {
        // CVoxelSize is given voxels per millimetre, the inverse of the spacing: 0.5 mm gives 2.
        poField = std::make_shared<CDensityField>(oBox, CVoxelSize(1.0f / d));
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
    poField->Clear(0);
    {
        // The accessor lives in its own block so that it is gone before the copy is made from the
        // field below.
        CDensityField::CWriteAccessor oWriter(*poField);
        std::vector<TDensity> atRow(size_t(p->nx));
        // Runs through the data in storage order and ends after nx * ny * nz values, so an image
        // with several volumes contributes its first.
        size_t i = 0;
        for (int z = 0; z < p->nz; ++z)
            for (int y = 0; y < p->ny; ++y)
            {
                // The sign is reversed: a voxel with a chosen label becomes -1, the others stay 0.
                for (int x = 0; x < p->nx; ++x, ++i)
                    atRow[size_t(x)] = static_cast<TDensity>(-tMaskValue(p, i));
                if (!oWriter.bSetRow({vecOffset.x, vecOffset.y + y, vecOffset.z + z}, p->nx, atRow.data()))
                    return {};
            }
    }
    // The caller receives the copy with fixed gradients; the field filled above is released on
    // return unless that copy holds on to it.
    return poField->poFixedGradientsCopy();
}

} // namespace Kv
