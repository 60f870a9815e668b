// The zipped volume texture of a density field: the largest 3D texture edge, the bits per
// density voxel (4, 5 or 8) and the halvings of the field pass to the engine unchanged.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class DensityTextureGenerator
    {
    }
}
