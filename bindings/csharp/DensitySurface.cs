// A region of a density field's surface, selected by boundaries (density fields, shared and
// cut to the base in place; geometry; UV maps), as a thin skin field or binary STL.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class DensitySurface : Handle
    {
        public DensitySurface(IntPtr pHandle) : base(pHandle) { }
    }
}
