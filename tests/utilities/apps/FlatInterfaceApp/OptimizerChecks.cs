// The optimiser run on a quadratic bowl from C#: records, bounds, algorithms and refusals.

using System;
using System.Runtime.InteropServices;
using System.Threading;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class OptimizerChecks
    {
        // Lowest at (1, -2), value 0.
        private static float fBowl(float[] af) => (af[0] - 1) * (af[0] - 1) + 2 * (af[1] + 2) * (af[1] + 2);

        public static void Run(Results o)
        {
            o.Case("record-sizes", () =>
            {
                Expect(72, Marshal.SizeOf<Optimizer.SimulatedAnnealingParameters>(), "annealing record");
                Expect(48, Marshal.SizeOf<Optimizer.SPSAParameters>(), "SPSA record");
                Expect(8, Marshal.SizeOf<Optimizer.Bound>(), "bound");
            });

            o.Case("bound-count-mismatch-keeps-values", () =>
            {
                float[] af = { 4, 3 };
                var aBounds = new[] { Optimizer.Bound.oAt(-10), Optimizer.Bound.oAt(10) };
                int nCalls = 0;
                API.ClearThreadError();
                int n = Optimizer.Flat.Kv_Optimizer_Optimize_Bounded(7, IntPtr.Zero, (p, c) => { ++nCalls; return 0; },
                                                                     af, af.Length, aBounds, aBounds.Length);
                Expect(1, n, "result");
                ExpectSequence(new float[] { 4, 3 }, af, "values");
                Expect(0, nCalls, "evaluations");
                ExpectTrue(API.strLastError().Contains("Optimization failed. Incompatible number of bounds!"), API.strLastError());
            });

            o.Case("algorithm-7-ignores-the-record", () =>
            {
                // A record that would stop annealing at once, given with algorithm 7: the run
                // is the one with the table's defaults.
                var oStopAtOnce = Optimizer.SimulatedAnnealingParameters.oDefaults();
                oStopAtOnce.nMaxIterations = 0;
                float[] afIgnored = { 4, 3 };
                Expect(0, Optimizer.nWithRecord(oStopAtOnce, p => Optimizer.nOptimize(fBowl, afIgnored, 7, p)), "algorithm 7");
                float[] afDefaults = { 4, 3 };
                Expect(0, Optimizer.nAnneal(fBowl, afDefaults, Optimizer.SimulatedAnnealingParameters.oDefaults()), "defaults");
                ExpectSequence(afDefaults, afIgnored, "algorithm 7 against the defaults record");
                float[] afStopped = { 4, 3 };
                Expect(0, Optimizer.nAnneal(fBowl, afStopped, oStopAtOnce), "no iterations");
                ExpectSequence(new float[] { 4, 3 }, afStopped, "no iterations keeps the start");
                ExpectTrue(fBowl(afDefaults) < 0.05f * fBowl(new float[] { 4, 3 }), $"defaults improve: {fBowl(afDefaults)}");
            });

            o.Case("spsa-close-to-the-minimum", () =>
            {
                float[] af = { 4, 3 };
                var oRecord = new Optimizer.SPSAParameters
                {
                    dAlpha = 0.602, dGamma = 0.101, dStepSize = 0.1, dEvaluationStepSize = 0.1, nMaxIterations = 1000,
                    dTolerance = 0
                };
                Expect(0, Optimizer.nSPSA(fBowl, af, oRecord));
                ExpectTrue(Math.Abs(af[0] - 1) < 0.05 && Math.Abs(af[1] + 2) < 0.05, $"minimum near (1, -2): ({af[0]}, {af[1]})");
            });

            o.Case("bounded-annealing-improves-within-bounds", () =>
            {
                // The bowl's lowest point lies outside the box [-5, 0.5] x [-1, 5]: the run
                // ends better than its start and inside the box (the penalty allows a sliver).
                float[] afStart = { -4, 4 };
                float[] af = (float[])afStart.Clone();
                var aBounds = new[]
                {
                    Optimizer.Bound.oAt(-5), Optimizer.Bound.oAt(0.5f), Optimizer.Bound.oAt(-1), Optimizer.Bound.oAt(5)
                };
                Expect(0, Optimizer.nWithRecord(Optimizer.SimulatedAnnealingParameters.oDefaults(),
                                                p => Optimizer.nOptimizeBounded(fBowl, af, aBounds, Optimizer.nAlgorithmAnnealing, p)));
                ExpectTrue(fBowl(af) < fBowl(afStart), $"improved: {fBowl(af)} from {fBowl(afStart)}");
                ExpectTrue(af[0] >= -5 - 1e-3 && af[0] <= 0.5 + 1e-3 && af[1] >= -1 - 1e-3 && af[1] <= 5 + 1e-3,
                           $"in bounds: ({af[0]}, {af[1]})");
                // The best point of the box is its corner (0.5, -1).
                ExpectTrue(Math.Abs(af[0] - 0.5) < 0.05 && Math.Abs(af[1] + 1) < 0.05, $"near (0.5, -1): ({af[0]}, {af[1]})");
                // An absent bound leaves its side free.
                float[] afFree = { -4, 4 };
                var aOpen = new[] { Optimizer.Bound.oNone(), Optimizer.Bound.oNone(), Optimizer.Bound.oAt(-1), Optimizer.Bound.oNone() };
                Expect(0, Optimizer.nOptimizeBounded(fBowl, afFree, aOpen, 7, IntPtr.Zero));
                ExpectTrue(Math.Abs(afFree[0] - 1) < 0.05 && Math.Abs(afFree[1] + 1) < 0.05, $"near (1, -1): ({afFree[0]}, {afFree[1]})");
            });

            o.Case("objective-on-the-calling-thread-one-at-a-time", () =>
            {
                int nCaller = Environment.CurrentManagedThreadId, nOther = 0, nInside = 0, nMostInside = 0;
                float[] af = { 4, 3 };
                Optimizer.Objective fn = a =>
                {
                    int nNow = Interlocked.Increment(ref nInside);
                    nMostInside = Math.Max(nMostInside, nNow);
                    if (Environment.CurrentManagedThreadId != nCaller)
                        ++nOther;
                    float f = fBowl(a);
                    Interlocked.Decrement(ref nInside);
                    return f;
                };
                Expect(0, Optimizer.nOptimize(fn, af, 7, IntPtr.Zero));
                Expect(0, nOther, "evaluations on other threads");
                Expect(1, nMostInside, "evaluations at once");
            });

            o.Case("missing-record-values-and-negative-count-refused", () =>
            {
                float[] af = { 4, 3 };
                int nCalls = 0;
                Optimizer.Flat.ObjectiveCallback fn = (p, c) => { ++nCalls; return 0; };
                foreach (int nAlgorithm in new[] { 0, 1 })
                {
                    API.ClearThreadError();
                    Expect(1, Optimizer.Flat.Kv_Optimizer_Optimize(nAlgorithm, IntPtr.Zero, fn, af, 2), $"no record for {nAlgorithm}");
                    Expect($"Kv_Optimizer_Optimize: no settings record given for algorithm {nAlgorithm}", API.strLastError());
                }
                API.ClearThreadError();
                Expect(1, Optimizer.Flat.Kv_Optimizer_Optimize(7, IntPtr.Zero, fn, null, 2), "no values");
                ExpectTrue(API.strLastError().Length > 0, "no values reported");
                Expect(1, Optimizer.Flat.Kv_Optimizer_Optimize(7, IntPtr.Zero, fn, af, -1), "negative count");
                Expect(1, Optimizer.Flat.Kv_Optimizer_Optimize_Bounded(7, IntPtr.Zero, fn, af, -1, null, -2), "negative count, bounded");
                Expect(1, Optimizer.Flat.Kv_Optimizer_Optimize(7, IntPtr.Zero, null, af, 2), "no objective");
                ExpectSequence(new float[] { 4, 3 }, af, "values");
                Expect(0, nCalls, "evaluations");
            });
        }
    }
}
