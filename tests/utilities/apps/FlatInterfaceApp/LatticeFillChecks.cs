// The adaptive lattice fill (the unit cell scaled in place), oriented point clouds read from
// text files, and the parametric sampler's result, from C#.

using System;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class LatticeFillChecks
    {
        private const float fPeriod = 4;
        // Two voxels at the checks' voxel size: thick enough to be voxelized.
        private const float fBeamRadius = 1;

        // A cube cell from the origin: eight corner nodes and twelve edge beams, radius 0.
        private static Lattice oCubeCell()
        {
            var oCell = new Lattice();
            for (int c = 0; c < 8; ++c)
                oCell.AddNode(vecCorner(c), 0);
            for (int c = 0; c < 8; ++c)
                for (int b = 1; b < 8; b <<= 1)
                    if ((c & b) == 0)
                        oCell.AddBeam(vecCorner(c), 0, vecCorner(c | b), 0);
            return oCell;
        }

        private static Vector3 vecCorner(int c) =>
            new Vector3((c & 1) != 0 ? fPeriod : 0, (c & 2) != 0 ? fPeriod : 0, (c & 4) != 0 ? fPeriod : 0);

        private static Vector3[] avecNodes(Lattice o)
        {
            var a = new Vector3[o.nNodes()];
            for (uint i = 0; i < a.Length; ++i)
                a[i] = o.vecNodePosition(i);
            return a;
        }

        public static void Run(Results o)
        {
            float fOldVoxelsPerUnit = DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit();
            DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(PatternChecks.fVoxelsPerUnit);
            try
            {
                RunCases(o);
            }
            finally
            {
                DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(fOldVoxelsPerUnit);
            }
        }

        private static void RunCases(Results o)
        {
            using var oSize = new VoxelSize(PatternChecks.fVoxelsPerUnit);

            o.Case("adaptive-fill-scales-the-cell-in-place", () =>
            {
                using DensityField oBase = PatternChecks.oBlock();
                using Lattice oCell = oCubeCell();
                Vector3[] avecBefore = avecNodes(oCell);

                using DensityField oOnce = oBase.LatticeFillAdaptive(oCell, fBeamRadius, 1, 0.5f);
                ExpectSequence(avecBefore, avecNodes(oCell), "scale 1 leaves the cell");
                long nOnce = PatternTestSupport.nSolid(oOnce);
                ExpectTrue(nOnce > 0, "a filled lattice");

                using DensityField oTwice = oBase.LatticeFillAdaptive(oCell, fBeamRadius, 2, 0.5f);
                ExpectSequence(Array.ConvertAll(avecBefore, v => v * 2), avecNodes(oCell), "scale 2 doubles the cell's nodes");
                long nTwice = PatternTestSupport.nSolid(oTwice);
                ExpectTrue(nTwice > 0 && nTwice < nOnce, $"coarser cells, less lattice: {nOnce} then {nTwice}");
                o.Write($"info fill solid {nOnce} at scale 1, {nTwice} at scale 2");
            });

            o.Case("nothing-filled-gives-an-empty-field-over-the-window", () =>
            {
                var oWindow = new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(32, 32, 32));
                using var oEmpty = new DensityField(oWindow, oSize);
                using Lattice oCell = oCubeCell();
                using DensityField oFill = oEmpty.LatticeFillAdaptive(oCell, fBeamRadius, 1, 0.5f);
                Expect(true, oFill.bIsObject(), "a field");
                Expect(true, oFill.bIsEmpty(), "empty");
                Expect(oEmpty.oDataWindow().ToString(), oFill.oDataWindow().ToString(), "the density's window");
                using VoxelSize oFillSize = oFill.oVoxelSize();
                Expect(PatternChecks.fVoxelsPerUnit, oFillSize.fVoxelsPerUnit(), "the density's voxel size");
            });

            o.Case("point-cloud-read-from-a-file", () =>
            {
                string strPath = Path.Combine(Results.strWorkFolder(), "cloud.txt");
                File.WriteAllText(strPath, "; two points\nX Y Z NX NY NZ ID\n1 2 3 0 0 1 7\n-1 0.5 2 1 0 0 7.5\n");
                using var oCloud = new OrientedPointCloud(strPath);
                Expect(2u, oCloud.nPoints(), "points");
                Expect(new Vector3(1, 2, 3), oCloud.vecPointPosition(0), "position");
                Expect(new Vector3(1, 0, 0), oCloud.vecPointNormal(1), "normal");
                Expect(7u, oCloud.nPointSurfaceID(0), "ID");
                Expect(0u, oCloud.nPointSurfaceID(1), "an ID that is no integer");

                File.WriteAllText(strPath, "1 2 3 0 0 1");
                API.ClearThreadError();
                using var oBad = new OrientedPointCloud(OrientedPointCloud.Flat.OrientedPointCloud_OrientedPointCloud2(strPath));
                Expect(strPath + ": Syntax error in file.", API.strLastError(), "no line end");
                Expect(true, oBad.bIsObject(), "a handle all the same");
                Expect(0u, oBad.nPoints(), "an empty cloud");
            });

            o.Case("sampler-result-of-a-sphere", () =>
            {
                const float fRadius = 5;
                using var oSampler = new ParametricSampler(oSize);
                using (OrientedPointCloud oNone = oSampler.oProduceResult())
                {
                    Expect(true, oNone.bIsObject(), "a cloud without surfaces");
                    Expect(0u, oNone.nPoints(), "empty");
                }
                ParametricSampler.FSurface fnSphere = (Vector2 vecUV, out Vector3 vecPoint) =>
                {
                    double dPhi = 2 * Math.PI * vecUV.X, dTheta = Math.PI * vecUV.Y;
                    vecPoint = new Vector3((float)(fRadius * Math.Sin(dTheta) * Math.Cos(dPhi)),
                                           (float)(fRadius * Math.Sin(dTheta) * Math.Sin(dPhi)), (float)(fRadius * Math.Cos(dTheta)));
                    return true;
                };
                oSampler.AddSurface(fnSphere, 8, 8, 3);
                using OrientedPointCloud oCloud = oSampler.oProduceResult();
                uint n = oCloud.nPoints();
                ExpectTrue(n > 100, $"sampled points: {n}");
                // Samples lie on the surface within a fraction of a voxel, the normals turned
                // outward.
                int nInward = 0;
                for (uint i = 0; i < n; ++i)
                {
                    Vector3 p = oCloud.vecPointPosition(i);
                    ExpectTrue(Math.Abs(p.Length() - fRadius) < 0.25f, $"point {i} on the sphere: {p}");
                    if (Vector3.Dot(p, oCloud.vecPointNormal(i)) <= 0)
                        ++nInward;
                }
                Expect(0, nInward, "normals facing inward");
                o.Write($"info sampler points {n}");
                using OrientedPointCloud oAgain = oSampler.oProduceResult();
                Expect(0u, oAgain.nPoints(), "the sampler starts a new cloud");
            });
        }
    }
}
