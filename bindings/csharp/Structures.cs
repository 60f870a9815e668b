// The engine's value types that exports take and return by value, field for field (the
// engine checks its side's sizes and offsets when it is built). Float vectors are
// System.Numerics.Vector2 and Vector3, which have the engine's layout already.

using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    // TY2IntVector<int>: 8 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct IntVector2
    {
        public int x, y;
        public IntVector2(int iX, int iY) { x = iX; y = iY; }
        public override string ToString() => $"({x}, {y})";
    }

    // TY3IntVector<int>: 12 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct IntVector3
    {
        public int x, y, z;
        public IntVector3(int iX, int iY, int iZ) { x = iX; y = iY; z = iZ; }
        public override string ToString() => $"({x}, {y}, {z})";
    }

    // TY3Vector<double>: 24 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3d
    {
        public double x, y, z;
        public Vector3d(double dX, double dY, double dZ) { x = dX; y = dY; z = dZ; }
        public override string ToString() => $"({x}, {y}, {z})";
    }

    // TYIntegerBox<int>: voxels from vecMin up to, not including, vecMax; 24 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct IntegerBox
    {
        public IntVector3 vecMin, vecMax;
        public IntegerBox(IntVector3 vecLow, IntVector3 vecHigh) { vecMin = vecLow; vecMax = vecHigh; }
        public override string ToString() => $"[{vecMin} {vecMax}]";
    }

    // TYIntegerRect<int>: 16 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct IntegerRect
    {
        public IntVector2 vecMin, vecMax;
        public IntegerRect(IntVector2 vecLow, IntVector2 vecHigh) { vecMin = vecLow; vecMax = vecHigh; }
        public override string ToString() => $"[{vecMin} {vecMax}]";
    }

    // TYAxisAlignedBox<float>: a closed box; 24 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingBox
    {
        public Vector3 vecMin, vecMax;
        public BoundingBox(Vector3 vecLow, Vector3 vecHigh) { vecMin = vecLow; vecMax = vecHigh; }
        public override string ToString() => $"[{vecMin} {vecMax}]";
    }

    // TYAxisAlignedRect<float>: 16 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingRect
    {
        public Vector2 vecMin, vecMax;
        public BoundingRect(Vector2 vecLow, Vector2 vecHigh) { vecMin = vecLow; vecMax = vecHigh; }
        public override string ToString() => $"[{vecMin} {vecMax}]";
    }

    // TY44Matrix<float>: sixteen elements by column (row r, column c is element 4c + r; the
    // translation in 12..14), then the engine's kind flags (0: identity; 31: general, the
    // safe value after writing elements directly); 68 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix44
    {
        public float m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15;
        public int iKind;

        public float this[int i]
        {
            get => i switch
            {
                0 => m0, 1 => m1, 2 => m2, 3 => m3, 4 => m4, 5 => m5, 6 => m6, 7 => m7,
                8 => m8, 9 => m9, 10 => m10, 11 => m11, 12 => m12, 13 => m13, 14 => m14, 15 => m15,
                _ => throw new System.IndexOutOfRangeException()
            };
            set
            {
                switch (i)
                {
                    case 0: m0 = value; break;
                    case 1: m1 = value; break;
                    case 2: m2 = value; break;
                    case 3: m3 = value; break;
                    case 4: m4 = value; break;
                    case 5: m5 = value; break;
                    case 6: m6 = value; break;
                    case 7: m7 = value; break;
                    case 8: m8 = value; break;
                    case 9: m9 = value; break;
                    case 10: m10 = value; break;
                    case 11: m11 = value; break;
                    case 12: m12 = value; break;
                    case 13: m13 = value; break;
                    case 14: m14 = value; break;
                    case 15: m15 = value; break;
                    default: throw new System.IndexOutOfRangeException();
                }
            }
        }

        public static Matrix44 matIdentity()
        {
            var mat = new Matrix44();
            mat.m0 = mat.m5 = mat.m10 = mat.m15 = 1;
            return mat;
        }
    }
}
