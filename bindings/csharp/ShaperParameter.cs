// The description of one parameter or return of a shaper: read from a shaper instance, or
// made by the typed constructors below for a shaper the app registers
// (ShaperInterface.RegisterParameter and RegisterReturn take a share of it).

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public partial class ShaperParameter : Handle
    {
        public ShaperParameter(IntPtr pHandle) : base(pHandle)
        {
        }

        internal static partial class Flat
        {
            [DllImport("PlexaEngine")]
            [return: MarshalAs(UnmanagedType.U1)]
            internal static extern bool ShaperParameter__bIsObject(IntPtr pParameter);
        }
    }

    public sealed partial class AssemblyParameter : ShaperParameter
    {
    }

    public sealed partial class AxisParameter : ShaperParameter
    {
    }

    public sealed partial class BooleanToggleParameter : ShaperParameter
    {
    }

    public sealed partial class DensityParameter : ShaperParameter
    {
    }

    public sealed partial class FileParameter : ShaperParameter
    {
    }

    public sealed partial class FloatEditBoxParameter : ShaperParameter
    {
    }

    public sealed partial class FloatReturnParameter : ShaperParameter
    {
    }

    public sealed partial class FloatSliderParameter : ShaperParameter
    {
    }

    public sealed partial class FloatVector3Parameter : ShaperParameter
    {
    }

    public sealed partial class GeometryParameter : ShaperParameter
    {
    }

    public sealed partial class IntEditBoxParameter : ShaperParameter
    {
    }

    public sealed partial class IntReturnParameter : ShaperParameter
    {
    }

    public sealed partial class IntSliderParameter : ShaperParameter
    {
    }

    public sealed partial class IntVector3Parameter : ShaperParameter
    {
    }

    public sealed partial class LatticeParameter : ShaperParameter
    {
    }

    public sealed partial class MapParameter : ShaperParameter
    {
    }

    public sealed partial class OperandParameter : ShaperParameter
    {
    }

    public sealed partial class OrientedPointCloudParameter : ShaperParameter
    {
    }

    public sealed partial class SignedAxisParameter : ShaperParameter
    {
    }

    public sealed partial class StringEditBoxParameter : ShaperParameter
    {
    }

    public sealed partial class StringReturnParameter : ShaperParameter
    {
    }

    public sealed partial class VectorReturnParameter : ShaperParameter
    {
    }
}
