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

            // The typed constructors of the classes below.
            [DllImport("PlexaEngine")]
            internal static extern IntPtr AssemblyParameter_AssemblyParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr AxisParameter_AxisParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.LPUTF8Str)] string strDefault);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr BooleanToggleParameter_BooleanToggleParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.U1)] bool bDefault);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr DensityParameter_DensityParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr FileParameter_FileParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.LPUTF8Str)] string strDefault,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strDialogCaption, [MarshalAs(UnmanagedType.LPUTF8Str)] string strDialogFilter);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr FloatEditBoxParameter_FloatEditBoxParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, float fDefault, int nPrecision, [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr FloatReturnParameter_FloatReturnParameter();
            [DllImport("PlexaEngine")]
            internal static extern IntPtr FloatSliderParameter_FloatSliderParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, float fDefault, float fMin, float fMax, int nPrecision,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr FloatVector3Parameter_FloatVector3Parameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit, Vector3 vecDefault);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr GeometryParameter_GeometryParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr IntEditBoxParameter_IntEditBoxParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, int nDefault, [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr IntReturnParameter_IntReturnParameter();
            [DllImport("PlexaEngine")]
            internal static extern IntPtr IntSliderParameter_IntSliderParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, int nDefault, int nMin, int nMax, [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr IntVector3Parameter_IntVector3Parameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit, IntVector3 vecDefault);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr LatticeParameter_LatticeParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr MapParameter_MapParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OperandParameter_OperandParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr OrientedPointCloudParameter_OrientedPointCloudParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr SignedAxisParameter_SignedAxisParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.LPUTF8Str)] string strDefault);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr StringEditBoxParameter_StringEditBoxParameter([MarshalAs(UnmanagedType.LPUTF8Str)] string strName,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strText, [MarshalAs(UnmanagedType.LPUTF8Str)] string strDefault,
                [MarshalAs(UnmanagedType.LPUTF8Str)] string strUnit, [MarshalAs(UnmanagedType.U1)] bool bOptional);
            [DllImport("PlexaEngine")]
            internal static extern IntPtr StringReturnParameter_StringReturnParameter();
            [DllImport("PlexaEngine")]
            internal static extern IntPtr VectorReturnParameter_VectorReturnParameter();
        }
    }

    public sealed class AssemblyParameter : ShaperParameter
    {
        public AssemblyParameter(string strName) : base(API.CallHandle(() => Flat.AssemblyParameter_AssemblyParameter(strName))) { }
    }

    public sealed class AxisParameter : ShaperParameter
    {
        public AxisParameter(string strName, string strText, string strDefault)
            : base(API.CallHandle(() => Flat.AxisParameter_AxisParameter(strName, strText, strDefault))) { }
    }

    public sealed class BooleanToggleParameter : ShaperParameter
    {
        public BooleanToggleParameter(string strName, string strText, bool bDefault)
            : base(API.CallHandle(() => Flat.BooleanToggleParameter_BooleanToggleParameter(strName, strText, bDefault))) { }
    }

    public sealed class DensityParameter : ShaperParameter
    {
        public DensityParameter(string strName) : base(API.CallHandle(() => Flat.DensityParameter_DensityParameter(strName))) { }
    }

    public sealed class FileParameter : ShaperParameter
    {
        public FileParameter(string strName, string strText, string strDefault, string strDialogCaption, string strDialogFilter)
            : base(API.CallHandle(() => Flat.FileParameter_FileParameter(strName, strText, strDefault, strDialogCaption, strDialogFilter))) { }
    }

    public sealed class FloatEditBoxParameter : ShaperParameter
    {
        public FloatEditBoxParameter(string strName, string strText, float fDefault, int nPrecision, string strUnit)
            : base(API.CallHandle(() => Flat.FloatEditBoxParameter_FloatEditBoxParameter(strName, strText, fDefault, nPrecision, strUnit))) { }
    }

    public sealed class FloatReturnParameter : ShaperParameter
    {
        public FloatReturnParameter() : base(API.CallHandle(() => Flat.FloatReturnParameter_FloatReturnParameter())) { }
    }

    public sealed class FloatSliderParameter : ShaperParameter
    {
        public FloatSliderParameter(string strName, string strText, float fDefault, float fMin, float fMax, int nPrecision, string strUnit)
            : base(API.CallHandle(() => Flat.FloatSliderParameter_FloatSliderParameter(strName, strText, fDefault, fMin, fMax, nPrecision, strUnit))) { }
    }

    public sealed class FloatVector3Parameter : ShaperParameter
    {
        public FloatVector3Parameter(string strName, string strText, string strUnit, Vector3 vecDefault)
            : base(API.CallHandle(() => Flat.FloatVector3Parameter_FloatVector3Parameter(strName, strText, strUnit, vecDefault))) { }
    }

    public sealed class GeometryParameter : ShaperParameter
    {
        public GeometryParameter(string strName) : base(API.CallHandle(() => Flat.GeometryParameter_GeometryParameter(strName))) { }
    }

    public sealed class IntEditBoxParameter : ShaperParameter
    {
        public IntEditBoxParameter(string strName, string strText, int nDefault, string strUnit)
            : base(API.CallHandle(() => Flat.IntEditBoxParameter_IntEditBoxParameter(strName, strText, nDefault, strUnit))) { }
    }

    public sealed class IntReturnParameter : ShaperParameter
    {
        public IntReturnParameter() : base(API.CallHandle(() => Flat.IntReturnParameter_IntReturnParameter())) { }
    }

    public sealed class IntSliderParameter : ShaperParameter
    {
        public IntSliderParameter(string strName, string strText, int nDefault, int nMin, int nMax, string strUnit)
            : base(API.CallHandle(() => Flat.IntSliderParameter_IntSliderParameter(strName, strText, nDefault, nMin, nMax, strUnit))) { }
    }

    public sealed class IntVector3Parameter : ShaperParameter
    {
        public IntVector3Parameter(string strName, string strText, string strUnit, IntVector3 vecDefault)
            : base(API.CallHandle(() => Flat.IntVector3Parameter_IntVector3Parameter(strName, strText, strUnit, vecDefault))) { }
    }

    public sealed class LatticeParameter : ShaperParameter
    {
        public LatticeParameter(string strName) : base(API.CallHandle(() => Flat.LatticeParameter_LatticeParameter(strName))) { }
    }

    public sealed class MapParameter : ShaperParameter
    {
        public MapParameter(string strName) : base(API.CallHandle(() => Flat.MapParameter_MapParameter(strName))) { }
    }

    public sealed class OperandParameter : ShaperParameter
    {
        public OperandParameter(string strName) : base(API.CallHandle(() => Flat.OperandParameter_OperandParameter(strName))) { }
    }

    public sealed class OrientedPointCloudParameter : ShaperParameter
    {
        public OrientedPointCloudParameter(string strName)
            : base(API.CallHandle(() => Flat.OrientedPointCloudParameter_OrientedPointCloudParameter(strName))) { }
    }

    public sealed class SignedAxisParameter : ShaperParameter
    {
        public SignedAxisParameter(string strName, string strText, string strDefault)
            : base(API.CallHandle(() => Flat.SignedAxisParameter_SignedAxisParameter(strName, strText, strDefault))) { }
    }

    public sealed class StringEditBoxParameter : ShaperParameter
    {
        public StringEditBoxParameter(string strName, string strText, string strDefault, string strUnit, bool bOptional)
            : base(API.CallHandle(() => Flat.StringEditBoxParameter_StringEditBoxParameter(strName, strText, strDefault, strUnit, bOptional))) { }
    }

    public sealed class StringReturnParameter : ShaperParameter
    {
        public StringReturnParameter() : base(API.CallHandle(() => Flat.StringReturnParameter_StringReturnParameter())) { }
    }

    public sealed class VectorReturnParameter : ShaperParameter
    {
        public VectorReturnParameter() : base(API.CallHandle(() => Flat.VectorReturnParameter_VectorReturnParameter())) { }
    }
}
