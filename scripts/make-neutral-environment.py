#!/usr/bin/env python3
# Writes the small neutral lighting environment of resources/Environments: a diffuse
# irradiance cube map (8 x 8 per face) and a mip-mapped specular cube map (16 x 16 per face),
# uncompressed 24-bit DDS. The light is a soft grey sky, brighter from above (+z) than from
# below, the same from every side, so that shapes read without a tint.
#   scripts/make-neutral-environment.py [output folder]
import math
import struct
import sys


def radiance(x, y, z, sharpness):
    up = z / math.sqrt(x * x + y * y + z * z)
    level = 0.45 + 0.35 * up
    # A brighter band from above and in front gives the specular map a highlight.
    level += sharpness * 0.25 * max(0.0, up) ** 4
    return min(1.0, level)


# Directions of the texel centres of the six faces, in the order +x, -x, +y, -y, +z, -z.
def face_direction(face, s, t):
    return [(1, -t, -s), (-1, -t, s), (s, 1, t), (s, -1, -t), (s, -t, 1), (-s, -t, -1)][face]


def face_bytes(face, size, sharpness):
    out = bytearray()
    for j in range(size):
        for i in range(size):
            s = 2 * (i + 0.5) / size - 1
            t = 2 * (j + 0.5) / size - 1
            v = int(round(255 * radiance(*face_direction(face, s, t), sharpness)))
            out += bytes((v, v, v))  # B, G, R
    return out


def write_cube(path, size, levels, sharpness):
    header = bytearray(124)
    struct.pack_into('<7I', header, 0, 124, 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if levels > 1 else 0), size,
                     size, size * 3, 0, levels)
    struct.pack_into('<8I', header, 72, 32, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0)
    struct.pack_into('<2I', header, 104, 0x1000 | 0x8 | (0x400000 if levels > 1 else 0), 0x200 | 0xFC00)
    data = bytearray()
    for face in range(6):
        for level in range(levels):
            data += face_bytes(face, max(1, size >> level), sharpness / (1 + level))
    with open(path, 'wb') as f:
        f.write(b'DDS ' + bytes(header) + bytes(data))


folder = sys.argv[1] if len(sys.argv) > 1 else 'resources/Environments'
write_cube(folder + '/NeutralDiffuse.dds', 8, 1, 0.0)
write_cube(folder + '/NeutralSpecular.dds', 16, 5, 1.0)
