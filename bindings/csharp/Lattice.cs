// A beam lattice: nodes and beams, a drawing pen, single-node and single-beam access and
// queries. Edits go to this handle's instance only (copy-on-write). Index errors are
// reported and answer (0,0,0), 0, nNone for IDs and node indices, or true for the rounded
// flags.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class Lattice : Geometry
    {
        public const uint nNone = 0xFFFFFFFF;

        // Takes over a handle the engine gave.
        public Lattice(IntPtr pHandle) : base(pHandle) { }

        public void AddBeam(Vector3 vecStart, float fStartRadius, Vector3 vecEnd, float fEndRadius, bool bStartRounded = true,
                            bool bEndRounded = true) =>
            API.Call(() => Flat.Lattice_AddBeam(pHandle, vecStart, fStartRadius, vecEnd, fEndRadius, bStartRounded, bEndRounded));
    }
}
