// A coupling of two domains (by their ids) along an interface surface, for a list of fields.

using System;
using System.Runtime.InteropServices;

namespace Kv
{
    public sealed class SimulationCoupling : Handle
    {
        public SimulationCoupling(IntPtr pHandle) : base(pHandle) { }
        public SimulationCoupling() : base(API.CallHandle(() => Flat.SimulationCoupling_SimulationCoupling())) { }

        public void ResetDefaultCoupling() => API.Call(() => Flat.SimulationCoupling_ResetDefaultCoupling(pHandle));
        public void SetDomains(string strFirst, string strSecond) => API.Call(() => Flat.SimulationCoupling_SetDomains(pHandle, strFirst, strSecond));
        public void SetFirstDomain(string strId) => API.Call(() => Flat.SimulationCoupling_SetFirstDomain(pHandle, strId));
        public void SetSecondDomain(string strId) => API.Call(() => Flat.SimulationCoupling_SetSecondDomain(pHandle, strId));
        public string strGetFirstDomain() => API.Call(() => Flat.SimulationCoupling_strGetFirstDomain(pHandle));
        public string strGetSecondDomain() => API.Call(() => Flat.SimulationCoupling_strGetSecondDomain(pHandle));
        public void SetCouplingSurface(string strPath) => API.Call(() => Flat.SimulationCoupling_SetCouplingSurface(pHandle, strPath));
        public string strGetCouplingSurface() => API.Call(() => Flat.SimulationCoupling_strGetCouplingSurface(pHandle));
        public int iAddCouplingField(int iField) => API.Call(() => Flat.SimulationCoupling_iAddCouplingField(pHandle, iField));
        public int iGetCouplingField(int iIndex) => API.Call(() => Flat.SimulationCoupling_iGetCouplingField(pHandle, iIndex));
        public int iGetNumberOfCouplingFields() => API.Call(() => Flat.SimulationCoupling_iGetNumberOfCouplingFields(pHandle));
        // The whole list; each value keeps its lowest byte.
        public void SetCouplingFields(int[] aiFields) =>
            API.Call(() => Flat.SimulationCoupling_SetCouplingFields(pHandle, aiFields, (uint)aiFields.Length));

        internal static class Flat
        {
            [DllImport("PlexaEngine")] internal static extern IntPtr SimulationCoupling_SimulationCoupling();
            [DllImport("PlexaEngine")] internal static extern void SimulationCoupling_ResetDefaultCoupling(IntPtr p);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationCoupling_SetDomains(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strFirst,
                                                                      [MarshalAs(UnmanagedType.LPUTF8Str)] string strSecond);
            [DllImport("PlexaEngine")] internal static extern void SimulationCoupling_SetFirstDomain(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strId);
            [DllImport("PlexaEngine")] internal static extern void SimulationCoupling_SetSecondDomain(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strId);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.LPUTF8Str)] internal static extern string SimulationCoupling_strGetFirstDomain(IntPtr p);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.LPUTF8Str)] internal static extern string SimulationCoupling_strGetSecondDomain(IntPtr p);
            [DllImport("PlexaEngine")]
            internal static extern void SimulationCoupling_SetCouplingSurface(IntPtr p, [MarshalAs(UnmanagedType.LPUTF8Str)] string strPath);
            [DllImport("PlexaEngine")] [return: MarshalAs(UnmanagedType.LPUTF8Str)] internal static extern string SimulationCoupling_strGetCouplingSurface(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern int SimulationCoupling_iAddCouplingField(IntPtr p, int iField);
            [DllImport("PlexaEngine")] internal static extern int SimulationCoupling_iGetCouplingField(IntPtr p, int iIndex);
            [DllImport("PlexaEngine")] internal static extern int SimulationCoupling_iGetNumberOfCouplingFields(IntPtr p);
            [DllImport("PlexaEngine")] internal static extern void SimulationCoupling_SetCouplingFields(IntPtr p, int[] aiFields, uint nCount);
        }
    }
}
