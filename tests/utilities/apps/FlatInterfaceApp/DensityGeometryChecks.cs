// Solids made, drawn and combined from C#, measured against closed forms: a volume counted in
// voxels differs from the exact one by at most about half a voxel layer over the surface.

using System;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class DensityGeometryChecks
    {
        private static readonly float[] s_afVoxelsPerUnit = { 2.0f, 4.0f };

        // The field's volume in mm^3 (the engine reports cm^3).
        private static double dVolume(DensityField oField)
        {
            using DensityProperties oProperties = oField.oCalculateProperties();
            return oProperties.dVolume() * 1000.0;
        }

        private static void ExpectVolume(double dExact, double dArea, float fVoxelsPerUnit, DensityField oField, string strWhat)
        {
            double dGot = dVolume(oField);
            double dTolerance = 0.5 * dArea / fVoxelsPerUnit;
            ExpectTrue(Math.Abs(dGot - dExact) <= dTolerance,
                       $"{strWhat} at {fVoxelsPerUnit} voxels per unit: volume {dGot} mm3, exact {dExact} (within {dTolerance})");
        }

        // Runs the body at each voxel size of the recipe, then restores the recipe's.
        private static void AtEachVoxelSize(Action<float> fnBody)
        {
            TestSupport.Touch();
            float fBefore = DensityTestSupport.FlatTest_fRecipeVoxelsPerUnit();
            try
            {
                foreach (float f in s_afVoxelsPerUnit)
                {
                    DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(f);
                    fnBody(f);
                }
            }
            finally
            {
                DensityTestSupport.FlatTest_SetRecipeVoxelsPerUnit(fBefore);
            }
        }

        private static IntegerBox oBox(int x0, int y0, int z0, int x1, int y1, int z1) =>
            new IntegerBox(new IntVector3(x0, y0, z0), new IntVector3(x1, y1, z1));

        public static void Run(Results o)
        {
            o.Case("ready-made-solids-against-closed-forms", () => AtEachVoxelSize(f =>
            {
                double r = 5, h = 10, R = 10, t = 3;
                using (DensityField oCube = CreateCube.Run(new Vector3(10, 10, 20)))
                {
                    ExpectVolume(10 * 10 * 20, 2 * (100 + 200 + 200), f, oCube, "cube");
                    using DensityProperties oProperties = oCube.oCalculateProperties();
                    Vector3d vecCentre = oProperties.vecCenterOfMass();
                    ExpectTrue(Math.Abs(vecCentre.x - 5) < 1 / f && Math.Abs(vecCentre.y - 5) < 1 / f && Math.Abs(vecCentre.z - 10) < 1 / f,
                               $"cube centre {vecCentre}");
                }
                using (DensityField oCylinder = CreateCylinder.Run((float)r, (float)h))
                    ExpectVolume(Math.PI * r * r * h, 2 * Math.PI * r * r + 2 * Math.PI * r * h, f, oCylinder, "cylinder");
                using (DensityField oTorus = CreateTorus.Run((float)R, (float)t))
                    ExpectVolume(2 * Math.PI * Math.PI * R * t * t, 4 * Math.PI * Math.PI * R * t, f, oTorus, "torus");
                // A 90 degree tip: a cone of height r under the cylinder.
                using (DensityField oDrill = CreateDrillHole.Run(90, (float)r, (float)h))
                {
                    double dCone = Math.PI * r * r * r / 3;
                    double dArea = Math.PI * r * r + 2 * Math.PI * r * h + Math.PI * r * Math.Sqrt(2) * r;
                    ExpectVolume(Math.PI * r * r * h + dCone, dArea, f, oDrill, "drill hole");
                    IntegerBox oIso = oDrill.oIsoBoundingBox();
                    ExpectTrue(Math.Abs(oIso.vecMax.z - oIso.vecMin.z - (h + r) * f) <= 2, $"drill hole height {oIso}");
                }
            }));

            o.Case("drill-hole-angle-reported-with-a-field", () =>
            {
                foreach (var (fAngle, strText) in new[] { (-10f, "Angle input cannot be negative."),
                                                          (200f, "Angle input cannot be larger than 180 degrees.") })
                {
                    API.ClearThreadError();
                    using var oField = new DensityField(CreateDrillHole.Flat.CreateDrillHole_Run(fAngle, 5, 10));
                    Expect(strText, API.strLastError(), $"angle {fAngle}");
                    Expect(true, oField.bIsObject(), $"angle {fAngle}: a field");
                    Expect(false, oField.bIsEmpty(), $"angle {fAngle}: drawn");
                }
            });

            o.Case("sphere-drawn-and-box-cut", () =>
            {
                foreach (float f in s_afVoxelsPerUnit)
                {
                    using var oSize = new VoxelSize(f);
                    int n = (int)(32 * f);
                    using var oField = new DensityField(oBox(0, 0, 0, n, n, n), oSize);
                    var vecCentre = new Vector3(16, 16, 16);
                    double r = 8;
                    oField.Sphere(vecCentre, (float)r, true, false);
                    ExpectVolume(4.0 / 3 * Math.PI * r * r * r, 4 * Math.PI * r * r, f, oField, "sphere");
                    // Cut away everything from z = 16 units up.
                    oField.AxisAlignedBox(oBox(0, 0, n / 2, n, n, n), DensityField.nDifference, false);
                    ExpectVolume(2.0 / 3 * Math.PI * r * r * r, 3 * Math.PI * r * r, f, oField, "half sphere");
                    oField.Sphere(vecCentre, 4, false, false);
                    ExpectVolume(2.0 / 3 * Math.PI * (r * r * r - 64), 3 * Math.PI * r * r + 2 * Math.PI * 16, f, oField,
                                 "hollow half sphere");
                }
            });

            o.Case("booleans-and-quarter-turns", () => AtEachVoxelSize(f =>
            {
                using DensityField oCube = CreateCube.Run(new Vector3(10, 10, 10));
                using (var oUnion = new DensityField(oCube))
                using (DensityField oOther = CreateCube.Run(new Vector3(10, 10, 10)))
                {
                    // Shifted by half an edge along x.
                    oUnion.BooleanOperation(oOther, new IntVector3((int)(5 * f), 0, 0), 0, DensityField.nUnion);
                    ExpectVolume(1500, 700, f, oUnion, "union of shifted cubes");
                    using var oCut = new DensityField(oCube);
                    oCut.BooleanOperation(oOther, new IntVector3((int)(5 * f), 0, 0), 4, DensityField.nIntersection);
                    ExpectVolume(500, 400, f, oCut, "intersection of shifted cubes (four turns)");
                }
                using (var oQuarter = new DensityField(oCube))
                using (DensityField oCylinder = CreateCylinder.Run(5, 10))
                {
                    // A cylinder about the z axis cut by the cube from the origin: a quarter.
                    oQuarter.BooleanOperation(oCylinder, DensityField.nIntersection);
                    ExpectVolume(Math.PI * 25 * 10 / 4, Math.PI * 25 / 2 + Math.PI * 5 * 10 / 2 + 100, f, oQuarter, "quarter cylinder");
                }
                using (DensityField oBar = CreateCube.Run(new Vector3(20, 10, 5)))
                using (var oTurned = new DensityField(oCube))
                {
                    oTurned.Clear();
                    oTurned.BooleanOperation(oBar, new IntVector3(0, 0, 0), 5, DensityField.nUnion);
                    oTurned.Simplify();
                    IntegerBox oBarBox = oBar.oIsoBoundingBox(), oTurnedBox = oTurned.oIsoBoundingBox();
                    int iBarX = oBarBox.vecMax.x - oBarBox.vecMin.x, iBarY = oBarBox.vecMax.y - oBarBox.vecMin.y;
                    int iX = oTurnedBox.vecMax.x - oTurnedBox.vecMin.x, iY = oTurnedBox.vecMax.y - oTurnedBox.vecMin.y;
                    Expect((iBarY, iBarX), (iX, iY), $"one quarter turn (five taken modulo four): {oBarBox} -> {oTurnedBox}");
                    ExpectVolume(1000, 2 * (200 + 100 + 50), f, oTurned, "turned bar");
                }
            }));

            o.Case("surface-points-of-a-sphere", () =>
            {
                foreach (float f in s_afVoxelsPerUnit)
                {
                    using var oSize = new VoxelSize(f);
                    int n = (int)(32 * f);
                    using var oField = new DensityField(new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(n, n, n)), oSize);
                    var vecCentre = new Vector3(16, 16, 16);
                    const float r = 8;
                    oField.Sphere(vecCentre, r, true, false);
                    oField.Simplify();
                    float s = 1 / f;
                    foreach (Vector3 vecFrom in new[] { new Vector3(26, 19, 14), new Vector3(16, 16, 17), new Vector3(3, 4, 30) })
                    {
                        using SurfacePoint oPoint = oField.oNearestPointOnSurface(vecFrom);
                        Expect(true, oPoint.bHasPreciseLocation(), $"{vecFrom}");
                        float fDistance = (oPoint.vecPreciseLocation() - vecCentre).Length();
                        ExpectTrue(Math.Abs(fDistance - r) <= s, $"from {vecFrom} at {f}: {oPoint.vecPreciseLocation()} lies {fDistance} from the centre");
                        Vector3 vecNormal = oPoint.vecLocalNormal();
                        ExpectTrue(Vector3.Dot(vecNormal, Vector3.Normalize(oPoint.vecPreciseLocation() - vecCentre)) > 0.9f,
                                   $"normal {vecNormal} at {oPoint.vecPreciseLocation()}");
                    }
                    using (SurfacePoint oVoxel = oField.oNearestPointOnSurface(new IntVector3(n / 2, n / 2, n - 4)))
                    {
                        float fDistance = (oVoxel.vecPreciseLocation() - vecCentre).Length();
                        ExpectTrue(Math.Abs(fDistance - r) <= s, $"from a voxel: {fDistance}");
                    }
                    using (SurfacePoint oRay = oField.oRaySurfaceIntersection(new Vector3(-4, 16, 16), new Vector3(1, 0, 0)))
                    {
                        Expect(true, oRay.bHasPreciseLocation(), "ray hit");
                        Vector3 vecHit = oRay.vecPreciseLocation();
                        float fTravelled = vecHit.X + 4;
                        ExpectTrue(Math.Abs(fTravelled - (20 - r)) <= s && Math.Abs(vecHit.Y - 16) <= s && Math.Abs(vecHit.Z - 16) <= s,
                                   $"ray hit at {vecHit}, {fTravelled} along the ray");
                    }
                    using (SurfacePoint oSegment = oField.oLineSegmentSurfaceIntersection(new Vector3(16, 16, 30), new Vector3(16, 16, 16)))
                    {
                        Expect(true, oSegment.bHasPreciseLocation(), "segment hit");
                        ExpectTrue(Math.Abs(oSegment.vecPreciseLocation().Z - 24) <= s, $"segment hit at {oSegment.vecPreciseLocation()}");
                    }
                }
            });
        }
    }
}
