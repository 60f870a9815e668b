// The segments of a slice against the cells looked at one by one, their linking into contours
// against a reference that scans the segment list for every link (the window search written
// out plainly), and the layer files' bytes against digests recorded from a build before the
// cells were found by bits and the linking was indexed.

#include "../Voxelization/BunnyField.h"
#include "support/FileBytes.h"
#include "support/SliceCrossingReference.h"

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "SliceFiles/SliceContour.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

using Kv::CZSliceIntContour;
using LinkSlice = Kv::CDensityField::CZSlice;

namespace
{

using SEdge = CZSliceIntContour::SEdge;
using SPoint = CZSliceIntContour::SPoint;

uint64_t nSquaredGap(const SPoint& a, const SPoint& b)
{
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    constexpr int64_t iLimit = (int64_t(1) << 30) - 1;
    if (std::llabs(dx) >= iLimit || std::llabs(dy) >= iLimit)
        return ~uint64_t(0);
    return uint64_t(dx * dx) + uint64_t(dy * dy);
}

// Every link looks at the free segments of the rows about both ends, in the list's order
// around the last one taken (downward first), and keeps the first nearest start and end.
std::vector<std::vector<SEdge>> aaReferenceContours(const std::vector<SEdge>& aSegments)
{
    constexpr int64_t V = 65536;
    constexpr uint64_t nNear = uint64_t(1) << 32;
    const int64_t N = int64_t(aSegments.size());
    // Bytes, not std::vector<bool>: the scan reads them for every free segment about every
    // link, and the bit proxies' calls (not inlined at the tests' level) were most of its cost.
    std::vector<uint8_t> abTakenBytes(aSegments.size(), 0);
    uint8_t* const abTaken = abTakenBytes.data();
    std::vector<std::vector<SEdge>> aa;
    for (int64_t iFirst = 0;; ++iFirst)
    {
        while (iFirst < N && abTaken[size_t(iFirst)])
            ++iFirst;
        if (iFirst == N)
            break;
        std::deque<SEdge> a{aSegments[size_t(iFirst)]};
        abTaken[size_t(iFirst)] = true;
        int64_t iLast = iFirst, n = a.front().iMinY - V;
        for (;;)
        {
            int64_t iE = -1, iF = -1;
            uint64_t nE = nNear, nF = nNear;
            const SPoint oEnd = a.back().B, oStart = a.front().A;
            auto fnLook = [&](int64_t k)
            {
                if (abTaken[size_t(k)])
                    return;
                const uint64_t dE = nSquaredGap(aSegments[size_t(k)].A, oEnd);
                const uint64_t dF = nSquaredGap(aSegments[size_t(k)].B, oStart);
                if (dE < nE)
                    nE = dE, iE = k;
                if (dF < nF)
                    nF = dF, iF = k;
            };
            for (int64_t k = iLast - 1; k >= 0 && aSegments[size_t(k)].iMaxY >= n; --k)
                fnLook(k);
            const int64_t iTop = std::max(a.front().iMaxY, a.back().iMaxY) + V;
            for (int64_t k = iLast + 1; k < N; ++k)
            {
                if (!abTaken[size_t(k)] && aSegments[size_t(k)].iMinY > iTop)
                    break;
                fnLook(k);
            }
            if (iE >= 0 && iE == iF)
            {
                a.back().B = aSegments[size_t(iE)].A;
                a.push_back(aSegments[size_t(iE)]);
                a.back().B = a.front().A;
                abTaken[size_t(iE)] = true;
                break;
            }
            if (a.size() > 1)
            {
                const uint64_t nGap = nSquaredGap(a.back().B, a.front().A);
                if (nGap < nNear && nGap <= nE && nGap <= nF)
                {
                    a.back().B = a.front().A;
                    break;
                }
            }
            if (iE < 0 && iF < 0)
                break;
            if (iE >= 0)
            {
                a.back().B = aSegments[size_t(iE)].A;
                a.push_back(aSegments[size_t(iE)]);
                abTaken[size_t(iE)] = true;
                iLast = iE;
            }
            if (iF >= 0)
            {
                SEdge o = aSegments[size_t(iF)];
                o.B = a.front().A;
                a.push_front(o);
                abTaken[size_t(iF)] = true;
            }
            if (iE >= 0 && iF >= 0)
                n = std::min(aSegments[size_t(iE)].iMinY, aSegments[size_t(iF)].iMinY) - V;
            else
                n = std::min(n, aSegments[size_t(iE >= 0 ? iE : iF)].iMinY - V);
        }
        aa.emplace_back(a.begin(), a.end());
    }
    return aa;
}

// The segments of every cell looked at one by one, their points in voxels: the crossing of
// half density on an edge from sample a to sample b lies the fraction (32767 - a) / (b - a)
// of the way (a full or empty end places it by the other value alone).
struct SReferenceSegment
{
    double ax, ay, bx, by;
};

std::vector<SReferenceSegment> aReferenceSegments(const LinkSlice& o)
{
    // Per case, the edges (k joins corner k to corner k + 1) where each segment starts and
    // ends, with the material on its left.
    static const int8_t aaSegments[16][4] = {
        {-1, -1, -1, -1}, {0, 3, -1, -1}, {1, 0, -1, -1}, {1, 3, -1, -1},  {2, 1, -1, -1}, {0, 1, 2, 3},
        {2, 0, -1, -1},   {2, 3, -1, -1}, {3, 2, -1, -1}, {0, 2, -1, -1},  {3, 0, 1, 2},   {1, 2, -1, -1},
        {3, 1, -1, -1},   {0, 1, -1, -1}, {3, 0, -1, -1}, {-1, -1, -1, -1}};
    const int dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
    std::vector<SReferenceSegment> a;
    for (int i = o.m_rc.vecMin.y; i + 1 < o.m_rc.vecMax.y; ++i)
        for (int j = o.m_rc.vecMin.x; j + 1 < o.m_rc.vecMax.x; ++j)
        {
            const int c = j - o.m_rc.vecMin.x;
            const double v[4] = {double(o.ptRow(i)[c]), double(o.ptRow(i)[c + 1]),
                                 double(o.ptRow(i + 1)[c + 1]), double(o.ptRow(i + 1)[c])};
            int iCase = 0;
            for (int k = 0; k < 4; ++k)
                iCase |= v[k] > 32767 ? 1 << k : 0;
            auto fnPoint = [&](int k, double& x, double& y)
            {
                const int k1 = (k + 1) & 3;
                const double f = TestSupport::dSliceCrossingFraction(v[k], v[k1]);
                x = j + dx[k] + f * (dx[k1] - dx[k]);
                y = i + dy[k] + f * (dy[k1] - dy[k]);
            };
            for (int s = 0; s < 4 && aaSegments[iCase][s] >= 0; s += 2)
            {
                SReferenceSegment e;
                fnPoint(aaSegments[iCase][s], e.ax, e.ay);
                fnPoint(aaSegments[iCase][s + 1], e.bx, e.by);
                a.push_back(e);
            }
        }
    return a;
}

// The same segments in the same order, each point within the rounding to 1/65536 voxel.
void ExpectSegmentsOfTheCells(const LinkSlice& oSlice, const std::vector<SEdge>& aSegments)
{
    const std::vector<SReferenceSegment> aExpected = aReferenceSegments(oSlice);
    ASSERT_EQ(aExpected.size(), aSegments.size());
    constexpr double dUnit = 1.0 / 65536;
    for (size_t k = 0; k < aExpected.size(); ++k)
    {
        const SEdge& e = aSegments[k];
        EXPECT_NEAR(aExpected[k].ax, double(e.A.x) * dUnit, 1.5 * dUnit) << k;
        EXPECT_NEAR(aExpected[k].ay, double(e.A.y) * dUnit, 1.5 * dUnit) << k;
        EXPECT_NEAR(aExpected[k].bx, double(e.B.x) * dUnit, 1.5 * dUnit) << k;
        EXPECT_NEAR(aExpected[k].by, double(e.B.y) * dUnit, 1.5 * dUnit) << k;
        EXPECT_EQ(std::min(e.A.y, e.B.y), e.iMinY) << k;
        EXPECT_EQ(std::max(e.A.y, e.B.y), e.iMaxY) << k;
    }
}

// A slice whose samples come from a small set: full, empty, the two values about half
// density, their neighbours and random partial ones, so that crossings meet at corners and
// run along cell lines; material reaches the border (open chains) unless bClearBorder.
std::shared_ptr<LinkSlice> poDegenerateSlice(std::mt19937& oRandom, int w, int h, int iKind,
                                             bool bClearBorder)
{
    const int x0 = int(oRandom() % 21) - 10, y0 = int(oRandom() % 21) - 10;
    auto po =
        std::make_shared<LinkSlice>(TYIntegerRect<int>({x0, y0}, {x0 + w, y0 + h}), Kv::CVoxelSize(2.0f));
    po->Fill(0);
    static const unsigned short atSpecial[] = {0, 65535, 32767, 32768, 32766, 32769, 1, 65534};
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (bClearBorder && (x == 0 || y == 0 || x == w - 1 || y == h - 1))
                continue;
            unsigned short t = 0;
            if (iKind == 0) // noise of special values
                t = atSpecial[oRandom() % 8];
            else if (iKind == 1) // noise of any values
                t = (unsigned short)(oRandom() % 65536);
            else // rings: long contours with partial samples and a few special ones
            {
                const double r = std::hypot(x - cx, y - cy);
                const double v = 0.5 + 0.5 * std::cos(r * 0.9);
                t = oRandom() % 7 == 0 ? atSpecial[oRandom() % 8] : (unsigned short)std::lround(v * 65535.0);
            }
            po->ptRow(y0 + y)[x] = t;
        }
    return po;
}

void ExpectSameEdges(const std::vector<SEdge>& aExpected, const std::vector<SEdge>& aActual)
{
    ASSERT_EQ(aExpected.size(), aActual.size());
    for (size_t k = 0; k < aExpected.size(); ++k)
    {
        EXPECT_TRUE(aExpected[k].A == aActual[k].A && aExpected[k].B == aActual[k].B) << k;
        EXPECT_EQ(aExpected[k].iMinY, aActual[k].iMinY) << k;
        EXPECT_EQ(aExpected[k].iMaxY, aActual[k].iMaxY) << k;
    }
}

uint64_t nBytesDigest(const QByteArray& ab)
{
    uint64_t n = 0xcbf29ce484222325ull;
    for (const char c : ab)
        n = (n ^ uint8_t(c)) * 0x100000001b3ull;
    return n;
}

} // namespace

TEST(SliceLinking, SameContoursAsTheListScan)
{
    struct SCase
    {
        int w, h, iKind;
        bool bClearBorder;
        int nRuns;
    };
    const SCase aCases[] = {
        {6, 6, 0, false, 300}, {12, 9, 0, true, 200}, {40, 30, 0, false, 40}, {3, 40, 0, false, 60},
        {40, 3, 1, false, 60}, {30, 30, 1, true, 40}, {64, 64, 1, false, 10}, {64, 48, 2, true, 20},
        {90, 90, 2, false, 6}, {2, 2, 0, false, 50},  {2, 7, 1, false, 30},   {63, 5, 0, false, 20},
        {64, 5, 1, false, 20}, {65, 6, 0, true, 20},  {129, 4, 0, false, 20}, {17, 3, 1, false, 20},
    };
    std::mt19937 oRandom(136);
    for (const SCase& o : aCases)
        for (int iRun = 0; iRun < o.nRuns; ++iRun)
        {
            SCOPED_TRACE(testing::Message() << o.w << "x" << o.h << " kind " << o.iKind << " run " << iRun);
            auto poSlice = poDegenerateSlice(oRandom, o.w, o.h, o.iKind, o.bClearBorder);
            CZSliceIntContour::TSegmentList aSegments;
            CZSliceIntContour::CollectSegments(*poSlice, aSegments);
            ExpectSegmentsOfTheCells(*poSlice, aSegments);
            const auto aaExpected = aaReferenceContours(aSegments);
            const auto po = CZSliceIntContour::poFromSlice(poSlice, 0);
            ASSERT_EQ(aaExpected.size(), po->m_aContours.size());
            for (size_t c = 0; c < aaExpected.size(); ++c)
            {
                SCOPED_TRACE(c);
                ExpectSameEdges(aaExpected[c], po->m_aContours[c].aEdges);
            }
        }
}

TEST(SliceLinking, LayerFilesKeepTheirBytes)
{
    auto poField = VoxelizationTest::poBunnyField(2.0f);
    ASSERT_TRUE(poField);
    QTemporaryDir oDir;
    const TY3Vector<float> vecPlate(250, 250, 250);
    struct SFile
    {
        const char* pszName;
        double dThickness;
        uint64_t nDigest;
    };
    // Layers of a voxel and of a fifth of a voxel (blends of two voxel layers).
    const SFile aFiles[] = {
        {"a.cli", 0.5, 1636269577238732669ull},  {"b.cli", 0.5, 2062942537678196847ull},
        {"c.sli", 0.5, 11611376429912381314ull}, {"d.cli", 0.1, 5542909402129157495ull},
        {"e.cli", 0.1, 13674067422383104648ull}, {"f.sli", 0.1, 16422651525238089221ull},
    };
    for (const SFile& o : aFiles)
    {
        SCOPED_TRACE(o.pszName);
        const QString strPath = oDir.filePath(o.pszName);
        const bool bSLI = strPath.endsWith(".sli"), bASCII = o.pszName[0] == 'a' || o.pszName[0] == 'd';
        ASSERT_TRUE(bSLI ? poField->bSaveToSLIFile(strPath, vecPlate, o.dThickness, nullptr)
                         : poField->bSaveToCLIFile(strPath, vecPlate, o.dThickness, nullptr, bASCII));
        QByteArray ab = TestSupport::abReadFile(strPath);
        ASSERT_GT(ab.size(), 104);
        // The SLI header names the file by its path: the temporary folder's name is left out.
        if (bSLI)
            ab.replace(64, 40, QByteArray(40, '\0'));
        EXPECT_EQ(o.nDigest, nBytesDigest(ab)) << std::hex << nBytesDigest(ab);
    }
}
