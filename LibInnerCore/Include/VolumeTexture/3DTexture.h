#pragma once

// The CPU side of a volume texture: a density field (and optionally an 8-bit colour-index
// field with its palette) turned into the data of the 3D textures that volume shaders sample
// - a density texture (8, 5 or 4 bits per voxel), an optional density block map, a colour
// texture, an optional colour block map and a palette - with the shader constants that
// address them, and their export as a zip archive.
//
// A texture side is either dense (one texel per voxel) or block-compressed: the active area
// (the data box rounded out to 16-voxel grains) is cut into blocks of one of eight sizes made
// of the 8^3 octants of the grains; blocks that need their own voxels go to slots of an atlas,
// each with a one-voxel apron, full (or uniform-colour) blocks share one slot, and a map with
// one 32-bit entry per block says where each block lives (slot x, y, z in bytes 0 to 2, the
// kind in byte 3). The configuration with the fewest bytes is chosen per build.
//
// The fields must not change while a build runs: build from fields nobody modifies any more
// (the project's results) or from copies. Workers run on the engine's pool in disjoint ranges;
// with m_bMultiThreaded false the same code runs on the calling thread and gives the same bytes.

#include "DensityField/DensityField.h"
#include "Math/IntVector3.h"
#include "Math/IntegerBox.h"
#include "Math/Vector3.h"
#include "SparseField/8BitColorField.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QMatrix4x4;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QVector3D;
class YZipWriter;

namespace Kv
{

class CCamera;
class CTriangleBatch;

class C3DTexture
{
public:
    // Block sizes in voxels along x, y, z: 1 8x8x8, 2 16x8x8, 3 8x16x8, 4 16x16x8, 5 8x8x16,
    // 6 16x8x16, 7 8x16x16, 8 16x16x16. 9 stands for the dense texture in the choice and is
    // never stored.
    enum EBlockConfig : uint32_t
    {
        eBlockNone = 0,
        eBlock8x8x8 = 1,
        eBlock16x8x8 = 2,
        eBlock8x16x8 = 3,
        eBlock16x16x8 = 4,
        eBlock8x8x16 = 5,
        eBlock16x8x16 = 6,
        eBlock8x16x16 = 7,
        eBlock16x16x16 = 8,
    };
    static constexpr uint32_t nDenseConfig = 9;

    // Density octant classes; a block's class is the OR of its octants'.
    static constexpr uint32_t nClassEmpty = 1;           // top bits of every voxel zero
    static constexpr uint32_t nClassEmptyNearInside = 2; // as 1, an inside voxel on the shell
    static constexpr uint32_t nClassOutside = 4;         // every voxel below 0x8000
    static constexpr uint32_t nClassOutsideNearInside = 8;
    static constexpr uint32_t nClassFull = 16;            // top bits of every voxel all ones
    static constexpr uint32_t nClassFullNextToOpen = 32;  // full beside an open surface face
    static constexpr uint32_t nClassSurface = 64;
    // Colour octant classes besides the indices 0 to 255.
    static constexpr uint16_t nColorMixed = 256;      // the octant's voxels differ
    static constexpr uint16_t nColorShellMixed = 512; // uniform, but its shell is not
    static constexpr uint16_t nColorNone = 1024;      // identity of the merge

    // Map entry kinds (byte 3).
    static constexpr uint32_t nEntryOwn = 0xFF000000u;
    static constexpr uint32_t nEntryFirstShared = 0x80000000u;
    static constexpr uint32_t nEntryLaterFull = 0x7F000000u;
    static constexpr uint32_t nColorEntryEmpty = 0x00FFFFFFu;

    // One grain of the active area (or of the ring around it): its values, or none for a
    // constant grain.
    template <typename T> struct TGrainRecord
    {
        const T* pData = nullptr;
        T tConstant = 0;
    };
    // The 3 x 3 x 3 grains around a grain: entry (dx, dy, dz) at (dz + 1) 16 + (dy + 1) 4 +
    // (dx + 1), the grain itself at 21. Voxel p (0 to 47 per axis) of the 48^3 cube around the
    // grain (which spans 16 to 31) is tAt(p).
    template <typename T> struct TGrainNeighborhood
    {
        const T* apData[43];
        T atConstant[43];
        T tAt(uint32_t x, uint32_t y, uint32_t z) const
        {
            const uint32_t e = (z >> 4) * 16 + (y >> 4) * 4 + (x >> 4);
            const T* p = apData[e];
            return p ? p[((z & 15) * 16 + (y & 15)) * 16 + (x & 15)] : atConstant[e];
        }
    };
    using SGrainNeighborhood = TGrainNeighborhood<TDensity>;
    using SColorGrainNeighborhood = TGrainNeighborhood<uint8_t>;

    // Shared read-only by the tasks of one low-bit packing.
    struct SSharedLowBitConvConsts
    {
        uint8_t* pbDestination = nullptr;
        uint32_t nLineSize = 0;    // bytes of each work line
        uint32_t nEdgeOffset = 0;  // byte offset of position c in the interleaved line (4 c)
        uint32_t nPackedRow = 0;   // 2 c + 4
        uint32_t nSegment = 0;     // c
        uint64_t lnSourceLayer = 0;
        uint64_t lnDestinationLayer = 0;
        uint32_t nPrecision = 0;
    };

    struct SShaderConstants
    {
        float fDensityXCoordPostScale = 0;
        TY3Vector<float> vec3DensityHalfTexelSize;
        TY3Vector<float> vec3DensityModelScale;
        TY3Vector<float> vec3DensityModelOffset;
        TY3Vector<float> vec3DensityBConvScale;
        TY3Vector<float> vec3DensityBConvOffset;
        TY3Vector<float> vec3DensityPosScale;
        TY3Vector<float> vec3DensityBlockCount;
        TY3Vector<float> vec3RcpDensityBlockCount;
        float fDiscardLevel = 0;
        TY3Vector<float> vec3Den2ColScale;
        TY3Vector<float> vec3Den2ColOffset;
        TY3Vector<float> vec3ColorTexSize;
        TY3Vector<float> vec3RcpColorTexSize;
        TY3Vector<float> vec3ColorBlockCount;
        TY3Vector<float> vec3RcpColorBlockCount;
        TY3Vector<float> vec3ColorBConvOffset;
        TY3Vector<float> vec3ColorBConvScale;
        TY3Vector<float> vec3ColorPosScale;
    };

    C3DTexture();
    ~C3DTexture();
    C3DTexture(const C3DTexture&) = delete;
    C3DTexture& operator=(const C3DTexture&) = delete;

    // Back to the empty state; keeps the log level, the threading switch, the quality
    // factors and the maximum texture size.
    void Clear();
    // Builds the textures from the attached fields (state at least 1) at precision 8, 5 or 4,
    // the density and colour fields halved the given number of times. False with the reason
    // logged (and, for memory, in the error report); a build that ran out of memory leaves
    // the texture cleared.
    bool bBuild(uint32_t nMax3DTextureSize, uint32_t nPrecision, uint32_t nDensityLevel, uint32_t nColorLevel);
    // Writes a built texture (state 2 or later) as a zip archive; the file at the path is
    // replaced only once every entry is written.
    bool bWriteZipped(const QString& strPath);

    // ---- GL side (GUI thread, context current) ----
    // Builds the visibility and the attributes program for the built texture's precision,
    // compression and colour; false when they exist already or on a shader error.
    bool bCreateShaders();
    // State 2 to 3: the built buffers become textures; a failure destroys what it made.
    bool bUploadTextures();
    // State 3 to 4: binds the textures from unit nFirstUnit and the program of the pass (0
    // visibility, 1 attributes), setting its constants the first time.
    bool bBindTextures(unsigned int nFirstUnit, int iPass);
    // Draws the slices of the (possibly cut) box front to back through the batch with the
    // bound visibility program, fewer while fast.
    bool bRender(const CCamera& oCamera, CTriangleBatch* poBatch, bool bFast);
    // State 4 to 3: unbinds the textures and the program of the pass.
    bool bReleaseTextures(bool bAttributesPass);
    void SetAttribsUniform(const char* szName, const QMatrix4x4& mat);
    void SetAttribsUniform(const char* szName, const QVector3D& vec);
    void SetWorldUniforms();
    // Normal and fast slice density and the reduced-size divisor: false, nothing changed,
    // unless 1 <= fast <= normal <= 10 and 1 <= third <= 5.
    bool bSetRenderingProperties(float fNormal, float fFast, float fThird);
    // The eye-space slice polygons of the last bRender (three vertices a triangle).
    const std::vector<TY3Vector<float>>& avecSliceVertices() const { return m_avecSliceVertices; }
    // The world box of the last bRender.
    TY3Vector<float> m_vecWorldOffset;
    TY3Vector<float> m_vecWorldScale;

    // The smallest atlas (nx, ny, nz) of at least nSlots slots within the per-axis maxima;
    // none when they hold too few.
    static std::optional<TY3IntVector<uint32_t>> oBlockLayout(uint32_t nSlots, const TY3IntVector<uint32_t>& vecMax);
    static TY3IntVector<int> vecBlockSize(uint32_t eConfig);
    // The byte counts of the numbered entries a buffer is zipped into with nWorkers workers.
    static std::vector<uint64_t> alnZipParts(uint64_t lnBytes, uint32_t nWorkers);

    // Workers; each writes only its own range.
    void ClassifyDensityGrains(uint32_t nFirst, uint32_t nCount);
    void ClassifyColorGrains(uint32_t nFirst, uint32_t nCount);
    void EvaluateDensityConfig(uint32_t eConfig);
    void EvaluateColorConfig(uint32_t eConfig);
    void ComputeDensityMapEntries(uint32_t nCount, uint32_t* pnOut, uint32_t eConfig,
                                  TY3IntVector<unsigned int>& vecPos) const;
    void ComputeColorMapEntries(uint32_t nCount, uint32_t* pnOut, uint32_t eConfig,
                                TY3IntVector<unsigned int>& vecPos) const;
    void GetDensityGrainNeighborhood(uint32_t nGrain, SGrainNeighborhood& oNeighborhood) const;
    void GetColorGrainNeighborhood(uint32_t nGrain, SColorGrainNeighborhood& oNeighborhood) const;
    void FillDensityBlocks(uint32_t nFirstLayer, uint32_t nLayers);
    void FillColorBlocks(uint32_t nFirstLayer, uint32_t nLayers);
    void ConvertDensityGrains(uint32_t nFirstLayer, uint32_t nLayers);
    void ConvertColorGrains(uint32_t nFirstLayer, uint32_t nLayers);
    // False when its work lines could not be had.
    bool ConvertSlicesToLowBit(uint32_t nFirst, uint32_t nEnd, const SSharedLowBitConvConsts* poConsts);
    void UpdateShaderConstants();
    void WriteZippedHeader(YZipWriter* poWriter, std::atomic<bool>* pbSuccess);
    void ZipBuffer(YZipWriter* poWriter, const QString& strPattern, std::atomic<bool>* pbSuccess,
                   const uint8_t* pbData, uint64_t lnBytes);

    // Test seam: asked before every large buffer is allocated; false makes that allocation
    // fail. Returns the previous gate.
    using FAllocationGate = bool (*)();
    static FAllocationGate pfnSetAllocationGate(FAllocationGate pfnGate);

    // Inputs, set by the owner (then m_iState = 1).
    std::shared_ptr<CDensityField> m_poDensityField;
    std::shared_ptr<C8BitColorField> m_poColorField;
    uint8_t m_abPalette[768];
    int m_iState = 0;
    // Settings.
    int m_iLogLevel = 0;
    bool m_bMultiThreaded = true;
    bool m_bDiscardMode = false;
    float m_fSplitFraction = 1.0f;
    int m_iSplitMode = 2;
    float m_fQualityA = 2.5f, m_fQualityB = 1.5f, m_fQualityC = 2.0f;
    float m_fQualityRatio = 2.5f / 1.5f - 1.0f;
    bool m_bQualityFlag = true;
    uint32_t m_nMax3DTextureSize = 0;
    // 0 lets the analysis choose; 1 to 8 force that block configuration when it fits, 9 the
    // dense texture (tests and benchmarks).
    uint32_t m_eForcedDensityConfig = 0;
    uint32_t m_eForcedColorConfig = 0;

    // The fields converted: the inputs, or copies halved m_nDensityLevels / m_nColorLevels
    // times.
    std::shared_ptr<CDensityField> m_poWorkDensityField;
    std::shared_ptr<C8BitColorField> m_poWorkColorField;
    int m_nDensityLevels = 0;
    int m_nColorLevels = 0;
    int m_nPrecision = 8;

    // Results.
    uint8_t* m_pbDensityTexels = nullptr; // 64-byte aligned inside m_pbDensityAlloc
    uint8_t* m_pbDensityAlloc = nullptr;
    uint32_t* m_pnDensityMap = nullptr;
    uint8_t* m_pbColorTexels = nullptr;
    uint32_t* m_pnColorMap = nullptr;
    bool m_bDensityCompressed = false;
    bool m_bColorCompressed = false;
    uint32_t m_eDensityConfig = 0;
    uint32_t m_eColorConfig = 0;
    uint32_t m_eBestDensityConfig = 0;
    uint32_t m_eBestColorConfig = 0;
    TY3IntVector<int> m_vecDensityBlockSize{0, 0, 0};
    TY3IntVector<int> m_vecColorBlockSize{0, 0, 0};
    TY3IntVector<int> m_vecDensityTexSize{0, 0, 0}; // voxels (x in bytes before packing)
    TY3Vector<float> m_vecRcpDensityTexSize;
    TY3IntVector<int> m_vecDensityStorageSize{0, 0, 0}; // x in texels after packing
    TY3IntVector<int> m_vecColorTexSize{0, 0, 0};
    TY3Vector<float> m_vecRcpColorTexSize;
    TY3IntVector<int> m_vecDensityMapSize{0, 0, 0};
    TY3IntVector<int> m_vecColorMapSize{0, 0, 0};
    float m_fLowBitXScale = 4.0f;
    uint64_t m_lnDensityBytes = 0;
    uint64_t m_lnColorBytes = 0;
    uint64_t m_nDensityTexSlice = 0, m_nDensityMapSlice = 0, m_nDensityMapCount = 0;
    uint64_t m_nColorTexSlice = 0, m_nColorMapSlice = 0, m_nColorMapCount = 0;

    // Density geometry: the working field's data box, where the texture starts in it, the
    // active area and its grains.
    TY3IntVector<int> m_vecDensityBoxMin{0, 0, 0};
    TY3IntVector<int> m_vecDensitySize{0, 0, 0};
    TY3IntVector<int> m_vecDensityOffset{0, 0, 0};
    float m_fDensityVoxelsPerUnit = 10.0f;
    uint32_t m_nDensityGrainCount = 0;
    TY3IntVector<int> m_vecDensityActiveOrigin{0, 0, 0};
    TY3IntVector<int> m_vecDensityActiveSize{0, 0, 0};
    TY3IntVector<int> m_vecDensityGrains{0, 0, 0};
    uint32_t m_nDensityGrainsPerLayer = 0;
    TY3IntVector<int> m_vecDensityTexOrigin{0, 0, 0};
    TY3IntVector<int> m_vecDensityTexArea{0, 0, 0};
    // Colour geometry.
    TYIntegerBox<int> m_boxColorData;
    TYIntegerBox<int> m_boxColorSample;
    TY3IntVector<int> m_vecColorLow{0, 0, 0};
    TY3IntVector<int> m_vecColorSize{0, 0, 0};
    TY3IntVector<int> m_vecColorOffset{0, 0, 0};
    float m_fColorVoxelsPerUnit = 10.0f;
    TY3Vector<float> m_vecColorMarginLow, m_vecColorMarginHigh;
    double m_dDensityToColorRatio = 0;
    uint32_t m_nColorGrainCount = 0;
    TY3IntVector<int> m_vecColorActiveOrigin{0, 0, 0};
    TY3IntVector<int> m_vecColorActiveSize{0, 0, 0};
    TY3IntVector<int> m_vecColorGrains{0, 0, 0};
    uint32_t m_nColorGrainsPerLayer = 0;
    TY3IntVector<int> m_vecColorTexOrigin{0, 0, 0};
    TY3IntVector<int> m_vecColorTexArea{0, 0, 0};

    // Grain tables over the active area grown by one grain on every side (x fastest), so that
    // every grain's neighbourhood is a look-up; outside the field, its border value.
    std::vector<TGrainRecord<TDensity>> m_aoDensityGrains;
    std::vector<TGrainRecord<uint8_t>> m_aoColorGrains;

    // Analysis: octant classes (eight per grain), face masks (with a colour field and the
    // discard mode off), and per configuration the atlas shape, its cost in bytes (all ones
    // when it does not fit) and the slots it needs.
    std::vector<uint32_t> m_anDensityClass;
    std::vector<uint8_t> m_abDensityFaceMask;
    std::vector<uint16_t> m_awColorClass;
    TY3IntVector<uint32_t> m_avecDensityAtlasBlocks[9];
    uint64_t m_alnDensityCost[9] = {};
    uint32_t m_anDensityBlocks[10] = {};
    TY3IntVector<uint32_t> m_avecColorAtlasBlocks[9];
    uint64_t m_alnColorCost[9] = {};
    uint32_t m_anColorBlocks[10] = {};

    SShaderConstants m_oConstants;

private:
    // GL objects (owned).
    QOpenGLTexture* m_poDensityTexture = nullptr;
    QOpenGLTexture* m_poDensityMapTexture = nullptr;
    QOpenGLTexture* m_poColorTexture = nullptr;
    QOpenGLTexture* m_poColorMapTexture = nullptr;
    QOpenGLTexture* m_poPaletteTexture = nullptr;
    QOpenGLShaderProgram* m_poVisibilityProgram = nullptr;
    QOpenGLShaderProgram* m_poAttribsProgram = nullptr;
    bool m_bVisibilityConstantsSet = false;
    bool m_bAttribsConstantsSet = false;
    unsigned int m_nBoundUnit = 0;
    int m_iBoundPass = 0;
    std::vector<TY3Vector<float>> m_avecSliceVertices;
    void DestroyTextures();
    void DestroyGLObjects();

    bool bPrepareDensityLevel(uint32_t nLevel);
    bool bPrepareDensity();
    bool bAnalyzeDensity();
    bool bCompressDensity();
    bool bConvertDensity();
    bool bAllocateDensity(uint32_t nBytesPerVoxel);
    bool ConvertToLowBit();
    bool bPrepareColorLevel(uint32_t nLevel);
    bool bPrepareColor();
    bool bAnalyzeColor();
    bool bCompressColor();
    bool bConvertColor();
    bool bBuildSides();

    void FreeDensityTexture();
    void FreeColorTexture();
    // The build's out-of-memory exit: logs, clears and answers false.
    bool bOutOfMemory(const char* szError, const char* szLog);
    void Log(int iLevel, const char* szFormat, ...) const __attribute__((format(printf, 3, 4)));
    bool bDensityFaceMasksStored() const { return m_poWorkColorField && !m_bDiscardMode; }
    uint32_t nDensityGrainTableIndex(uint32_t nGrain) const;
    uint32_t nColorGrainTableIndex(uint32_t nGrain) const;
    void MarkFullNextToOpen();
    // Map entries [0, nCount) with their merged block classes, split over the pool.
    void FillMapEntries(uint32_t* pnMap, uint64_t nCount, uint32_t eConfig, bool bColor);
    uint32_t nChosenConfig(const uint64_t* alnCost, uint64_t lnDense, uint32_t eForced) const;
};

} // namespace Kv
