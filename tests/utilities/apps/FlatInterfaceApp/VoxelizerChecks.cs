// The implicit voxelizer from C#: a gyroid sheet's signed distance answered by a C# callback
// on the engine's threads, compared with the engine's own pattern generator for the same
// gyroid; the slot protocol's refusals; a cylinder voxelized layer by layer with progress.

using System;
using System.Collections.Concurrent;
using System.Diagnostics;
using System.Numerics;
using System.Threading;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class VoxelizerChecks
    {
        private const int nBatch = 4096;
        private static readonly float s_fK = (float)(2 * Math.PI / PatternChecks.fCell);
        // The gyroid's wall factor: the sheet's half thickness is this times the wall.
        private const float fWallFactor = 0.70710677f;

        // The sheet's signed distance (units, negative inside), as the pattern generator
        // estimates it: the function value over the wave number, less the half wall.
        // Raw density steps of half a voxel edge: the ramp spans one voxel diagonal (the edge
        // times the root of 3) to either side of 0x8000 in 32767.5 steps.
        private const int nHalfVoxel = 9459;

        private static IntegerBox oBlockBox() => new IntegerBox(new IntVector3(0, 0, 0), new IntVector3(40, 40, 40));

        private static float fGyroidDistance(Vector3 p)
        {
            float x = s_fK * p.X, y = s_fK * p.Y, z = s_fK * p.Z;
            float g = MathF.Sin(x) * MathF.Cos(y) + MathF.Sin(y) * MathF.Cos(z) + MathF.Cos(x) * MathF.Sin(z);
            return MathF.Abs(g) / s_fK - fWallFactor * PatternChecks.fWall;
        }

        // Answers every pending position of the slot with the function; true when the
        // protocol held (the caller records what went wrong: nothing may throw into the engine).
        private static void Answer(int iSlot, Func<Vector3, float> fnDistance, ref long nPositions, ConcurrentQueue<string> aProblems,
                                   bool bOverlongLastReturn = false)
        {
            var avec = new Vector3[nBatch];
            var af = new float[nBatch + 64];
            for (;;)
            {
                uint n = ImplicitVoxelizer.nGetWork(iSlot, avec, nBatch);
                if (n == 0)
                    return;
                for (int i = 0; i < n; ++i)
                    af[i] = fnDistance(avec[i]);
                Interlocked.Add(ref nPositions, n);
                // The last batch of the slot (fewer than asked for): a longer count than pending
                // stores only the pending ones.
                uint nReturn = bOverlongLastReturn && n < nBatch ? n + 64 : n;
                ImplicitVoxelizer.Flat.ImplicitVoxelizer_Return(iSlot, af, nReturn);
                if (nReturn != n && ImplicitVoxelizer.nGetWork(iSlot, avec, nBatch) != 0)
                    aProblems.Enqueue($"slot {iSlot}: work left after an over-long return");
            }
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

            o.Case("gyroid-from-a-csharp-callback", () =>
            {
                // A solid block of 40 voxels inside one brick: the voxelizer samples whole bricks.
                IntegerBox oBox = oBlockBox();
                using var oBase = new DensityField(oBox, oSize);
                oBase.AxisAlignedBox(oBox, DensityField.nUnion, false);
                var aProblems = new ConcurrentQueue<string>();
                var aThreads = new ConcurrentDictionary<int, bool>();
                var aSlots = new ConcurrentDictionary<int, bool>();
                long nPositions = 0;
                ImplicitVoxelizer.FWork fnWork = iSlot =>
                {
                    try
                    {
                        aThreads[Environment.CurrentManagedThreadId] = true;
                        aSlots[iSlot] = true;
                        Answer(iSlot, fGyroidDistance, ref nPositions, aProblems);
                    }
                    catch (Exception e)
                    {
                        aProblems.Enqueue(e.Message);
                    }
                };
                var oWatch = Stopwatch.StartNew();
                using DensityField oField = ImplicitVoxelizer.oVoxelize3D(fnWork, oBox, oSize);
                double dSeconds = oWatch.Elapsed.TotalSeconds;
                Expect("", string.Join("; ", aProblems), "protocol");
                Expect(true, oField.bIsObject(), "a field");
                o.Write($"info voxelizer csharp positions {nPositions} seconds {dSeconds:F3} rate {nPositions / Math.Max(dSeconds, 1e-9):F0} per second " +
                        $"threads {aThreads.Count} slots {aSlots.Count}");

                // Inside the block (away from its faces, where the pattern is cut to the block)
                // the solid counts agree within the voxels the surface passes through.
                using DensityField oPattern = PatternChecks.oGyroid(oBase);
                var oInner = new IntegerBox(new IntVector3(oBox.vecMin.x + 3, oBox.vecMin.y + 3, oBox.vecMin.z + 3),
                                            new IntVector3(oBox.vecMax.x - 3, oBox.vecMax.y - 3, oBox.vecMax.z - 3));
                long nEngine = PatternTestSupport.nSolidIn(oPattern, oInner, 0x8000 - nHalfVoxel, 0x8000 + nHalfVoxel, out long nBand);
                long nCallback = PatternTestSupport.nSolidIn(oField, oInner, 0, 0, out _);
                o.Write($"info voxelizer gyroid engine {nEngine} callback {nCallback} surface band {nBand}");
                ExpectTrue(nEngine > 1000, $"a pattern: {nEngine}");
                ExpectTrue(Math.Abs(nCallback - nEngine) <= nBand, $"solid voxels {nCallback} against {nEngine}, surface band {nBand}");
            });

            o.Case("slot-protocol-refusals", () =>
            {
                IntegerBox oBox = oBlockBox();
                using DensityField oPlain = ImplicitVoxelizer.oVoxelize3D(iSlot =>
                {
                    long n = 0;
                    Answer(iSlot, fGyroidDistance, ref n, new ConcurrentQueue<string>());
                }, oBox, oSize);

                var aProblems = new ConcurrentQueue<string>();
                long nPositions = 0;
                int nChecked = 0;
                ImplicitVoxelizer.FWork fnWork = iSlot =>
                {
                    try
                    {
                        var avec = new Vector3[8];
                        if (Interlocked.Exchange(ref nChecked, 1) == 0)
                        {
                            API.ClearThreadError();
                            if (ImplicitVoxelizer.Flat.ImplicitVoxelizer_nGetWork(iSlot, avec, 0) != 0)
                                aProblems.Enqueue("capacity 0 gave work");
                            if (ImplicitVoxelizer.Flat.ImplicitVoxelizer_nGetWork(iSlot, IntPtr.Zero, 8) != 0 ||
                                API.strLastError() != "ImplicitVoxelizer_nGetWork: no buffer given")
                                aProblems.Enqueue("null buffer: " + API.strLastError());
                            API.ClearThreadError();
                            if (ImplicitVoxelizer.Flat.ImplicitVoxelizer_nGetWork(100000, avec, 8) != 0 ||
                                API.strLastError() != "ImplicitVoxelizer: Invalid work slot 100000")
                                aProblems.Enqueue("slot out of range: " + API.strLastError());
                            API.ClearThreadError();
                            ImplicitVoxelizer.Flat.ImplicitVoxelizer_Return(iSlot, IntPtr.Zero, 8);
                            if (API.strLastError() != "ImplicitVoxelizer_Return: no distances given")
                                aProblems.Enqueue("null distances: " + API.strLastError());
                            API.ClearThreadError();
                            ImplicitVoxelizer.Flat.ImplicitVoxelizer_Return(-1, new float[8], 8);
                            if (API.strLastError() != "ImplicitVoxelizer: Invalid work slot -1")
                                aProblems.Enqueue("negative slot: " + API.strLastError());
                            // The errors were expected: the voxelization itself reports none.
                            API.ClearThreadError();
                        }
                        Answer(iSlot, fGyroidDistance, ref nPositions, aProblems, true);
                    }
                    catch (Exception e)
                    {
                        aProblems.Enqueue(e.Message);
                    }
                };
                using DensityField oField = ImplicitVoxelizer.oVoxelize3D(fnWork, oBox, oSize);
                Expect("", string.Join("; ", aProblems), "protocol");
                Expect(0L, PatternTestSupport.nMismatches(oPlain, oField, out _), "over-long returns store nothing extra");
                // Outside a voxelization there is no work.
                API.ClearThreadError();
                Expect(0u, ImplicitVoxelizer.Flat.ImplicitVoxelizer_nGetWork(0, new Vector3[4], 4), "no voxelization running");
            });

            o.Case("two-voxelizations-at-once", () =>
            {
                // Two app threads voxelize different functions at the same time: the second
                // waits for the first, so each gets the field it would get alone.
                IntegerBox oBox = oBlockBox();
                Func<Vector3, float> fnBall = p => (p - new Vector3(10, 10, 10)).Length() - 7;
                DensityField oVoxelize(Func<Vector3, float> fn, ConcurrentQueue<string> aProblems) =>
                    ImplicitVoxelizer.oVoxelize3D(iSlot =>
                    {
                        try
                        {
                            long n = 0;
                            Answer(iSlot, fn, ref n, aProblems);
                        }
                        catch (Exception e)
                        {
                            aProblems.Enqueue(e.Message);
                        }
                    }, oBox, oSize);
                var aProblems = new ConcurrentQueue<string>();
                using DensityField oGyroidAlone = oVoxelize(fGyroidDistance, aProblems);
                using DensityField oBallAlone = oVoxelize(fnBall, aProblems);
                DensityField oGyroid = null, oBall = null;
                var oA = new Thread(() => oGyroid = oVoxelize(fGyroidDistance, aProblems));
                var oB = new Thread(() => oBall = oVoxelize(fnBall, aProblems));
                oA.Start();
                oB.Start();
                oA.Join();
                oB.Join();
                using (oGyroid)
                using (oBall)
                {
                    Expect("", string.Join("; ", aProblems), "protocol");
                    Expect(0L, PatternTestSupport.nMismatches(oGyroidAlone, oGyroid, out _), "the gyroid");
                    Expect(0L, PatternTestSupport.nMismatches(oBallAlone, oBall, out _), "the ball");
                    ExpectTrue(PatternTestSupport.nSolid(oBall) > 0, "a ball");
                }
            });

            o.Case("cylinder-layer-by-layer-with-progress", () =>
            {
                // Radius 6 from z = 2 to 8 units; the field's window is whole bricks about the box.
                const float fRadius = 6, fBottom = 2, fTop = 8;
                var oBox = new IntegerBox(new IntVector3(-16, -16, 0), new IntVector3(16, 16, 20));
                var aProgress = new ConcurrentQueue<float>();
                var aProblems = new ConcurrentQueue<string>();
                long nPositions = 0;
                using DensityField oField = ImplicitVoxelizer.oVoxelizeSlices(iSlot =>
                {
                    try
                    {
                        Answer(iSlot, p => p.Z < fBottom || p.Z > fTop ? 1001.0f : MathF.Sqrt(p.X * p.X + p.Y * p.Y) - fRadius,
                               ref nPositions, aProblems);
                    }
                    catch (Exception e)
                    {
                        aProblems.Enqueue(e.Message);
                    }
                }, f => aProgress.Enqueue(f), oBox, oSize);
                Expect("", string.Join("; ", aProblems), "protocol");
                ExpectTrue(aProgress.Count > 0, "progress reported");
                long nSolid = PatternTestSupport.nSolid(oField, 0x8000 - nHalfVoxel, 0x8000 + nHalfVoxel, out long nBand);
                double dExact = Math.PI * fRadius * fRadius * (fTop - fBottom) * Math.Pow(PatternChecks.fVoxelsPerUnit, 3);
                o.Write($"info voxelizer cylinder {nSolid} exact {dExact:F0} band {nBand} progress reports {aProgress.Count}");
                ExpectTrue(Math.Abs(nSolid - dExact) <= nBand, $"solid voxels {nSolid} against {dExact:F0} (band {nBand})");
            });
        }
    }
}
