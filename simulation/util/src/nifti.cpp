// NIfTI-1 images through niftilib. niftilib reports some failures only on standard error (a write
// that cannot finish) or not at all (a short data file loads as zeros), so the data is read and
// the file written here through its streams, each result checked.

#include "quenta/util/nifti.h"

#include "axis_names.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"
#include "quenta/util/text.h"
#include "quenta/util/tolerance.h"

#include <nifti1_io.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

namespace quenta::util
{
namespace
{

// nifti_image_free also frees the image's data pointer, so memory that niftilib did not allocate
// must be detached before this runs.
struct ImageDeleter
{
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using Image = std::unique_ptr<nifti_image, ImageDeleter>;

// The open data stream of an image, closed on every exit.
class DataStream
{
public:
    // Takes over the stream. A null one is accepted, so that callers can test the result of an
    // open after wrapping it.
    explicit DataStream(znzFile file) : file_(file) {}
    // Two copies would close the same file twice.
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;
    ~DataStream()
    {
        // close() leaves file_ null, so a stream closed by hand is not closed again here.
        if (file_)
            znzclose(file_);
    }
    // The handle is lent: the caller must not close it.
    znzFile get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    // Closes now; false when the last bytes could not be written.
    bool close()
    {
        // Buffered and compressed output may reach the disk only at this point, so a full disk can
        // show up here after writes that seemed to succeed.
        const bool closed = Xznzclose(&file_) == 0;
        file_ = nullptr;
        return closed;
    }

private:
    znzFile file_;
};

// The tolerance is the one for float because the transform entries it is used on are stored as
// float.
bool counts_as_zero(float value)
{
    return is_zero(value, default_eps<float>());
}

// Reads exactly the image's values; the values come in chunks so that a header announcing more
// than the file holds costs no more memory than the file.
template <typename T>
std::vector<T> read_values(const std::string& filename, const nifti_image& header, std::uint64_t count)
{
    // assertion_failed throws, so the code after a call of fail() can rely on the condition it
    // tested.
    const auto fail = [&]
    {
        assertion_failed("nifti_image_load( nifti_image ) == 0",
                         "cannot read image data of " + std::string(header.fname));
    };
    // nifti_image_open reads the header again and hands back a second image through this pointer.
    // It is wrapped right after the call, so that it is freed even when the open failed halfway.
    nifti_image* opened = nullptr;
    DataStream stream(nifti_image_open(filename.c_str(), const_cast<char*>("rb"), &opened));
    const Image opened_header(opened);
    // iname_offset is the place in the data file where the values start; without the seek, header
    // bytes could be read as voxels.
    if (!stream || !opened || znzseek(stream.get(), header.iname_offset, SEEK_SET) < 0)
        fail();

    // 16 MiB per chunk, which is 2097152 values for double and 16777216 for a one-byte type.
    // 5000000 doubles are read as two full chunks and a last one of 805696.
    constexpr std::uint64_t ChunkValues = (std::uint64_t{16} << 20) / sizeof(T);
    std::vector<T> values;
    while (values.size() < count)
    {
        const std::uint64_t done = values.size();
        const std::uint64_t chunk = std::min<std::uint64_t>(ChunkValues, count - done);
        // Grows by one chunk at a time and only after the previous chunk was read in full, so a
        // false count fails at the first short read.
        values.resize(done + chunk);
        if (znzread(values.data() + done, sizeof(T), chunk, stream.get()) != chunk)
            fail();
    }
    // The file may come from a machine of the other byte order; its values are then reversed in
    // place. Single bytes have no order to swap.
    if (sizeof(T) > 1 && header.byteorder != nifti_short_order())
        nifti_swap_Nbytes(values.size(), sizeof(T), values.data());
    return values;
}

// T must be the C++ type of the header's datatype, since the bytes are taken as T without
// conversion. The switch in read_nifti_domain makes that match.
template <typename T>
std::unique_ptr<VoxelDomain<3>> make_domain(const std::string& filename, const nifti_image& header,
                                            const fcm::GridGeometry<3>& grid)
{
    return std::make_unique<VoxelDomainData<3, T>>(grid,
                                                   read_values<T>(filename, header, grid.flat_num_cells()));
}

// Writes values of the NIfTI data type beside the target and renames the file over it.
void write_image(const fcm::GridGeometry<3>& grid, int datatype, void* values, std::uint64_t num_values,
                 const std::string& filename)
{
    // The checks up to replace_file run before any file is created, so bad input leaves an
    // existing target alone.
    dev_log().info("writing file {}", filename);
    const auto& n = grid.num_cells();
    std::array<std::int32_t, 3> num_voxels{};
    for (int d = 0; d < 3; ++d)
        num_voxels[d] = static_cast<std::int32_t>(n[d]);
    // niftilib computes the number of bytes to write from the dimensions, so a shorter buffer
    // would be read past its end. The factors are widened first to keep the product out of 32-bit
    // arithmetic.
    if (num_values != static_cast<std::size_t>(num_voxels[0]) * static_cast<std::size_t>(num_voxels[1]) *
                          static_cast<std::size_t>(num_voxels[2]))
        assertion_failed("voxel_data.size() == static_cast<size_t>( num_voxels[0] ) * static_cast<size_t>( "
                         "num_voxels[1] ) * static_cast<size_t>( num_voxels[2] )",
                         "dump_to_nifti failed: voxel_data mismatches num_voxels");
    // A NIfTI-1 header stores each count in 16 bits; a larger one would be cut silently.
    for (int d = 0; d < 3; ++d)
        if (n[d] > static_cast<std::uint64_t>(std::numeric_limits<std::int16_t>::max()))
            assertion_failed(
                "num_voxels[d] <= 32767",
                "dump_to_nifti failed: a NIfTI-1 image holds at most 32767 voxels along an axis");
    // The flavour follows the name: the file beside the target keeps its ending.
    const bool compressed = ends_with(filename, ".nii.gz");
    // niftilib picks the file layout and the compression from the name, so a name with another
    // ending is refused.
    if (!compressed && !ends_with(filename, ".nii"))
        assertion_failed("util::is_nifti( filename )",
                         "dump_to_nifti failed: " + filename + " does not end in .nii or .nii.gz");

    const auto h = grid.cell_size();
    replace_file(filename, compressed ? ".nii.gz" : ".nii",
                 [&](const std::filesystem::path& beside)
                 {
                     // The first entry is the number of dimensions, the next three are the voxel
                     // counts. The last argument of nifti_make_new_nim is 0, so no data buffer is
                     // allocated and the caller's can be put in its place.
                     int dims[8] = {3, num_voxels[0], num_voxels[1], num_voxels[2], 1, 1, 1, 1};
                     Image image(nifti_make_new_nim(dims, datatype, 0));
                     if (!image)
                         assertion_failed("image", "error encountered while dumping to nifti file " +
                                                       filename + ": nifti_make_new_nim failed");
                     for (int d = 4; d < 8; ++d)
                         image->dim[d] = 1;
                     // A positive qform code beside an sform code of zero is one of the two
                     // combinations that read_nifti_domain accepts, so the file can be read back.
                     image->qform_code = 1;
                     image->pixdim[0] = image->qfac = 1.0f;
                     // The spacing is set in pixdim and in dx, dy, dz alike, because
                     // nifti_update_dims_from_array copies the pixdim entries over the named
                     // fields.
                     image->pixdim[1] = image->dx = static_cast<float>(h[0]);
                     image->pixdim[2] = image->dy = static_cast<float>(h[1]);
                     image->pixdim[3] = image->dz = static_cast<float>(h[2]);
                     // The grid's origin is the corner of the first voxel, while the offset is its
                     // centre, hence the half cell. With origin 0 and cell size 2 the offset is 1,
                     // and read_nifti_domain gets back 1 - 2 / 2 = 0.
                     image->qoffset_x = static_cast<float>(grid.origin()[0] + h[0] / 2);
                     image->qoffset_y = static_cast<float>(grid.origin()[1] + h[1] / 2);
                     image->qoffset_z = static_cast<float>(grid.origin()[2] + h[2] / 2);
                     image->data = values;
                     // The values stay the caller's whatever happens below.
                     struct Detach
                     {
                         nifti_image* image;
                         // detach is declared after image and so destroyed before it, also when an
                         // assertion throws. nifti_image_free then finds a null pointer and leaves
                         // the caller's buffer alone.
                         ~Detach() { image->data = nullptr; }
                     } detach{image.get()};

                     // Derives nx, ny, nz and the voxel count from dim, so it has to follow the
                     // assignments to dim and pixdim.
                     if (nifti_update_dims_from_array(image.get()) != 0)
                         assertion_failed("nifti_update_dims_from_array( image.get() ) == 0",
                                          "error encountered while dumping to nifti file " + filename +
                                              ": nifti_update_dims_from_array failed");
                     // The names come from the path beside the target, not from the target itself.
                     // The 0 turns off the check for an existing file, and the 1 sets the byte
                     // order to this machine's.
                     if (nifti_set_filenames(image.get(), beside.c_str(), 0, 1) != 0)
                         assertion_failed("nifti_set_filenames( image.get(), filename.c_str(), "
                                          "check_file_exists, set_byte_order ) == 0",
                                          "error encountered while dumping to nifti file " + filename +
                                              ": nifti_set_filenames failed");
                     // An invalid image is only warned about; the write still goes ahead.
                     if (!nifti_nim_is_valid(image.get(), 1))
                         user_log().warn("exported nifti image (" + filename + ") is invalid");
                     // Written with the file left open: no stream back means the write failed.
                     DataStream stream(nifti_image_write_hdr_img2(image.get(), 3, "wb", nullptr, nullptr));
                     // Closing is part of the test, because the last bytes are written then.
                     // Leaving it to the destructor would lose the result.
                     if (!stream || !stream.close())
                         assertion_failed("nifti_image_write_hdr_img2( image.get() ) != nullptr",
                                          "error encountered while dumping to nifti file " + filename +
                                              ": the image cannot be written");
                 });
}

// The first axis runs fastest, as NIfTI stores its voxels, so voxel (i, j, k) lands at i + n[0] *
// (j + n[1] * k). For 2x3x4 voxels, (1, 2, 3) is byte 1 + 2 * (2 + 3 * 3) = 23, the last of 24.
// Swapping the loops would scramble the image.
std::vector<unsigned char> flag_bytes(const VoxelDomain<3>& domain)
{
    const auto& n = domain.num_voxels();
    std::vector<unsigned char> bytes;
    bytes.reserve(domain.grid().flat_num_cells());
    for (std::uint64_t k = 0; k < n[2]; ++k)
        for (std::uint64_t j = 0; j < n[1]; ++j)
            for (std::uint64_t i = 0; i < n[0]; ++i)
                bytes.push_back(domain.inside(std::array<std::uint64_t, 3>{i, j, k}) ? 1 : 0);
    return bytes;
}

} // namespace

bool is_nifti(const std::string& filename)
{
    return (filename.size() >= 4 && ends_with(filename, ".nii")) ||
           (filename.size() >= 7 && ends_with(filename, ".nii.gz"));
}

// Works from the header alone until the grid is known to be usable, then reads the values in the
// type the header names. Accepts a single volume whose axes run along the coordinate axes in
// positive direction; other input ends in an exception.
std::unique_ptr<VoxelDomain<3>> read_nifti_domain(const std::string& filename)
{
    // The 0 asks for the header without the data, which read_values fetches later.
    const Image image(nifti_image_read(filename.c_str(), 0));
    if (!image)
        assertion_failed("nifti_image", "cannot read header of " + filename);
    const std::string name = image->fname ? image->fname : filename;

    if (image->qform_code == 0 && image->sform_code == 0)
        assertion_failed("coords == NiftiCoordinateSystem::QForm or coords == NiftiCoordinateSystem::SForm",
                         "mid_xyz encountered an unknown coordinate system");
    mat44 transformation;
    // Exactly one of the two transforms must be given. When both codes are positive the file is
    // refused, since the two may disagree and nothing here chooses between them.
    if (image->qform_code > 0 && image->sform_code == 0)
        transformation = image->qto_xyz;
    else if (image->qform_code == 0 && image->sform_code > 0)
        transformation = image->sto_xyz;
    else
        throw std::runtime_error("cannot handle transformation (qform=" + std::to_string(image->qform_code) +
                                 ", sform=" + std::to_string(image->sform_code) + ")");

    const auto& m = transformation.m;
    // The off-diagonal entries carry rotation and shear, which a grid along the axes cannot
    // represent.
    if (!(counts_as_zero(m[0][1]) && counts_as_zero(m[0][2]) && counts_as_zero(m[1][0]) &&
          counts_as_zero(m[1][2]) && counts_as_zero(m[2][0]) && counts_as_zero(m[2][1])))
        assertion_failed(
            "util::is_zero( transformation.m[0][1] ) and util::is_zero( transformation.m[0][2] ) and "
            "util::is_zero( transformation.m[1][0] ) and util::is_zero( transformation.m[1][2] ) and "
            "util::is_zero( transformation.m[2][0] ) and util::is_zero( transformation.m[2][1] )",
            "unhandled rotation encountered in nifti input [" + name + "]");
    if (counts_as_zero(m[0][0]) || counts_as_zero(m[1][1]) || counts_as_zero(m[2][2]))
        assertion_failed("not util::is_zero( transformation.m[0][0] ) and not util::is_zero( "
                         "transformation.m[1][1] ) and not util::is_zero( transformation.m[2][2] )",
                         "zero scaling transformation encountered in nifti input [" + name + "]");
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(m[0][0] > 0 && m[1][1] > 0 && m[2][2] > 0))
        assertion_failed(
            "transformation.m[0][0] > 0 and transformation.m[1][1] > 0 and transformation.m[2][2] > 0",
            "unhandled flipping transformation encountered in nifti input [" + name + "]");

    // The centre of voxel (0, 0, 0); the spacing comes from pixdim, not from the transform.
    const std::array<double, 3> spacing{image->dx, image->dy, image->dz};
    const std::array<std::int64_t, 3> counts{image->nx, image->ny, image->nz};
    std::array<double, 3> origin;
    for (int d = 0; d < 3; ++d)
    {
        // The transform applied to index (0, 0, 0), which leaves the translation m[d][3]. The
        // products with 0 still matter for bad input: infinity times 0 is NaN, which the
        // finiteness check of the origin then refuses.
        const double centre =
            ((double(m[d][0]) * 0 + double(m[d][3])) + double(m[d][1]) * 0) + double(m[d][2]) * 0;
        origin[d] = centre - spacing[d] / 2;
    }
    // The origin already contains the spacing, so a NaN or infinite spacing is reported here as a
    // bad origin, before the spacing check.
    for (int d = 0; d < 3; ++d)
        if (!std::isfinite(origin[d]))
            assertion_failed("std::isfinite( origin[" + std::to_string(d) + "] )",
                             stringify(name, " file: domain origin ", detail::axis_names[d],
                                       " coordinate has an invalid value ", origin[d]));
    for (int d = 0; d < 3; ++d)
        if (!(spacing[d] > 0 && std::isfinite(spacing[d])))
            assertion_failed("voxel_spacing[" + std::to_string(d) +
                                 "] > 0 and std::isfinite( voxel_spacing[" + std::to_string(d) + "] )",
                             stringify(name, " file has ", detail::axis_names[d],
                                       " length negative or null: wrong argument passed ", spacing[d]));
    // Tested while the counts are signed: cast to unsigned, -1 would become 18446744073709551615
    // and pass as a positive count.
    for (int d = 0; d < 3; ++d)
        if (!(counts[d] > 0))
            assertion_failed("num_voxels[" + std::to_string(d) + "] > 0",
                             stringify(name, " file has voxel number along ", detail::axis_names[d],
                                       " direction negative or null: wrong argument passed ", counts[d]));
    std::array<std::uint64_t, 3> num_voxels;
    std::array<double, 3> lengths;
    for (int d = 0; d < 3; ++d)
    {
        num_voxels[d] = static_cast<std::uint64_t>(counts[d]);
        // The grid takes full edge lengths, not spacings: 100 voxels of 0.5 give 50.
        lengths[d] = static_cast<double>(num_voxels[d]) * spacing[d];
    }
    const fcm::GridGeometry<3> grid(origin, lengths, num_voxels);

    // Only the first volume would be read: an image of several is refused rather than cut.
    if (image->nvox != static_cast<std::size_t>(grid.flat_num_cells()))
        assertion_failed("nifti_image->nvox == num_voxels",
                         "cannot read nifti image with more than one volume: " + name);

    // Each case names the C++ type with the size and signedness of the stored one, so read_values
    // steps through the file correctly. A new case needs such a match; types without one, such as
    // complex or colour values, end in the exception.
    switch (image->datatype)
    {
    case DT_UINT8:
        return make_domain<unsigned char>(filename, *image, grid);
    case DT_INT16:
        return make_domain<short>(filename, *image, grid);
    case DT_INT32:
        return make_domain<int>(filename, *image, grid);
    case DT_FLOAT32:
        return make_domain<float>(filename, *image, grid);
    case DT_FLOAT64:
        return make_domain<double>(filename, *image, grid);
    case DT_INT8:
        return make_domain<signed char>(filename, *image, grid);
    case DT_UINT16:
        return make_domain<unsigned short>(filename, *image, grid);
    case DT_UINT32:
        return make_domain<unsigned int>(filename, *image, grid);
    case DT_INT64:
        return make_domain<long long>(filename, *image, grid);
    case DT_UINT64:
        return make_domain<unsigned long long>(filename, *image, grid);
    default:
        throw std::runtime_error("unknown nifti type encountered [code=" + std::to_string(image->datatype) +
                                 ", name=" + nifti_datatype_to_string(image->datatype) + "]");
    }
}

// Stores what inside() says about each voxel as 0 or 1, so the values behind a domain are not
// kept.
void dump_to_nifti(const VoxelDomain<3>& domain, const std::string& filename)
{
    std::vector<unsigned char> bytes = flag_bytes(domain);
    write_image(domain.grid(), DT_UINT8, bytes.data(), bytes.size(), filename);
}

// std::vector<bool> packs its flags into bits and has no pointer to hand to niftilib, so they are
// spread to one byte each, 0 or 1.
template <> void dump_to_nifti<bool>(const VoxelDomainData<3, bool>& domain, const std::string& filename)
{
    const std::vector<bool>& flags = domain.vector();
    std::vector<unsigned char> bytes(flags.begin(), flags.end());
    write_image(domain.grid(), DT_UINT8, bytes.data(), bytes.size(), filename);
}

// Writes the stored values themselves, not inside flags, in the order in which the domain holds
// them.
template <> void dump_to_nifti<double>(const VoxelDomainData<3, double>& domain, const std::string& filename)
{
    // niftilib takes the values without const; it only reads them.
    write_image(domain.grid(), DT_FLOAT64, const_cast<double*>(domain.vector().data()),
                domain.vector().size(), filename);
}

} // namespace quenta::util
