// The shaper families from C#: shaper instances (parameters, values, results, returns), the
// typed parameter constructors, shapers the app writes itself, the app's operand cache and
// the generated shaper wrappers.

using System;
using System.Collections.Generic;
using System.Linq;
using System.Numerics;
using System.Runtime.InteropServices;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class ShaperChecks
    {
        [DllImport("PlexaFlatTestSupport")] private static extern int FlatTest_iRunWithHash([MarshalAs(UnmanagedType.LPUTF8Str)] string strShaper);

        // The log lines of one category written while fn runs, without their category.
        private static List<string> LogLines(string strCategory, Action fn)
        {
            var astrLines = new List<string>();
            CoreConfiguration.SetLoggerCallback(strLine => { lock (astrLines) astrLines.Add(strLine); });
            try
            {
                fn();
            }
            finally
            {
                CoreConfiguration.SetLoggerCallback(null);
            }
            string strHead = "[" + strCategory;
            lock (astrLines)
                return astrLines.Where(s => s.StartsWith(strHead)).Select(s => s.Substring(s.IndexOf(']') + 2)).ToList();
        }

        private static readonly IntegerBox s_oBox = new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(8, 8, 8));

        // An 8-voxel cube, full from 1 to 6 but for a hollow 2-voxel core at 3 and 4: a cavity.
        private static DensityField oHollowCube()
        {
            using VoxelSize oSize = ShaperInterface.oVoxelSize();
            var oField = new DensityField(s_oBox, oSize);
            for (int z = 1; z <= 6; ++z)
                for (int y = 1; y <= 6; ++y)
                    for (int x = 1; x <= 6; ++x)
                    {
                        bool bCore = x >= 3 && x <= 4 && y >= 3 && y <= 4 && z >= 3 && z <= 4;
                        oField.SetRawValue(new IntVector3(x, y, z), bCore ? (ushort)0 : (ushort)65535);
                    }
            oField.Simplify();
            return oField;
        }

        // The native test library registers its shaper when it is loaded: the first call loads it.
        private static void LoadSupport()
        {
            TestSupport.Touch();
            FlatTest_iRunWithHash("");
        }

        public static void RunInstances(Results o)
        {
            LoadSupport();
            o.Case("unknown-name-invalid", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("NoSuchShaper");
                Expect(true, oInst.bIsObject());
                Expect(false, oInst.bIsValid());
                Expect(false, oInst.bProduceResult());
            });

            o.Case("parameter-index-ignores-case", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FlatTestTypes");
                Expect(5, oInst.nParameters());
                Expect(4, oInst.nParameterIndex("DENINPUT"));
                Expect(-1, oInst.nParameterIndex("nothing"));
                Expect("pattern", oInst.strParameterType(3));
                Expect("density", oInst.strReturnType(0));
            });

            o.Case("get-parameter-by-name-keeps-case", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FillCavities");
                using ShaperParameter oFound = oInst.oGetParameter("denInput");
                Expect("density", oFound.strType());
                List<string> astrWarnings = LogLines("Warning", () =>
                {
                    using ShaperParameter oMissing = oInst.oGetParameter("DENINPUT");
                    Expect(false, oMissing.bIsObject());
                });
                ExpectSequence(new[] { "Parameter DENINPUT not found." }, astrWarnings);
            });

            o.Case("index-out-of-range-reported", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FillCavities");
                API.SetExceptionsEnabled(false);
                try
                {
                    Expect("", oInst.strParameterName(7));
                    Expect("ShaperInstance_strParameterName: index 7 out of range", API.strLastError());
                }
                finally
                {
                    API.SetExceptionsEnabled(true);
                }
            });

            o.Case("value-texts-checked-by-type", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FlatTestTypes");
                Expect(false, oInst.bSetParameterValue(0, "2.5"));
                Expect(true, oInst.bSetParameterValue(0, "7"));
                Expect(false, oInst.bSetParameterValue(0, 2147483648.0));
                Expect(true, oInst.bSetParameterValue(0, 2147483647.0));
                Expect(true, oInst.bSetParameterValue(1, "TRUE"));
                Expect(false, oInst.bSetParameterValue(1, "yes"));
                Expect(true, oInst.bSetParameterValue(2, 1e300));
                Expect(false, oInst.bSetParameterValue(3, "gyroid(1)"));
                Expect(true, oInst.bSetParameterValue(3, "PATTERN   (Gyroid, 1)"));
                Expect(true, oInst.bSetParameterValue(3, ""));
                Expect(false, oInst.bSetParameterValue(5, "1"));
                Expect(false, oInst.bSetParameterValue(-1, true));
            });

            o.Case("unset-return-is-null-with-its-error", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FlatTestTypes");
                API.ClearThreadError();
                Expect(true, oInst.bProduceResult());
                Expect(null, oInst.oGetDensityReturn(0));
                Expect("Return value 0 not set", API.strLastError());
            });

            o.Case("density-return-asked-as-geometry", () =>
            {
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FlatTestTypes");
                using DensityField oField = oHollowCube();
                Expect(true, oInst.bSetParameterValue(4, oField));
                Expect(true, oInst.bProduceResult());
                API.ClearThreadError();
                Expect(null, oInst.oGetGeometryReturn(0));
                Expect("Return value 0 is of type density, which can't be converted to Geometry", API.strLastError());
                using Operand oOperand = oInst.oGetOperandReturn(0);
                Expect(true, oOperand.bIsObject());
                using DensityField oDensity = oInst.oGetDensityReturn(0);
                Expect((ushort)65535, oDensity.ushGetRawValue(new IntVector3(1, 1, 1)));
            });

            o.Case("fill-cavities-on-a-field-with-a-cavity", () =>
            {
                using DensityField oField = oHollowCube();
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FillCavities");
                Expect(true, oInst.bSetParameterValue(oInst.nParameterIndex("denInput"), oField));
                Expect(true, oInst.bProduceResult());
                using DensityField oFilled = oInst.oGetDensityReturn(0);
                Expect((ushort)65535, oFilled.ushGetRawValue(new IntVector3(3, 4, 3)));
                Expect((ushort)0, oFilled.ushGetRawValue(new IntVector3(0, 0, 0)));
                // The input is left as it was.
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(3, 4, 3)));
            });
        }

        public static void RunParameters(Results o)
        {
            o.Case("toggle-default-true", () =>
            {
                using var oToggle = new BooleanToggleParameter("bFlag", "Flag", true);
                Expect("bool", oToggle.strType());
                Expect("true", oToggle.strDefault());
                Expect("Flag", oToggle.strText());
            });

            o.Case("file-optional-exactly-with-a-default", () =>
            {
                using var oRequired = new FileParameter("strFile", "File", "", "Open", "*.stl");
                using var oOptional = new FileParameter("strFile", "File", "part.stl", "Open", "*.stl");
                Expect(false, oRequired.bIsOptional());
                Expect(true, oOptional.bIsOptional());
            });

            o.Case("string-edit-box-optional-by-flag", () =>
            {
                using var oFlagged = new StringEditBoxParameter("strText", "Text", "", "", true);
                using var oPlain = new StringEditBoxParameter("strText", "Text", "", "", false);
                Expect(true, oFlagged.bIsOptional());
                Expect(false, oPlain.bIsOptional());
            });

            o.Case("return-parameters-have-no-name", () =>
            {
                using var oFloat = new FloatReturnParameter();
                Expect("float", oFloat.strType());
                Expect("", oFloat.strName());
                using var oInt = new IntReturnParameter();
                using var oString = new StringReturnParameter();
                using var oVector = new VectorReturnParameter();
                ExpectSequence(new[] { "int", "string", "vector" }, new[] { oInt.strType(), oString.strType(), oVector.strType() });
            });

            o.Case("vector-defaults", () =>
            {
                using var oFloat = new FloatVector3Parameter("vecA", "", "mm", new Vector3(1.5f, -2f, 0f));
                Expect("vector(1.500000,-2.000000,0.000000)", oFloat.strDefault());
                using var oInt = new IntVector3Parameter("vecB", "", "", new IntVector3(4, -5, 6));
                Expect("vector(4,-5,6)", oInt.strDefault());
                Expect("vector", oInt.strType());
            });

            o.Case("types-and-operands", () =>
            {
                var aTypes = new List<(ShaperParameter, string, bool)>
                {
                    (new AssemblyParameter("a"), "assembly", true),
                    (new DensityParameter("d"), "density", true),
                    (new GeometryParameter("g"), "geometry", true),
                    (new LatticeParameter("l"), "lattice", true),
                    (new MapParameter("m"), "map", true),
                    (new OperandParameter("o"), "operand", true),
                    (new OrientedPointCloudParameter("p"), "pointcloud", true),
                    (new AxisParameter("x", "", "Y"), "string", false),
                    (new SignedAxisParameter("s", "", "Z-"), "string", false),
                    (new FloatEditBoxParameter("f", "", 1.5f, 2, "mm"), "float", false),
                    (new FloatSliderParameter("f", "", 1f, 5f, 0f, 2, ""), "float", false),
                    (new IntEditBoxParameter("i", "", 3, ""), "int", false),
                    (new IntSliderParameter("i", "", 3, 9, 1, ""), "int", false),
                };
                foreach ((ShaperParameter oParameter, string strType, bool bOperand) in aTypes)
                {
                    Expect(strType, oParameter.strType(), oParameter.strName());
                    Expect(bOperand, oParameter.bIsOperand(), oParameter.strName());
                    oParameter.Dispose();
                }
            });
        }

        // What the app's shapers saw when they ran.
        private sealed class SReads
        {
            public bool bDensity, bInt, bString, bVector;
            public int iInt;
            public string str;
            public Vector3 vec;
            public int iOuterAfterInner = -1;
            public int iInner = -1;
        }
        private static readonly SReads s_oReads = new SReads();

        private static bool bFilterBody()
        {
            SReads o = s_oReads;
            using DensityField oInput = ShaperInterface.oGetDensityArgument("denInput", out o.bDensity);
            o.iInt = ShaperInterface.iGetIntArgument("nCount", out o.bInt, 1, 5);
            o.str = ShaperInterface.strGetStringArgument("strLabel", out o.bString);
            o.vec = ShaperInterface.vecGetVectorArgument("vecOffset", out o.bVector);
            if (!o.bDensity || !o.bInt)
                return false;
            // The copy is the body's own: marking it leaves the stored argument alone.
            oInput.SetRawValue(new IntVector3(0, 0, 0), 1234);
            ShaperInterface.Return(0, oInput);
            return true;
        }

        private static void RegisterFilter(string strName, string strKind)
        {
            ShaperInterface.RegisterShaper(strName, strKind, "A filter written in C#", bFilterBody);
            using var oDensity = new DensityParameter("denInput");
            using var oCount = new IntSliderParameter("nCount", "Count", 3, 1, 5, "");
            using var oLabel = new StringEditBoxParameter("strLabel", "Label", "", "", false);
            using var oOffset = new FloatVector3Parameter("vecOffset", "Offset", "mm", new Vector3(0, 0, 0));
            using var oReturn = new DensityParameter("");
            foreach (ShaperParameter oParameter in new ShaperParameter[] { oDensity, oCount, oLabel, oOffset })
                ShaperInterface.RegisterParameter(strName, oParameter);
            ShaperInterface.RegisterReturn(strName, oReturn);
        }

        private static bool bMakeDensityBody()
        {
            using VoxelSize oSize = ShaperInterface.oVoxelSize();
            using var oField = new DensityField(s_oBox, oSize);
            ShaperInterface.Return(0, oField);
            return true;
        }

        public static void RunAppShapers(Results o)
        {
            LoadSupport();
            o.Case("filter-through-an-instance", () =>
            {
                RegisterFilter("CsFilter", "filter");
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CsFilter");
                Expect(true, oInst.bIsValid());
                Expect(4, oInst.nParameters());
                using DensityField oField = oHollowCube();
                Expect(true, oInst.bSetParameterValue(0, oField));
                Expect(true, oInst.bSetParameterValue(1, 4));
                Expect(true, oInst.bSetParameterValue(2, "label"));
                Expect(true, oInst.bSetParameterValue(3, new Vector3(1, 2, 3)));
                Expect(true, oInst.bProduceResult());
                SReads r = s_oReads;
                Expect(true, r.bDensity && r.bInt && r.bString && r.bVector, "found");
                Expect(4, r.iInt);
                Expect("label", r.str);
                Expect(new Vector3(1, 2, 3), r.vec);
                using DensityField oResult = oInst.oGetDensityReturn(0);
                Expect((ushort)1234, oResult.ushGetRawValue(new IntVector3(0, 0, 0)));
                Expect((ushort)0, oField.ushGetRawValue(new IntVector3(0, 0, 0)));

                // Out of the int's bounds: the body fails with the getter's message.
                Expect(true, oInst.bSetParameterValue(1, 9));
                API.ClearThreadError();
                Expect(false, oInst.bProduceResult());
                Expect("Custom Shaper: value out of range [1...5] for parameter 'nCount'.", API.strLastError());
            });

            o.Case("pattern-cached-output-not", () =>
            {
                ShaperInterface.RegisterShaper("CsPattern", "pattern", "", bMakeDensityBody);
                ShaperInterface.RegisterShaper("CsOutput", "output", "", bMakeDensityBody);
                using (ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CsPattern"))
                    Expect(true, oInst.bProduceResult());
                Expect(1, FlatTest_iRunWithHash("CsPattern"));
                Expect(0, FlatTest_iRunWithHash("CsOutput"));
            });

            o.Case("filter-kind-refused-and-logged", () =>
            {
                List<string> astrErrors = LogLines("Error", () => ShaperInterface.RegisterShaper("CsRefused", "Filter", "", bMakeDensityBody));
                ExpectSequence(new[] { "CsRefused: Unknown Shaper type." }, astrErrors);
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CsRefused");
                Expect(false, oInst.bIsValid());
            });

            o.Case("built-in-name-taken-over", () =>
            {
                RegisterFilter("fillcavities", "filter");
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FillCavities");
                Expect(4, oInst.nParameters());
                Expect("nCount", oInst.strParameterName(1));
            });

            o.Case("throwing-body-answers-false", () =>
            {
                ShaperInterface.RegisterShaper("CsThrows", "filter", "", () => throw new InvalidOperationException("boom"));
                using ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CsThrows");
                API.ClearThreadError();
                Expect(false, oInst.bProduceResult());
                Expect("CsThrows: boom", API.strLastError());
            });

            o.Case("nested-body-keeps-its-arguments", () =>
            {
                ShaperInterface.RegisterShaper("CsInner", "filter", "", () =>
                {
                    s_oReads.iInner = ShaperInterface.iGetIntArgument("nValue", out bool bFound);
                    return bFound;
                });
                ShaperInterface.RegisterShaper("CsOuter", "filter", "", () =>
                {
                    using (ShaperInstance oInner = ShaperInterface.oGetShaperInstance("CsInner"))
                    {
                        oInner.bSetParameterValue(0, 7);
                        if (!oInner.bProduceResult())
                            return false;
                    }
                    s_oReads.iOuterAfterInner = ShaperInterface.iGetIntArgument("nValue", out bool bFound);
                    return bFound;
                });
                foreach (string strName in new[] { "CsInner", "CsOuter" })
                {
                    using var oValue = new IntEditBoxParameter("nValue", "", 0, "");
                    ShaperInterface.RegisterParameter(strName, oValue);
                }
                using ShaperInstance oOuter = ShaperInterface.oGetShaperInstance("CsOuter");
                Expect(true, oOuter.bSetParameterValue(0, 42));
                Expect(true, oOuter.bProduceResult());
                Expect(7, s_oReads.iInner);
                Expect(42, s_oReads.iOuterAfterInner);
            });
        }

        public static void RunOperandCache(Results o)
        {
            o.Case("empty-key-refused", () =>
            {
                using DensityField oField = oHollowCube();
                Expect(false, OperandCache.bStore("", oField));
                Expect(false, OperandCache.bContains(""));
            });

            o.Case("store-then-contains", () =>
            {
                using DensityField oField = oHollowCube();
                Expect(false, OperandCache.bContains("cs-cache-key"));
                Expect(true, OperandCache.bStore("cs-cache-key", oField));
                Expect(true, OperandCache.bContains("cs-cache-key"));
                Expect(null, OperandCache.oGetMap("cs-cache-key"));
                Expect(null, OperandCache.oGetDensity("no-such-key"));
            });

            o.Case("fetched-copy-independent", () =>
            {
                using DensityField oField = oHollowCube();
                Expect(true, OperandCache.bStore("cs-copy-key", oField));
                oField.SetRawValue(new IntVector3(0, 0, 0), 7);
                using DensityField oFetched = OperandCache.oGetDensity("cs-copy-key");
                Expect((ushort)0, oFetched.ushGetRawValue(new IntVector3(0, 0, 0)));
                oFetched.SetRawValue(new IntVector3(0, 0, 0), 9);
                using DensityField oAgain = OperandCache.oGetDensity("cs-copy-key");
                Expect((ushort)0, oAgain.ushGetRawValue(new IntVector3(0, 0, 0)));
                Expect((ushort)65535, oAgain.ushGetRawValue(new IntVector3(1, 1, 1)));
            });
        }

        public static void RunWrappers(Results o)
        {
            o.Case("generated-fill-cavities", () =>
            {
                using DensityField oField = oHollowCube();
                FillCavities.Run(out DensityField oFilled, oField);
                using (oFilled)
                {
                    Expect((ushort)65535, oFilled.ushGetRawValue(new IntVector3(4, 3, 4)));
                    Expect((ushort)0, oFilled.ushGetRawValue(new IntVector3(7, 7, 7)));
                }
            });

            o.Case("generated-error-as-exception", () =>
            {
                ExpectAPIException(() => FillCavities.Run(out DensityField _, null),
                                   "FillCavities: missing or invalid value for parameter 'denInput'.");
                API.SetExceptionsEnabled(false);
                try
                {
                    FillCavities.Run(out DensityField oNone, null);
                    Expect(null, oNone);
                }
                finally
                {
                    API.SetExceptionsEnabled(true);
                }
            });
        }
    }
}
