#pragma once

// One picture of the UI in up to three resolutions (UI scales 1, 1.5 and 2: "a.png",
// "a@1.5X.png", "a@2X.png"), chosen at drawing time by the UI scale and uploaded to OpenGL
// as a rectangle texture on first use. Also how an image set draws it: fill mode, border,
// oversize and animation frames.
//
// Images are read through the asset manager and kept in a process-wide cache, so a picture
// used by many image sets is read once. Drawing and uploads run on the GUI thread with the
// context current.

#include "Math/Color.h"

#include <QImage>
#include <QString>

#include <vector>

class YMultiDPITexture
{
public:
    enum EFillMode
    {
        eFillNone = 0, // centred
        eFillRepeat = 1,
        eFillStretch = 2,
        eFillFit = 3,
        eFillBorder = 4,
    };

    struct SVariant
    {
        float fScale = 1;
        unsigned int nTexture = 0; // GL texture name, 0 while none exists
        QImage oImage;             // 32-bit pixels, blue, green, red, alpha in memory
    };

    YMultiDPITexture() = default;
    // Copies the images, fill mode, border, oversize and frames; the copy uploads its own
    // textures.
    YMultiDPITexture(const YMultiDPITexture& o);
    YMultiDPITexture& operator=(const YMultiDPITexture&) = delete;

    // Loads the scale-1 image of the path and whichever of its "@1.5X" and "@2X" variants
    // exist (the suffix goes before the extension). False, the texture unchanged, when the
    // scale-1 image cannot be read.
    bool bLoad(const QString& strPath);

    // The first variant whose scale is at or above the UI scale, else the largest; null
    // before a load.
    SVariant* poVariant(float fUIScale);

    // Creates the variant's GL texture (GL_TEXTURE_RECTANGLE, RGBA8) when it has none.
    static void Upload(SVariant& oVariant);
    static void ReleaseTexture(SVariant& oVariant);
    // Every variant's GL texture.
    void ReleaseTextures();
    // Gives every pixel the colour, keeping its shape: alpha becomes the old alpha scaled
    // by the colour's. Drops the uploaded texture.
    static void FillColor(SVariant& oVariant, const TYColor<float>& clr);
    // Mirrors the image; whether either flag was set. Before the first upload only.
    static bool bMirror(SVariant& oVariant, bool bHorizontal, bool bVertical);

    // The images read so far are forgotten (tests that rewrite a file).
    static void ClearImageCache();

    std::vector<SVariant> m_aVariants;
    int m_iFillMode = eFillNone;
    int m_aiBorder[4] = {0, 0, 0, 0};
    int m_aiOversize[4] = {0, 0, 0, 0};
    int m_nFramesAcross = 1;
    int m_nFramesDown = 1;
};
