#pragma once

// An off-screen render target: a frame buffer object with ⌈channels / 4⌉ colour textures
// (four channels each, the last one carrying what is left over) and an optional depth
// texture; bound as target, its textures bound to units for later passes, resized, and a
// full-screen quad drawn with the bound program. GUI thread, context current.

#include <QString>

#include <vector>

class YFrameBuffer
{
public:
    enum EPixelType
    {
        ePixelByte = 0,   // RGBA8
        ePixelShort = 1,  // RGBA16
        ePixelHalf = 2,   // RGBA16F
        ePixelFloat = 3,  // RGBA32F
    };

    // 0 for width, height or channels counts as 1.
    YFrameBuffer(unsigned int nWidth, unsigned int nHeight, int ePixelType, unsigned int nChannels, bool bDepth,
                 bool bLinear);
    ~YFrameBuffer();
    YFrameBuffer(const YFrameBuffer&) = delete;
    YFrameBuffer& operator=(const YFrameBuffer&) = delete;

    // A new size (0 counts as 1) makes new GL objects: the content is lost and m_bValid
    // false. The same size changes nothing.
    void Resize(unsigned int nWidth, unsigned int nHeight);

    void Bind();
    void Release();
    // Binds colour texture i to unit nFirstUnit + i; *pnNextUnit receives the unit after
    // the last.
    void BindColorTextures(unsigned int nFirstUnit, unsigned int* pnNextUnit = nullptr);
    void UnbindColorTextures();
    void BindDepthTexture(unsigned int nUnit);
    void UnbindDepthTexture();

    // Draws (-1, -1)..(1, 1) as a triangle strip with texture coordinates, attribute 0
    // (x, y, u, v), with the bound program.
    static void DrawScreenQuad();

    // Internal formats of the colour textures: every one but the last, and the last.
    static unsigned int nFullFormat(int ePixelType);
    static unsigned int nLastFormat(int ePixelType, unsigned int nChannels);

    bool m_bValid = false;
    unsigned int m_nWidth = 1;
    unsigned int m_nHeight = 1;
    unsigned int m_nChannels = 1;
    unsigned int m_nFullFormat = 0;
    unsigned int m_nLastFormat = 0;
    int m_ePixelType = ePixelByte;
    unsigned int m_nFrameBuffer = ~0u;
    unsigned int m_nColorTextureCount = 1;
    unsigned int m_nDepthTexture = ~0u;
    int m_nColorUnit = -1;
    int m_nDepthUnit = -1;
    std::vector<unsigned int> m_vecColorTextures;
    bool m_bDepth = false;
    bool m_bLinear = false;
    bool m_bComplete = false;
    bool m_bBound = false;

private:
    void Create();
    void Destroy();
};

// Loads an uncompressed DDS file (8, 24, 32, 48 or 64 bits per pixel; a "DX10" extension
// header is skipped) with its mip levels into the texture bound to the target
// (GL_TEXTURE_2D, or GL_TEXTURE_CUBE_MAP for a cube map file). False for a missing file,
// a wrong magic, a cube or volume file for the other target, an unsupported format, sizes
// beyond the context's texture size limit, or a file shorter than its header says (checked
// before anything is allocated or uploaded); the reason goes to *pstrError when given.
bool bLoadDDSTexture(const QString& strPath, unsigned int nTarget, QString* pstrError = nullptr);
