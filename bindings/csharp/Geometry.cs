// The geometry and operand handles: densities, assemblies, lattices, point clouds, geometry
// of any placed kind, UV maps and operands are one kind of handle in the engine, so any of
// them goes where another is taken (the engine checks the object's class). A Geometry reads
// the placement of whatever placed geometry it holds; the kinds have their own files.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public class Operand : Handle
    {
        public Operand(IntPtr pHandle) : base(pHandle) { }
    }

    public partial class Geometry : Operand
    {
        public Geometry(IntPtr pHandle) : base(pHandle) { }
    }
}
