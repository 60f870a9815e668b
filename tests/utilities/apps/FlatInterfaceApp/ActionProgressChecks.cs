// A progress object made by C++ (an engine operation hands such handles to apps).

using System;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class ActionProgressChecks
    {
        public static void Run(Results o)
        {
            TestSupport.Touch();
            o.Case("abort-action", () =>
            {
                using var oGoing = new ActionProgress(TestSupport.FlatTest_pActionProgress(false));
                using var oAborted = new ActionProgress(TestSupport.FlatTest_pActionProgress(true));
                Expect(true, ActionProgress.Flat.ActionProgress__bIsObject(oGoing.pHandle));
                Expect(false, oGoing.bAbortAction());
                Expect(true, oAborted.bAbortAction());
            });

            o.Case("another-kind-of-handle-refused", () =>
            {
                using var oImage = new Image(1, 1, Image.nFormatARGB32, "white");
                API.ClearThreadError();
                Expect(false, ActionProgress.Flat.ActionProgress_bAbortAction(oImage.pHandle));
                Expect("ActionProgress_bAbortAction: invalid handle", API.strLastError());
                Expect(false, ActionProgress.Flat.ActionProgress_bAbortAction(IntPtr.Zero));
                ExpectAPIException(() => new ActionProgress(IntPtr.Zero).bAbortAction(), "ActionProgress_bAbortAction: invalid handle");
            });
        }
    }
}
