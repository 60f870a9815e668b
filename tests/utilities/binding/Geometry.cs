// The geometry and operand handles: densities, assemblies, lattices, point clouds, geometry
// of any placed kind, UV maps and operands are one kind of handle in the engine, so any of
// them goes where another is taken (the engine checks the object's class). Their own
// families grow these classes; what the shaper families need is here.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public class Operand : Handle
    {
        public Operand(IntPtr pHandle) : base(pHandle) { }
    }

    public class Geometry : Operand
    {
        public Geometry(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class Assembly : Geometry
    {
        public Assembly(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class Lattice : Geometry
    {
        public Lattice(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class OrientedPointCloud : Geometry
    {
        public OrientedPointCloud(IntPtr pHandle) : base(pHandle) { }
    }

    public sealed class UVMap : Operand
    {
        public UVMap(IntPtr pHandle) : base(pHandle) { }
    }
}
