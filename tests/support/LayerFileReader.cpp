/*
 * Reads a layer file back through an embedded Python script and returns what it prints as a JSON
 * object. The script's first argument picks one of two parsers; both give a header dictionary and
 * a list of layers, each a height with its polylines, which one shared function reduces to figures
 * per layer. A failed assertion ends the script before it prints, so a malformed file reaches the
 * C++ side as text that is no JSON object.
 */
#include "support/LayerFileReader.h"

#include "support/ZipCheck.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace TestSupport
{

namespace
{

// CLI is taken as ASCII only if the data opens with the two expected header lines. Otherwise the
// bytes after $$HEADEREND are little-endian 16-bit words: 127 opens a layer, with its float height
// in two words, and 129 a polyline of number, direction, point count n and 2n coordinates, so 4
// points take 12 words. In SLI, index entries are 6 bytes, a 16-bit height and a 32-bit offset to
// which the base is added. Areas are shoelace sums, positive when counter-clockwise: a unit square
// gives 2 / 2 = 1. Closed means at least 4 points with the first repeated last; a layer without
// polylines counts as closed, with ranges of 0.
const char* const szLayerReader = R"PY(
import json, struct, sys

def summary(layers):
    out = []
    for z, polys in layers:
        area = perim = 0.0
        closed = True
        dirs = []
        xs = [p[0] for _, pts in polys for p in pts] or [0]
        ys = [p[1] for _, pts in polys for p in pts] or [0]
        for d, pts in polys:
            closed = closed and len(pts) >= 4 and pts[0] == pts[-1]
            a = 0.0
            for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
                a += x0 * y1 - x1 * y0
                perim += ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
            area += a / 2
            dirs.append(d)
        out.append({'z': z, 'n': len(polys), 'closed': closed, 'area': area, 'perimeter': perim,
                    'dirs': dirs, 'xmin': min(xs), 'xmax': max(xs), 'ymin': min(ys), 'ymax': max(ys)})
    return out

def read_cli(data):
    head = {}
    if data.startswith(b'$$HEADERSTART\n$$ASCII\n'):
        lines = data.decode('ascii').split('\n')
        assert lines[-1] == '' and lines[-2] == '$$GEOMETRYEND', lines[-3:]
        layers = []
        for ln in lines:
            if ln.startswith('$$LAYERS/'):
                head['layers'] = int(ln[9:])
            elif ln.startswith('$$UNITS/'):
                head['units'] = ln[8:]
            elif ln.startswith('$$LAYER/'):
                layers.append((float(ln[8:]), []))
            elif ln.startswith('$$POLYLINE/'):
                v = [int(t) for t in ln[11:].split(',')]
                n = v[2]
                assert len(v) == 3 + 2 * n and v[0] == len(layers[-1][1]) + 1
                layers[-1][1].append((v[1], list(zip(v[3::2], v[4::2]))))
        head['ascii'] = True
    else:
        end = data.index(b'$$HEADEREND') + len(b'$$HEADEREND')
        for ln in data[:end].decode('ascii').split('\n'):
            if ln.startswith('$$LAYERS/'):
                head['layers'] = int(ln[9:])
            elif ln.startswith('$$UNITS/'):
                head['units'] = ln[8:]
        assert (len(data) - end) % 2 == 0
        w = struct.unpack('<%dH' % ((len(data) - end) // 2), data[end:])
        layers = []
        k = 0
        while k < len(w):
            assert w[k] == 127, (k, w[k])
            z = struct.unpack('<f', struct.pack('<HH', w[k + 1], w[k + 2]))[0]
            k += 3
            polys = []
            while k < len(w) and w[k] == 129:
                assert w[k + 1] == len(polys) + 1
                d, n = w[k + 2], w[k + 3]
                pts = w[k + 4:k + 4 + 2 * n]
                polys.append((d, list(zip(pts[0::2], pts[1::2]))))
                k += 4 + 2 * n
            layers.append((z, polys))
        head['ascii'] = False
    return head, layers

def read_sli(data):
    i32 = lambda o: struct.unpack_from('<i', data, o)[0]
    f32 = lambda o: struct.unpack_from('<f', data, o)[0]
    head = {'magic': data[:40].decode('ascii'), 'b40': data[40], 'b42': data[42], 'base': i32(44),
            'b48': data[48], 'b53': data[53], 'indexEnd': i32(56), 'indexStart': i32(60),
            'name': data[64:104].rstrip(b'\0').decode('utf-8'), 'entries': i32(104),
            'polylines': i32(108), 'unit': f32(148), 'box': [f32(152 + 4 * k) for k in range(6)]}
    base = head['base']
    assert head['indexEnd'] + base == head['indexStart'] + base + 6 * head['entries']
    layers = []
    heights = []
    total = 0
    for e in range(head['entries']):
        h, off = struct.unpack_from('<Hi', data, head['indexStart'] + base + 6 * e)
        heights.append(h)
        p = off + base
        assert data[p] == 1 and data[p + 1:p + 12] == bytes(11), p
        p += 12
        polys = []
        while data[p] == 3:
            assert data[p + 1] == 0
            n = struct.unpack_from('<H', data, p + 2)[0]
            pts = struct.unpack_from('<%dH' % (2 * n), data, p + 4)
            polys.append((0, list(zip(pts[0::2], pts[1::2]))))
            p += 4 + 4 * n
        assert data[p] == 2
        total += len(polys)
        layers.append((h, polys))
    assert total == head['polylines']
    head['heights'] = heights
    return head, layers

data = open(sys.argv[2], 'rb').read()
head, layers = read_cli(data) if sys.argv[1] == 'cli' else read_sli(data)
head['size'] = len(data)
head['layerList'] = summary(layers)
print(json.dumps(head))
)PY";

} // namespace

QJsonObject oReadLayerFile(const QString& strKind, const QString& strPath)
{
    // The order matters: the script takes the kind as its first argument and the path as its
    // second. Any kind other than "cli" is parsed as SLI.
    const QString str = strPythonOutput(QString::fromUtf8(szLayerReader), {strKind, strPath});
    const QJsonDocument o = QJsonDocument::fromJson(str.toUtf8());
    // EXPECT lets the test run on after a failure; the caller then gets an empty object, and the
    // script's output appears in the message.
    EXPECT_TRUE(o.isObject()) << str.toStdString();
    return o.object();
}

} // namespace TestSupport
