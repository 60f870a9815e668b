// The one project: its recipe, properties, material overrides, resolution, previews, the
// returns of a running app shaper, the recipe thread and the asset reference counts; and
// the handles of its current printer and material.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class Project
    {
        public static void PurgeTemporaryRecipe() => API.Call(() => Flat.Project_PurgeTemporaryRecipe());

        internal static partial class Flat
        {
            private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;
            private const UnmanagedType Byte = UnmanagedType.U1;
        }
    }

    // The printer a Project.oPrinter handle shares: it stays the same printer after the
    // project changed to another.
    public sealed partial class Printer : Handle
    {
        public Printer(IntPtr pHandle) : base(pHandle) { }

        internal static partial class Flat
        {
            private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;
        }
    }

    public sealed partial class Material : Handle
    {
        public Material(IntPtr pHandle) : base(pHandle) { }

        internal static partial class Flat
        {
            private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;
        }
    }
}
