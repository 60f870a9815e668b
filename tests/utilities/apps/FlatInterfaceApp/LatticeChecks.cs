// Lattices, oriented point clouds and the parametric sampler from C#: a helix drawn with the
// pen against its closed form, the nearest-node and Voronoi queries against brute force over
// the nodes, copy-on-write between instances, every index fallback with its text, and a
// sphere sampled through the app's callback.

using System;
using System.Collections.Generic;
using System.Numerics;
using Kv;
using static Korvane.GeometryTestSupport;
using static Korvane.Results;

namespace Korvane
{
    internal static class LatticeChecks
    {
        private static void ExpectNear(Vector3 vecExpected, Vector3 vecGot, float fTolerance, string strWhat)
        {
            ExpectTrue((vecExpected - vecGot).Length() <= fTolerance, $"{strWhat}: expected {vecExpected} got {vecGot}");
        }

        // Two nodes joined by one beam.
        private static Lattice oOneBeam()
        {
            var o = new Lattice();
            o.AddBeam(new Vector3(0, 0, 0), 1, new Vector3(0, 0, 10), 2, true, false);
            return o;
        }

        // Node k of a pen path of equal steps L, the pen turned by theta about +z after each
        // step, starting along (cos a, 0, sin a) from the origin.
        private static Vector3 vecHelixNode(int k, double L, double a, double theta)
        {
            double dSum = Math.Abs(Math.Sin(theta / 2)) < 1e-12 ? k : Math.Sin(k * theta / 2) / Math.Sin(theta / 2);
            double dAngle = (k - 1) * theta / 2;
            double r = L * Math.Cos(a) * dSum;
            return new Vector3((float)(r * Math.Cos(dAngle)), (float)(r * Math.Sin(dAngle)), (float)(k * L * Math.Sin(a)));
        }

        public static void Run(Results o)
        {
            TestSupport.Touch();

            o.Case("reserve-leaves-counts-zero", () =>
            {
                using var oLattice = new Lattice();
                oLattice.Reserve(10);
                oLattice.ReserveNodes(10);
                Expect(0u, oLattice.nNodes());
                Expect(0u, oLattice.nBeams());
            });

            o.Case("pen-direction-normalised-then-move", () =>
            {
                using var oLattice = new Lattice();
                oLattice.SetPenDirection(new Vector3(0, 0, 2));
                oLattice.MovePen(3);
                // The next beam starts where the pen stands.
                oLattice.Draw(1, 0.5f);
                Expect(2u, oLattice.nNodes());
                Expect(new Vector3(0, 0, 3), oLattice.vecNodePosition(0));
                Expect(new Vector3(0, 0, 4), oLattice.vecNodePosition(1));
                Expect(0.5f, oLattice.fBeamEndRadius(0));
            });

            o.Case("helix-against-closed-form", () =>
            {
                const int nSteps = 40;
                const float L = 2, fTurn = 30;
                using var oLattice = new Lattice();
                oLattice.SetPenDirection(new Vector3(1, 0, 1));
                for (int i = 0; i < nSteps; ++i)
                {
                    oLattice.Draw(L, 0.25f);
                    oLattice.RotatePen(new Vector3(0, 0, 1), fTurn);
                }
                Expect((uint)nSteps + 1, oLattice.nNodes());
                Expect((uint)nSteps, oLattice.nBeams());
                for (int k = 0; k <= nSteps; ++k)
                    ExpectNear(vecHelixNode(k, L, Math.PI / 4, fTurn * Math.PI / 180), oLattice.vecNodePosition((uint)k), 1e-3f, $"node {k}");
                for (uint b = 0; b < nSteps; ++b)
                {
                    Expect(b, oLattice.nBeamStartNodeIndex(b));
                    Expect(b + 1, oLattice.nBeamEndNodeIndex(b));
                }
            });

            o.Case("nearest-node-and-voronoi-against-brute-force", () =>
            {
                using var oLattice = new Lattice();
                oLattice.SetPenDirection(new Vector3(1, 0, 0.5f));
                for (int i = 0; i < 24; ++i)
                {
                    oLattice.Draw(3, 0.5f);
                    oLattice.RotatePen(new Vector3(0, 0, 1), 45);
                }
                int nNodes = (int)oLattice.nNodes();
                var avecNodes = new Vector3[nNodes];
                for (int i = 0; i < nNodes; ++i)
                    avecNodes[i] = oLattice.vecNodePosition((uint)i);
                var oRandom = new Random(68);
                for (int q = 0; q < 200; ++q)
                {
                    var p = new Vector3((float)(oRandom.NextDouble() * 12 - 6), (float)(oRandom.NextDouble() * 12 - 6),
                                        (float)(oRandom.NextDouble() * 40 - 2));
                    int iBest = 0;
                    for (int i = 1; i < nNodes; ++i)
                        if ((avecNodes[i] - p).LengthSquared() < (avecNodes[iBest] - p).LengthSquared())
                            iBest = i;
                    Expect((uint)iBest, oLattice.nNearestNode(p), $"nearest node to {p}");
                    // The distance to the bisector plane between the nearest node and the
                    // other nodes, the closest such plane; one grid cell holds all nodes.
                    double dBest = double.MaxValue;
                    Vector3d n0 = new Vector3d(avecNodes[iBest].X, avecNodes[iBest].Y, avecNodes[iBest].Z);
                    for (int i = 0; i < nNodes; ++i)
                    {
                        if (i == iBest)
                            continue;
                        double dx = avecNodes[i].X - n0.x, dy = avecNodes[i].Y - n0.y, dz = avecNodes[i].Z - n0.z;
                        double dLength = Math.Sqrt(dx * dx + dy * dy + dz * dz);
                        double mx = (avecNodes[i].X + n0.x) / 2 - p.X, my = (avecNodes[i].Y + n0.y) / 2 - p.Y, mz = (avecNodes[i].Z + n0.z) / 2 - p.Z;
                        dBest = Math.Min(dBest, (mx * dx + my * dy + mz * dz) / dLength);
                    }
                    float fGot = oLattice.fVoronoiDistance(p, 1000);
                    ExpectTrue(Math.Abs(fGot - dBest) <= 1e-3, $"Voronoi distance at {p}: expected {dBest} got {fGot}");
                }
            });

            o.Case("out-of-range-fallbacks-and-texts", () =>
            {
                using Lattice oLattice = oOneBeam();
                var aCases = new (string strText, Func<object> fn, object oFallback)[]
                {
                    ("vecNodePosition: node index (2) out of range", () => oLattice.vecNodePosition(2), new Vector3(0, 0, 0)),
                    ("vecNodeNormal: node index (2) out of range", () => oLattice.vecNodeNormal(2), new Vector3(0, 0, 0)),
                    ("vecNodeExtra: node index (2) out of range", () => oLattice.vecNodeExtra(2), new Vector3(0, 0, 0)),
                    ("fNodeRadius: node index (2) out of range", () => oLattice.fNodeRadius(2), 0.0f),
                    ("nNodeFlags: node index (2) out of range", () => oLattice.nNodeFlags(2), 0u),
                    ("nNodeID: node index (2) out of range", () => oLattice.nNodeID(2), Lattice.nNone),
                    ("nBeamStartNodeIndex: beam index (1) out of range", () => oLattice.nBeamStartNodeIndex(1), Lattice.nNone),
                    ("nBeamEndNodeIndex: beam index (1) out of range", () => oLattice.nBeamEndNodeIndex(1), Lattice.nNone),
                    ("fBeamStartRadius: beam index (1) out of range", () => oLattice.fBeamStartRadius(1), 0.0f),
                    ("fBeamEndRadius: beam index (1) out of range", () => oLattice.fBeamEndRadius(1), 0.0f),
                    ("bBeamStartRounded: beam index (1) out of range", () => oLattice.bBeamStartRounded(1), true),
                    ("bBeamEndRounded: beam index (1) out of range", () => oLattice.bBeamEndRounded(1), true),
                };
                foreach (var c in aCases)
                {
                    (object oGot, string strText) = Reported(c.fn);
                    Expect(c.oFallback, oGot, c.strText);
                    Expect(c.strText, strText);
                }
                // Setters: nothing written, and an instance sharing the lattice still shares it.
                using var oShared = new Lattice(pShared(oLattice));
                var aSetters = new (string strText, Action fn)[]
                {
                    ("SetNodeNormal: node index (2) out of range", () => oShared.SetNodeNormal(2, new Vector3(1, 0, 0))),
                    ("SetNodeExtra: node index (2) out of range", () => oShared.SetNodeExtra(2, new Vector3(1, 0, 0))),
                    ("SetNodeFlags: node index (2) out of range", () => oShared.SetNodeFlags(2, 1)),
                    ("SetNodeID: node index (2) out of range", () => oShared.SetNodeID(2, 1)),
                    ("SetNodePosition: node index (2) out of range", () => oShared.SetNodePosition(2, new Vector3(1, 0, 0))),
                    ("SetNodeRadius: node index (2) out of range", () => oShared.SetNodeRadius(2, 1)),
                    ("SetBeamStartRadius: beam index (1) out of range", () => oShared.SetBeamStartRadius(1, 1)),
                    ("SetBeamEndRadius: beam index (1) out of range", () => oShared.SetBeamEndRadius(1, 1)),
                };
                foreach (var c in aSetters)
                    Expect(c.strText, Reported(c.fn));
                Expect(true, FlatTest_bSharesContent(oLattice.pHandle, oShared.pHandle), "refused setters copy nothing");
            });

            o.Case("node-and-beam-values", () =>
            {
                using Lattice oLattice = oOneBeam();
                Expect(2u, oLattice.nNodes());
                Expect(1u, oLattice.nBeams());
                Expect(1.0f, oLattice.fBeamStartRadius(0));
                Expect(2.0f, oLattice.fBeamEndRadius(0));
                Expect(true, oLattice.bBeamStartRounded(0));
                Expect(false, oLattice.bBeamEndRounded(0));
                Expect(2.0f, oLattice.fNodeRadius(1));
                oLattice.SetNodeNormal(1, new Vector3(0, 1, 0));
                oLattice.SetNodeExtra(1, new Vector3(4, 5, 6));
                oLattice.SetNodeFlags(1, 0x80);
                oLattice.SetNodeID(1, 77);
                oLattice.SetNodePosition(0, new Vector3(0, 0, -1));
                oLattice.SetBeamEndRadius(0, 3);
                Expect(new Vector3(0, 1, 0), oLattice.vecNodeNormal(1));
                Expect(new Vector3(4, 5, 6), oLattice.vecNodeExtra(1));
                Expect(0x80u, oLattice.nNodeFlags(1));
                Expect(77u, oLattice.nNodeID(1));
                Expect(new Vector3(0, 0, -1), oLattice.vecNodePosition(0));
                Expect(3.0f, oLattice.fBeamEndRadius(0));
                Expect(3.0f, oLattice.fNodeRadius(1), "the end node takes the beam's radius");
                // Only node 1 lies within the influence radius: its values come back.
                ExpectNear(new Vector3(0, 1, 0), oLattice.vecInterpolatedNormal(new Vector3(0, 0, 9.5f), 1), 1e-4f, "interpolated normal");
                ExpectNear(new Vector3(4, 5, 6), oLattice.vecInterpolatedExtra(new Vector3(0, 0, 9.5f), 1), 1e-4f, "interpolated extra");
                // An empty lattice answers its neutral values.
                using var oEmpty = new Lattice();
                Expect(Lattice.nNone, oEmpty.nNearestNode(new Vector3(0, 0, 0)));
                Expect(float.MaxValue, oEmpty.fVoronoiDistance(new Vector3(0, 0, 0), 1));
                Expect(0.0f, oEmpty.fInterpolatedRadius(new Vector3(0, 0, 0), 1));
            });

            o.Case("shared-lattice-add-node-on-one", () =>
            {
                using Lattice oLattice = oOneBeam();
                using var oShared = new Lattice(pShared(oLattice));
                Expect(true, FlatTest_bSharesContent(oLattice.pHandle, oShared.pHandle));
                oShared.AddNode(new Vector3(5, 5, 5), 1);
                Expect(3u, oShared.nNodes());
                Expect(2u, oLattice.nNodes(), "the other instance keeps its lattice");
                Expect(false, FlatTest_bSharesContent(oLattice.pHandle, oShared.pHandle));
                // A node setter on a shared lattice copies it too, once the index is good.
                using var oThird = new Lattice(pShared(oLattice));
                oThird.SetNodeID(0, 9);
                Expect(9u, oThird.nNodeID(0));
                Expect(Lattice.nNone, oLattice.nNodeID(0));
                // A deep copy and a geometry handle.
                using var oCopy = new Lattice(oLattice);
                Expect(false, FlatTest_bSharesContent(oLattice.pHandle, oCopy.pHandle));
                Expect(2u, oCopy.nNodes());
                using Geometry oGeometry = oLattice.oAsGeometry();
                Expect(true, FlatTest_bSharesContent(oLattice.pHandle, oGeometry.pHandle));
                Expect(new Vector3(1, 1, 1), oGeometry.vecScale());
            });

            o.Case("point-cloud-points-and-fallbacks", () =>
            {
                using var oCloud = new OrientedPointCloud();
                Expect((OrientedPointCloud.nNone, "nPointSurfaceID: point index (0) out of range"), Reported(() => oCloud.nPointSurfaceID(0)));
                oCloud.Reserve(4);
                Expect(0u, oCloud.nPoints());
                oCloud.AddPoint(new Vector3(1, 2, 3), new Vector3(0, 0, 2), 5);
                Expect(1u, oCloud.nPoints());
                Expect(new Vector3(1, 2, 3), oCloud.vecPointPosition(0));
                Expect(new Vector3(0, 0, 2), oCloud.vecPointNormal(0), "the normal as given");
                Expect(5u, oCloud.nPointSurfaceID(0));
                Expect((new Vector3(0, 0, 0), "vecPointPosition: point index (1) out of range"), Reported(() => oCloud.vecPointPosition(1)));
                Expect((new Vector3(0, 0, 0), "vecPointNormal: point index (1) out of range"), Reported(() => oCloud.vecPointNormal(1)));
                using var oShared = new OrientedPointCloud(pShared(oCloud));
                oShared.AddPoint(new Vector3(0, 0, 0), new Vector3(1, 0, 0), 1);
                Expect(1u, oCloud.nPoints(), "the sharing instance keeps its cloud");
                using var oCopy = new OrientedPointCloud(oCloud);
                oCopy.AddPoint(new Vector3(0, 0, 0), new Vector3(1, 0, 0), 1);
                Expect(1u, oCloud.nPoints(), "a copy is deep");
                using Geometry oGeometry = oCloud.oAsGeometry();
                Expect(true, FlatTest_bSharesContent(oCloud.pHandle, oGeometry.pHandle));
            });

            o.Case("sampled-sphere", () =>
            {
                const float fRadius = 10;
                int iThread = Environment.CurrentManagedThreadId;
                int nCalls = 0;
                bool bOnCaller = true, bInUnitSquare = true;
                ParametricSampler.FSurface fnSphere = (Vector2 vecUV, out Vector3 vecPoint) =>
                {
                    ++nCalls;
                    bOnCaller &= Environment.CurrentManagedThreadId == iThread;
                    bInUnitSquare &= vecUV.X >= 0 && vecUV.X <= 1 && vecUV.Y >= 0 && vecUV.Y <= 1;
                    double dTheta = 2 * Math.PI * vecUV.X, dPhi = Math.PI * vecUV.Y;
                    vecPoint = new Vector3((float)(fRadius * Math.Sin(dPhi) * Math.Cos(dTheta)),
                                           (float)(fRadius * Math.Sin(dPhi) * Math.Sin(dTheta)), (float)(fRadius * Math.Cos(dPhi)));
                    return true;
                };
                using var oSize = new VoxelSize(2.0f);
                using var oSampler = new ParametricSampler(oSize);
                Expect(true, oSampler.bIsObject());
                oSampler.AddSurface(fnSphere, 8, 4, 6);
                ExpectTrue(nCalls >= 9 * 5, $"the callback ran ({nCalls} calls)");
                Expect(true, bOnCaller, "on the calling thread");
                Expect(true, bInUnitSquare, "parameters in the unit square");
                int nPoints = FlatTest_nSamplerPoints(oSampler.pHandle, fRadius, out float fMaxError);
                ExpectTrue(nPoints > 100, $"sampled points: {nPoints}");
                // Sub-cells end once their corners lie within a voxel (0.5): their points lie
                // on the sphere within that.
                ExpectTrue(fMaxError >= 0 && fMaxError <= 0.5f, $"largest distance from the sphere {fMaxError}");
                Expect("ParametricSampler_AddSurface: no surface function",
                       Reported(() => ParametricSampler.Flat.ParametricSampler_AddSurface(oSampler.pHandle, null, 2, 2, 1)));
            });
        }
    }
}
