// Raster images. The saved PNG is read back by the test with an independent reader; its
// pixels follow PatternColor.

using System;
using System.IO;
using Kv;
using static Korvane.Results;

namespace Korvane
{
    internal static class ImageChecks
    {
        // The pattern of the saved image; the test reads the file back against the same rule.
        public const int iPatternWidth = 5, iPatternHeight = 3;
        public static (int, int, int) PatternColor(int x, int y) => (x * 60, y * 120, 30 + 10 * x + y);

        public static void Run(Results o)
        {
            TestSupport.Touch();
            string strWork = Results.strWorkFolder();

            o.Case("gray-of-white-and-red", () =>
            {
                using var oImage = new Image(2, 1, Image.nFormatARGB32, "white");
                oImage.SetColor(1, 0, 255, 0, 0);
                Expect(255, oImage.byGray(0, 0), "white");
                Expect(87, oImage.byGray(1, 0), "red");
                // A greyscale conversion computes the same weights.
                oImage.ConvertTo(Image.nFormatGrayscale8);
                Expect(87, oImage.byRed(1, 0), "red as grey");
            });

            o.Case("padding-zero-is-a-same-size-copy", () =>
            {
                using var oImage = oPattern();
                using var oPadded = oImage.oAddPadding(0, 0, 0, 0, "black");
                Expect((iPatternWidth, iPatternHeight), (oPadded.iWidth(), oPadded.iHeight()));
                ExpectPattern(oPadded, 0, 0);
                // A copy: changing it leaves the source.
                oPadded.SetColor(0, 0, "#ffffff");
                Expect(PatternColor(0, 0), Rgb(oImage, 0, 0));
            });

            o.Case("padding", () =>
            {
                using var oImage = oPattern();
                using var oPadded = oImage.oAddPadding(1, 2, 3, 4, "#00ff00");
                Expect((1 + iPatternWidth + 3, 2 + iPatternHeight + 4), (oPadded.iWidth(), oPadded.iHeight()));
                ExpectPattern(oPadded, 1, 2);
                foreach (var (x, y) in new[] { (0, 0), (0, 2), (1 + iPatternWidth, 2), (8, 8), (1, 1) })
                    Expect("#00ff00", oPadded.strColor(x, y), $"({x}, {y})");
            });

            o.Case("copy-and-mirror", () =>
            {
                using var oImage = oPattern();
                using var oCopy = oImage.oCopy(1, 1, 3, 2);
                Expect((3, 2), (oCopy.iWidth(), oCopy.iHeight()));
                Expect(PatternColor(1, 1), Rgb(oCopy, 0, 0));
                Expect(PatternColor(3, 2), Rgb(oCopy, 2, 1));
                using var oMirror = oImage.oMirror(true, false);
                Expect(PatternColor(iPatternWidth - 1, 0), Rgb(oMirror, 0, 0));
                using var oFlip = oImage.oMirror(false, true);
                Expect(PatternColor(0, iPatternHeight - 1), Rgb(oFlip, 0, 0));
            });

            o.Case("colours-and-resolution", () =>
            {
                using var oImage = new Image(2, 2, Image.nFormatARGB32, "#000000");
                oImage.SetColor(1, 1, "#12ab34");
                Expect("#12ab34", oImage.strColor(1, 1));
                Expect((0x12, 0xab, 0x34), Rgb(oImage, 1, 1));
                oImage.SetColor(0, 1, 1, 2, 3, 255);
                Expect("#010203", oImage.strColor(0, 1));
                oImage.SetDotsPerMeterX(3937);
                oImage.SetDotsPerMeterY(7874);
                Expect((3937, 7874), (oImage.iDotsPerMeterX(), oImage.iDotsPerMeterY()));
            });

            o.Case("pixels-outside", () =>
            {
                using var oImage = new Image(2, 2, Image.nFormatARGB32, "#ffffff");
                ExpectAPIException(() => oImage.byRed(2, 0), "Image_byRed: pixel (2, 0) lies outside the image of 2 x 2 pixels");
                ExpectAPIException(() => oImage.byGray(-1, 1), "Image_byGray: pixel (-1, 1) lies outside");
                ExpectAPIException(() => oImage.SetColor(5, 5, "#000000"), "Image_SetColor2: pixel (5, 5) lies outside");
                ExpectAPIException(() => oImage.SetColor(0, 7, 0, 0, 0), "Image_SetColor: pixel (0, 7) lies outside");
                API.SetExceptionsEnabled(false);
                try
                {
                    Expect(0, oImage.byBlue(2, 2));
                    Expect("#000000", oImage.strColor(0, 2));
                    Expect(true, API.strLastError().Contains("(0, 2)"), "the position is named");
                }
                finally
                {
                    API.SetExceptionsEnabled(true);
                }
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x)
                        Expect("#ffffff", oImage.strColor(x, y), "unchanged");
                ExpectAPIException(() => oImage.SetColor(0, 0, 256, 0, 0), "Image_SetColor: colour channels");
                ExpectAPIException(() => oImage.SetColor(0, 0, "no colour"), "Image_SetColor2: invalid colour 'no colour'");
                Expect("#ffffff", oImage.strColor(0, 0), "unchanged");
            });

            o.Case("missing-and-undecodable-assets", () =>
            {
                // The asset manager reports the missing asset; the handle holds a null image.
                ExpectAPIException(() => new Image("NoSuchImage.png").Dispose(), "NoSuchImage.png");
                IntPtr p = Image.Flat.Image_Image("NoSuchImage.png");
                Expect(true, Image.Flat.Image__bIsObject(p), "a non-empty handle");
                Expect(0, Image.Flat.Image_iWidth(p), "width");
                Image.Flat.Image__Dispose(p);
                string strGarbage = Path.Combine(strWork, "garbage.png");
                File.WriteAllText(strGarbage, "not an image at all");
                using var oGarbage = new Image(strGarbage);
                Expect((0, 0), (oGarbage.iWidth(), oGarbage.iHeight()));
            });

            o.Case("hostile-sizes-and-formats", () =>
            {
                foreach (var (iWidth, iHeight, iFormat, strWhat) in new[]
                         {
                             (-1, 5, Image.nFormatARGB32, "cannot make an image of -1 x 5 pixels"),
                             (4, 0, Image.nFormatARGB32, "cannot make an image of 4 x 0 pixels"),
                             (100000, 100000, Image.nFormatARGB32, "cannot make an image of 100000 x 100000 pixels"),
                             (4, 4, 0, "invalid image format 0"),
                             (4, 4, 9999, "invalid image format 9999"),
                             (4, 4, -3, "invalid image format -3"),
                         })
                {
                    ExpectAPIException(() => new Image(iWidth, iHeight, iFormat, "red").Dispose(), "Image_Image2: " + strWhat);
                    IntPtr p = Image.Flat.Image_Image2(iWidth, iHeight, iFormat, "red");
                    Expect(true, Image.Flat.Image__bIsObject(p), "a non-empty handle");
                    Expect((0, 0), (Image.Flat.Image_iWidth(p), Image.Flat.Image_iHeight(p)), strWhat);
                    Image.Flat.Image__Dispose(p);
                }
                using var oImage = oPattern();
                ExpectAPIException(() => oImage.ConvertTo(1234), "Image_ConvertTo: invalid image format 1234");
                Expect(PatternColor(2, 2), Rgb(oImage, 2, 2));
                ExpectAPIException(() => oImage.oCopy(0, 0, 100000, 100000).Dispose(), "Image_oCopy: cannot copy");
                ExpectAPIException(() => oImage.oAddPadding(int.MaxValue, 0, int.MaxValue, 0, "red").Dispose(), "Image_oAddPadding: cannot make an image");
                ExpectAPIException(() => oImage.oAddPadding(-1, 0, 0, 0, "red").Dispose(), "Image_oAddPadding: negative padding");
            });

            o.Case("save-png", () =>
            {
                using var oImage = oPattern();
                string strPath = Path.Combine(strWork, "pattern.png");
                Expect(true, oImage.bSave(strPath));
                // Read back through the engine as well; the test reads it independently.
                using var oRead = new Image(strPath);
                ExpectPattern(oRead, 0, 0);
            });

            o.Case("failed-save-keeps-the-file", () =>
            {
                // JPEG cannot hold an image wider than 65500 pixels: the encoder fails after
                // the file was opened for writing.
                string strPath = Path.Combine(strWork, "precious.jpg");
                File.WriteAllText(strPath, "the user's file");
                using var oWide = new Image(66000, 1, Image.nFormatRGB32, "white");
                ExpectAPIException(() => oWide.bSave(strPath), "Image_bSave: cannot save the image to " + strPath);
                Expect("the user's file", File.ReadAllText(strPath));
                ExpectAPIException(() => oWide.bSave(Path.Combine(strWork, "x.nosuchformat")), "Image_bSave");
                Expect(false, File.Exists(Path.Combine(strWork, "x.nosuchformat")), "no file of an unknown format");
                Expect(1, Directory.GetFiles(strWork, "precious*").Length, "nothing left beside it");
            });
        }

        private static Image oPattern()
        {
            var oImage = new Image(iPatternWidth, iPatternHeight, Image.nFormatARGB32, "black");
            for (int y = 0; y < iPatternHeight; ++y)
                for (int x = 0; x < iPatternWidth; ++x)
                {
                    var (r, g, b) = PatternColor(x, y);
                    oImage.SetColor(x, y, r, g, b);
                }
            return oImage;
        }

        private static (int, int, int) Rgb(Image oImage, int x, int y) => (oImage.byRed(x, y), oImage.byGreen(x, y), oImage.byBlue(x, y));

        private static void ExpectPattern(Image oImage, int iLeft, int iTop)
        {
            for (int y = 0; y < iPatternHeight; ++y)
                for (int x = 0; x < iPatternWidth; ++x)
                    Expect(PatternColor(x, y), Rgb(oImage, iLeft + x, iTop + y), $"pixel ({x}, {y})");
        }
    }
}
