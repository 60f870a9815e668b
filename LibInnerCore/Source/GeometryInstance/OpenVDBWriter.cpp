// A density instance as an OpenVDB file (format version 224) of one float level-set grid,
// tree 5-4-3, streamed without building a tree: the tree's coordinates count voxels from the
// data window's minimum, and the grid transform carries that minimum, the voxel size and
// the placement. Leaf buffers are converted on the pool in batches and written in order.
#include "GeometryInstance/DensityInstance.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Runtime/Error.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace Kv
{

namespace
{

using CField = CDensityField;

// (1 - d / 32767.5) sqrt(3): +sqrt(3) empty, 0 at half density, -sqrt(3) full.
const float* pfLevelSetValues()
{
    static const std::vector<float> s_vec = []
    {
        std::vector<float> vec(65536);
        const double dRoot3 = std::sqrt(3.0);
        for (uint32_t d = 0; d < 65536; ++d)
        {
            const float q = float(double(d) / 32767.5);
            const float u = 1.0f - q;
            vec[d] = float(double(u) * dRoot3);
        }
        return vec;
    }();
    return s_vec.data();
}

bool bActive(TDensity d)
{
    return d != 0 && d != 65535;
}

// Little-endian stream into the file beside the target, in large blocks.
class CStream
{
public:
    explicit CStream(YSafeSaveFile& oFile) : m_oFile(oFile) { m_vec.reserve(nBlockLength); }
    void Bytes(const void* p, size_t n)
    {
        const char* pc = static_cast<const char*>(p);
        m_vec.insert(m_vec.end(), pc, pc + n);
        if (m_vec.size() >= nBlockLength)
            Flush();
    }
    template <class T> void Value(T t) { Bytes(&t, sizeof t); }
    void Text(const char* psz)
    {
        const uint32_t n = uint32_t(std::strlen(psz));
        Value(n);
        Bytes(psz, n);
    }
    bool Flush()
    {
        if (!m_vec.empty() && !m_oFile.bWrite(m_vec.data(), qint64(m_vec.size())))
            m_bFailed = true;
        m_vec.clear();
        return !m_bFailed;
    }

private:
    static constexpr size_t nBlockLength = size_t(4) << 20;
    YSafeSaveFile& m_oFile;
    std::vector<char> m_vec;
    bool m_bFailed = false;
};

// Bit i of a mask lives in byte i / 8 at bit i % 8.
void SetBit(uint8_t* ab, uint32_t i)
{
    ab[i >> 3] |= uint8_t(1u << (i & 7));
}

struct SLeaf
{
    int32_t x, y, z; // relative to the window minimum
    std::array<uint8_t, 64> abMask;
};

class CTreeWriter
{
public:
    CTreeWriter(const CField& oField, CStream& oOut)
        : m_oField(oField), m_oOut(oOut), m_pfValues(pfLevelSetValues())
    {
        const TYIntegerBox<int> oWindow = oField.oDataWindow();
        m_anExtent[0] = std::max(0, oWindow.vecMax.x - oWindow.vecMin.x);
        m_anExtent[1] = std::max(0, oWindow.vecMax.y - oWindow.vecMin.y);
        m_anExtent[2] = std::max(0, oWindow.vecMax.z - oWindow.vecMin.z);
    }

    void WriteTopology()
    {
        int32_t an[3];
        for (int k = 0; k < 3; ++k)
            an[k] = (m_anExtent[k] + 4095) / 4096;
        m_oOut.Value(uint32_t(0)); // root tiles
        m_oOut.Value(uint32_t(an[0]) * uint32_t(an[1]) * uint32_t(an[2]));
        for (int32_t x = 0; x < an[0]; ++x)
            for (int32_t y = 0; y < an[1]; ++y)
                for (int32_t z = 0; z < an[2]; ++z)
                {
                    m_oOut.Value(x * 4096);
                    m_oOut.Value(y * 4096);
                    m_oOut.Value(z * 4096);
                    WriteInternal(x * 4096, y * 4096, z * 4096, 32, 128);
                }
    }

    // Every leaf's mask, tag and values, in topology order; batches converted on the pool.
    bool bWriteBuffers()
    {
        constexpr size_t nLeafBatch = 4096;
        constexpr size_t nLeafBytes = 64 + 1 + 512 * 4;
        std::vector<char> vec;
        try
        {
            vec.resize(std::min(nLeafBatch, m_vecLeaves.size()) * nLeafBytes);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        YThreadPool* poPool = YThreadPool::poGlobal();
        for (size_t nFirst = 0; nFirst < m_vecLeaves.size(); nFirst += nLeafBatch)
        {
            const int nCount = int(std::min(nLeafBatch, m_vecLeaves.size() - nFirst));
            poPool->AddWorkBatch(0, nCount,
                                 [&](int iStart, int iLength, int)
                                 {
                                     for (int i = iStart; i < iStart + iLength; ++i)
                                         FillLeafBuffer(m_vecLeaves[nFirst + size_t(i)],
                                                        &vec[size_t(i) * nLeafBytes]);
                                 });
            poPool->WaitForWork(false);
            m_oOut.Bytes(vec.data(), size_t(nCount) * nLeafBytes);
        }
        return true;
    }

private:
    // The grain holding a position relative to the window minimum; null beyond the bricks.
    const CField::CGrain* poGrain(int32_t x, int32_t y, int32_t z) const
    {
        if (x >= m_anExtent[0] || y >= m_anExtent[1] || z >= m_anExtent[2])
            return nullptr;
        const uint32_t nBrick = m_oField.nBrickNumber(uint32_t(x >> 8), uint32_t(y >> 8), uint32_t(z >> 8));
        return &m_oField.oBrick(nBrick).oGrain(CField::nGrainNumber(uint32_t(x), uint32_t(y), uint32_t(z)));
    }
    TDensity tConstant(int32_t x, int32_t y, int32_t z) const
    {
        const CField::CGrain* po = poGrain(x, y, z);
        return po ? po->tConstant() : 0;
    }

    // Whether the cube of nSize voxels at (x, y, z) holds one value throughout, judged by its
    // grains alone (the field is simplified); the value of its first grain in *pt.
    bool bUniform(int32_t x, int32_t y, int32_t z, int32_t nSize, TDensity* pt) const
    {
        *pt = tConstant(x, y, z);
        if (x >= m_anExtent[0] || y >= m_anExtent[1] || z >= m_anExtent[2])
            return true;
        const int32_t nStep = 16;
        for (int32_t gx = x; gx < x + std::max(nSize, nStep); gx += nStep)
            for (int32_t gy = y; gy < y + std::max(nSize, nStep); gy += nStep)
                for (int32_t gz = z; gz < z + std::max(nSize, nStep); gz += nStep)
                {
                    const CField::CGrain* po = poGrain(gx, gy, gz);
                    const TDensity t = po ? po->tConstant() : 0;
                    if ((po && po->bHasData()) || t != *pt)
                        return false;
                }
        return true;
    }

    // An internal node of D^3 slots of nChild voxels: masks, tag, slot values, then its
    // children (internal nodes of 16^3 slots, or leaf masks below nodes of 8^3 regions).
    void WriteInternal(int32_t x, int32_t y, int32_t z, int32_t D, int32_t nChild)
    {
        const uint32_t nSlots = uint32_t(D * D * D);
        std::vector<uint8_t> abChild(nSlots / 8, 0), abValue(nSlots / 8, 0);
        std::vector<float> afValues(nSlots);
        std::vector<uint32_t> anChildren;
        for (int32_t ix = 0; ix < D; ++ix)
            for (int32_t iy = 0; iy < D; ++iy)
                for (int32_t iz = 0; iz < D; ++iz)
                {
                    const uint32_t nSlot = uint32_t((ix * D + iy) * D + iz);
                    TDensity t = 0;
                    if (bUniform(x + ix * nChild, y + iy * nChild, z + iz * nChild, nChild, &t))
                    {
                        if (bActive(t))
                            SetBit(abValue.data(), nSlot);
                    }
                    else
                    {
                        SetBit(abChild.data(), nSlot);
                        anChildren.push_back(nSlot);
                    }
                    afValues[nSlot] = m_pfValues[t];
                }
        m_oOut.Bytes(abChild.data(), abChild.size());
        m_oOut.Bytes(abValue.data(), abValue.size());
        m_oOut.Value(uint8_t(6)); // no mask follows, every value stored
        m_oOut.Bytes(afValues.data(), afValues.size() * sizeof(float));
        auto Origin = [&](uint32_t nSlot, int32_t* p)
        {
            p[0] = x + int32_t(nSlot / uint32_t(D * D)) * nChild;
            p[1] = y + int32_t(nSlot / uint32_t(D) % uint32_t(D)) * nChild;
            p[2] = z + int32_t(nSlot % uint32_t(D)) * nChild;
        };
        if (nChild > 8)
        {
            for (uint32_t nSlot : anChildren)
            {
                int32_t a[3];
                Origin(nSlot, a);
                WriteInternal(a[0], a[1], a[2], 16, 8);
            }
            return;
        }
        // Leaves: masks on the pool when there are many, then written in slot order.
        const size_t nFirst = m_vecLeaves.size();
        for (uint32_t nSlot : anChildren)
        {
            SLeaf o{};
            Origin(nSlot, &o.x);
            m_vecLeaves.push_back(o);
        }
        const int nCount = int(anChildren.size());
        auto Masks = [&](int iStart, int iLength, int)
        {
            for (int i = iStart; i < iStart + iLength; ++i)
                FillLeafMask(m_vecLeaves[nFirst + size_t(i)]);
        };
        if (nCount >= 256)
        {
            YThreadPool::poGlobal()->AddWorkBatch(0, nCount, Masks);
            YThreadPool::poGlobal()->WaitForWork(false);
        }
        else
            Masks(0, nCount, 0);
        for (size_t i = nFirst; i < m_vecLeaves.size(); ++i)
            m_oOut.Bytes(m_vecLeaves[i].abMask.data(), 64);
    }

    // The leaf's voxel at (lx, ly, lz) is element (z & 15) 256 + (y & 15) 16 + (x & 15) of
    // its grain, which owns data (or the grain would have made the region a tile).
    template <class F> void ForEachVoxel(const SLeaf& o, F f) const
    {
        const CField::CGrain* po = poGrain(o.x, o.y, o.z);
        const TDensity* pt = po && po->bHasData() ? po->pData() : nullptr;
        const TDensity tConstant = po ? po->tConstant() : 0;
        const uint32_t gx = uint32_t(o.x) & 15, gy = uint32_t(o.y) & 15, gz = uint32_t(o.z) & 15;
        uint32_t i = 0;
        for (uint32_t lx = 0; lx < 8; ++lx)
            for (uint32_t ly = 0; ly < 8; ++ly)
                for (uint32_t lz = 0; lz < 8; ++lz, ++i)
                    f(i, pt ? pt[(gz + lz) * 256 + (gy + ly) * 16 + gx + lx] : tConstant);
    }
    void FillLeafMask(SLeaf& o) const
    {
        ForEachVoxel(o,
                     [&](uint32_t i, TDensity t)
                     {
                         if (bActive(t))
                             SetBit(o.abMask.data(), i);
                     });
    }
    void FillLeafBuffer(const SLeaf& o, char* p) const
    {
        std::memcpy(p, o.abMask.data(), 64);
        p[64] = 6;
        float* pf = reinterpret_cast<float*>(p + 65);
        ForEachVoxel(o, [&](uint32_t i, TDensity t) { std::memcpy(pf + i, &m_pfValues[t], 4); });
    }

    const CField& m_oField;
    CStream& m_oOut;
    const float* m_pfValues;
    int32_t m_anExtent[3];
    std::vector<SLeaf> m_vecLeaves;
};

void WriteMeta(CStream& o, const char* pszName, const char* pszType, const void* p, uint32_t n)
{
    o.Text(pszName);
    o.Text(pszType);
    o.Value(n);
    o.Bytes(p, n);
}

} // namespace

bool CDensityInstance::bWriteOpenVDBFile(const QString& strPath)
{
    if (!m_poField)
    {
        YSetError(YTr("The density field is invalid"));
        return false;
    }
    CDensityField& oField = *m_poField;
    oField.Simplify(nullptr, true);

    // A = T(m) S(s) W in the row-vector convention, which is the element order of our
    // column-vector matrices: rows of A are m[0..3], m[4..7], m[8..11], m[12..15]. A VDB
    // voxel's value sits at its index point; the field's voxel i covers [i s, (i + 1) s), so
    // m is the window's minimum corner plus half a voxel: the file's voxels lie where the
    // field's do, as its meshes and every other export place them.
    const TY44Matrix<float> matW = matObjectToWorld();
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = double(matW.m[i]);
    const double s = double(oField.oVoxelSize().m_fVoxelSize);
    for (int i = 0; i < 12; ++i)
        a[i] *= s;
    const TYIntegerBox<int> oWindow = oField.oDataWindow();
    const double afMin[3] = {oWindow.vecMin.x + 0.5, oWindow.vecMin.y + 0.5, oWindow.vecMin.z + 0.5};
    for (int j = 0; j < 4; ++j)
        a[12 + j] += afMin[0] * a[j] + afMin[1] * a[4 + j] + afMin[2] * a[8 + j];

    YSafeSaveFile oFile(strPath);
    if (!oFile.bOpen())
    {
        YSetError(YTr("Error creating output file: ") + strPath);
        return false;
    }
    CStream o(oFile);
    static const uint8_t s_abMagic[8] = {0x20, 0x42, 0x44, 0x56, 0, 0, 0, 0};
    o.Bytes(s_abMagic, 8);
    o.Value(uint32_t(224));
    o.Value(uint32_t(8));
    o.Value(uint32_t(1));
    o.Value(uint8_t(0)); // no grid offsets: read as a stream
    const QByteArray abGuid = oGuid().toString(QUuid::WithoutBraces).toLower().toLatin1();
    o.Bytes(abGuid.constData(), 36);
    o.Value(uint32_t(0)); // file metadata
    o.Value(uint32_t(1)); // grids
    o.Text("density");
    o.Text("Tree_float_5_4_3");
    o.Text("");
    o.Value(int64_t(124)); // where the grid starts: its compression flags
    o.Value(int64_t(0));
    o.Value(int64_t(0));
    o.Value(uint32_t(0)); // no compression
    o.Value(uint32_t(4));
    WriteMeta(o, "class", "string", "level set", 9);
    WriteMeta(o, "file_compression", "string", "none", 4);
    const uint8_t bHalf = 0;
    WriteMeta(o, "is_saved_as_half_float", "bool", &bHalf, 1);
    WriteMeta(o, "name", "string", "density", 7);
    o.Text("AffineMap");
    o.Bytes(a, sizeof a);
    o.Value(uint32_t(1)); // buffers
    o.Value(0.0f);        // background

    CTreeWriter oTree(oField, o);
    oTree.WriteTopology();
    const bool bBuffers = oTree.bWriteBuffers();
    if (!bBuffers || !o.Flush() || !oFile.bCommit())
    {
        oFile.Cancel();
        YSetError(YTr("Error writing output file: ") + strPath);
        return false;
    }
    return true;
}

} // namespace Kv
