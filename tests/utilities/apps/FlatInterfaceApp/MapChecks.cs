// UV maps from C#: the setters' rules, failed constructions, and a map made from a PNG that
// the test writes with an independent writer (work/map.png: 8 x 4 grey pixels, pixel (i, j)
// from the top-left holding 16 i + 40 j + 5), prepared and looked up at its pixel centres.

using System;
using System.IO;
using System.Numerics;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class MapChecks
    {
        public const int nMapWidth = 8, nMapHeight = 4;
        public static int nMapPixel(int i, int j) => 16 * i + 40 * j + 5;

        private static UVMap oGreyMap()
        {
            using var oImage = new Image(16, 8, Image.nFormatGrayscale8, "#808080");
            return new UVMap(oImage, "luma", false, 0.0f);
        }

        public static void Run(Results o)
        {
            o.Case("background-clamped-and-rounded", () =>
            {
                using UVMap oMap = oGreyMap();
                foreach ((float fLevel, float fStored) in new[] { (2.0f, 1.0f), (-1.0f, 0.0f), (0.5f, 32768.0f / 65535.0f), (1.0f, 1.0f) })
                {
                    oMap.SetBackgroundValue(fLevel);
                    Expect(fStored, oMap.fBackgroundValue(), $"level {fLevel}");
                }
            });

            o.Case("feather-sides-keep-the-largest-width", () =>
            {
                using UVMap oMap = oGreyMap();
                oMap.SetEdgeFeatherPerSide(1, 3, 0, 2);
                Expect(11, oMap.iEdgeFeatherSides(), "sides 1, 2 and 4 set");
                oMap.SetEdgeFeatherSides(5);
                Expect(5, oMap.iEdgeFeatherSides(), "sides of mask 5");
                Expect(3.0f, oMap.fEdgeFeather(), "width");
                // The other sides, chosen next, carry the same width.
                oMap.SetEdgeFeatherSides(10);
                Expect(10, oMap.iEdgeFeatherSides(), "sides of mask 10");
                Expect(3.0f, oMap.fEdgeFeather(), "width kept");
                oMap.SetEdgeFeather(0.5f);
                Expect(15, oMap.iEdgeFeatherSides(), "all sides");
            });

            o.Case("slice-before-preparation-empty", () =>
            {
                using UVMap oMap = oGreyMap();
                using DensitySlice oSlice = oMap.oSlice();
                Expect(false, oSlice.bIsObject(), "no prepared slice");
                using var oSize = new VoxelSize(1.0f);
                oMap.Prepare(oSize);
                using DensitySlice oPrepared = oMap.oSlice();
                Expect(true, oPrepared.bIsObject(), "prepared slice");
            });

            o.Case("failed-construction-holds-no-map", () =>
            {
                string strMissing = Path.Combine(Results.strWorkFolder(), "missing.png");
                API.ClearThreadError();
                using (var oMap = new UVMap(UVMap.Flat.UVMap_UVMap2(strMissing, "auto", false, 0)))
                {
                    Expect(true, oMap.pHandle != IntPtr.Zero, "a handle");
                    Expect(false, oMap.bIsObject(), "no map");
                    Expect("OpenImageFile: Error reading or decoding image file: " + strMissing, API.strLastError());
                }
                using var oImage = new Image(4, 4, Image.nFormatGrayscale8, "#ffffff");
                API.ClearThreadError();
                using (var oMap = new UVMap(UVMap.Flat.UVMap_UVMap(oImage.pHandle, "purple", false, 0)))
                {
                    Expect(false, oMap.bIsObject(), "unknown channel");
                    Expect("poFromImage: Unknown source channel: purple", API.strLastError());
                }
                API.ClearThreadError();
                using (var oMap = new UVMap(UVMap.Flat.UVMap_UVMap(IntPtr.Zero, "auto", false, 0)))
                {
                    Expect(false, oMap.bIsObject(), "no image");
                    Expect("poFromImage: Source image is invalid", API.strLastError());
                }
                // A handle without a map is refused by every export, with the neutral answer.
                using (var oEmpty = new UVMap(UVMap.Flat.UVMap_UVMap(IntPtr.Zero, "auto", false, 0)))
                {
                    API.ClearThreadError();
                    Expect(0.0f, UVMap.Flat.UVMap_fRotation(oEmpty.pHandle), "neutral value");
                    Expect("UVMap_fRotation: invalid handle", API.strLastError());
                    Expect(IntPtr.Zero, UVMap.Flat.UVMap_vecSize(oEmpty.pHandle), "no size pointer");
                }
            });

            o.Case("setters-store-as-given", () =>
            {
                using UVMap oMap = oGreyMap();
                oMap.SetOrigin(new Vector3(1, 2, 3), true);
                oMap.SetDirection(new Vector3(0, 0, -2));
                oMap.SetUpVector(new Vector3(0, 3, 0));
                oMap.SetRotation(30);
                oMap.SetRepeat(true, false);
                oMap.SetMirror(false, true);
                oMap.SetInvert(true);
                oMap.SetSourceChannel(UVMap.nChannelGreen);
                oMap.SetBlurRadius(1.5f);
                oMap.SetObjectFeather(2.5f);
                oMap.SetSize(new Vector2(40, 0.5f), false, true);
                Expect(new Vector3(1, 2, 3), oMap.vecOrigin(), "origin");
                Expect(true, oMap.bAbsoluteOrigin(), "absolute");
                Expect(new Vector3(0, 0, -2), oMap.vecDirection(), "direction, not normalised");
                Expect(new Vector3(0, 3, 0), oMap.vecUp(), "up, not normalised");
                Expect(30.0f, oMap.fRotation(), "rotation");
                Expect((true, false), (oMap.bRepeatU(), oMap.bRepeatV()), "repeat");
                Expect((false, true), (oMap.bMirroredHorizontally(), oMap.bMirroredVertically()), "mirror");
                Expect(true, oMap.bInvert(), "invert");
                Expect(UVMap.nChannelGreen, oMap.eSourceChannel(), "channel");
                Expect(1.5f, oMap.fBlurRadius(), "blur");
                Expect(2.5f, oMap.fObjectFeather(), "object feather");
                Expect(new Vector2(40, 0.5f), oMap.vecSize(), "size");
                Expect((false, true), (oMap.bWidthPercent(), oMap.bHeightPercent()), "percent flags");
                API.ClearThreadError();
                UVMap.Flat.UVMap_SetSourceChannel(oMap.pHandle, 6);
                Expect("UVMap_SetSourceChannel: unknown channel 6", API.strLastError());
                Expect(UVMap.nChannelGreen, oMap.eSourceChannel(), "channel kept");
                using Image oCopy = oMap.oGetImage();
                Expect(16, oCopy.iWidth(), "image copy");
            });

            o.Case("png-prepared-and-looked-up", () =>
            {
                string strPath = Path.Combine(Results.strWorkFolder(), "map.png");
                using var oMap = new UVMap(strPath, "luma", false, 0.0f);
                using var oSize = new VoxelSize(1.0f);
                Expect(true, oMap.FitToNativeSize(oSize), "fitted");
                oMap.Prepare(oSize);
                IntegerRect rc = oMap.rcEffectiveROI();
                Expect((nMapWidth, nMapHeight), (rc.vecMax.x - rc.vecMin.x, rc.vecMax.y - rc.vecMin.y), "region of the image");
                // UV (0, 0) is the bottom-left corner: pixel (i, j) from the top has its centre
                // at ((i + 0.5) / w, 1 - (j + 0.5) / h).
                for (int j = 0; j < nMapHeight; ++j)
                    for (int i = 0; i < nMapWidth; ++i)
                    {
                        var vecUV = new Vector2((i + 0.5f) / nMapWidth, 1 - (j + 0.5f) / nMapHeight);
                        ushort usExpected = (ushort)(nMapPixel(i, j) * 257);
                        Expect(usExpected, oMap.usUVLookUp(vecUV), $"pixel ({i}, {j})");
                        Expect((float)(usExpected / 65535.0), oMap.fUVLookUp(vecUV), $"pixel ({i}, {j}) as a fraction");
                    }
                // Between two pixel centres of a row: the mean of both.
                ushort usMid = oMap.usUVLookUp(new Vector2(1.0f / nMapWidth, 1 - 0.5f / nMapHeight));
                ExpectTrue(Math.Abs(usMid - (nMapPixel(0, 0) + nMapPixel(1, 0)) * 257 / 2) <= 1, $"between pixels: {usMid}");
                // Looked up in space: the same value as at some pixel of the image, and the
                // float lookup its fraction.
                Vector3 vecAt = new Vector3(0.2f, -0.3f, 0);
                ushort usWorld = oMap.usLookUp(vecAt);
                Expect((float)(usWorld / 65535.0), oMap.fLookUp(vecAt), "world lookup as a fraction");
                ExpectTrue(usWorld >= nMapPixel(0, 0) * 257 && usWorld <= nMapPixel(7, 3) * 257, $"world lookup {usWorld} in the image's range");
            });

            o.Case("fit-to-object-two-names-one-body", () =>
            {
                using DensityField oCube = CreateCube.Run(new Vector3(10, 20, 30));
                using UVMap oA = oGreyMap();
                using UVMap oB = oGreyMap();
                oA.FitToObject(oCube);
                API.Call(() => UVMap.Flat.UVMap_FitToObject2(oB.pHandle, oCube.pHandle));
                Expect(oA.vecAbsoluteOrigin(), oB.vecAbsoluteOrigin(), "origin");
                Expect(oA.vecEffectiveDirection(), oB.vecEffectiveDirection(), "direction");
                Expect(oA.vecEffectiveUp(), oB.vecEffectiveUp(), "up");
            });
        }
    }
}
