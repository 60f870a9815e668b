// The main window: title and dropped files.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public static partial class MainWindow
    {
    }
}
