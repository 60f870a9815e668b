// The flat interface called from C#: the program runs the test app without a window, the
// app runs the checks of one family and writes a line per check; every expected check must
// be there and none may fail. The example app runs as a user starts it.

#include "Executors/CSharpExecutor.h"
#include "support/AdmeshReport.h"
#include "support/ZipCheck.h"
#include "VolumeTexture/ZippedDensityTexture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{

// The checks each family's run must report, by the names the app gives them.
const std::map<std::string, std::vector<std::string>>& mapExpectedCases()
{
    static const std::map<std::string, std::vector<std::string>> map = {
        {"Conventions",
         {"exceptions-enabled-at-start", "null-handle-disposed", "is-object-false-for-null-and-empty",
          "null-text-reads-as-empty", "text-beyond-ascii-round-trips",
          "invalid-utf8-decodes-with-replacement", "empty-result-is-one-zero-byte",
          "two-handles-one-disposed", "invalid-handle-reported", "errors-per-thread-and-process",
          "booleans-are-one-byte", "binding-declarations"}},
        {"Structures",
         {"vector2-8-bytes", "int-vector2-8-bytes", "vector3-12-bytes", "int-vector3-12-bytes",
          "double-vector3-24-bytes", "integer-box-24-bytes", "integer-rect-16-bytes", "box-24-bytes",
          "rect-16-bytes", "matrix-68-bytes"}},
        {"API",
         {"unknown-variable-not-created", "temp-getters-create", "set-variable-text-and-number",
          "set-variable2-below-1e-12-keeps-value-and-notifies", "flags-of-variables",
          "show-errors-on-preview", "arguments-as-the-process-got-them", "flag-given-in-capitals",
          "paths-of-the-program-folder", "paths-of-the-user", "versions", "performance-csv-read-back",
          "assets", "dialogs-without-a-window-answer-cancel", "command-without-a-window-is-reported",
          "network-requests", "sleep", "script-path", "log-and-web-service"}},
        {"CoreConfiguration",
         {"webgl-voxel-texture-version", "logger-callback-from-three-engine-threads", "qt-library-path"}},
        {"ActionProgress", {"abort-action", "another-kind-of-handle-refused"}},
        {"Image",
         {"gray-of-white-and-red", "padding-zero-is-a-same-size-copy", "padding", "copy-and-mirror",
          "colours-and-resolution", "pixels-outside", "missing-and-undecodable-assets",
          "hostile-sizes-and-formats", "save-png", "failed-save-keeps-the-file"}},
        {"ByteArray", {"empty", "resize-10-writable-with-zero-after", "refused-sizes-keep-the-buffer"}},
        {"ShaperInstance",
         {"unknown-name-invalid", "parameter-index-ignores-case", "get-parameter-by-name-keeps-case",
          "index-out-of-range-reported", "value-texts-checked-by-type", "unset-return-is-null-with-its-error",
          "density-return-asked-as-geometry", "fill-cavities-on-a-field-with-a-cavity"}},
        {"ShaperParameter",
         {"toggle-default-true", "file-optional-exactly-with-a-default", "string-edit-box-optional-by-flag",
          "return-parameters-have-no-name", "vector-defaults", "types-and-operands"}},
        {"AppShapers",
         {"filter-through-an-instance", "pattern-cached-output-not", "filter-kind-refused-and-logged",
          "built-in-name-taken-over", "throwing-body-answers-false", "nested-body-keeps-its-arguments"}},
        {"OperandCache", {"empty-key-refused", "store-then-contains", "fetched-copy-independent"}},
        {"ShaperWrappers", {"generated-fill-cavities", "generated-error-as-exception"}},
        {"DensityField",
         {"set-value-rule", "get-value-saturated-between-and-outside", "get-value-at-a-position",
          "copy-edited-leaves-the-source", "shared-field-edited-through-one-handle",
          "set-voxel-size-keeps-the-window", "trim-to-size-answers-without-error",
          "simplify-trims-the-window-keeps-the-values", "fix-gradients", "hostile-windows-and-sizes",
          "index-far-outside", "surface-point-without-a-precise-location",
          "surface-point-outlives-the-field-handle", "raw-read-rate"}},
        {"DensityGeometry",
         {"ready-made-solids-against-closed-forms", "drill-hole-angle-reported-with-a-field",
          "sphere-drawn-and-box-cut", "booleans-and-quarter-turns", "surface-points-of-a-sphere"}},
        {"VoxelSize",
         {"figures-at-ten-per-unit", "conversions", "expansions-and-sane-windows", "zero-voxels-per-unit"}},
        {"DensitySlice",
         {"values-inside-and-outside", "statistics-follow-writes", "from-an-image", "write-png", "copies",
          "hostile-rectangles-and-pointers", "slice-of-the-voxelized-bunny"}},
        {"DensityTextureGenerator",
         {"sphere-texture", "random-colours-at-five-bits", "invalid-precision-refused"}},
        {"Mesh",
         {"geometry-handles-share-the-instance", "solid-index-at-the-count", "solid-reads-against-the-cube",
          "vertex-colours-before-and-after-one-set", "triangle-colours", "solid-writes-copy-on-write",
          "solid-handle-outlives-the-assembly-handle", "mesh-data-modes", "cube-from-mesh-data-voxelized",
          "hostile-mesh-data-refused", "bunny-with-each-open-mesh-policy",
          "polygon-area-either-orientation-and-translated", "polygon-rotate-90", "polygon-empty"}},
        {"Lattice",
         {"reserve-leaves-counts-zero", "pen-direction-normalised-then-move", "helix-against-closed-form",
          "nearest-node-and-voronoi-against-brute-force", "out-of-range-fallbacks-and-texts",
          "node-and-beam-values", "shared-lattice-add-node-on-one", "point-cloud-points-and-fallbacks",
          "sampled-sphere"}},
        {"Project",
         {"return-index-3-leaves-empty-entries", "recipe-with-custom-data", "temporary-recipe-purged",
          "voxels-per-unit-everywhere", "properties", "material-override-and-clear",
          "printer-handles-across-a-change", "fallback-family-printer-list-empty",
          "ref-count-decrease-at-zero", "preview-clearing-false-and-true", "variables-joined",
          "recipe-thread-run-and-density-previewed", "abort-stops-before-the-next-step",
          "wait-from-a-shaper-body-reported"}},
        {"UVMap",
         {"background-clamped-and-rounded", "feather-sides-keep-the-largest-width",
          "slice-before-preparation-empty", "failed-construction-holds-no-map", "setters-store-as-given",
          "png-prepared-and-looked-up", "fit-to-object-two-names-one-body"}},
        {"ImplicitPattern",
         {"grading-equals-modulation-0-1", "conformal-always-reported", "gyroid-equal-to-the-pattern-shaper",
          "accurate-callbacks-on-engine-threads", "wall-modulation-end-must-exceed-start",
          "kinds-of-handle-kept-apart"}},
        {"ImplicitVoxelizer",
         {"gyroid-from-a-csharp-callback", "slot-protocol-refusals",
          "two-voxelizations-at-once", "cylinder-layer-by-layer-with-progress"}},
        {"DensitySurface",
         {"density-boundary-selects-and-is-shared", "nothing-selected-keeps-the-old-file",
          "lattice-and-map-boundaries"}},
        {"LatticeFillAndPoints",
         {"adaptive-fill-scales-the-cell-in-place", "nothing-filled-gives-an-empty-field-over-the-window",
          "point-cloud-read-from-a-file", "sampler-result-of-a-sphere"}},
        {"Optimizer",
         {"record-sizes", "bound-count-mismatch-keeps-values", "algorithm-7-ignores-the-record",
          "spsa-close-to-the-minimum", "bounded-annealing-improves-within-bounds",
          "objective-on-the-calling-thread-one-at-a-time",
          "missing-record-values-and-negative-count-refused"}},
        {"NiftiFile",
         {"labels-split-at-commas-empty-parts-dropped", "empty-list-keeps-none",
          "part-that-is-no-number-reads-as-zero", "original-origin-and-voxel-size", "each-load-a-new-field",
          "unreadable-file-gives-a-handle-and-no-field"}},
        {"UserInterface",
         {"lookup-of-the-wrong-class-is-empty", "foreign-and-empty-handles", "tree-root-parent-and-added-children",
          "combo-items-split-dropping-empty-ones", "progress-clamped", "show-false-is-hide-and-fade-in-on-opaque",
          "focus-false-on-an-unfocused-element", "edit-box-change-kinds", "slider-commands-and-panel-sizes",
          "button-click-callback-then-script", "toggle-callback-then-script", "slider-drag-callback-then-script",
          "edit-box-enter-callback-then-script", "project-display-camera-round-trip",
          "project-display-zoom-and-viewing-plane", "project-display-screenshot",
          "image-widget-transforms-and-minimum-width", "window-title-and-drops", "menu-bar-unknown-item-logged",
          "node-system-recipe-round-trip", "image-set-registered-filled-and-warned", "font-two-lines-sixty-high"}},
        {"UserInterfaceWithoutWindow", {"lookups-empty", "window-and-menu-bar-absent"}},
        {"ZippedFormat",
         {"three-slices-and-a-text", "bad-suffix-refused", "screenshot-without-a-window-reported",
          "existing-file-kept-until-the-close"}},
    };
    return map;
}

// What the Python script prints about the image file, read with the Python imaging library
// (an independent reader); empty, with bMissing set, when that library is not installed.
QString strReadImage(const char* szScript, const QString& strImage, bool& bMissing)
{
    // The system's interpreter: a version manager's wrapper in PATH may lack its modules.
    const QString strPython =
        QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess oPython;
    oPython.start(strPython,
                  {"-c", QStringLiteral("import sys\nfrom PIL import Image\n") + szScript, strImage});
    oPython.waitForFinished(60000);
    bMissing = oPython.readAllStandardError().contains("No module named 'PIL'");
    return QString::fromUtf8(oPython.readAllStandardOutput()).trimmed();
}

class FlatApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (CSharpExecutor::strFindHostLibrary().isEmpty())
            GTEST_SKIP() << "no .NET host (libhostfxr.so) installed: the program cannot start";
        if (!QFileInfo::exists(PLEXA_FLAT_APP "/bin/Main.dll"))
            GTEST_SKIP()
                << "the C# test app was not built (no .NET SDK, or its build failed: see the build output)";
        ASSERT_TRUE(m_oDir.isValid());
    }

    QString strPath(const QString& strName) const { return m_oDir.filePath(strName); }

    QProcessEnvironment oEnvironment() const
    {
        QProcessEnvironment o = QProcessEnvironment::systemEnvironment();
        o.remove("DISPLAY");
        o.remove("WAYLAND_DISPLAY");
        o.insert("PLEXA_USER_ROOT", strPath("user"));
        o.insert("PLEXA_TEST_DATA", PLEXA_TEST_DATA_DIR);
        // Under the leak checker: the hosted .NET runtime lives until the process ends.
        o.insert("LSAN_OPTIONS", o.value("LSAN_OPTIONS") +
                                     ":print_suppressions=0:suppressions=" PLEXA_TEST_DATA_DIR
                                     "/lsan-dotnet.supp");
        return o;
    }

    // Runs the family's checks in the program; the lines of the result file.
    QStringList astrRun(const std::string& strFamily)
    {
        QProcessEnvironment oEnv = oEnvironment();
        oEnv.insert("PLEXA_FLAT_FAMILIES", QString::fromStdString(strFamily));
        oEnv.insert("PLEXA_FLAT_RESULTS", strPath("results.txt"));
        oEnv.insert("PLEXA_FLAT_WORK", strPath("work"));
        QProcess oProcess;
        oProcess.setProcessEnvironment(oEnv);
        oProcess.setWorkingDirectory(m_oDir.path());
        oProcess.start(PLEXA_PROGRAM,
                       {"-withoutui", "-FLATPROBE", QString::fromUtf8("Grüße"), PLEXA_FLAT_APP});
        // Under the sanitizers the families' checks take minutes.
        EXPECT_TRUE(oProcess.waitForFinished(600000)) << "the program did not end";
        m_strOutput = QString::fromUtf8(oProcess.readAllStandardOutput() + oProcess.readAllStandardError());
        // Checks report errors on purpose, and a run that reported one ends with 1.
        EXPECT_EQ(oProcess.exitStatus(), QProcess::NormalExit) << m_strOutput.toStdString();
        EXPECT_TRUE(oProcess.exitCode() == 0 || oProcess.exitCode() == 1) << oProcess.exitCode();
        QFile oFile(strPath("results.txt"));
        if (!oFile.open(QIODevice::ReadOnly))
            return {};
        m_astrLines = QString::fromUtf8(oFile.readAll()).split('\n', Qt::SkipEmptyParts);
        return m_astrLines;
    }

    // Runs the family's checks in the program as a user starts it, with its window on a screen
    // of its own (a virtual X server): the app's UI starts them; the lines of the result file.
    QStringList astrRunWithWindow(const std::string& strFamily)
    {
        QProcessEnvironment oEnv = oEnvironment();
        oEnv.insert("PLEXA_FLAT_FAMILIES", QString::fromStdString(strFamily));
        oEnv.insert("PLEXA_FLAT_RESULTS", strPath("results.txt"));
        oEnv.insert("PLEXA_FLAT_WORK", strPath("work"));
        oEnv.insert("PLEXA_UI_SCALE", "1");
        QProcess oProcess;
        oProcess.setProcessEnvironment(oEnv);
        oProcess.setWorkingDirectory(m_oDir.path());
        oProcess.setProcessChannelMode(QProcess::MergedChannels);
        oProcess.start(PLEXA_VIRTUAL_DISPLAY, {"--screen", "1280x800x24", PLEXA_PROGRAM, PLEXA_FLAT_APP});
        QFile oFile(strPath("results.txt"));
        // The checks end the program; a run that hangs is ended here.
        QElapsedTimer oClock;
        oClock.start();
        while (oClock.elapsed() < 600000 && !oProcess.waitForFinished(500))
            if (oFile.exists() && oFile.open(QIODevice::ReadOnly))
            {
                const bool bEnded = oFile.readAll().contains("end of checks");
                oFile.close();
                if (bEnded && !oProcess.waitForFinished(30000))
                    break;
            }
        if (oProcess.state() != QProcess::NotRunning)
        {
            ADD_FAILURE() << "the program did not end after the checks";
            oProcess.kill();
            oProcess.waitForFinished(10000);
        }
        m_strOutput = QString::fromUtf8(oProcess.readAll());
        if (!oFile.open(QIODevice::ReadOnly))
            return {};
        m_astrLines = QString::fromUtf8(oFile.readAll()).split('\n', Qt::SkipEmptyParts);
        return m_astrLines;
    }

    void ExpectAllCasesPass(const std::string& strFamily, bool bWithWindow = false)
    {
        const QStringList astrLines = bWithWindow ? astrRunWithWindow(strFamily) : astrRun(strFamily);
        for (const QString& strLine : astrLines)
            EXPECT_FALSE(strLine.startsWith("FAIL")) << strLine.toStdString();
        for (const std::string& strCase : mapExpectedCases().at(strFamily))
            EXPECT_TRUE(astrLines.contains(QString::fromStdString("ok " + strFamily + " " + strCase)))
                << strFamily << " " << strCase << " did not run; the program said:\n"
                << m_strOutput.toStdString();
    }

    QTemporaryDir m_oDir;
    QString m_strOutput;
    QStringList m_astrLines;
};

} // namespace

TEST_F(FlatApp, Conventions)
{
    ExpectAllCasesPass("Conventions");
}

TEST_F(FlatApp, Structures)
{
    ExpectAllCasesPass("Structures");
}

TEST_F(FlatApp, API)
{
    ExpectAllCasesPass("API");
}

TEST_F(FlatApp, CoreConfiguration)
{
    ExpectAllCasesPass("CoreConfiguration");
}

TEST_F(FlatApp, ActionProgress)
{
    ExpectAllCasesPass("ActionProgress");
}

TEST_F(FlatApp, ByteArray)
{
    ExpectAllCasesPass("ByteArray");
}

TEST_F(FlatApp, Image)
{
    ExpectAllCasesPass("Image");
    // The saved PNG read back by an independent reader: the app's pattern, pixel for pixel
    // (x * 60, y * 120, 30 + 10 x + y) on 5 x 3.
    bool bMissing = false;
    const QString strOut =
        strReadImage("im = Image.open(sys.argv[1]).convert('RGBA')\n"
                     "w, h = im.size\n"
                     "bad = [(x, y, im.getpixel((x, y))) for y in range(h) for x in range(w)\n"
                     "       if im.getpixel((x, y)) != (x * 60, y * 120, 30 + 10 * x + y, 255)]\n"
                     "print(w, h, bad)\n",
                     strPath("work/pattern.png"), bMissing);
    if (bMissing)
        GTEST_SKIP() << "no Python imaging library (python3-pil) to read the image back";
    EXPECT_EQ(strOut, "5 3 []");
}

// The user-interface families from the app's thread while the window is shown; xdotool
// clicks, drags and types as a user does.
TEST_F(FlatApp, UserInterface)
{
    for (const char* sz : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(sz).isEmpty())
            GTEST_SKIP() << sz << " is not installed";
    ExpectAllCasesPass("UserInterface", true);
    // The display's screenshot at the asked size, read by an independent reader.
    bool bMissing = false;
    const QString strOut = strReadImage("im = Image.open(sys.argv[1])\nprint(im.format, *im.size)\n",
                                        strPath("work/view.png"), bMissing);
    if (bMissing)
        GTEST_SKIP() << "no Python imaging library (python3-pil) to read the image back";
    EXPECT_EQ(strOut, "PNG 200 150");
}

TEST_F(FlatApp, UserInterfaceWithoutWindow)
{
    ExpectAllCasesPass("UserInterfaceWithoutWindow");
}

TEST_F(FlatApp, ShaperInstance)
{
    ExpectAllCasesPass("ShaperInstance");
}

TEST_F(FlatApp, ShaperParameter)
{
    ExpectAllCasesPass("ShaperParameter");
}

TEST_F(FlatApp, AppShapers)
{
    ExpectAllCasesPass("AppShapers");
}

TEST_F(FlatApp, OperandCache)
{
    ExpectAllCasesPass("OperandCache");
}

TEST_F(FlatApp, DensityField)
{
    ExpectAllCasesPass("DensityField");
    // What the app measured, for the record.
    for (const QString& strLine : m_astrLines)
        if (strLine.startsWith("info "))
            std::cout << strLine.toStdString() << std::endl;
}

TEST_F(FlatApp, DensityGeometry)
{
    ExpectAllCasesPass("DensityGeometry");
}

TEST_F(FlatApp, VoxelSize)
{
    ExpectAllCasesPass("VoxelSize");
}

TEST_F(FlatApp, DensitySlice)
{
    ExpectAllCasesPass("DensitySlice");
    // The written slice read back by an independent reader: 4 x 3 grey levels, the highest
    // slice row at the top, each the high byte of the value (x * 60 + y * 20 on slice row y).
    bool bMissing = false;
    const QString strOut =
        strReadImage("im = Image.open(sys.argv[1])\n"
                     "w, h = im.size\n"
                     "g = im.convert('L')\n"
                     "bad = [(x, y, g.getpixel((x, y))) for y in range(h) for x in range(w)\n"
                     "       if g.getpixel((x, y)) != x * 60 + (h - 1 - y) * 20]\n"
                     "print(w, h, im.mode, bad)\n",
                     strPath("work/slice.png"), bMissing);
    if (bMissing)
        GTEST_SKIP() << "no Python imaging library (python3-pil) to read the image back";
    EXPECT_EQ(strOut, "4 3 L []");
}

TEST_F(FlatApp, DensityTextureGenerator)
{
    ExpectAllCasesPass("DensityTextureGenerator");
    // Python's zipfile reads both archives: the header in hex, then per kind the part count and
    // a SHA-1 of the parts in order. The app's sphere texture is the engine's for the same field.
    const char* const szReader = "import hashlib, re, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "print(z.read('data').hex())\n"
                                 "for kind in ('density', 'density_map', 'color', 'color_map'):\n"
                                 "    parts = sorted((int(n.split('_')[-1]), n) for n in z.namelist()\n"
                                 "                   if re.fullmatch(kind + r'/dat_\\d+', n))\n"
                                 "    print(kind, len(parts), hashlib.sha1(b''.join(z.read(n) for _, n in parts)).hexdigest())\n";
    auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {80, 80, 80}), Kv::CVoxelSize(10.0f));
    ASSERT_TRUE(poField->Sphere({4, 4, 4}, 3, true, false));
    ASSERT_TRUE(Kv::GenerateZippedDensityTexture(poField, nullptr, 2048, 8, 0, strPath("work/engine.zip")));
    const QString strApp = TestSupport::strPythonOutput(szReader, {strPath("work/texture.zip")});
    const QString strEngine = TestSupport::strPythonOutput(szReader, {strPath("work/engine.zip")});
    EXPECT_TRUE(strApp.startsWith(QStringLiteral("03"))) << strApp.toStdString();
    EXPECT_EQ(strEngine, strApp);
    // The random colours at 5 bits: density, its map and colour present, precision bits set.
    const QString strRandom = TestSupport::strPythonOutput(szReader, {strPath("work/random.zip")});
    const int nFlags = strRandom.left(2).toInt(nullptr, 16);
    EXPECT_EQ(1 | 2 | 4 | 16 | 32, nFlags & ~8) << strRandom.toStdString();
}

// The bunny as the app loaded it under each open-mesh policy, against admesh's report of the
// same file: its facet count and its box.
TEST_F(FlatApp, Mesh)
{
    // The bunny's file is in metres: the app loads a copy in millimetres, each vertex
    // coordinate times 1000, written here byte for byte otherwise.
    QFile oSource(PLEXA_TEST_DATA_DIR "/mesh/bunny-closed.stl");
    ASSERT_TRUE(oSource.open(QIODevice::ReadOnly));
    QByteArray ab = oSource.readAll();
    ASSERT_GE(ab.size(), 84);
    uint32_t nFacets = 0;
    std::memcpy(&nFacets, ab.constData() + 80, 4);
    ASSERT_EQ(qsizetype(84 + 50 * qsizetype(nFacets)), ab.size());
    for (uint32_t t = 0; t < nFacets; ++t)
        for (int k = 3; k < 12; ++k)
        {
            char* p = ab.data() + 84 + 50 * qsizetype(t) + 4 * k;
            float f;
            std::memcpy(&f, p, 4);
            f *= 1000.0f;
            std::memcpy(p, &f, 4);
        }
    ASSERT_TRUE(QDir().mkpath(strPath("work")));
    const QString strBunny = strPath("work/bunny-closed-mm.stl");
    QFile oCopy(strBunny);
    ASSERT_TRUE(oCopy.open(QIODevice::WriteOnly) && oCopy.write(ab) == ab.size());
    oCopy.close();

    ExpectAllCasesPass("Mesh");
    const TestSupport::SAdmeshReport oReport = TestSupport::oAdmesh(strBunny);
    if (oReport.iExit < 0)
        GTEST_SKIP() << "admesh is not installed";
    const double adBox[6] = {oReport.dValue("Min X"), oReport.dValue("Min Y"), oReport.dValue("Min Z"),
                             oReport.dValue("Max X"), oReport.dValue("Max Y"), oReport.dValue("Max Z")};
    int nPolicies = 0;
    for (const QString& strLine : m_astrLines)
    {
        if (!strLine.startsWith("info bunny "))
            continue;
        const QStringList astr = strLine.split(' ');
        ASSERT_EQ(astr.size(), 10) << strLine.toStdString();
        ++nPolicies;
        EXPECT_EQ(astr[3].toInt(), oReport.nFacets) << "policy " << astr[2].toStdString();
        // admesh prints six decimals; floats carry about seven digits.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(astr[4 + i].toDouble(), adBox[i], 1e-5 * std::max(1.0, std::fabs(adBox[i])))
                << "policy " << astr[2].toStdString() << " box " << i;
    }
    EXPECT_EQ(nPolicies, 6);
}

TEST_F(FlatApp, Lattice)
{
    ExpectAllCasesPass("Lattice");
}

TEST_F(FlatApp, Project)
{
    ExpectAllCasesPass("Project");
}

TEST_F(FlatApp, Optimizer)
{
    ExpectAllCasesPass("Optimizer");
}

// A print job of three slices read back by Python's zipfile, each image by PIL: the full
// square of slice i has side 10 + 10 i pixels at one pixel per voxel.
TEST_F(FlatApp, ZippedFormat)
{
    ExpectAllCasesPass("ZippedFormat");
    const QString strOut = TestSupport::strPythonOutput(
        "import sys, io, zipfile\n"
        "from PIL import Image\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "print(' '.join(sorted(z.namelist())))\n"
        "print(z.read('job.txt').decode())\n"
        "for i in range(3):\n"
        "    im = Image.open(io.BytesIO(z.read('slice%d.png' % i))).convert('L')\n"
        "    print(im.size[0], im.size[1], sum(1 for p in im.getdata() if p > 127))\n",
        {strPath("work/job.zip")});
    if (strOut.contains("No module named 'PIL'"))
        GTEST_SKIP() << "no Python imaging library (python3-pil)";
    EXPECT_EQ(strOut.toStdString(), "job.txt slice0.png slice1.png slice2.png\nlayers=3\n"
                                    "200 200 100\n200 200 400\n200 200 900");
}

// A label volume written by nibabel, loaded by the app label by label: each label's voxel
// count as nibabel counts it.
TEST_F(FlatApp, NiftiFile)
{
    ASSERT_TRUE(QDir().mkpath(strPath("work")));
    const TestSupport::SRun oWrite = TestSupport::RunPython(
        "import sys\n"
        "import numpy as np\n"
        "import nibabel as nib\n"
        "x, y, z = np.meshgrid(np.arange(12), np.arange(10), np.arange(8), indexing='ij')\n"
        "d = ((x + 2 * y + 3 * z + x * y) % 9).astype(np.int16)\n"
        "affine = np.diag([0.5, 0.5, 0.5, 1.0])\n"
        "affine[:3, 3] = [2.0, -3.0, 4.0]\n"
        "img = nib.Nifti1Image(d, affine)\n"
        "img.set_qform(affine, code=1)\n"
        "img.header.set_xyzt_units('mm')\n"
        "nib.save(img, sys.argv[1])\n"
        "back = np.asarray(nib.load(sys.argv[1]).dataobj)\n"
        "print(' '.join(str(int((back == i).sum())) for i in range(9)))\n",
        {strPath("work/labels.nii")});
    if (oWrite.iExit != 0 && oWrite.strOutput.contains("No module named"))
        GTEST_SKIP() << "no nibabel (python3-nibabel) to write the label volume";
    ASSERT_EQ(oWrite.iExit, 0) << oWrite.strOutput.toStdString();
    const QStringList astrCounts = oWrite.strOutput.trimmed().split(' ');
    ASSERT_EQ(astrCounts.size(), 9) << oWrite.strOutput.toStdString();

    ExpectAllCasesPass("NiftiFile");
    std::map<QString, long long> mapApp;
    for (const QString& strLine : m_astrLines)
        if (strLine.startsWith("info nifti "))
            mapApp[strLine.section(' ', 2, 2)] = strLine.section(' ', 3, 3).toLongLong();
    ASSERT_EQ(mapApp.size(), 10u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(mapApp.at(QString::number(i)), astrCounts[i].toLongLong()) << "label " << i;
    EXPECT_EQ(mapApp.at("3+7"), astrCounts[3].toLongLong() + astrCounts[7].toLongLong());
}

// A map made from a PNG that the Python imaging library writes: the app looks its pixels up.
TEST_F(FlatApp, UVMap)
{
    ASSERT_TRUE(QDir().mkpath(strPath("work")));
    const TestSupport::SRun oWrite =
        TestSupport::RunPython("import sys\n"
                               "from PIL import Image\n"
                               "im = Image.new('L', (8, 4))\n"
                               "im.putdata([16 * i + 40 * j + 5 for j in range(4) for i in range(8)])\n"
                               "im.save(sys.argv[1])\n",
                               {strPath("work/map.png")});
    if (oWrite.iExit != 0 && oWrite.strOutput.contains("No module named"))
        GTEST_SKIP() << "no Python imaging library (python3-pil) to write the map's image";
    ASSERT_EQ(oWrite.iExit, 0) << oWrite.strOutput.toStdString();
    ExpectAllCasesPass("UVMap");
}

TEST_F(FlatApp, ImplicitPattern)
{
    ExpectAllCasesPass("ImplicitPattern");
    for (const QString& strLine : m_astrLines)
        if (strLine.startsWith("info "))
            std::cout << strLine.toStdString() << "\n";
}

// Prints the C# callback's rate (positions per second) for the closing figures.
TEST_F(FlatApp, ImplicitVoxelizer)
{
    ExpectAllCasesPass("ImplicitVoxelizer");
    for (const QString& strLine : m_astrLines)
        if (strLine.startsWith("info "))
            std::cout << strLine.toStdString() << "\n";
}

// The surface's STL export read back by an independent mesh checker.
TEST_F(FlatApp, DensitySurface)
{
    ExpectAllCasesPass("DensitySurface");
    const TestSupport::SAdmeshReport o = TestSupport::oAdmesh(strPath("work/surface.stl"));
    ASSERT_EQ(o.iExit, 0) << o.strOutput.toStdString();
    EXPECT_GT(o.nFacets, 0) << o.strOutput.toStdString();
}

TEST_F(FlatApp, LatticeFillAndPoints)
{
    ExpectAllCasesPass("LatticeFillAndPoints");
}

// A wrapper class generated by the program (-makeshaperapi) and compiled into the app.
TEST_F(FlatApp, ShaperWrappers)
{
    ExpectAllCasesPass("ShaperWrappers");
}

// The example app, run as a user starts it: through the run script, without a window. It
// makes a picture, pads it, saves it into its documents folder and logs what it did.
TEST_F(FlatApp, ExampleAppRunsThroughTheRunScript)
{
    if (!QFileInfo::exists(PLEXA_EXAMPLE_APP "/bin/Main.dll"))
        GTEST_SKIP() << "the example app was not built (no .NET SDK, or its build failed)";
    QProcessEnvironment oEnv = oEnvironment();
    // The run script configures and builds before it starts the program: this very build,
    // with its own settings, so that nothing is rebuilt.
    oEnv.insert("PLEXA_BUILD_DIR", PLEXA_BUILD_DIR);
    oEnv.insert("PLEXA_BUILD_TYPE", PLEXA_BUILD_TYPE);
    oEnv.insert("PLEXA_WERROR", PLEXA_WERROR_SETTING);
    oEnv.insert("PLEXA_DEBUG_INFO", PLEXA_DEBUG_INFO_SETTING);
    QProcess oProcess;
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(m_oDir.path());
    oProcess.start(PLEXA_SOURCE_DIR "/scripts/run.sh",
                   {"-withoutui", PLEXA_EXAMPLE_APP, "-logpath", strPath("logs")});
    ASSERT_TRUE(oProcess.waitForFinished(600000));
    const QString strOutput =
        QString::fromUtf8(oProcess.readAllStandardError() + oProcess.readAllStandardOutput());
    EXPECT_EQ(oProcess.exitCode(), 0) << strOutput.toStdString();

    const QString strPicture = strPath("user/Documents/PlexaCore/ImageStudio/badge.png");
    ASSERT_TRUE(QFileInfo::exists(strPicture)) << strOutput.toStdString();
    // Read back independently: 64 x 64 with an 8-pixel frame around a 48 x 48 gradient.
    bool bMissing = false;
    const QString strOut =
        strReadImage("im = Image.open(sys.argv[1]).convert('RGB')\n"
                     "print(im.size, im.getpixel((0, 0)), im.getpixel((8, 8)), im.getpixel((55, 55)))\n",
                     strPicture, bMissing);
    if (bMissing)
        GTEST_SKIP() << "no Python imaging library (python3-pil) to read the image back";
    EXPECT_EQ(strOut, "(64, 64) (32, 32, 48) (0, 0, 255) (235, 235, 255)");
}
