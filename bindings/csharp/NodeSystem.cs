// The recipe node editor built into three elements of the app's UI.
// Generated once from the engine's declarations, then kept by hand.

using System;
using System.Numerics;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed partial class NodeSystem : Handle
    {
        // Takes over a handle the engine gave.
        public NodeSystem(IntPtr pHandle) : base(pHandle)
        {
        }
    }
}
