// Every structure type the families pass by value, sent to C++ and back: each field comes
// back with its position + 1 added (the matrix's kind with 100), between an int before and
// a float after it that must arrive too (a wrong register or stack slot zeroes the answer).

using System.Numerics;
using Kv;
using static Korvane.Results;
using static Korvane.TestSupport;

namespace Korvane
{
    internal static class StructureChecks
    {
        public static void Run(Results o)
        {
            TestSupport.Touch();
            o.Case("vector2-8-bytes", () =>
                Expect(new Vector2(1.25f + 1, -2.5f + 2), FlatTest_vec2(iTagBefore, new Vector2(1.25f, -2.5f), fTagAfter)));
            o.Case("int-vector2-8-bytes", () =>
                Expect((11 + 1, -22 + 2), Pair(FlatTest_vec2Int(iTagBefore, new IntVector2(11, -22), fTagAfter))));
            o.Case("vector3-12-bytes", () =>
                Expect(new Vector3(0.5f + 1, -1.75f + 2, 1e6f + 3), FlatTest_vec3(iTagBefore, new Vector3(0.5f, -1.75f, 1e6f), fTagAfter)));
            o.Case("int-vector3-12-bytes", () =>
                Expect((-5 + 1, 123456 + 2, 7 + 3), Triple(FlatTest_vec3Int(iTagBefore, new IntVector3(-5, 123456, 7), fTagAfter))));
            o.Case("double-vector3-24-bytes", () =>
            {
                Vector3d vec = FlatTest_vec3Double(iTagBefore, new Vector3d(0.1, -1e300, 3.5), fTagAfter);
                Expect((0.1 + 1, -1e300 + 2, 3.5 + 3), (vec.x, vec.y, vec.z));
            });
            o.Case("integer-box-24-bytes", () =>
            {
                IntegerBox box = FlatTest_oIntegerBox(iTagBefore, new IntegerBox(new IntVector3(-3, -2, -1), new IntVector3(10, 20, 30)), fTagAfter);
                Expect((-3 + 1, -2 + 2, -1 + 3), Triple(box.vecMin));
                Expect((10 + 4, 20 + 5, 30 + 6), Triple(box.vecMax));
            });
            o.Case("integer-rect-16-bytes", () =>
            {
                IntegerRect rc = FlatTest_oIntegerRect(iTagBefore, new IntegerRect(new IntVector2(-8, 9), new IntVector2(100, 200)), fTagAfter);
                Expect((-8 + 1, 9 + 2), Pair(rc.vecMin));
                Expect((100 + 3, 200 + 4), Pair(rc.vecMax));
            });
            o.Case("box-24-bytes", () =>
            {
                BoundingBox box = FlatTest_oBox(iTagBefore, new BoundingBox(new Vector3(-1.5f, -2.5f, -3.5f), new Vector3(4.5f, 5.5f, 6.5f)), fTagAfter);
                Expect(new Vector3(-1.5f + 1, -2.5f + 2, -3.5f + 3), box.vecMin);
                Expect(new Vector3(4.5f + 4, 5.5f + 5, 6.5f + 6), box.vecMax);
            });
            o.Case("rect-16-bytes", () =>
            {
                BoundingRect rc = FlatTest_oRect(iTagBefore, new BoundingRect(new Vector2(-0.25f, 0.75f), new Vector2(8, 16)), fTagAfter);
                Expect(new Vector2(-0.25f + 1, 0.75f + 2), rc.vecMin);
                Expect(new Vector2(8 + 3, 16 + 4), rc.vecMax);
            });
            o.Case("matrix-68-bytes", () =>
            {
                var mat = new Matrix44();
                for (int i = 0; i < 16; ++i)
                    mat[i] = 0.5f * i - 3;
                mat.iKind = 17;
                Matrix44 matBack = FlatTest_mat(iTagBefore, mat, fTagAfter);
                for (int i = 0; i < 16; ++i)
                    Expect(0.5f * i - 3 + (i + 1), matBack[i], $"element {i}");
                Expect(117, matBack.iKind, "kind");
            });
        }

        private static (int, int) Pair(IntVector2 vec) => (vec.x, vec.y);
        private static (int, int, int) Triple(IntVector3 vec) => (vec.x, vec.y, vec.z);
    }
}
