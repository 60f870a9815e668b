// Every export of one field puts the part at the same place. A box whose faces lie on voxel
// boundaries (voxel i covers [i s, (i + 1) s)) is written by each export shaper with the
// project's printer, and each file is read back by a reader written here from its format's
// layout (Python with struct, zipfile and PIL; OpenVDB's own Python module meshes the VDB
// file): the box it holds lies within a tenth of a voxel of where the field has it.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "Runtime/Error.h"
#include "support/FieldExportRun.h"
#include "support/FileBytes.h"
#include "support/ZipCheck.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace
{

// The extent of the part in a file, in millimetres: "xmin xmax ymin ymax zmin zmax". Layer
// files give heights above the build plate (their first layer starts at 0); picture formats
// have one pixel per voxel. Plate offsets are those the formats' own rules give.
const char* const szPlacementReader = R"PY(
import io, json, math, struct, sys, zipfile
import xml.etree.ElementTree as ET
kind, path = sys.argv[1], sys.argv[2]
plate = [float(v) for v in sys.argv[3:5]]
vpu = float(sys.argv[5])
s = 1.0 / vpu
def out(xs, ys, zs):
    print('%.4f %.4f %.4f %.4f %.4f %.4f' % (min(xs), max(xs), min(ys), max(ys), min(zs), max(zs)))
def pixel_extent(ims, width, height):
    # Pixel (c, r) of an image as wide as the plate in voxels, rows from the top, the plate's
    # centre at the origin: voxel x = c - W / 2, y = H - H / 2 - 1 - r.
    xs, ys, zs = [], [], []
    for k, lit in enumerate(ims):
        for (c, r) in lit:
            x, y = c - width // 2, height - height // 2 - 1 - r
            xs += [x * s, (x + 1) * s]; ys += [y * s, (y + 1) * s]
        if lit:
            zs += [k * t, (k + 1) * t]
    out(xs, ys, zs)
t = float(sys.argv[6])
if kind == 'stl':
    d = open(path, 'rb').read()
    n = struct.unpack_from('<I', d, 80)[0]
    pts = [struct.unpack_from('<3f', d, 84 + 50 * i + 12 + 12 * k) for i in range(n) for k in range(3)]
    out([p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts])
elif kind == 'obj':
    pts = [tuple(map(float, l.split()[1:4])) for l in open(path) if l.startswith('v ')]
    out([p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts])
elif kind == '3mf':
    m = ET.fromstring(zipfile.ZipFile(path).read('3D/3dmodel.model'))
    pts = [(float(v.get('x')), float(v.get('y')), float(v.get('z'))) for v in m.iter() if v.tag.endswith('}vertex')]
    out([p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts])
elif kind == 'volumetric':
    from PIL import Image
    V = '{http://schemas.microsoft.com/3dmanufacturing/volumetric/2022/01}'
    z = zipfile.ZipFile(path)
    m = ET.fromstring(z.read('3D/3dmodel.model'))
    stack = m.find('.//' + V + 'imagestack')
    rows, cols = int(stack.get('rowcount')), int(stack.get('columncount'))
    sheets = [Image.open(io.BytesIO(z.read(e.get('path').lstrip('/')))).convert('L') for e in stack.findall(V + 'imagesheet')]
    f = m.find('.//' + V + 'scalarfieldfromimage3d')
    scale, offset = float(f.get('valuescale')), float(f.get('valueoffset'))
    b = m.find('.//' + V + 'boundary')
    tr = [float(x) for x in b.get('transform').split()]
    threshold = float(b.get('solidthreshold', '0'))
    # The transform is a scale and a shift per axis: u = p * tr[4 a] + tr[9 + a].
    inv = lambda a, u: (u - tr[9 + a]) / tr[4 * a]
    xs, ys, zs = [], [], []
    for k, im in enumerate(sheets):
        px = im.load()
        for r in range(rows):
            for c in range(cols):
                v = px[c, r] / 255.0
                if v * scale + offset <= threshold:
                    rb = rows - 1 - r
                    xs += [inv(0, c / cols), inv(0, (c + 1) / cols)]
                    ys += [inv(1, rb / rows), inv(1, (rb + 1) / rows)]
                    zs += [inv(2, k / len(sheets)), inv(2, (k + 1) / len(sheets))]
    out(xs, ys, zs)
elif kind in ('cli', 'sli'):
    d = open(path, 'rb').read()
    layers = []
    if kind == 'cli':
        end = d.index(b'$$HEADEREND') + len(b'$$HEADEREND')
        w = struct.unpack('<%dH' % ((len(d) - end) // 2), d[end:])
        k = 0
        while k < len(w):
            height = struct.unpack('<f', struct.pack('<HH', w[k + 1], w[k + 2]))[0] / 100
            k += 3
            pts = []
            while k < len(w) and w[k] == 129:
                n = w[k + 3]
                pts += list(zip(w[k + 4:k + 4 + 2 * n:2], w[k + 5:k + 4 + 2 * n:2]))
                k += 4 + 2 * n
            layers.append((height, pts))
        # The plate offsets of the format: half the plate on an axis where the part reaches
        # below 0 (and fits about the centre), else none.
        ox = plate[0] * 50 if float(sys.argv[7]) < 0 else 0
        oy = plate[1] * 50 if float(sys.argv[8]) < 0 else 0
    else:
        i32 = lambda o: struct.unpack_from('<i', d, o)[0]
        for e in range(i32(104)):
            h, off = struct.unpack_from('<Hi', d, i32(60) + 48 + 6 * e)
            p = off + 48 + 12
            pts = []
            while d[p] == 3:
                n = struct.unpack_from('<H', d, p + 2)[0]
                v = struct.unpack_from('<%dH' % (2 * n), d, p + 4)
                pts += list(zip(v[0::2], v[1::2]))
                p += 4 + 4 * n
            layers.append((h / 100, pts))
        ox, oy = plate[0] * 50, plate[1] * 50
    xs = [(x - ox) / 100 for _, pts in layers for x, _ in pts]
    ys = [(y - oy) / 100 for _, pts in layers for _, y in pts]
    zs = [z - dz for z, pts in layers if pts for dz in (t, 0)]
    out(xs, ys, zs)
elif kind == 'photon':
    d = open(path, 'rb').read()
    u32 = lambda o: struct.unpack_from('<I', d, o)[0]
    resx, resy, table, n = u32(52), u32(56), u32(64), u32(68)
    rowbits = (resx + 31) // 32 * 32
    ims = []
    for i in range(n):
        o = table + 36 * i
        off, size = u32(o + 12), u32(o + 16)
        bits = []
        for b in d[off:off + size]:
            bits.extend([b >> 7] * (b & 0x7f))
        lit = []
        for r in range(resy):
            row = bits[r * rowbits:(r + 1) * rowbits][::-1][:resx]
            lit += [(c, r) for c in range(resx) if row[c]]
        ims.append(lit)
    pixel_extent(ims, resx, resy)
elif kind == 'png':
    from PIL import Image
    z = zipfile.ZipFile(path)
    ims = []
    for name in sorted(z.namelist()):
        im = Image.open(io.BytesIO(z.read(name))).convert('L')
        px = im.load()
        ims.append([(c, r) for r in range(im.size[1]) for c in range(im.size[0]) if px[c, r] > 127])
        size = im.size
    pixel_extent(ims, size[0], size[1])
elif kind == 'svx':
    from PIL import Image
    z = zipfile.ZipFile(path)
    g = ET.fromstring(z.read('manifest.xml'))
    vs = float(g.get('voxelSize')) * 1000
    origin = [float(g.get(a)) * 1000 for a in ('originX', 'originY', 'originZ')]
    xs, ys, zs = [], [], []
    names = sorted(n for n in z.namelist() if n.startswith('density/'))
    for k, name in enumerate(names):
        im = Image.open(io.BytesIO(z.read(name))).convert('L')
        px = im.load()
        w, h = im.size
        for r in range(h):
            for c in range(w):
                if px[c, r] > 127:
                    xs += [origin[0] + c * vs, origin[0] + (c + 1) * vs]
                    ys += [origin[1] + (h - 1 - r) * vs, origin[1] + (h - r) * vs]
                    zs += [origin[2] + k * vs, origin[2] + (k + 1) * vs]
    out(xs, ys, zs)
elif kind == 'vdb':
    import pyopenvdb as vdb
    g = vdb.read(path, 'density')
    points, quads = g.convertToQuads(0.0)
    out(points[:, 0], points[:, 1], points[:, 2])
)PY";

} // namespace

TEST(ExportPlacement, EveryFileOfOneFieldHoldsThePartWhereTheFieldHasIt)
{
    // 0.5 mm voxels; the box covers voxels [20, 60) x [-12, 8) x [4, 24): 10 .. 30 mm in x,
    // -6 .. 4 mm in y (below the plate's centre line), 2 .. 12 mm in z. Its densities follow
    // the distance of each voxel's centre to the box (32767.5 per voxel diagonal), so that its
    // faces lie on voxel boundaries.
    const float fVoxelsPerUnit = 2.0f;
    auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, -32, 0}, {96, 32, 40}),
                                                       Kv::CVoxelSize(fVoxelsPerUnit));
    poField->Clear(0);
    const int aiLow[3] = {20, -12, 4}, aiHigh[3] = {60, 8, 24};
    std::shared_ptr<Kv::CDensityField::CZSlice> poSlice;
    for (int z = 0; z < 30; ++z)
    {
        poSlice = poField->oGetSlice(z, poSlice, false);
        for (int y = -20; y < 16; ++y)
            for (int x = 12; x < 68; ++x)
            {
                // Signed distance of the voxel's centre to the box, inside positive (voxels).
                const int ai[3] = {x, y, z};
                double dOutside = 0, dInside = 1e9;
                for (int a = 0; a < 3; ++a)
                {
                    const double c = ai[a] + 0.5;
                    const double dBelow = aiLow[a] - c, dAbove = c - aiHigh[a];
                    const double dOut = std::max({dBelow, dAbove, 0.0});
                    dOutside += dOut * dOut;
                    dInside = std::min({dInside, -dBelow, -dAbove});
                }
                const double d = dOutside > 0 ? -std::sqrt(dOutside) : dInside;
                poSlice->ptRow(y)[x - poSlice->m_rc.vecMin.x] =
                    static_cast<unsigned short>(std::clamp(32767.5 * (1 + d / std::sqrt(3.0)), 0.0, 65535.0));
            }
        poField->bSetSlice(z, *poSlice);
    }
    poField->Simplify(nullptr, false);
    const double adBox[6] = {10, 30, -6, 4, 2, 12};

    // A printer of 100 x 60 mm whose pictures have one pixel per voxel, and layers one voxel
    // thick.
    Kv::CProject& oProject = Kv::CProject::oGlobal();
    const Kv::CProject::SPrintingSetup oFormer = oProject.oPrintingSetup();
    auto poFamily = std::make_shared<Kv::CPrinterFamily>();
    auto poPrinter = std::make_shared<Kv::CPrinter>(poFamily.get());
    poPrinter->m_vecPrintVolume = {100, 60, 50};
    poPrinter->m_anOpticalResolution[0] = 200;
    poPrinter->m_anOpticalResolution[1] = 120;
    const double dLayer = 0.5;
    oProject.SetPrintingSetup({poPrinter, std::make_shared<Kv::CMaterial>(), "Default", dLayer});

    struct SCase
    {
        const char* szShaper;
        const char* szFile;
        const char* szKind;
        bool bOnPlate; // heights above the plate, not the field's own z
    };
    const SCase aCases[] = {
        {"ExportVoxelsToSTLFile", "part.stl", "stl", false},
        {"ExportVoxelsToOBJFile", "part.obj", "obj", false},
        {"ExportVoxelsTo3MFFile", "part.3mf", "3mf", false},
        {"ExportVoxelsToVolumetric3MFFile", "volumetric.3mf", "volumetric", false},
        {"ExportVoxelsToSVXFile", "part.svx", "svx", false},
        {"ExportVoxelsToOpenVDBFile", "part.vdb", "vdb", false},
        {"ExportVoxelsToCLIFile", "part.cli", "cli", true},
        {"ExportVoxelsToEOSSLIFile", "part.sli", "sli", true},
        {"ExportVoxelsToPhotonFile", "part.photon", "photon", true},
        {"ExportVoxelsToPNGSTack", "png.zip", "png", true},
    };
    QTemporaryDir oDir;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szShaper);
        const QString strPath = oDir.filePath(QString::fromLatin1(c.szFile));
        const TestSupport::SFieldExportRun oRun = TestSupport::oRunFieldExport(c.szShaper, poField, strPath);
        ASSERT_TRUE(oRun.bOk) << oRun.strError.toStdString();
        const QString strOut = TestSupport::strPythonOutput(
            QString::fromUtf8(szPlacementReader),
            {QString::fromLatin1(c.szKind), strPath, "100", "60", QString::number(fVoxelsPerUnit),
             QString::number(dLayer), QString::number(adBox[0]), QString::number(adBox[2])});
        const QStringList astr = strOut.split(' ');
        ASSERT_EQ(astr.size(), 6) << strOut.toStdString();
        // Within a tenth of a voxel, on every side; layer files from the plate up.
        const double dTolerance = 0.1 / fVoxelsPerUnit;
        for (int i = 0; i < 6; ++i)
        {
            const double dExpected = c.bOnPlate && i >= 4 ? adBox[i] - adBox[4] : adBox[i];
            EXPECT_NEAR(astr[i].toDouble(), dExpected, dTolerance)
                << "side " << i << ": " << strOut.toStdString();
        }
    }
    oProject.SetPrintingSetup(oFormer);
}
