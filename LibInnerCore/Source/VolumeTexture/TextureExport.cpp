// The shader constants of a built texture and its zip archive.

#include "Archive/ZipEntry.h"
#include "Archive/ZipWriter.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/Error.h"
#include "VolumeTexture/3DTexture.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstring>

namespace Kv
{

// Fills m_oConstants from the sizes and offsets of the built texture. Everything is reset first,
// so each early return leaves the remaining constants at their defaults: all of them for an empty
// area, the colour ones without colour texels, the colour block ones without a colour map.
// WriteZippedHeader stores these values as they stand and does not recompute them.
void C3DTexture::UpdateShaderConstants()
{
    SShaderConstants& o = m_oConstants;
    o = SShaderConstants();
    const bool bLowBit = m_nPrecision < 8;
    const float Xs = bLowBit ? m_fLowBitXScale : 1.0f;
    const TY3Vector<float>& rD = m_vecRcpDensityTexSize;
    const TY3IntVector<int>& A = m_vecDensityTexArea;
    const float V = m_fDensityVoxelsPerUnit;
    if (A.x <= 0 || A.y <= 0 || A.z <= 0)
        return;
    const TY3IntVector<int>& O = m_vecDensityOffset;
    const TY3IntVector<int>& S = m_vecDensitySize;
    // The first voxel the texture covers, relative to which its coordinates run.
    TY3IntVector<int> vecFirst;
    // Held in voxels and possibly negative. With 2 voxels per unit, an area of 16 and a first
    // voxel of -4, the model scale is 0.125 and the offset 0.25, so model coordinate -2 maps to 0
    // and 6 maps to 1.
    for (int a = 0; a < 3; ++a)
        vecFirst[a] = m_vecDensityActiveOrigin[a] + m_vecDensityTexOrigin[a];
    // Below 8 bits of precision the density x coordinate carries the extra factor Xs; y and z
    // never do. Density constants that are x coordinates have to pass through here, or they would
    // disagree with the others.
    auto fnX = [&](float f, int a) { return a == 0 ? f * Xs : f; };

    // Two texels of the stored width are left out: a storage width of 10 gives 0.8. From 8 bits
    // upwards the value is 0 and the header omits it.
    o.fDensityXCoordPostScale =
        bLowBit ? float(m_vecDensityStorageSize.x - 2) / float(m_vecDensityStorageSize.x) : 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        o.vec3DensityHalfTexelSize[a] = fnX(0.5f * rD[a], a);
        o.vec3DensityModelScale[a] = fnX(V / float(A[a]), a);
        o.vec3DensityModelOffset[a] = fnX(-float(vecFirst[a]) / float(A[a]), a);
    }
    const bool bDensityMap = m_pnDensityMap != nullptr;
    if (bDensityMap)
    {
        const TY3IntVector<int>& b = m_vecDensityBlockSize;
        const TY3IntVector<int>& N = m_vecDensityMapSize;
        for (int a = 0; a < 3; ++a)
        {
            const float r = fnX(rD[a], a);
            // The offset is one texel and the stride below is two texels more than the block,
            // which leaves a border texel on each side of a block. With a block of 8, a map byte
            // of 3 that is sampled as 3/255 becomes 3 * 10 = 30 texels.
            o.vec3DensityBConvScale[a] = float(b[a]) * r;
            o.vec3DensityBConvOffset[a] = r;
            o.vec3DensityPosScale[a] = float(b[a] + 2) * 255.0f * r;
            o.vec3DensityBlockCount[a] = a == 0 ? float(N.x) / Xs : float(N[a]);
            // The reciprocal of the map width itself, not of the block count above.
            o.vec3RcpDensityBlockCount[a] = 1.0f / float(N[a]);
        }
        o.fDiscardLevel = m_bDiscardMode ? 0.25f : 0.75f;
    }
    if (!m_pbColorTexels)
        return;
    const bool bColorMap = m_pnColorMap != nullptr;
    for (int a = 0; a < 3; ++a)
    {
        // With a map, coordinates run over the area that the map covers rather than over the
        // texture that packs the blocks, so the divisor is the area. The next line makes the same
        // choice for colour.
        const float H = bDensityMap ? 1.0f / float(A[a]) : rD[a];
        const float C = float(bColorMap ? m_vecColorTexArea[a] : m_vecColorTexSize[a]);
        const float Rc = 1.0f / C;
        // The low and high ends are the centres of the first and last voxel, hence the half-voxel
        // insets; the colour margins push its ends outwards. For example, density offset 1, size
        // 10 and H = 1/12 give 0.125 and 0.875.
        const float fLowC = (float(m_vecColorOffset[a]) - m_vecColorMarginLow[a] + 0.5f) * Rc;
        const float fHighC =
            (float(m_vecColorOffset[a] + m_vecColorSize[a]) + m_vecColorMarginHigh[a] - 0.5f) * Rc;
        const float fLowD = (float(O[a]) + 0.5f) * H;
        const float fHighD = (float(O[a] + S[a]) - 0.5f) * H;
        // A density one voxel thick has both centres at the same place, and the test avoids
        // dividing by zero there. Otherwise this is the colour span over the density span, such as
        // 0.5 / 0.75 = 0.667.
        const float fScale = fHighD != fLowD ? (fHighC - fLowC) / (fHighD - fLowD) : 0.0f;
        // The density x coordinate already contains Xs, so the scale applied to it divides that
        // factor out again.
        o.vec3Den2ColScale[a] = a == 0 ? fScale / Xs : fScale;
        o.vec3Den2ColOffset[a] = fLowC - fLowD;
        o.vec3ColorTexSize[a] = float(m_vecColorTexSize[a]);
        o.vec3RcpColorTexSize[a] = m_vecRcpColorTexSize[a];
    }
    if (!bColorMap)
        return;
    // No fnX here: the x factor belongs to low-precision density only, and colour coordinates are
    // plain in all three axes.
    for (int a = 0; a < 3; ++a)
    {
        const float Rt = m_vecRcpColorTexSize[a];
        o.vec3ColorBlockCount[a] = float(m_vecColorMapSize[a]);
        o.vec3RcpColorBlockCount[a] = 1.0f / float(m_vecColorMapSize[a]);
        o.vec3ColorBConvOffset[a] = Rt;
        o.vec3ColorBConvScale[a] = float(m_vecColorBlockSize[a]) * Rt;
        o.vec3ColorPosScale[a] = float(m_vecColorBlockSize[a] + 2) * 255.0f * Rt;
    }
}

namespace
{
// Little-endian fields of the header.
struct SHeader
{
    QByteArray ba;
    void Byte(uint8_t n) { ba.append(char(n)); }
    // Shifting instead of copying memory fixes the byte order on any host: 0x01020304 is stored as
    // 04 03 02 01.
    void U32(uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            ba.append(char((n >> (8 * i)) & 255));
    }
    // Stores the bit pattern of the float, not a converted value, so 1.0 becomes 00 00 80 3F.
    void F32(float f)
    {
        uint32_t n;
        std::memcpy(&n, &f, 4);
        U32(n);
    }
    void Vec(const TY3Vector<float>& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // Negative components keep their two's complement bits, so -1 is stored as FF FF FF FF and has
    // to be read back as a signed value. This matters for the box minimum, which is a position and
    // not a size.
    void Size(const TY3IntVector<int>& v)
    {
        U32(uint32_t(v.x));
        U32(uint32_t(v.y));
        U32(uint32_t(v.z));
    }
};
} // namespace

// Writes the "data" entry: a flag byte, then fields without names or lengths. A reader can find a
// field only by its position and the flags, so the order and the conditions here are the file
// format. Failure is reported by clearing pbSuccess, which is never set back to true here, because
// the method may run on a pool thread.
void C3DTexture::WriteZippedHeader(YZipWriter* poWriter, std::atomic<bool>* pbSuccess)
{
    std::shared_ptr<YZipEntry> poEntry = poWriter->oAddEntry(QStringLiteral("data"));
    if (!poEntry)
    {
        pbSuccess->store(false);
        return;
    }
    const SShaderConstants& o = m_oConstants;
    const bool bDensityMap = m_pnDensityMap != nullptr, bColor = m_pbColorTexels != nullptr,
               bColorMap = m_pnColorMap != nullptr;
    SHeader h;
    // Each bit announces an optional part of what follows. Density texels with a density map at
    // precision 5 give 1 + 2 + 16 + 32 = 51; precision 5 sets both of the last two bits.
    h.Byte(uint8_t((m_pbDensityTexels ? 1 : 0) | (bDensityMap ? 2 : 0) | (bColor ? 4 : 0) | (bColorMap ? 8 : 0) |
                   (m_nPrecision < 8 ? 16 : 0) | (m_nPrecision == 5 ? 32 : 0)));
    if (m_nPrecision < 8)
        h.F32(o.fDensityXCoordPostScale);
    h.Vec(o.vec3DensityHalfTexelSize);
    h.Vec(o.vec3DensityModelScale);
    h.Vec(o.vec3DensityModelOffset);
    h.Size(m_vecDensityStorageSize);
    h.Size(m_vecDensitySize);
    h.Size(m_vecDensityBoxMin);
    h.F32(m_fDensityVoxelsPerUnit);
    if (bDensityMap)
    {
        h.Vec(o.vec3DensityBConvScale);
        h.Vec(o.vec3DensityBConvOffset);
        h.Vec(o.vec3DensityPosScale);
        h.Vec(o.vec3DensityBlockCount);
        h.Vec(o.vec3RcpDensityBlockCount);
        h.F32(o.fDiscardLevel);
        h.Size(m_vecDensityMapSize);
    }
    if (bColor)
    {
        h.Vec(o.vec3Den2ColScale);
        h.Vec(o.vec3Den2ColOffset);
        h.Vec(o.vec3ColorTexSize);
        h.Vec(o.vec3RcpColorTexSize);
        h.Size(m_vecColorTexSize);
        // Nested in the colour part, so colour map fields are written only when there are colour
        // texels as well.
        if (bColorMap)
        {
            h.Vec(o.vec3ColorBlockCount);
            h.Vec(o.vec3RcpColorBlockCount);
            h.Vec(o.vec3ColorBConvOffset);
            h.Vec(o.vec3ColorBConvScale);
            h.Vec(o.vec3ColorPosScale);
            h.Size(m_vecColorMapSize);
        }
        // The palette of the working colour field takes precedence over the texture's own copy.
        // Either source must hold 768 contiguous bytes.
        const uint8_t* pbPalette = m_poWorkColorField ? &m_poWorkColorField->m_aucPalette[0][0] : m_abPalette;
        h.ba.append(reinterpret_cast<const char*>(pbPalette), 768);
    }
    if (!poEntry->bSetData(h.ba.constData(), uint64_t(h.ba.size())))
        pbSuccess->store(false);
}

// Splits a buffer into one part per worker, each a whole number of chunks except for the tail of
// the last part. 100000 bytes for 3 workers are 4 chunks, one per share, giving parts of 32768,
// 32768 and 34464. An empty buffer gives no parts, and with no workers or fewer chunks than
// workers there is a single part.
std::vector<uint64_t> C3DTexture::alnZipParts(uint64_t lnBytes, uint32_t nWorkers)
{
    constexpr uint64_t nChunk = 32768;
    const uint64_t nChunks = (lnBytes + nChunk - 1) / nChunk;
    std::vector<uint64_t> aln;
    if (nChunks == 0)
        return aln;
    const uint64_t nShare = nWorkers ? nChunks / nWorkers : 0;
    if (nShare == 0)
        return {lnBytes};
    for (uint32_t t = 0; t < nWorkers; ++t)
    {
        const uint64_t nFirst = t * nShare;
        // The last worker also takes the chunks left over by the integer division, so the parts
        // always add up to lnBytes.
        const uint64_t nTaskChunks = t + 1 == nWorkers ? nChunks - nFirst : nShare;
        aln.push_back(std::min(nTaskChunks * nChunk, lnBytes - nFirst * nChunk));
    }
    return aln;
}

// Queues one entry per part and returns without waiting when multithreaded. The writer, the flag
// and the data must therefore stay alive until the caller has waited for the pool.
void C3DTexture::ZipBuffer(YZipWriter* poWriter, const QString& strPattern, std::atomic<bool>* pbSuccess,
                           const uint8_t* pbData, uint64_t lnBytes)
{
    const std::vector<uint64_t> alnParts = alnZipParts(lnBytes, YThreadPool::poGlobal()->nThreadCount());
    uint64_t lnOffset = 0;
    YThreadPool& oPool = *YThreadPool::poGlobal();
    for (size_t t = 0; t < alnParts.size(); ++t)
    {
        // Captured by value because the task may run after this method has returned and after
        // lnOffset has moved on to a later part.
        auto fnPart = [=]()
        {
            // Once one part of this buffer has failed, the parts still queued do no more work.
            if (!pbSuccess->load())
                return;
            // Pool threads may add their entries in any order, so the number in the name is what
            // gives a part its place in the buffer.
            std::shared_ptr<YZipEntry> poEntry = poWriter->oAddEntry(strPattern.arg(t));
            if (!poEntry)
            {
                pbSuccess->store(false);
                return;
            }
            poEntry->Reserve(alnParts[t]);
            if (!poEntry->bSetData(reinterpret_cast<const char*>(pbData + lnOffset), alnParts[t]))
                pbSuccess->store(false);
        };
        if (m_bMultiThreaded)
            oPool.AddWork(fnPart);
        else
            fnPart();
        lnOffset += alnParts[t];
    }
}

bool C3DTexture::bWriteZipped(const QString& strPath)
{
    if (m_iState < 2)
    {
        YSetError(QStringLiteral("Error writing texture: the texture is not built"));
        return false;
    }
    QElapsedTimer oTimer;
    oTimer.start();
    try
    {
        YZipWriter oWriter;
        if (!oWriter.bOpen(strPath))
        {
            YSetError(QStringLiteral("Error creating output file: ") + strPath);
            return false;
        }
        // One flag per kind of data lets the error message name what failed. The indices must
        // match s_aszFailed below, and the flags have to be set before the first task starts.
        std::atomic<bool> abSuccess[5];
        for (auto& b : abSuccess)
            b.store(true);
        if (m_bMultiThreaded)
            YThreadPool::poGlobal()->AddWork([&]() { WriteZippedHeader(&oWriter, &abSuccess[0]); });
        else
            WriteZippedHeader(&oWriter, &abSuccess[0]);
        // Without density texels the length is 0, which yields no parts and so no entries, and the
        // null pointer is never read.
        ZipBuffer(&oWriter, QStringLiteral("density/dat_%1"), &abSuccess[1], m_pbDensityTexels,
                  m_pbDensityTexels ? m_lnDensityBytes : 0);
        if (m_pnDensityMap)
            ZipBuffer(&oWriter, QStringLiteral("density_map/dat_%1"), &abSuccess[2],
                      reinterpret_cast<const uint8_t*>(m_pnDensityMap), m_nDensityMapCount * 4);
        if (m_pbColorTexels)
            ZipBuffer(&oWriter, QStringLiteral("color/dat_%1"), &abSuccess[3], m_pbColorTexels,
                      uint64_t(m_vecColorTexSize.x) * m_vecColorTexSize.y * m_vecColorTexSize.z);
        if (m_pnColorMap)
            ZipBuffer(&oWriter, QStringLiteral("color_map/dat_%1"), &abSuccess[4],
                      reinterpret_cast<const uint8_t*>(m_pnColorMap), m_nColorMapCount * 4);
        // The tasks use oWriter and abSuccess on this stack frame, so they must finish before the
        // flags are read, the writer is closed or the frame is left.
        if (m_bMultiThreaded)
            YThreadPool::poGlobal()->WaitForWork(false);
        static const char* const s_aszFailed[5] = {"Failed to zip data entry!", "Failed to zip density entry!",
                                                   "Failed to zip density map entry!", "Failed to zip color entry!",
                                                   "Failed to zip color map entry!"};
        for (int i = 0; i < 5; ++i)
            if (!abSuccess[i].load())
            {
                oWriter.Cancel();
                YSetError(QString::fromLatin1(s_aszFailed[i]));
                return false;
            }
        Log(4, "Zip time: %d ms", int(oTimer.elapsed()));
        return oWriter.bClose();
    }
    catch (const std::exception&)
    {
        YSetError(QStringLiteral("Failed to zip texture!"));
        return false;
    }
}

} // namespace Kv
