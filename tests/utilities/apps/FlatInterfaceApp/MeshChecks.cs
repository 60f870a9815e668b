// Meshes from C#: assemblies loaded from a file and built from mesh data, their solids read
// and written, triangle records, geometry handles, and plane polygons. Expected values are
// closed forms (a cube, a unit square) or come from an independent reader (admesh reads the
// bunny on the C++ side of the test and compares the "info" lines written here).

using System;
using System.Globalization;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.GeometryTestSupport;
using static Korvane.Results;

namespace Korvane
{
    internal static class MeshChecks
    {
        private static readonly Vector3[] s_avecCube =
        {
            new(0, 0, 0), new(10, 0, 0), new(10, 10, 0), new(0, 10, 0),
            new(0, 0, 10), new(10, 0, 10), new(10, 10, 10), new(0, 10, 10),
        };
        // Counter-clockwise seen from outside.
        private static readonly int[,] s_aiCubeTriangles =
        {
            { 0, 2, 1 }, { 0, 3, 2 }, { 4, 5, 6 }, { 4, 6, 7 }, { 0, 1, 5 }, { 0, 5, 4 },
            { 3, 7, 6 }, { 3, 6, 2 }, { 0, 4, 7 }, { 0, 7, 3 }, { 1, 2, 6 }, { 1, 6, 5 },
        };

        private static MeshData oIndexedCube()
        {
            var o = new MeshData(8, 12);
            foreach (Vector3 vec in s_avecCube)
                o.nAddVertex(vec);
            for (int t = 0; t < 12; ++t)
                o.nAddTriangle(s_aiCubeTriangles[t, 0], s_aiCubeTriangles[t, 1], s_aiCubeTriangles[t, 2]);
            return o;
        }

        private static MeshData oSoupCube()
        {
            var o = new MeshData(36, 12);
            for (int t = 0; t < 12; ++t)
                o.nAddTriangle(s_avecCube[s_aiCubeTriangles[t, 0]], s_avecCube[s_aiCubeTriangles[t, 1]], s_avecCube[s_aiCubeTriangles[t, 2]]);
            return o;
        }

        private static Assembly oCube()
        {
            using MeshData oMesh = oIndexedCube();
            return new Assembly(oMesh, Assembly.nOpenMeshStrict, Assembly.nNonManifoldReject);
        }

        private static void ExpectNear(Vector3 vecExpected, Vector3 vecGot, float fTolerance, string strWhat)
        {
            ExpectTrue((vecExpected - vecGot).Length() <= fTolerance, $"{strWhat}: expected {vecExpected} got {vecGot}");
        }

        private static void ExpectNear(double dExpected, double dGot, double dTolerance, string strWhat)
        {
            ExpectTrue(Math.Abs(dExpected - dGot) <= dTolerance, $"{strWhat}: expected {dExpected} got {dGot} (within {dTolerance})");
        }

        private static string strF(float f) => f.ToString("R", CultureInfo.InvariantCulture);

        public static void Run(Results o)
        {
            TestSupport.Touch();

            o.Case("geometry-handles-share-the-instance", () =>
            {
                using Assembly oCubeAssembly = oCube();
                using Geometry oGeometry = oCubeAssembly.oAsGeometry();
                Expect(true, FlatTest_bSharesContent(oCubeAssembly.pHandle, oGeometry.pHandle));
                Expect(new Vector3(0, 0, 0), oGeometry.vecPosition());
                Expect(new Vector3(0, 0, 0), oGeometry.vecRotation());
                Expect(new Vector3(1, 1, 1), oGeometry.vecScale());
                Expect(new Vector3(1, 1, 1), oGeometry.vecShrinkageComp());
                Matrix44 mat = oGeometry.matObjectToWorld();
                Matrix44 matInverse = oGeometry.matWorldToObject();
                for (int i = 0; i < 16; ++i)
                {
                    Expect(i % 5 == 0 ? 1.0f : 0.0f, mat[i], $"object to world element {i}");
                    Expect(i % 5 == 0 ? 1.0f : 0.0f, matInverse[i], $"world to object element {i}");
                }
                BoundingBox oBox = oGeometry.oUnbiasedBBox();
                Expect(new Vector3(0, 0, 0), oBox.vecMin);
                Expect(new Vector3(10, 10, 10), oBox.vecMax);
                Expect(oBox.vecMax, oCubeAssembly.oBBox().vecMax, "assembly box");
                // The placement is the assembly handle's own: one instance, two handles.
                Expect(oBox.vecMax, oGeometry.oFinalBBox().vecMax, "final box without bias");
                // Any geometry kind goes where a geometry is taken; other kinds are refused.
                using var oSize = new VoxelSize(1.0f);
                using var oField = new DensityField(new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(4, 4, 4)), oSize);
                Expect(new Vector3(1, 1, 1), Geometry.Flat.Geometry_vecScale(oField.pHandle));
                (Vector3 vec, string strError) = Reported(() => Geometry.Flat.Geometry_vecPosition(oSize.pHandle));
                Expect(new Vector3(0, 0, 0), vec);
                Expect("Geometry_vecPosition: invalid handle", strError);
            });

            o.Case("solid-index-at-the-count", () =>
            {
                using Assembly oCubeAssembly = oCube();
                Expect(1u, oCubeAssembly.nNumberOfSolids());
                (IntPtr p, string strError) = Reported(() => Assembly.Flat.Assembly_oGetSolid(oCubeAssembly.pHandle, 1));
                Expect(IntPtr.Zero, p);
                Expect("oGetSolid: Solid index (1) out of range", strError);
                using Solid oSolid = oCubeAssembly.oGetSolid(0);
                Expect(true, oSolid.bIsObject());
            });

            o.Case("solid-reads-against-the-cube", () =>
            {
                using Assembly oCubeAssembly = oCube();
                using Solid oSolid = oCubeAssembly.oGetSolid(0);
                Expect(8u, oSolid.nNumberOfVertices());
                Expect(12u, oSolid.nNumberOfTriangles());
                for (uint v = 0; v < 8; ++v)
                {
                    Vector3 vec = oSolid.vecGetVertex(v);
                    ExpectTrue(Array.IndexOf(s_avecCube, vec) >= 0, $"vertex {v} {vec} is a cube corner");
                }
                for (uint t = 0; t < 12; ++t)
                {
                    IntVector3 vecCorners = oSolid.vecGetTriangle(t);
                    Vector3 a = oSolid.vecGetVertex((uint)vecCorners.x), b = oSolid.vecGetVertex((uint)vecCorners.y),
                            c = oSolid.vecGetVertex((uint)vecCorners.z);
                    Vector3 vecCross = Vector3.Cross(b - a, c - a);
                    using TriangleInfo oInfo = oSolid.oGetTriangle(t);
                    ExpectNear(50.0, oInfo.fArea(), 1e-4, $"area of triangle {t}");
                    ExpectNear(Vector3.Normalize(vecCross), oInfo.vecNormal(), 1e-5f, $"normal of triangle {t}");
                    // Outward: the normal points away from the cube's centre.
                    ExpectTrue(Vector3.Dot(oInfo.vecNormal(), (a + b + c) / 3 - new Vector3(5, 5, 5)) > 0, $"triangle {t} faces outward");
                }
                Expect(false, oSolid.bGetVoxelizationError());

                // Normals before and after they were calculated.
                (Vector3 vecNormal, string strError) = Reported(() => oSolid.vecGetVertexNormal(0));
                Expect(new Vector3(0, 0, 0), vecNormal);
                Expect("vecGetVertexNormal: Vertex index (0) out of range", strError);
                oSolid.CalculateVertexNormals();
                for (uint v = 0; v < 8; ++v)
                {
                    Vector3 vec = oSolid.vecGetVertexNormal(v);
                    ExpectNear(1.0, vec.Length(), 1e-5, $"vertex normal {v} is unit");
                    ExpectTrue(Vector3.Dot(vec, oSolid.vecGetVertex(v) - new Vector3(5, 5, 5)) > 0, $"vertex normal {v} outward");
                }

                // Every reader's index message and fallback.
                var aCases = new (string strText, Func<object> fn, object oFallback)[]
                {
                    ("vecGetVertex: Vertex index (8) out of range", () => oSolid.vecGetVertex(8), new Vector3(0, 0, 0)),
                    ("vecGetTriangle: Triangle index (12) out of range", () => oSolid.vecGetTriangle(12), new IntVector3(0, 0, 0)),
                    ("oGetTriangle: Triangle index (12) out of range", () => Solid.Flat.Solid_oGetTriangle(oSolid.pHandle, 12), IntPtr.Zero),
                    ("vecGetVertexNormal: Vertex index (8) out of range", () => oSolid.vecGetVertexNormal(8), new Vector3(0, 0, 0)),
                    ("SetVertex: Vertex index (8) out of range", () => { oSolid.SetVertex(8, new Vector3(1, 1, 1)); return 0; }, 0),
                };
                foreach (var c in aCases)
                {
                    (object oGot, string strText) = Reported(c.fn);
                    Expect(c.oFallback, oGot, c.strText);
                    Expect(c.strText, strText);
                }
            });

            o.Case("vertex-colours-before-and-after-one-set", () =>
            {
                using Assembly oCubeAssembly = oCube();
                using Solid oSolid = oCubeAssembly.oGetSolid(0);
                Expect(false, oSolid.bHasVertexColors());
                (Vector3 vecColor, string strError) = Reported(() => oSolid.vecGetVertexColor(3));
                Expect(new Vector3(-1, -1, -1), vecColor);
                Expect("", strError, "no colours is no error");
                Expect((-1.0f, ""), Reported(() => oSolid.fGetVertexAlpha(3)));

                oSolid.SetVertexColor(2, new Vector3(1.0f, 0.5f, 0.25f), 0.75f);
                Expect(true, oSolid.bHasVertexColors());
                for (uint v = 0; v < 8; ++v)
                {
                    Expect(v == 2 ? new Vector3(1.0f, 0.5f, 0.25f) : new Vector3(0, 0, 0), oSolid.vecGetVertexColor(v), $"colour {v}");
                    Expect(v == 2 ? 0.75f : 0.0f, oSolid.fGetVertexAlpha(v), $"alpha {v}");
                }
                Expect((new Vector3(-1, -1, -1), "vecGetVertexColor: Vertex index (8) out of range"),
                       Reported(() => oSolid.vecGetVertexColor(8)));
                Expect((-1.0f, "vecGetVertexAlpha: Vertex index (8) out of range"), Reported(() => oSolid.fGetVertexAlpha(8)));
                Expect("SetVertexColor: Vertex index (8) out of range",
                       Reported(() => oSolid.SetVertexColor(8, new Vector3(1, 1, 1), 1)));
            });

            o.Case("triangle-colours", () =>
            {
                using Assembly oCubeAssembly = oCube();
                using Solid oSolid = oCubeAssembly.oGetSolid(0);
                Expect(false, oSolid.bHasTriangleColors());
                Expect("", oSolid.strGetUsedTriangleColors());
                Expect(("", "strGetTriangleColor: Triangle index (0) out of range -- does the mesh have triangle colors?"),
                       Reported(() => oSolid.strGetTriangleColor(0)));
                Expect(true, FlatTest_bSetTriangleColors(oCubeAssembly.pHandle, "red,blue", 7));
                Expect(true, oSolid.bHasTriangleColors());
                Expect("red, blue", oSolid.strGetUsedTriangleColors());
                Expect("red", oSolid.strGetTriangleColor(0));
                Expect("blue", oSolid.strGetTriangleColor(1));
                Expect(("", "strGetTriangleColor: Triangle color index (7) for triangle 11 out of range of defined colors"),
                       Reported(() => oSolid.strGetTriangleColor(11)));
            });

            o.Case("solid-writes-copy-on-write", () =>
            {
                using Assembly oCubeAssembly = oCube();
                using var oOther = new Assembly(pShared(oCubeAssembly));
                Expect(true, FlatTest_bSharesContent(oCubeAssembly.pHandle, oOther.pHandle));
                using Solid oSolid = oCubeAssembly.oGetSolid(0);
                using Solid oOtherSolid = oOther.oGetSolid(0);
                Vector3 vecBefore = oSolid.vecGetVertex(0);
                oSolid.SetVertex(0, new Vector3(-5, -5, -5));
                Expect(new Vector3(-5, -5, -5), oSolid.vecGetVertex(0));
                Expect(vecBefore, oOtherSolid.vecGetVertex(0), "the sharing instance keeps its solid");
                // The boxes follow the moved vertex; the other instance's stay.
                Expect(new Vector3(-5, -5, -5), oCubeAssembly.oBBox().vecMin, "assembly box");
                Expect(new Vector3(-5, -5, -5), oCubeAssembly.oUnbiasedBBox().vecMin, "instance box");
                Expect(new Vector3(0, 0, 0), oOther.oBBox().vecMin, "the other assembly's box");
                Expect(new Vector3(0, 0, 0), oOther.oUnbiasedBBox().vecMin, "the other instance's box");
                Expect(false, FlatTest_bSharesContent(oCubeAssembly.pHandle, oOther.pHandle));
                // A copy is deep: a write to the copy leaves the source.
                using var oCopy = new Assembly(oOther);
                using Solid oCopySolid = oCopy.oGetSolid(0);
                oCopySolid.SetVertex(1, new Vector3(20, 20, 20));
                Expect(false, oOtherSolid.vecGetVertex(1) == new Vector3(20, 20, 20), "the copy's source unchanged");
            });

            o.Case("solid-handle-outlives-the-assembly-handle", () =>
            {
                Solid oSolid;
                using (Assembly oCubeAssembly = oCube())
                    oSolid = oCubeAssembly.oGetSolid(0);
                using (oSolid)
                    Expect(12u, oSolid.nNumberOfTriangles());
            });

            o.Case("mesh-data-modes", () =>
            {
                using (var oIndexed = new MeshData())
                {
                    Expect(0u, oIndexed.nAddVertex(new Vector3(0, 0, 0)));
                    Expect(1u, oIndexed.nAddVertex(new Vector3(1, 0, 0)));
                    Expect(MeshData.nRefused, oIndexed.nAddTriangle(new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0)));
                    Expect(0u, oIndexed.nAddTriangle(0, 1, 2));
                }
                using (var oSoup = new MeshData())
                {
                    Expect(0u, oSoup.nAddTriangle(new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0)));
                    Expect(1u, oSoup.nAddTriangle(new Vector3(0, 0, 1), new Vector3(1, 0, 1), new Vector3(0, 1, 1)));
                    Expect((MeshData.nRefused, ""), Reported(() => oSoup.nAddVertex(new Vector3(0, 0, 0))), "refused without a message");
                    Expect(MeshData.nRefused, oSoup.nAddTriangle(0, 1, 2));
                }
            });

            o.Case("cube-from-mesh-data-voxelized", () =>
            {
                foreach (bool bSoup in new[] { false, true })
                {
                    using MeshData oMesh = bSoup ? oSoupCube() : oIndexedCube();
                    using var oAssembly = new Assembly(oMesh, Assembly.nOpenMeshStrict, Assembly.nNonManifoldReject);
                    Expect(true, oAssembly.bIsObject(), $"soup {bSoup}");
                    using Solid oSolid = oAssembly.oGetSolid(0);
                    Expect(8u, oSolid.nNumberOfVertices(), $"soup {bSoup}: welded vertices");
                    Expect(12u, oSolid.nNumberOfTriangles());
                    BoundingBox oBox = oAssembly.oBBox();
                    Expect(new Vector3(0, 0, 0), oBox.vecMin);
                    Expect(new Vector3(10, 10, 10), oBox.vecMax);

                    using VoxelSize oSize = ShaperInterface.oVoxelSize();
                    float f = oSize.fVoxelsPerUnit();
                    using DensityField oField = ShaperInterface.oVoxelizeGeometry(oAssembly);
                    using DensityProperties oProperties = oField.oCalculateProperties();
                    ExpectNear(1000.0, oProperties.dVolume() * 1000.0, 0.5 * 600.0 / f, $"soup {bSoup}: voxelized volume at {f} voxels per unit");
                }
            });

            o.Case("hostile-mesh-data-refused", () =>
            {
                var aCases = new (string strText, Action<MeshData> fnFill)[]
                {
                    ("Assembly: triangle 1 refers to vertex 3 of 3", m =>
                    {
                        m.nAddVertex(new Vector3(0, 0, 0)); m.nAddVertex(new Vector3(1, 0, 0)); m.nAddVertex(new Vector3(0, 1, 0));
                        m.nAddTriangle(0, 1, 2); m.nAddTriangle(0, 2, 3);
                    }),
                    ("Assembly: triangle 0 refers to vertex 4294967295 of 3", m =>
                    {
                        m.nAddVertex(new Vector3(0, 0, 0)); m.nAddVertex(new Vector3(1, 0, 0)); m.nAddVertex(new Vector3(0, 1, 0));
                        m.nAddTriangle(0, -1, 2);
                    }),
                    ("Assembly: vertex 1 has a position that is not a finite number", m =>
                    {
                        m.nAddVertex(new Vector3(0, 0, 0)); m.nAddVertex(new Vector3(float.NaN, 0, 0)); m.nAddVertex(new Vector3(0, 1, 0));
                        m.nAddTriangle(0, 1, 2);
                    }),
                    ("Assembly: vertex 2 has a position that is not a finite number", m =>
                        m.nAddTriangle(new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, float.PositiveInfinity, 0))),
                };
                foreach (var c in aCases)
                {
                    using var oMesh = new MeshData();
                    c.fnFill(oMesh);
                    (IntPtr p, string strError) = Reported(() => Assembly.Flat.Assembly_Assembly3(oMesh.pHandle, Assembly.nOpenMeshKeep, Assembly.nNonManifoldKeep));
                    Expect(IntPtr.Zero, p, c.strText);
                    Expect(c.strText, strError);
                }
                using (MeshData oCubeMesh = oIndexedCube())
                {
                    (IntPtr p, string strError) = Reported(() => Assembly.Flat.Assembly_Assembly3(oCubeMesh.pHandle, 6, 0));
                    Expect(IntPtr.Zero, p);
                    Expect("Assembly_Assembly3: unknown open-mesh policy 6", strError);
                }
                (IntPtr pMissing, string strMissing) = Reported(() => Assembly.Flat.Assembly_Assembly(
                    Path.Combine(Results.strWorkFolder(), "no-such-file.stl"), 0, 0, 0));
                Expect(IntPtr.Zero, pMissing);
                ExpectTrue(strMissing.EndsWith("The file does not exist."), $"missing file reported: {strMissing}");
            });

            o.Case("bunny-with-each-open-mesh-policy", () =>
            {
                // Written by the test: the bunny in millimetres.
                string strBunny = Path.Combine(Results.strWorkFolder(), "bunny-closed-mm.stl");
                for (int iPolicy = Assembly.nOpenMeshStrict; iPolicy <= Assembly.nOpenMeshKeep; ++iPolicy)
                {
                    using Assembly oBunny = Assembly.oLoad(strBunny, iPolicy, Assembly.nNonManifoldKeep, Assembly.nCavityHeuristic);
                    ExpectTrue(oBunny.bIsObject(), $"bunny loads under policy {iPolicy}");
                    long nTriangles = 0;
                    for (uint i = 0; i < oBunny.nNumberOfSolids(); ++i)
                    {
                        using Solid oSolid = oBunny.oGetSolid(i);
                        nTriangles += oSolid.nNumberOfTriangles();
                    }
                    BoundingBox oBox = oBunny.oBBox();
                    // Read back by the test against admesh's report of the same file.
                    o.Write($"info bunny {iPolicy} {nTriangles} {strF(oBox.vecMin.X)} {strF(oBox.vecMin.Y)} {strF(oBox.vecMin.Z)} " +
                            $"{strF(oBox.vecMax.X)} {strF(oBox.vecMax.Y)} {strF(oBox.vecMax.Z)}");
                }
            });

            o.Case("polygon-area-either-orientation-and-translated", () =>
            {
                var avecSquare = new[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
                foreach (bool bReversed in new[] { false, true })
                {
                    using var oPolygon = new Polygon();
                    oPolygon.Reserve(4);
                    for (int i = 0; i < 4; ++i)
                        oPolygon.AddPoint(avecSquare[bReversed ? 3 - i : i]);
                    Expect(4L, oPolygon.nPoints());
                    Expect(1.0f, oPolygon.fArea(), $"reversed {bReversed}");
                    oPolygon.Translate(new Vector2(2, 3));
                    Expect(1.0f, oPolygon.fArea(), "after a translation");
                    Expect(new Vector2(2, 3), oPolygon.vecGetPoint(bReversed ? 3u : 0u));
                    BoundingRect rc = oPolygon.oBRect();
                    Expect(new Vector2(2, 3), rc.vecMin);
                    Expect(new Vector2(3, 4), rc.vecMax);
                    // Queries against the closed form of the moved square.
                    Expect(true, oPolygon.bIsPointInside(new Vector2(2.5f, 3.5f)));
                    Expect(false, oPolygon.bIsPointInside(new Vector2(1.5f, 3.5f)));
                    ExpectNear(-0.25, oPolygon.fSignedDistance(new Vector2(2.25f, 3.5f)), 1e-6, "inside");
                    ExpectNear(0.5, oPolygon.fSignedDistance(new Vector2(3.5f, 3.5f)), 1e-6, "outside");
                    Expect(bReversed ? 1u : 2u, oPolygon.nNearestPoint(new Vector2(3.1f, 4.2f)));
                }
                // Inserting before an index; the count appends; beyond is refused.
                using var oInsert = new Polygon();
                oInsert.AddPoint(new Vector2(0, 0));
                oInsert.AddPoint(new Vector2(2, 0));
                oInsert.InsertPoint(1, new Vector2(1, 0));
                oInsert.InsertPoint(3, new Vector2(1, 1));
                Expect(new Vector2(1, 0), oInsert.vecGetPoint(1));
                Expect(new Vector2(1, 1), oInsert.vecGetPoint(3));
                Expect("InsertPoint: point index (5) out of range", Reported(() => oInsert.InsertPoint(5, new Vector2(9, 9))));
                Expect("InsertPoint: point index (-1) out of range", Reported(() => oInsert.InsertPoint(-1, new Vector2(9, 9))));
                Expect(4L, oInsert.nPoints());
            });

            o.Case("polygon-rotate-90", () =>
            {
                using var oPolygon = new Polygon();
                oPolygon.AddPoint(new Vector2(1, 0));
                oPolygon.Rotate(90, new Vector2(0, 0));
                ExpectNear(new Vector3(0, 1, 0), new Vector3(oPolygon.vecGetPoint(0), 0), 1e-6f, "(1,0) turned");
                BoundingRect rc = oPolygon.oBRect();
                ExpectNear(new Vector3(0, 1, 0), new Vector3(rc.vecMin, 0), 1e-6f, "rectangle rebuilt");
                // About the pivot (the origin) without a centre; about another centre the pivot turns too.
                oPolygon.Rotate(90);
                ExpectNear(new Vector3(-1, 0, 0), new Vector3(oPolygon.vecGetPoint(0), 0), 1e-6f, "about the pivot");
                oPolygon.Rotate(180, new Vector2(1, 0));
                ExpectNear(new Vector3(3, 0, 0), new Vector3(oPolygon.vecGetPoint(0), 0), 1e-5f, "about (1,0)");
                oPolygon.Rotate(90);
                ExpectNear(new Vector3(2, 1, 0), new Vector3(oPolygon.vecGetPoint(0), 0), 1e-5f, "about the turned pivot (2,0)");
            });

            o.Case("polygon-empty", () =>
            {
                using var oPolygon = new Polygon();
                Expect((new Vector2(0, 0), "vetGetPoint: point index (0) out of range"), Reported(() => oPolygon.vecGetPoint(0)));
                Expect(0.0f, oPolygon.fArea());
                Expect(Polygon.nNoPoint, oPolygon.nNearestPoint(new Vector2(0, 0)));
                Expect(false, oPolygon.bIsPointInside(new Vector2(0, 0)));
                Expect((float)Math.Sqrt(float.MaxValue), oPolygon.fSignedDistance(new Vector2(0, 0)));
                Expect("Polygon_AddPoint: no point given", Reported(() => Polygon.Flat.Polygon_AddPointAt(oPolygon.pHandle, IntPtr.Zero)));
                Expect(0L, oPolygon.nPoints());
            });
        }
    }
}
