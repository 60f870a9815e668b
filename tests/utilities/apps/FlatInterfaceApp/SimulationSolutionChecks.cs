// Solving and solutions from C#: bars made as density fields and solved, their results against
// closed forms, solution files and VTK output, and the exports' own texts for refused calls.
// The test reads work/bar.vtu (or what the grid output wrote) back with VTK and compares it with
// the "info simulation ..." lines written here.

using System;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Numerics;
using Kv;
using static Korvane.Results;
using static Korvane.SimulationModelChecks;

namespace Korvane
{
    internal static class SimulationSolutionChecks
    {
        private const string strCannotEvaluate = "Cannot evaluate solution: an internal error occured";

        private static string strNumber(double d) => d.ToString("R", CultureInfo.InvariantCulture);

        // A bar from the origin to (dLength, dWidth, dHeight), made as a density field.
        private static SimulationDomain oBarDomain(float fLength, float fWidth, float fHeight, SimulationMaterial oMaterial, string strId)
        {
            using DensityField oField = CreateCube.Run(new Vector3(fLength, fWidth, fHeight));
            var oDomain = new SimulationDomain();
            oDomain.SetDensityField(oField, strId);
            oDomain.SetDomainMaterial(oMaterial);
            return oDomain;
        }

        private static SimulationBoundaryCondition oOnFace(BoundaryConditionFace eFace, int iComponent, Action<SimulationBoundaryCondition> fnSet)
        {
            var o = new SimulationBoundaryCondition();
            fnSet(o);
            o.SetComponent(iComponent);
            o.SetOnFace(eFace);
            return o;
        }

        // A bar of 10 x 2 x 2 held at 0 on the left face of its analysis box and at 1 on the right
        // one: a linear profile, 0.5 in the middle. The box holds the field's soft border too, a
        // little wider than the bar; the simulation chooses the number of cells to cover it.
        internal static SimulationModel oThermalBar(int nVoxelsPerElement)
        {
            var oModel = new SimulationModel();
            oModel.SetAnalysisType(AnalysisType.Thermal);
            using (var oDisc = new SimulationDiscretization())
            {
                oDisc.SetNumberOfVoxelsPerElement(new IntVector3(nVoxelsPerElement, nVoxelsPerElement, nVoxelsPerElement));
                oModel.SetDiscretization(oDisc);
            }
            using (var oMaterial = new SimulationMaterial())
            {
                oMaterial.SetHeatConduction(1.0);
                using var oDomain = oBarDomain(10, 2, 2, oMaterial, "bar");
                oModel.iAddSimulationDomain(oDomain);
            }
            using (var oLeft = oOnFace(BoundaryConditionFace.Left, 0, o => o.SetFixedTemperature(0.0)))
                oModel.iAddBoundaryCondition(oLeft);
            using (var oRight = oOnFace(BoundaryConditionFace.Right, 0, o => o.SetFixedTemperature(1.0)))
                oModel.iAddBoundaryCondition(oRight);
            return oModel;
        }

        // A cantilever of L x b x h (a density field) held on the left face of its analysis box, with
        // a total force -F along z spread over its last t of length (a second density field, the
        // load region); the deflection at the tip's centre under the force.
        private static double dCantileverTip(Results o, int nVoxelsPerElement, double dL, double dB, double dH, double dT, double dE,
                                             double dF)
        {
            using var oModel = new SimulationModel();
            oModel.SetAnalysisType(AnalysisType.LinearElastic);
            using (var oDisc = new SimulationDiscretization())
            {
                oDisc.SetNumberOfVoxelsPerElement(new IntVector3(nVoxelsPerElement, nVoxelsPerElement, nVoxelsPerElement));
                oModel.SetDiscretization(oDisc);
            }
            using (var oMaterial = new SimulationMaterial())
            {
                oMaterial.SetLinearElastic(dE, 0.0, 1.0);
                using var oDomain = oBarDomain((float)dL, (float)dB, (float)dH, oMaterial, "cantilever");
                oModel.iAddSimulationDomain(oDomain);
            }
            for (int i = 0; i < 3; ++i)
                using (var oFixed = oOnFace(BoundaryConditionFace.Left, i, c => c.SetFixedDisplacement(0.0)))
                    oModel.iAddBoundaryCondition(oFixed);
            // The copy is expressed in a frame whose origin is given: a frame at -(L - t) moves the
            // slab to x = L - t.
            using (DensityField oEnd = CreateCube.Run(new Vector3((float)dT, (float)dB, (float)dH)))
            using (DensityField oLoadRegion = oEnd.oTransformedCopy(Vector3.UnitX, Vector3.UnitY, Vector3.UnitZ,
                                                                   new Vector3(-(float)(dL - dT), 0, 0)))
            using (var oLoad = new SimulationBoundaryCondition())
            {
                oLoad.SetTotalForce(-dF);
                oLoad.SetComponent(2);
                oLoad.SetOnDensityField(oLoadRegion);
                oModel.iAddBoundaryCondition(oLoad);
            }
            using SimulationSolution oSolution = oModel.oSolve();
            ExpectTrue(oSolution.bIsValid(), "the cantilever was solved");
            float fTip = oSolution.fEvaluate(SimulationField.Displacement, 2, new Vector3((float)dL, (float)dB / 2, (float)dH / 2));
            o.Write($"info simulation cantilever {nVoxelsPerElement} {strNumber(fTip)}");
            return -fTip;
        }

        // One model of the electro-magnetostatic pair on the 10 x 2 x 2 bar.
        private static SimulationModel oPairModel(AnalysisType eType, string strDomain)
        {
            var oModel = new SimulationModel();
            oModel.SetAnalysisType(eType);
            using (var oDisc = new SimulationDiscretization())
            {
                // The simulation chooses the cell counts of both models.
                oDisc.SetNumberOfVoxelsPerElement(new IntVector3(8, 8, 8));
                oModel.SetDiscretization(oDisc);
            }
            using (var oMaterial = new SimulationMaterial())
            {
                if (eType == AnalysisType.Electrical)
                    oMaterial.SetSteadyCurrent(1.0);
                else
                    oMaterial.SetMagnetoStatic(1.0);
                using var oDomain = oBarDomain(10, 2, 2, oMaterial, strDomain);
                oModel.iAddSimulationDomain(oDomain);
            }
            if (eType == AnalysisType.Electrical)
            {
                using (var oLeft = oOnFace(BoundaryConditionFace.Left, 0, c => c.SetFixedElectricPotential(0.0)))
                    oModel.iAddBoundaryCondition(oLeft);
                using (var oRight = oOnFace(BoundaryConditionFace.Right, 0, c => c.SetFixedElectricPotential(1.0)))
                    oModel.iAddBoundaryCondition(oRight);
            }
            else
            {
                // The magnetic potential held at 0 over the conductor's end regions.
                foreach (float fStart in new[] { 0.0f, 9.6f })
                    using (DensityField oEnd = CreateCube.Run(new Vector3(0.4f, 2, 2)))
                    using (DensityField oRegion = oEnd.oTransformedCopy(Vector3.UnitX, Vector3.UnitY, Vector3.UnitZ, new Vector3(-fStart, 0, 0)))
                        for (int i = 0; i < 3; ++i)
                            using (var oFixed = new SimulationBoundaryCondition())
                            {
                                oFixed.SetFixedMagneticPotential(0.0);
                                oFixed.SetComponent(i);
                                oFixed.SetOnDensityField(oRegion);
                                oModel.iAddBoundaryCondition(oFixed);
                            }
            }
            return oModel;
        }

        // A square of the plane x = dX from (y0, z0) to (y1, z1), as a binary STL file of two triangles.
        private static void WriteSquare(string strPath, float fX, float fY0, float fZ0, float fY1, float fZ1)
        {
            using var oWriter = new BinaryWriter(File.Create(strPath));
            oWriter.Write(new byte[80]);
            oWriter.Write(2u);
            void Triangle(params float[] af)
            {
                foreach (float f in new[] { 1f, 0f, 0f })
                    oWriter.Write(f);
                foreach (float f in af)
                    oWriter.Write(f);
                oWriter.Write((ushort)0);
            }
            Triangle(fX, fY0, fZ0, fX, fY1, fZ0, fX, fY1, fZ1);
            Triangle(fX, fY0, fZ0, fX, fY1, fZ1, fX, fY0, fZ1);
        }

        public static void Run(Results o)
        {
            string strWork = Results.strWorkFolder();
            var avecProbes = new[] { new Vector3(1.0f, 1.0f, 1.0f), new Vector3(2.5f, 0.5f, 1.5f), new Vector3(5.0f, 1.0f, 1.0f),
                                     new Vector3(7.5f, 1.5f, 0.5f), new Vector3(9.0f, 1.0f, 1.0f) };
            SimulationSolution oThermal = null;

            o.Case("thermal-bar-linear-profile", () =>
            {
                using SimulationModel oModel = oThermalBar(8);
                oThermal = oModel.oSolve();
                ExpectTrue(oThermal.bIsValid(), "solved");
                float[] afValues = oThermal.afEvaluate(SimulationField.Temperature, 0, avecProbes);
                for (int i = 0; i < avecProbes.Length; ++i)
                    Expect(afValues[i], oThermal.fEvaluate(SimulationField.Temperature, 0, avecProbes[i]), "fEvaluate equals aEvaluate");
                o.Write("info simulation thermal " + string.Join(" ", afValues.Select(f => strNumber(f))));
                // Linear along the bar: the same slope between every two probes, about 1/10, and 0.5
                // in the middle by symmetry.
                ExpectTrue(Math.Abs(afValues[2] - 0.5) < 1e-3, $"T in the middle {afValues[2]}");
                double dSlope = (afValues[4] - afValues[0]) / (avecProbes[4].X - avecProbes[0].X);
                // The box's soft border lies beyond the bar's ends, in the end cells, so the bar's own
                // slope is a little below 1/10.
                ExpectTrue(dSlope > 0.08 && dSlope <= 0.1, $"slope {dSlope}");
                for (int i = 0; i < avecProbes.Length; ++i)
                {
                    double dLinear = 0.5 + dSlope * (avecProbes[i].X - 5.0);
                    ExpectTrue(Math.Abs(afValues[i] - dLinear) < 1e-3, $"T at {avecProbes[i]}: {afValues[i]} against {dLinear}");
                }
                float fMin = oThermal.fMinValue(SimulationField.Temperature, 0), fMax = oThermal.fMaxValue(SimulationField.Temperature, 0);
                o.Write($"info simulation range {strNumber(fMin)} {strNumber(fMax)}");
                ExpectTrue(fMin >= -1e-3 && fMin <= afValues[0], $"minimum {fMin}");
                ExpectTrue(fMax <= 1 + 1e-3 && fMax >= afValues[4], $"maximum {fMax}");
                // The flux (k times the gradient, along x) over the bar's volume of 40.
                float fFlux = oThermal.fComputeDomainIntegral(SimulationField.HeatFlux, 0);
                o.Write($"info simulation flux {strNumber(fFlux)}");
                ExpectTrue(Math.Abs(Math.Abs(fFlux) - 40 * dSlope) < 0.1 * 40 * dSlope, $"flux integral {fFlux}");
            });
            if (oThermal == null)
                return;

            o.Case("count-zero-with-non-null-arrays", () =>
            {
                var afValues = new[] { 42.0f };
                string strError = strErrorOf(() => SimulationSolution.Flat.SimulationSolution_aEvaluate(
                                                      oThermal.pHandle, (int)SimulationField.Temperature, 0, new[] { 1.0f, 1.0f, 1.0f }, 0, afValues));
                Expect("", strError, "no error");
                Expect(42.0f, afValues[0], "untouched");
            });

            o.Case("null-arrays-and-handles-reported", () =>
            {
                var afPoints = new[] { 1.0f, 1.0f, 1.0f };
                var afValues = new[] { 42.0f };
                Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_aEvaluate(
                                                              oThermal.pHandle, (int)SimulationField.Temperature, 0, afPoints, 1, null)), "null values");
                Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_aEvaluate(
                                                              oThermal.pHandle, (int)SimulationField.Temperature, 0, null, 1, afValues)), "null points");
                Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_aEvaluate(
                                                              IntPtr.Zero, (int)SimulationField.Temperature, 0, afPoints, 1, afValues)), "null handle");
                IntPtr pEmptySolution = pEmpty(4);
                try
                {
                    Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_aEvaluate(
                                                                  pEmptySolution, (int)SimulationField.Temperature, 0, afPoints, 1, afValues)), "empty handle");
                    Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_WriteToVTK2(
                                                                  pEmptySolution, Path.Combine(strWork, "never"), new int[0], 0)), "VTK of an empty handle");
                }
                finally
                {
                    SimulationModel.Flat.SimulationModel__Dispose(pEmptySolution);
                }
                Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_WriteToVTK(
                                                              oThermal.pHandle, "bar.stl", Path.Combine(strWork, "never"), null, 0)), "VTK without fields");
                Expect(42.0f, afValues[0], "untouched");
                // A field the solution lacks: evaluation fails and nothing is written.
                Expect(strCannotEvaluate, strErrorOf(() => SimulationSolution.Flat.SimulationSolution_aEvaluate(
                                                              oThermal.pHandle, (int)SimulationField.MagneticPotential, 0, afPoints, 1, afValues)), "absent field");
                Expect(42.0f, afValues[0], "untouched after a failed evaluation");
            });

            o.Case("solution-file-round-trip", () =>
            {
                string strFile = Path.Combine(strWork, "bar ü.sol");
                oThermal.ToFile(strFile);
                ExpectTrue(File.Exists(strFile), "written");
                using var oReopened = new SimulationSolution(strFile);
                ExpectTrue(oReopened.bIsValid(), "reopened");
                ExpectSequence(oThermal.afEvaluate(SimulationField.Temperature, 0, avecProbes),
                               oReopened.afEvaluate(SimulationField.Temperature, 0, avecProbes), "same values");
                Expect(oThermal.fMaxValue(SimulationField.Temperature, 0), oReopened.fMaxValue(SimulationField.Temperature, 0), "same maximum");
            });

            o.Case("missing-or-truncated-solution-file-reported", () =>
            {
                string strFile = Path.Combine(strWork, "bar ü.sol");
                string strTruncated = Path.Combine(strWork, "truncated.sol");
                byte[] ab = File.ReadAllBytes(strFile);
                File.WriteAllBytes(strTruncated, ab.Take(ab.Length / 2).ToArray());
                string strGarbage = Path.Combine(strWork, "garbage.sol");
                File.WriteAllText(strGarbage, "no solution here");
                foreach (string strPath in new[] { Path.Combine(strWork, "missing.sol"), strTruncated, strGarbage })
                {
                    IntPtr p = IntPtr.Zero;
                    string strError = strErrorOf(() => p = SimulationSolution.Flat.SimulationSolution_SimulationSolution(strPath));
                    Expect(IntPtr.Zero, p, "no handle for " + strPath);
                    ExpectTrue(strError.StartsWith("SimulationSolution_SimulationSolution failed: "), $"reported for {strPath}: \"{strError}\"");
                }
            });

            o.Case("vtk-output-on-the-grid", () =>
            {
                string strOutput = Path.Combine(strWork, "bar");
                oThermal.WriteToVTK(strOutput, new[] { SimulationField.Temperature, SimulationField.HeatFlux });
                // A voxel centre of the output grid (the analysis box starts two voxels before the bar).
                var vecProbe = new Vector3(7.45f, 1.45f, 0.55f);
                o.Write($"info simulation probe {strNumber(vecProbe.X)} {strNumber(vecProbe.Y)} {strNumber(vecProbe.Z)} " +
                        strNumber(oThermal.fEvaluate(SimulationField.Temperature, 0, vecProbe)));
                // With no fields (count 0) the output is written all the same.
                oThermal.WriteToVTK(Path.Combine(strWork, "nofields"), new SimulationField[0]);
                // A surface file that is not there is reported.
                ExpectAPIException(() => oThermal.WriteToVTK(Path.Combine(strWork, "missing.stl"), Path.Combine(strWork, "surface"),
                                                             new[] { SimulationField.Temperature }),
                                   "An error occurred when trying to write simulation results to VTK");
            });

            o.Case("execute-simulation-and-failed-solves", () =>
            {
                using (SimulationModel oModel = oThermalBar(12))
                    ExpectTrue(oModel.bExecuteSimulation(), "executed");
                using var oEmpty = new SimulationModel();
                Expect(false, SimulationModel.Flat.SimulationModel_bExecuteSimulation(oEmpty.pHandle), "an empty model fails");
                IntPtr p = SimulationModel.Flat.SimulationModel_oSolve(oEmpty.pHandle);
                using var oFailed = new SimulationSolution(p);
                Expect(false, oFailed.bIsValid(), "an invalid solution");
            });

            o.Case("cantilever-tip-against-the-beam-formula", () =>
            {
                // A point load at a from the clamp deflects the tip by F a^2 (3 L - a) / (6 E I); at
                // a = L that is F L^3 / (3 E I). The load region's centre lies t / 2 before the tip.
                const double dL = 20, dB = 2, dH = 2, dT = 0.4, dE = 1000, dF = 1;
                double dI = dB * dH * dH * dH / 12, dA = dL - dT / 2;
                double dExact = dF * dA * dA * (3 * dL - dA) / (6 * dE * dI);
                o.Write($"info simulation cantilever exact {strNumber(dExact)} {strNumber(dF * dL * dL * dL / (3 * dE * dI))}");
                double dCoarse = dCantileverTip(o, 12, dL, dB, dH, dT, dE, dF);
                double dFine = dCantileverTip(o, 6, dL, dB, dH, dT, dE, dF);
                double dCoarseError = Math.Abs(dCoarse - dExact) / dExact, dFineError = Math.Abs(dFine - dExact) / dExact;
                ExpectTrue(dFineError < dCoarseError, $"finer is closer: {dFine} against {dCoarse}, exact {dExact}");
                ExpectTrue(dFineError < 0.1, $"fine tip {dFine} within the discretisation error of {dExact}");
            });

            o.Case("electro-magnetostatic-pair-fills-two-entries-in-ascending-type", () =>
            {
                using SimulationModel oElectric = oPairModel(AnalysisType.Electrical, "conductor");
                using SimulationModel oMagnetic = oPairModel(AnalysisType.MagnetoStatic, "conductor");
                using var oPair = new SimulationMultiphysicsModel();
                oPair.SetMagnetostatics(oElectric, oMagnetic);
                var aeTypes = new[] { -7, -7, -7 };
                var apSolutions = new IntPtr[3];
                API.ClearThreadError();
                SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_oSolve(oPair.pHandle, aeTypes, apSolutions);
                string strError = API.strLastError();
                using var oMagneticSolution = new SimulationSolution(apSolutions[0]);
                using var oElectricSolution = new SimulationSolution(apSolutions[1]);
                Expect("", strError, "no error");
                ExpectSequence(new[] { (int)AnalysisType.MagnetoStatic, (int)AnalysisType.Electrical, -7 }, aeTypes, "types");
                Expect(IntPtr.Zero, apSolutions[2], "two entries only");
                ExpectTrue(oMagneticSolution.bIsValid() && oElectricSolution.bIsValid(), "both solved");
                // The potential rises linearly along the conductor: 0.5 in its middle.
                float fMiddle = oElectricSolution.fEvaluate(SimulationField.ElectricPotential, 0, new Vector3(5, 1, 1));
                ExpectTrue(Math.Abs(fMiddle - 0.5f) < 1e-3, $"potential in the middle {fMiddle}");
                // The checks of the pair's export.
                Expect("An internal error occured when solving. Model instance pointer is zero.",
                       strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_oSolve(IntPtr.Zero, aeTypes, apSolutions)));
                IntPtr pEmptyPair = pEmpty(1);
                try
                {
                    Expect("An internal error occured when solving. Model instance is zero.",
                           strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_oSolve(pEmptyPair, aeTypes, apSolutions)));
                }
                finally
                {
                    SimulationModel.Flat.SimulationModel__Dispose(pEmptyPair);
                }
                Expect("An internal error occured when solving. Keys array was zero.",
                       strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_oSolve(oPair.pHandle, null, apSolutions)));
                Expect("An internal error occured when solving. Solution array is zero.",
                       strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_oSolve(oPair.pHandle, aeTypes, null)));
            });

            o.Case("kinematic-point-at-the-cantilever-tip", () =>
            {
                // The cantilever's free end tied to a kinematic point that carries the force: the
                // point moves as the tip of the beam formula, F L^3 / (3 E I).
                const double dL = 20, dB = 2, dH = 2, dE = 1000, dF = 1;
                double dExact = dF * dL * dL * dL / (3 * dE * (dB * dH * dH * dH / 12));
                string strEnd = Path.Combine(strWork, "tip.stl");
                WriteSquare(strEnd, (float)dL - 0.01f, 0.05f, 0.05f, (float)dB - 0.05f, (float)dH - 0.05f);
                using var oModel = new SimulationModel();
                oModel.SetAnalysisType(AnalysisType.LinearElastic);
                using (var oDisc = new SimulationDiscretization())
                {
                    oDisc.SetNumberOfVoxelsPerElement(new IntVector3(6, 6, 6));
                    oModel.SetDiscretization(oDisc);
                }
                using (var oMaterial = new SimulationMaterial())
                {
                    oMaterial.SetLinearElastic(dE, 0.0, 1.0);
                    using var oDomain = oBarDomain((float)dL, (float)dB, (float)dH, oMaterial, "beam");
                    oModel.iAddSimulationDomain(oDomain);
                }
                for (int i = 0; i < 3; ++i)
                    using (var oFixed = oOnFace(BoundaryConditionFace.Left, i, c => c.SetFixedDisplacement(0.0)))
                        oModel.iAddBoundaryCondition(oFixed);
                using (var oPoint = new KinematicPoint("tip", new Vector3d(dL, dB / 2, dH / 2), strEnd))
                {
                    oPoint.SetForce(new Vector3d(0, 0, -dF));
                    Expect(0, oModel.iAddKinematicPoint(oPoint), "the point's index");
                }
                using SimulationSolution oSolution = oModel.oSolve();
                ExpectTrue(oSolution.bIsValid(), "solved");
                using KinematicPointSolution oTip = oSolution.oKinematicPoint("tip");
                Vector3d vecMove = oTip.vecDisplacement();
                Vector3d vecTurn = oTip.vecRotation();
                o.Write($"info simulation kinematic {strNumber(vecMove.x)} {strNumber(vecMove.y)} {strNumber(vecMove.z)} " +
                        $"{strNumber(vecTurn.x)} {strNumber(vecTurn.y)} {strNumber(vecTurn.z)}");
                ExpectTrue(Math.Abs(-vecMove.z - dExact) < 0.1 * dExact, $"the point's deflection {vecMove.z} against {-dExact}");
                // The end turns by F L^2 / (2 E I) about y (downward tip: a positive turn).
                double dTurn = dF * dL * dL / (2 * dE * (dB * dH * dH * dH / 12));
                ExpectTrue(Math.Abs(Math.Abs(vecTurn.y) - dTurn) < 0.1 * dTurn, $"the point's rotation {vecTurn.y} against {dTurn}");
                API.ClearThreadError();
                using var oUnknown = new KinematicPointSolution(SimulationSolution.Flat.SimulationSolution_oKinematicPoint(oSolution.pHandle, "nope"));
                Vector3d vecNone = KinematicPointSolution.Flat.KinematicPointSolution_vecDisplacement(oUnknown.pHandle);
                ExpectTrue(API.strLastError().Length > 0, "an unknown point is reported");
                Expect(0.0, vecNone.z, "an unknown point does not move");
            });

            o.Case("attach-color-field-answers-zero-zero-where-it-cannot-colour", () =>
            {
                using DensityField oBar = CreateCube.Run(new Vector3(10, 2, 2));
                // A field the thermal solution lacks colours nothing.
                Vector2 vecNone = Vector2.One;
                string strError = strErrorOf(() => vecNone = SimulationSolution.Flat.SimulationSolution_AttachColorField(
                                                      oThermal.pHandle, (int)SimulationField.MagneticPotential, 0, oBar.pHandle));
                Expect(Vector2.Zero, vecNone, "an absent field");
                ExpectTrue(strError.Length > 0, "an absent field is reported");
                // Nor does an invalid solution.
                using (var oEmpty = new SimulationModel())
                using (var oFailed = new SimulationSolution(SimulationModel.Flat.SimulationModel_oSolve(oEmpty.pHandle)))
                {
                    strError = strErrorOf(() => vecNone = SimulationSolution.Flat.SimulationSolution_AttachColorField(
                                                   oFailed.pHandle, (int)SimulationField.Temperature, 0, oBar.pHandle));
                    Expect(Vector2.Zero, vecNone, "an invalid solution");
                }
                // Nor a handle that holds no density field.
                using (var oMaterial = new SimulationMaterial())
                {
                    strError = strErrorOf(() => vecNone = SimulationSolution.Flat.SimulationSolution_AttachColorField(
                                                   oThermal.pHandle, (int)SimulationField.Temperature, 0, oMaterial.pHandle));
                    Expect(Vector2.Zero, vecNone, "no density field");
                    Expect("SimulationSolution_AttachColorField: invalid handle", strError);
                }
                // The bar itself is coloured over the solution's range.
                Vector2 vecRange = oThermal.vecAttachColorField(SimulationField.Temperature, 0, oBar);
                Expect(oThermal.fMinValue(SimulationField.Temperature, 0), vecRange.X, "minimum");
                Expect(oThermal.fMaxValue(SimulationField.Temperature, 0), vecRange.Y, "maximum");
            });

            o.Case("display-without-a-window", () =>
            {
                using DensityField oBar = CreateCube.Run(new Vector3(10, 2, 2));
                // The bar becomes the main result and the colour bar's texts are set, shown or not.
                oThermal.DisplayResult(SimulationField.Temperature, 0, oBar);
                ExpectTrue(API.strGetVariable("Project.ColorBar.Header").Length > 0, "the colour bar's header");
                Expect(oThermal.fMaxValue(SimulationField.Temperature, 0).ToString("G2", CultureInfo.InvariantCulture),
                       API.strGetVariable("Project.ColorBar.T4"), "the colour bar's top value");
                // Triangles are coloured on assemblies only.
                bool bShown = true;
                string strError = strErrorOf(() => bShown = SimulationSolution.Flat.SimulationSolution_bDisplayResult2(
                                                      oThermal.pHandle, (int)SimulationField.Temperature, oBar.pHandle));
                Expect(false, bShown, "a density field is no assembly");
                Expect("", strError, "logged, not reported");
            });

            oThermal.Dispose();
        }
    }
}
