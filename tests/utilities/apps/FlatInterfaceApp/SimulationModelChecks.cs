// The simulation model families from C#: the model holds copies, getters answer new copies, and
// the exports' own error texts for null and empty handles.

using System;
using System.IO;
using System.Runtime.InteropServices;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class SimulationModelChecks
    {
        // Handles that hold no object, by kind (0 model, 1 multiphysics model, 2 source term,
        // 3 coupling, 4 solution).
        [DllImport("PlexaFlatTestSupport")] internal static extern IntPtr FlatTest_pEmptySimulationHandle(int iKind);

        internal static IntPtr pEmpty(int iKind)
        {
            TestSupport.Touch();
            IntPtr p = FlatTest_pEmptySimulationHandle(iKind);
            ExpectTrue(p != IntPtr.Zero, "an empty handle");
            Expect(false, SimulationModel.Flat.SimulationModel__bIsObject(p), "the handle is empty");
            return p;
        }

        // The error an export call reported (exceptions are not raised by the raw calls).
        internal static string strErrorOf(Action fn)
        {
            API.ClearThreadError();
            fn();
            return API.strLastError();
        }

        public static void Run(Results o)
        {
            o.Case("condition-changed-after-adding-leaves-the-models-copy", () =>
            {
                using var oModel = new SimulationModel();
                using var oCondition = new SimulationBoundaryCondition();
                oCondition.SetFixedTemperature(5.0);
                oCondition.SetComponent(1);
                oCondition.SetOnFace(BoundaryConditionFace.Right);
                Expect(0, oModel.iAddBoundaryCondition(oCondition), "first index");
                oCondition.SetTotalForce(7.0);
                oCondition.SetComponent(2);
                using (var oCopy = oModel.oGetBoundaryCondition(0))
                {
                    Expect(BoundaryConditionType.FixedTemperature, oCopy.eGetType(), "type at adding");
                    Expect(1, oCopy.iGetComponent(), "component at adding");
                    // Changing the returned copy leaves the model's too.
                    oCopy.SetElasticSupport(1.0, 2.0);
                    oCopy.SetComponent(0);
                }
                using (var oAgain = oModel.oGetBoundaryCondition(0))
                {
                    Expect(BoundaryConditionType.FixedTemperature, oAgain.eGetType(), "type after editing a copy");
                    Expect(1, oAgain.iGetComponent(), "component after editing a copy");
                }
                Expect(BoundaryConditionType.TotalForce, oCondition.eGetType(), "the app's condition");
                Expect(1, oModel.nGetNumberOfBoundaryConditions(), "count");
                oModel.ClearBoundaryConditions();
                Expect(0, oModel.nGetNumberOfBoundaryConditions(), "cleared");
            });

            o.Case("empty-source-term-gives-minus-one-and-its-text", () =>
            {
                using var oModel = new SimulationModel();
                const string strText = "An internal error occurred while setting source term. Term is null.";
                IntPtr pEmptyTerm = pEmpty(2);
                try
                {
                    foreach (IntPtr pTerm in new[] { IntPtr.Zero, pEmptyTerm })
                    {
                        int i = 0;
                        Expect(strText, strErrorOf(() => i = SimulationModel.Flat.SimulationModel_iAddSourceTerm(oModel.pHandle, pTerm)));
                        Expect(-1, i, "index");
                    }
                }
                finally
                {
                    SimulationModel.Flat.SimulationModel__Dispose(pEmptyTerm);
                }
                // An unset term is refused by the model.
                using var oUnset = new SimulationSourceTerm();
                Expect(SourceTermType.Invalid, oUnset.eGetType(), "unset type");
                ExpectAPIException(() => oModel.iAddSourceTerm(oUnset), "the source term has no value");
                Expect(0, oModel.iGetNumberOfSourceTerms(), "nothing added");
            });

            o.Case("coupling-fields-2-3-and-258", () =>
            {
                using var oCoupling = new SimulationCoupling();
                oCoupling.SetCouplingFields(new[] { 2, 3 });
                Expect(2, oCoupling.iGetNumberOfCouplingFields(), "two fields");
                Expect(2, oCoupling.iGetCouplingField(0), "first");
                Expect(3, oCoupling.iGetCouplingField(1), "second");
                oCoupling.SetCouplingFields(new[] { 258 });
                Expect(1, oCoupling.iGetNumberOfCouplingFields(), "the list replaced");
                Expect(2, oCoupling.iGetCouplingField(0), "the lowest byte of 258");
                oCoupling.SetCouplingFields(new int[0]);
                Expect(0, oCoupling.iGetNumberOfCouplingFields(), "count 0 empties");

                oCoupling.SetCouplingFields(new[] { 4 });
                IntPtr pEmptyCoupling = pEmpty(3);
                try
                {
                    Expect("An internal error occurred when setting coupling fields, the instance pointer is zero.",
                           strErrorOf(() => SimulationCoupling.Flat.SimulationCoupling_SetCouplingFields(IntPtr.Zero, new[] { 1 }, 1)));
                    Expect("An internal error occurred when setting coupling fields, instance is zero.",
                           strErrorOf(() => SimulationCoupling.Flat.SimulationCoupling_SetCouplingFields(pEmptyCoupling, new[] { 1 }, 1)));
                }
                finally
                {
                    SimulationModel.Flat.SimulationModel__Dispose(pEmptyCoupling);
                }
                Expect("An internal error occurred when setting coupling fields, invalid field array was passed.",
                       strErrorOf(() => SimulationCoupling.Flat.SimulationCoupling_SetCouplingFields(oCoupling.pHandle, null, 1)));
                Expect(1, oCoupling.iGetNumberOfCouplingFields(), "unchanged by refused calls");
                Expect(4, oCoupling.iGetCouplingField(0), "unchanged field");
            });

            o.Case("electric-message-first-when-both-models-are-empty", () =>
            {
                using var oPair = new SimulationMultiphysicsModel();
                IntPtr pEmptyModel = pEmpty(0);
                const string strElectric = "An internal error occurred when setting the electric model: the model is null";
                const string strMagnetic = "An internal error occurred when setting the magnetic model: the model is null";
                try
                {
                    Expect(strElectric, strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_SetMagnetostatics(
                                                             oPair.pHandle, pEmptyModel, pEmptyModel)), "both empty");
                    Expect(strElectric, strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_SetMagnetostatics(
                                                             oPair.pHandle, IntPtr.Zero, IntPtr.Zero)), "both null");
                    using var oElectric = new SimulationModel();
                    oElectric.SetAnalysisType(AnalysisType.Electrical);
                    Expect(strMagnetic, strErrorOf(() => SimulationMultiphysicsModel.Flat.SimulationMultiphysicsModel_SetMagnetostatics(
                                                             oPair.pHandle, oElectric.pHandle, pEmptyModel)), "magnetic empty");
                    // Both given: the kinds are checked by the pair.
                    ExpectAPIException(() => oPair.SetMagnetostatics(oElectric, oElectric), "needs to be magnetic model");
                }
                finally
                {
                    SimulationModel.Flat.SimulationModel__Dispose(pEmptyModel);
                }
            });

            o.Case("two-independent-materials-from-the-domain", () =>
            {
                using var oDomain = new SimulationDomain();
                using (var oMaterial = new SimulationMaterial())
                {
                    oMaterial.SetHeatConduction(3.0);
                    oDomain.SetDomainMaterial(oMaterial);
                    oMaterial.SetSteadyCurrent(1.0);
                }
                using var oA = oDomain.oGetDomainMaterial();
                using var oB = oDomain.oGetDomainMaterial();
                Expect(MaterialType.HeatConduction, oA.eGetType(), "first copy");
                oA.SetMagnetoStatic(2.0);
                Expect(MaterialType.MagnetoStatic, oA.eGetType(), "first copy changed");
                Expect(MaterialType.HeatConduction, oB.eGetType(), "second copy unchanged");
                using var oC = oDomain.oGetDomainMaterial();
                Expect(MaterialType.HeatConduction, oC.eGetType(), "the domain's unchanged");
                using var oCopy = new SimulationMaterial(oA);
                Expect(MaterialType.MagnetoStatic, oCopy.eGetType(), "copy constructor");
            });

            o.Case("values-round-trip-and-getters-answer-copies", () =>
            {
                using var oModel = new SimulationModel();
                Expect(AnalysisType.Invalid, oModel.eGetAnalysisType(), "new model");
                oModel.SetAnalysisType(AnalysisType.Thermal);
                Expect(AnalysisType.Thermal, oModel.eGetAnalysisType(), "analysis type");
                oModel.SetGravity(new Vector3d(0.5, -9.81, 1e-300));
                Vector3d vec = oModel.vecGetGravity();
                Expect(0.5, vec.x, "gravity x");
                Expect(-9.81, vec.y, "gravity y");
                Expect(1e-300, vec.z, "gravity z");

                using (var oDisc = new SimulationDiscretization())
                {
                    oDisc.SetNumberOfElements(new IntVector3(7, 3, 2));
                    oDisc.SetNumberOfVoxelsPerElement(new IntVector3(2, 5, 6));
                    oModel.SetDiscretization(oDisc);
                    oDisc.SetNumberOfElements(new IntVector3(1, 1, 1));
                    using var oCopy = new SimulationDiscretization(oDisc);
                    Expect(new IntVector3(1, 1, 1), oCopy.vecGetNumberOfElements(), "copy constructor");
                }
                using (var oBack = oModel.oGetDiscretization())
                {
                    Expect(new IntVector3(7, 3, 2), oBack.vecGetNumberOfElements(), "elements");
                    Expect(new IntVector3(2, 5, 6), oBack.vecGetNumberOfVoxelsPerElement(), "voxels per element");
                }
                ExpectAPIException(() => { using var oDisc = new SimulationDiscretization(); oDisc.SetNumberOfElements(new IntVector3(1, -1, 1)); },
                                   "");

                using (var oDomain = new SimulationDomain())
                {
                    oDomain.SetGeometryPath("part ü.stl");
                    Expect("part ü.stl", oDomain.strGetGeometryPath(), "path bytes kept");
                    Expect(0, oModel.iAddSimulationDomain(oDomain), "first domain");
                    oDomain.SetGeometryPath("other.stl");
                    Expect(1, oModel.iAddSimulationDomain(oDomain), "second domain");
                }
                Expect(2, oModel.nGetNumberOfDomains(), "two domains");
                using (var oFirst = oModel.oGetSimulationDomain())
                using (var oSecond = oModel.oGetSimulationDomain(1))
                {
                    Expect("part ü.stl", oFirst.strGetGeometryPath(), "first domain");
                    Expect("other.stl", oSecond.strGetGeometryPath(), "second domain");
                    oFirst.SetGeometryPath("changed.stl");
                    using var oCopy = new SimulationDomain(oSecond);
                    Expect("other.stl", oCopy.strGetGeometryPath(), "copy constructor");
                }
                using (var oFirstAgain = oModel.oGetSimulationDomain(0))
                    Expect("part ü.stl", oFirstAgain.strGetGeometryPath(), "the model's domain unchanged");
                ExpectAPIException(() => oModel.oGetSimulationDomain(2).Dispose(), "out of bounds");
                oModel.ClearDomains();
                Expect(0, oModel.nGetNumberOfDomains(), "cleared");

                using (var oCoupling = new SimulationCoupling())
                {
                    oCoupling.SetDomains("a", "b");
                    oCoupling.SetCouplingSurface("interface.stl");
                    Expect(0, oCoupling.iAddCouplingField((int)SimulationField.Temperature), "field index");
                    Expect(0, oModel.iAddCoupling(oCoupling), "coupling index");
                    oCoupling.SetSecondDomain("c");
                }
                Expect(1, oModel.iGetNumberOfCouplings(), "one coupling");
                using (var oBack = oModel.oGetCoupling(0))
                {
                    Expect("a", oBack.strGetFirstDomain(), "first domain");
                    Expect("b", oBack.strGetSecondDomain(), "second domain at adding");
                    Expect("interface.stl", oBack.strGetCouplingSurface(), "surface");
                    Expect(1, oBack.iGetNumberOfCouplingFields(), "fields");
                    oBack.ResetDefaultCoupling();
                    Expect(0, oBack.iGetNumberOfCouplingFields(), "reset empties the fields");
                }
                oModel.ClearCouplings();
                Expect(0, oModel.iGetNumberOfCouplings(), "couplings cleared");
            });

            o.Case("kinematic-points-components-and-copies", () =>
            {
                using var oModel = new SimulationModel();
                using var oPoint = new KinematicPoint("tip", new Vector3d(1, 2, 3), "tip.stl");
                using (var oSystem = new SimulationCoordinateSystem(new Vector3d(1, 0, 0), new Vector3d(0, 1, 0), new Vector3d(0, 0, 1)))
                    oPoint.SetCoordinateSystem(oSystem);
                using (var oSupport = new ElasticSupport(0.0, 1000.0))
                    oPoint.SetDisplacement(oSupport, 1);
                oPoint.SetDisplacement(0.0, 0);
                oPoint.SetRotation(0.0, 2);
                oPoint.SetForce(new Vector3d(0, 0, -5));
                oPoint.SetMoment(1.0, 0);
                using (var oMethod = new NitscheMethod(10.0))
                    oPoint.SetMethod(oMethod);
                using (var oPenalty = new PenaltyMethod(1e5))
                    oPoint.SetMethod(oPenalty);
                oPoint.UnsetRotation(2);
                ExpectAPIException(() => oPoint.SetDisplacement(1.0, 3), "Invalid field index");
                ExpectAPIException(() => oPoint.SetForce(1.0, -1), "Invalid field index");
                Expect(0, oModel.iAddKinematicPoint(oPoint), "first point");
                Expect(1, oModel.iAddKinematicPoint(oPoint), "second point");
            });

            o.Case("model-file-round-trip", () =>
            {
                string strFile = Path.Combine(Results.strWorkFolder(), "model ü.json");
                using (var oModel = new SimulationModel())
                {
                    oModel.SetAnalysisType(AnalysisType.Thermal);
                    using var oDomain = new SimulationDomain();
                    oDomain.SetGeometryPath("slab.stl");
                    using var oMaterial = new SimulationMaterial();
                    oMaterial.SetHeatConduction(2.0);
                    oDomain.SetDomainMaterial(oMaterial);
                    oModel.iAddSimulationDomain(oDomain);
                    using var oCondition = new SimulationBoundaryCondition();
                    oCondition.SetFixedTemperature("x * 2");
                    oCondition.SetOnFace(BoundaryConditionFace.Top);
                    oModel.iAddBoundaryCondition(oCondition);
                    oModel.AddPostProcessingField(SimulationField.Temperature);
                    oModel.DumpToJson(strFile);
                }
                ExpectTrue(File.Exists(strFile), "the file was written");
                using var oLoaded = new SimulationModel();
                ExpectTrue(oLoaded.bLoadModelFromFile(strFile), "loaded");
                Expect(AnalysisType.Thermal, oLoaded.eGetAnalysisType(), "type");
                Expect(1, oLoaded.nGetNumberOfDomains(), "domains");
                Expect(1, oLoaded.nGetNumberOfBoundaryConditions(), "conditions");
                using (var oDomain = oLoaded.oGetSimulationDomain())
                {
                    Expect("slab.stl", oDomain.strGetGeometryPath(), "geometry path");
                    using var oMaterial = oDomain.oGetDomainMaterial();
                    Expect(MaterialType.HeatConduction, oMaterial.eGetType(), "material");
                }
                // A missing file: false (the cause goes to the log) and the model kept.
                Expect(false, oLoaded.bLoadModelFromFile(Path.Combine(Results.strWorkFolder(), "missing.json")), "a missing file");
                Expect(1, oLoaded.nGetNumberOfDomains(), "the model is kept");
            });

            o.Case("invalid-handles-reported", () =>
            {
                Expect("SimulationModel_nGetNumberOfDomains: invalid handle",
                       strErrorOf(() => SimulationModel.Flat.SimulationModel_nGetNumberOfDomains(IntPtr.Zero)));
                using var oModel = new SimulationModel();
                using var oMaterial = new SimulationMaterial();
                // A handle of another family is no domain.
                Expect("SimulationModel_iAddSimulationDomain: invalid handle",
                       strErrorOf(() => SimulationModel.Flat.SimulationModel_iAddSimulationDomain(oModel.pHandle, oMaterial.pHandle)));
                Expect(0, oModel.nGetNumberOfDomains(), "nothing added");
            });
        }
    }
}
