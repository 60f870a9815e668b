// The engine's optimiser: minimises a function of float values that the app supplies.
// The objective is called in the calling thread, one evaluation at a time, for the length
// of the call only.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class Optimizer
    {
        public const int nAlgorithmAnnealing = 0;
        public const int nAlgorithmSPSA = 1;

        [StructLayout(LayoutKind.Explicit, Size = 72)]
        public struct SimulatedAnnealingParameters
        {
            [FieldOffset(0)] public ulong nMaxIterations;
            [FieldOffset(8)] public double dInitialTemperature;
            [FieldOffset(16)] public ulong nInitialMoves;
            [FieldOffset(24)] public ulong nMoveControlSweep;
            [FieldOffset(32)] public double dTolerance;
            [FieldOffset(40)] public int nMaxToleranceSweep;
            [FieldOffset(48)] public double dMaxMoveCoefficient;
            [FieldOffset(56)] public double dInitialMoveCoefficient;
            [FieldOffset(64)] public double dGain;

            // The values the engine takes when no record is given.
            public static SimulatedAnnealingParameters oDefaults() => new SimulatedAnnealingParameters
            {
                nMaxIterations = 1000000, dInitialTemperature = 10000.0, nInitialMoves = 1000, nMoveControlSweep = 100,
                dTolerance = 0.00001, nMaxToleranceSweep = 3, dMaxMoveCoefficient = 20.0,
                dInitialMoveCoefficient = 0.3, dGain = 0.3
            };
        }

        [StructLayout(LayoutKind.Explicit, Size = 48)]
        public struct SPSAParameters
        {
            [FieldOffset(0)] public double dAlpha;
            [FieldOffset(8)] public double dGamma;
            [FieldOffset(16)] public double dStepSize;
            [FieldOffset(24)] public double dEvaluationStepSize;
            [FieldOffset(32)] public long nMaxIterations;
            [FieldOffset(40)] public double dTolerance;
        }

        [StructLayout(LayoutKind.Explicit, Size = 8)]
        public struct Bound
        {
            [FieldOffset(0)] public int nIsSet;
            [FieldOffset(4)] public float fValue;

            public static Bound oNone() => new Bound();
            public static Bound oAt(float f) => new Bound { nIsSet = 1, fValue = f };
        }

        public delegate float Objective(float[] afValues);

        // 0 when the run completed (afValues then holds its result), 1 otherwise (unchanged).
        public static int nOptimize(Objective fnObjective, float[] afValues, int nAlgorithm, IntPtr pRecord)
        {
            Flat.ObjectiveCallback fnNative = oNative(fnObjective);
            int n = API.Call(() => Flat.Kv_Optimizer_Optimize(nAlgorithm, pRecord, fnNative, afValues, afValues.Length));
            GC.KeepAlive(fnNative);
            return n;
        }

        public static int nOptimizeBounded(Objective fnObjective, float[] afValues, Bound[] aBounds, int nAlgorithm,
                                           IntPtr pRecord)
        {
            Flat.ObjectiveCallback fnNative = oNative(fnObjective);
            int n = API.Call(() => Flat.Kv_Optimizer_Optimize_Bounded(nAlgorithm, pRecord, fnNative, afValues,
                                                                      afValues.Length, aBounds, aBounds.Length));
            GC.KeepAlive(fnNative);
            return n;
        }

        public static int nAnneal(Objective fnObjective, float[] afValues, SimulatedAnnealingParameters o) =>
            nWithRecord(o, p => nOptimize(fnObjective, afValues, nAlgorithmAnnealing, p));

        public static int nSPSA(Objective fnObjective, float[] afValues, SPSAParameters o) =>
            nWithRecord(o, p => nOptimize(fnObjective, afValues, nAlgorithmSPSA, p));

        // The record in unmanaged memory for the length of the call.
        public static int nWithRecord<T>(T oRecord, Func<IntPtr, int> fn) where T : struct
        {
            IntPtr p = Marshal.AllocHGlobal(Marshal.SizeOf<T>());
            try
            {
                Marshal.StructureToPtr(oRecord, p, false);
                return fn(p);
            }
            finally
            {
                Marshal.FreeHGlobal(p);
            }
        }

        private static Flat.ObjectiveCallback oNative(Objective fnObjective) => (pValues, nCount) =>
        {
            var af = new float[nCount];
            Marshal.Copy(pValues, af, 0, nCount);
            return fnObjective(af);
        };

        internal static partial class Flat
        {
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate float ObjectiveCallback(IntPtr pValues, int nCount);
        }
    }
}
