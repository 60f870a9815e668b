// The menu bar the app's UI XML built: rename, show and hide by name.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class MenuBar
    {
    }
}
