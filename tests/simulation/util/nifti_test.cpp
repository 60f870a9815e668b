// NIfTI files against an independent implementation: nibabel writes the images our reader reads
// and reads the images our writers write.

#include "quenta/util/nifti.h"

#include "quenta/util/logging.h"

#include "log_capture.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace
{

using quenta::util::VoxelDomainData;
using Ijk = std::array<std::uint64_t, 3>;

const char* const Python = "/usr/bin/python3";

// Runs a Python script with nibabel; its standard output, or nothing when nibabel is missing.
std::optional<std::string> run_nibabel(const ScratchFolder& folder, const std::string& script)
{
    const std::filesystem::path file = folder / "script.py";
    // The prefix gives the script its imports and `folder`, taken from the command line, so
    // scripts passed in can use sys, np, nib and folder at once. A later call in the same folder
    // overwrites script.py.
    write_bytes(file, "import sys, numpy as np, nibabel as nib\nfolder = sys.argv[1]\n" + script);
    const std::string command = std::string(Python) + " " + file.string() + " " + folder.path().string();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    // A failed import or an exception in the script gives a non-zero exit status, and the partial
    // output is then discarded.
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// The writers' failures come after their "writing file" record.
void expect_write_failure(const std::function<void()>& call, const std::string& condition,
                          const std::string& message, const std::string& filename)
{
    const std::string dev = quenta::util::dev_log().name();
    expect_failure(call, condition, message, {dev + "|info|writing file " + filename});
}

// Lets the interpreter try the import and judges by the exit status; the error text is discarded
// because absence merely leads to a skip.
bool have_nibabel()
{
    return std::system((std::string(Python) + " -c 'import nibabel' 2>/dev/null").c_str()) == 0;
}

// Fixture for tests that need nibabel: a skip in SetUp keeps the test body from running.
// GoogleTest builds a new fixture object per test, so folder_ is constructed anew for each.
class Nifti : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!have_nibabel())
            GTEST_SKIP() << "nibabel (python3-nibabel) is not installed";
    }
    ScratchFolder folder_;
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
};

TEST(NiftiNames, Endings)
{
    // Letter case is ignored and a bare ".nii" is enough, but the dot is required and the ending
    // must come last, so "nii" and "a.nii.bak" fail.
    for (const char* name : {"a.nii", "a.NII", "a.nii.gz", "a.Nii.Gz", ".nii"})
        EXPECT_TRUE(quenta::util::is_nifti(name)) << name;
    for (const char* name : {"a.gz", "a.nii.bak", "nii", "a.niigz"})
        EXPECT_FALSE(quenta::util::is_nifti(name)) << name;
}

TEST_F(Nifti, ReadsQformAndSformImagesOfEveryType)
{
    // The values are numbered with the first index running fastest, so voxel (i, j, k) of the
    // 5x6x7 image starts from i + 5j + 30k. The sform file is given zooms of (2, 2, 4) that
    // disagree with the scale 3 in its matrix, which shows which of the two the reader takes as
    // voxel size.
    const auto made = run_nibabel(folder_, R"(
def save(name, data, qform=None, sform=None, zooms=None):
    header = nib.Nifti1Header()
    header.set_data_dtype(data.dtype)
    image = nib.Nifti1Image(data, None, header=header)
    header = image.header
    header.set_qform(qform, code=0 if qform is None else 1)
    header.set_sform(sform, code=0 if sform is None else 1)
    if zooms is not None:
        header.set_zooms(zooms)
    nib.save(image, folder + '/' + name)

values = np.arange(5 * 6 * 7).reshape((5, 6, 7), order='F')
qform = np.array([[2, 0, 0, 10], [0, 2, 0, 20], [0, 0, 4, 30], [0, 0, 0, 1]], dtype=float)
save('qform.nii', (values * 0.5).astype(np.float32), qform=qform)
sform = np.array([[3, 0, 0, 10], [0, 3, 0, 20], [0, 0, 3, 30], [0, 0, 0, 1]], dtype=float)
save('sform.nii.gz', (values % 200).astype(np.uint8), sform=sform, zooms=(2, 2, 4))
for dtype in ['uint8', 'int16', 'int32', 'float32', 'float64', 'int8', 'uint16', 'uint32', 'int64', 'uint64']:
    save('type-' + dtype + '.nii', (values % 100).astype(dtype), qform=qform)
)");
    ASSERT_TRUE(made);

    auto qform = quenta::util::read_nifti_domain(path("qform.nii"));
    auto sform = quenta::util::read_nifti_domain(path("sform.nii.gz"));
    for (const auto* domain : {qform.get(), sform.get()})
    {
        // A NIfTI transform gives the centre of the first voxel, while the domain's origin is its
        // lower corner: 10 - 2/2 = 9, 20 - 2/2 = 19, 30 - 4/2 = 28. The sizes are 5*2, 6*2 and
        // 7*4. The sform image meets the same numbers because its zooms count; the matrix scale of
        // 3 would give an origin of 8.5 on the first axis.
        EXPECT_EQ((std::array<double, 3>{9, 19, 28}), domain->origin());
        EXPECT_EQ((std::array<double, 3>{10, 12, 28}), domain->domain_size());
        EXPECT_EQ((Ijk{5, 6, 7}), domain->num_voxels());
    }
    auto* floats = dynamic_cast<VoxelDomainData<3, float>*>(qform.get());
    ASSERT_NE(nullptr, floats);
    // The voxel's number is 4 + 15 + 180 = 199, and the script halved it, so 99.5 is stored; a
    // reversed axis order would give another value.
    EXPECT_EQ(0.5f * (4 + 5 * 3 + 30 * 6), floats->state(Ijk{4, 3, 6}));
    // Voxel (0, 0, 0) holds the value 0, which counts as outside.
    EXPECT_FALSE(floats->inside(Ijk{0, 0, 0}));
    auto* bytes = dynamic_cast<VoxelDomainData<3, unsigned char>*>(sform.get());
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ((1 + 5 * 2 + 30 * 3) % 200, bytes->state(Ijk{1, 2, 3}));

    // The cast succeeds just for the exact element type, so a reader that widened or converted the
    // data would fail here. The script keeps values below 100, which fits even int8. An ASSERT in
    // this lambda leaves the lambda alone, so the remaining types are still checked.
    const auto check_type = [&]<typename T>(const char* name)
    {
        auto domain = quenta::util::read_nifti_domain(path(std::string("type-") + name + ".nii"));
        auto* typed = dynamic_cast<VoxelDomainData<3, T>*>(domain.get());
        ASSERT_NE(nullptr, typed) << name;
        for (std::size_t n = 0; n < typed->vector().size(); ++n)
            ASSERT_EQ(T(n % 100), typed->vector()[n]) << name << " " << n;
    };
    check_type.operator()<unsigned char>("uint8");
    check_type.operator()<short>("int16");
    check_type.operator()<int>("int32");
    check_type.operator()<float>("float32");
    check_type.operator()<double>("float64");
    check_type.operator()<signed char>("int8");
    check_type.operator()<unsigned short>("uint16");
    check_type.operator()<unsigned int>("uint32");
    // long and long long are distinct types even where both have 64 bits, so the cast also decides
    // which one the reader must use.
    check_type.operator()<long long>("int64");
    check_type.operator()<unsigned long long>("uint64");
}

TEST_F(Nifti, RefusesWhatItCannotMap)
{
    ASSERT_TRUE(run_nibabel(folder_, R"(
def save(name, data, qcode=0, scode=0, sform=None):
    image = nib.Nifti1Image(data, None)
    image.header.set_qform(np.eye(4), code=qcode)
    image.header.set_sform(np.eye(4) if sform is None else np.array(sform), code=scode)
    nib.save(image, folder + '/' + name)

cube = np.ones((2, 2, 2), dtype=np.float32)
save('both.nii', cube, qcode=1, scode=1)
save('neither.nii', cube)
save('tiny-rotation.nii', cube, scode=1, sform=[[1, 1e-7, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
save('rotation.nii', cube, scode=1, sform=[[1, 1e-5, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
save('flipped.nii', cube, scode=1, sform=[[-2, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
save('flat.nii', cube, scode=1, sform=[[1, 0, 0, 0], [0, 1e-7, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
save('volumes.nii', np.ones((2, 2, 2, 3), dtype=np.float32), qcode=1)
rgb = np.zeros((2, 2, 2), dtype=[('R', 'u1'), ('G', 'u1'), ('B', 'u1')])
save('rgb.nii', rgb, qcode=1)
save('short.nii', np.ones((4, 4, 4), dtype=np.float64), qcode=1)
)"));

    try
    {
        quenta::util::read_nifti_domain(path("both.nii"));
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ("cannot handle transformation (qform=1, sform=1)", error.what());
    }
    expect_failure([&] { quenta::util::read_nifti_domain(path("neither.nii")); },
                   "coords == NiftiCoordinateSystem::QForm or coords == NiftiCoordinateSystem::SForm",
                   "mid_xyz encountered an unknown coordinate system");
    // An off-diagonal entry of 1e-7 passes as rounding noise and the 1e-5 below is refused as a
    // rotation, so the tolerance of the check lies between the two.
    EXPECT_EQ((Ijk{2, 2, 2}), quenta::util::read_nifti_domain(path("tiny-rotation.nii"))->num_voxels());
    expect_failure([&] { quenta::util::read_nifti_domain(path("rotation.nii")); },
                   "util::is_zero( transformation.m[0][1] ) and util::is_zero( transformation.m[0][2] ) and "
                   "util::is_zero( transformation.m[1][0] ) and util::is_zero( transformation.m[1][2] ) and "
                   "util::is_zero( transformation.m[2][0] ) and util::is_zero( transformation.m[2][1] )",
                   "unhandled rotation encountered in nifti input [" + path("rotation.nii") + "]");
    expect_failure([&] { quenta::util::read_nifti_domain(path("flipped.nii")); },
                   "transformation.m[0][0] > 0 and transformation.m[1][1] > 0 and transformation.m[2][2] > 0",
                   "unhandled flipping transformation encountered in nifti input [" + path("flipped.nii") +
                       "]");
    // A scale of 1e-7 is positive and thus gets past the flip condition, but it is zero within the
    // tolerance.
    expect_failure(
        [&] { quenta::util::read_nifti_domain(path("flat.nii")); },
        "not util::is_zero( transformation.m[0][0] ) and not util::is_zero( transformation.m[1][1] ) and "
        "not util::is_zero( transformation.m[2][2] )",
        "zero scaling transformation encountered in nifti input [" + path("flat.nii") + "]");
    // The file holds 2*2*2*3 = 24 values against the 8 voxels of a single volume.
    expect_failure([&] { quenta::util::read_nifti_domain(path("volumes.nii")); },
                   "nifti_image->nvox == num_voxels",
                   "cannot read nifti image with more than one volume: " + path("volumes.nii"));
    try
    {
        quenta::util::read_nifti_domain(path("rgb.nii"));
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        // rfind from position 0 returns 0 just when the text begins with the prefix; the type name
        // after it is left open.
        EXPECT_EQ(0, std::string(error.what()).rfind("unknown nifti type encountered [code=128, name=", 0))
            << error.what();
    }
    expect_failure([&] { quenta::util::read_nifti_domain(path("missing.nii")); }, "nifti_image",
                   "cannot read header of " + path("missing.nii"));

    // A data file shorter than its header announces is refused, not padded with zeros.
    const std::string whole = read_bytes(path("short.nii"));
    // Cutting 8 bytes removes the last of the 64 float64 values and leaves the header intact, so
    // the refusal comes when the data is loaded and not when the header is read.
    write_bytes(path("short.nii"), whole.substr(0, whole.size() - 8));
    expect_failure([&] { quenta::util::read_nifti_domain(path("short.nii")); },
                   "nifti_image_load( nifti_image ) == 0", "cannot read image data of " + path("short.nii"));
}

TEST_F(Nifti, WrittenImagesReadBackByNibabelAndByUs)
{
    // The arguments are origin, size and cell counts, so the cells measure 1.5/3 = 0.5, 2/4 = 0.5
    // and 0.5/2 = 0.25. The values 0.25n - 1 below have exact binary forms, which allows exact
    // comparison after the round trip.
    const quenta::fcm::GridGeometry<3> grid({-1.5, 2.25, 10}, {1.5, 2.0, 0.5}, {3, 4, 2});
    std::vector<bool> flags(24);
    std::vector<double> values(24);
    for (std::size_t n = 0; n < 24; ++n)
    {
        flags[n] = n % 5 == 1;
        values[n] = 0.25 * double(n) - 1;
    }
    const VoxelDomainData<3, bool> flag_domain(grid, flags);
    const VoxelDomainData<3, double> value_domain(grid, values);
    auto view =
        const_cast<VoxelDomainData<3, bool>&>(flag_domain)
            .filtered_view([](const quenta::util::VoxelDomain<3>&, const Ijk& ijk) { return ijk[1] == 2; });
    // An existing file with unrelated content must be replaced by the image.
    write_bytes(path("flags.nii"), "an older file");
    quenta::util::dump_to_nifti(flag_domain, path("flags.nii"));
    quenta::util::dump_to_nifti(value_domain, path("values.nii.gz"));
    quenta::util::dump_to_nifti(*view, path("view.nii"));

    const auto seen = run_nibabel(folder_, R"(
for name in ['flags.nii', 'values.nii.gz', 'view.nii']:
    image = nib.load(folder + '/' + name)
    header = image.header
    print(name, image.shape, str(image.get_data_dtype()), int(header['qform_code']), int(header['sform_code']))
    print(' '.join('%.9g' % v for v in image.affine.flatten()))
    print(' '.join('%.9g' % v for v in np.asarray(image.dataobj).flatten(order='F')))
)");
    ASSERT_TRUE(seen);
    std::ostringstream expected;
    // The translation is the centre of the first cell: -1.5 + 0.25 = -1.25, 2.25 + 0.25 = 2.5 and
    // 10 + 0.125 = 10.125.
    const std::string affine = "0.5 0 0 -1.25 0 0.5 0 2.5 0 0 0.25 10.125 0 0 0 1";
    auto line = [](auto from, auto to, auto format)
    {
        std::string text;
        for (auto it = from; it != to; ++it)
            text += (text.empty() ? "" : " ") + format(*it);
        return text;
    };
    expected << "flags.nii (3, 4, 2) uint8 1 0\n"
             << affine << "\n"
             << line(flags.begin(), flags.end(), [](bool b) { return std::string(b ? "1" : "0"); }) << "\n";
    expected << "values.nii.gz (3, 4, 2) float64 1 0\n"
             << affine << "\n"
             << line(values.begin(), values.end(),
                     [](double v)
                     {
                         char text[32];
                         std::snprintf(text, sizeof(text), "%.9g", v);
                         return std::string(text);
                     })
             << "\n";
    std::string view_values;
    // The view answers by the filter alone: with 3 cells along the first axis and 4 along the
    // second, (n / 3) % 4 is the second index. Cells 6 to 8 and 18 to 20 are 1, although of these
    // the flags set just cell 6.
    for (std::size_t n = 0; n < 24; ++n)
        view_values += std::string(n ? " " : "") + ((n / 3) % 4 == 2 ? "1" : "0");
    expected << "view.nii (3, 4, 2) uint8 1 0\n" << affine << "\n" << view_values << "\n";
    EXPECT_EQ(expected.str(), *seen);

    // And by our reader: bytes 1 where the domain was inside, the grid to float precision.
    auto back = quenta::util::read_nifti_domain(path("flags.nii"));
    auto* bytes = dynamic_cast<VoxelDomainData<3, unsigned char>*>(back.get());
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(std::vector<unsigned char>(flags.begin(), flags.end()), bytes->vector());
    EXPECT_EQ(grid.num_cells(), back->num_voxels());
    for (int d = 0; d < 3; ++d)
    {
        // NIfTI-1 headers store the transform in single precision, so the grid is compared as
        // float.
        EXPECT_FLOAT_EQ(float(grid.origin()[d]), float(back->origin()[d]));
        EXPECT_FLOAT_EQ(float(grid.cell_size(d)), float(back->voxel_size()[d]));
    }
    auto doubles = quenta::util::read_nifti_domain(path("values.nii.gz"));
    const auto& double_values = dynamic_cast<VoxelDomainData<3, double>&>(*doubles).vector();
    EXPECT_EQ(values, double_values);
}

TEST_F(Nifti, WritersRefuseAndKeepTheOldFile)
{
    const quenta::fcm::GridGeometry<3> grid({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    const VoxelDomainData<3, bool> domain(grid, std::vector<bool>(8, true));
    // The expected text ends with the system's reason, and the "writing file" record must precede
    // the failure even though no file is made.
    expect_write_failure(
        [&] { quenta::util::dump_to_nifti(domain, path("missing-folder/a.nii")); }, "beside_file_created",
        "cannot create a file beside " + path("missing-folder/a.nii") + ": No such file or directory",
        path("missing-folder/a.nii"));

    write_bytes(path("old.nii"), "an older file");
    // Seven flags for eight cells: the domain can be built this way, so the mismatch is up to the
    // writer to catch.
    const VoxelDomainData<3, bool> mismatched(grid, std::vector<bool>(7, true));
    expect_write_failure(
        [&] { quenta::util::dump_to_nifti(mismatched, path("old.nii")); },
        "voxel_data.size() == static_cast<size_t>( num_voxels[0] ) * static_cast<size_t>( num_voxels[1] ) "
        "* static_cast<size_t>( num_voxels[2] )",
        "dump_to_nifti failed: voxel_data mismatches num_voxels", path("old.nii"));
    // NIfTI-1 keeps axis lengths in signed 16-bit fields, whose largest value is 32767, so 40000
    // cannot be stored.
    const VoxelDomainData<3, bool> wide(quenta::fcm::GridGeometry<3>({0, 0, 0}, {1, 1, 1}, {40000, 1, 1}),
                                        std::vector<bool>(40000, true));
    expect_write_failure(
        [&] { quenta::util::dump_to_nifti(wide, path("old.nii")); }, "num_voxels[d] <= 32767",
        "dump_to_nifti failed: a NIfTI-1 image holds at most 32767 voxels along an axis", path("old.nii"));
    // Both refused writes above aimed at this file, so its old content shows that neither touched
    // it.
    EXPECT_EQ("an older file", read_bytes(path("old.nii")));
}

} // namespace
