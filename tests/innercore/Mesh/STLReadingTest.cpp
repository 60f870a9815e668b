/*
 * Hands byte images of STL files to Kv::poReadSTL and checks either the facets or the error report
 * that comes back. ExpectRead carries the table-driven cases: poReadSTLBytes clears the thread's
 * error, reads and fetches the new report, then ExpectSoup checks the mesh. Binary images are read
 * on the test's thread and again inside a pool task, ASCII texts on the test's thread only. The
 * remaining tests cover the number scanner alone, a decimal-comma locale and the size limit for
 * texts.
 */
#include "Concurrency/ThreadPool.h"
#include "Mesh/MeshFileReaders.h"
#include "Runtime/Error.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <sys/mman.h>

using Kv::CMeshIOData;
using namespace MeshTest;

namespace
{

const QString strSTLFormatError = QStringLiteral("part.stl: The format could not be recognized.");

// Reads the image; returns the mesh or null and leaves the error report in strError.
std::shared_ptr<CMeshIOData> poReadSTLBytes(const QByteArray& ab, QString& strError)
{
    // Clearing first ties the report fetched below to this read alone; ExpectRead wants an empty
    // string on success, so a leftover report would fail a good case.
    YClearThreadError();
    auto po = Kv::poReadSTL(QStringLiteral("part.stl"), ab);
    strError = strYLastError(true);
    return po;
}

// The soup layout and the corners, in file order.
void ExpectSoup(const CMeshIOData& o, const std::vector<Facet>& aFacets)
{
    ASSERT_EQ(o.aTriangles.size(), aFacets.size());
    ASSERT_EQ(o.aVertices.size(), 3 * aFacets.size());
    EXPECT_FALSE(o.bIndexed);
    for (uint32_t t = 0; t < aFacets.size(); ++t)
    {
        const CMeshIOData::CTriangle& oTriangle = o.aTriangles[t];
        EXPECT_EQ(oTriangle.nKey, t);
        // The mesh carries a zero normal even when the file supplies one: the ASCII facet with
        // normal 0 0 1 goes through this same check.
        EXPECT_EQ(oTriangle.vecNormal, TY3Vector<float>(0, 0, 0));
        for (uint32_t k = 0; k < 3; ++k)
        {
            // No corner is shared, so triangle t owns vertices 3t to 3t + 2. For t = 1 and k = 2
            // that is vertex 5, filled from floats 6, 7 and 8 of facet 1.
            EXPECT_EQ(oTriangle.anVertices[k], 3 * t + k);
            const CMeshIOData::CVertex& v = o.aVertices[3 * t + k];
            EXPECT_EQ(v.nTag, 3 * t + k);
            EXPECT_EQ(v.vecPosition,
                      TY3Vector<float>(aFacets[t][3 * k], aFacets[t][3 * k + 1], aFacets[t][3 * k + 2]));
        }
    }
}

// Reads the image and expects the facets, or (none expected) the format error.
void ExpectRead(const QByteArray& ab, const std::vector<Facet>& aExpected)
{
    QString strError;
    const auto po = poReadSTLBytes(ab, strError);
    // An empty list stands for failure, so a solid that holds no facet at all is expected to give
    // null and the format error too.
    if (aExpected.empty())
    {
        EXPECT_EQ(po, nullptr);
        EXPECT_EQ(strError, strSTLFormatError);
        return;
    }
    ASSERT_NE(po, nullptr);
    EXPECT_EQ(strError, "");
    ExpectSoup(*po, aExpected);
}

const Facet oFacetA = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const Facet oFacetB = {1e-3f, -0.5f, 2, 4, 5, 6, 7, 8, 9};

} // namespace

TEST(STLReading, BinaryImages)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    QByteArray abShort = abBinarySTL({oFacetA});
    // One facet takes 84 + 50 = 134 bytes; at 133 the count still promises a facet that is cut
    // short.
    abShort.chop(1);
    // One bad facet refuses the whole image: the NaN case puts a good facet first and still
    // expects no mesh.
    struct SCase
    {
        const char* szName;
        QByteArray ab;
        std::vector<Facet> aExpected; // empty: unreadable
    } aCases[] = {
        {"one facet, 134 bytes", abBinarySTL({oFacetA}), {oFacetA}},
        {"two facets", abBinarySTL({oFacetA, oFacetB}), {oFacetA, oFacetB}},
        {"trailing bytes ignored", abBinarySTL({oFacetA}, -1, {}, 7), {oFacetA}},
        {"header beginning with solid", abBinarySTL({oFacetA}, -1, "solid part"), {oFacetA}},
        {"133 bytes", abShort, {}},
        {"count 0", abBinarySTL({oFacetA}, 0), {}},
        {"count beyond the image", abBinarySTL({oFacetA, oFacetB}, 3), {}},
        {"NaN corner", abBinarySTL({oFacetA, {0, 0, 0, fNaN, 0, 0, 0, 1, 0}}), {}},
        {"infinite corner", abBinarySTL({{0, 0, 0, 1, 0, 0, 0, 1, -fInf}}), {}},
        {"header only", QByteArray(84, '\0'), {}},
        {"empty", QByteArray(), {}},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        ExpectRead(o.ab, o.aExpected);
        // Inside a pool task the reader takes its one-thread road. A failure there is
        // reported on the worker's thread, so the case is named there too.
        YThreadPool::poGlobal()->AddWork(
            [&]
            {
                SCOPED_TRACE(std::string(o.szName) + ", inside a pool task");
                ExpectRead(o.ab, o.aExpected);
            });
        // The task holds o by reference, so it has to finish before the loop moves on to the next
        // case.
        YThreadPool::poGlobal()->WaitForWork(false);
    }
}

// Enough facets for the vectors to span many 2 MiB stretches, which the reader backs with
// large pages: every corner must still land where the file puts it.
TEST(STLReading, LargeBinaryImage)
{
    std::vector<Facet> aFacets(150000);
    // Scatters the values so that a misplaced corner is noticed: the first two are -12500 and
    // 11993.5. The remainder is at most 200002, so each value is a multiple of 1/8 up to 12500.25
    // and exact as a float. The signed cast must precede the subtraction, which would otherwise
    // wrap for remainders below 100000.
    for (size_t t = 0; t < aFacets.size(); ++t)
        for (size_t i = 0; i < 9; ++i)
            aFacets[t][i] = float(int64_t((t * 9 + i) * 2654435761u % 200003) - 100000) * 0.125f;
    const QByteArray ab = abBinarySTL(aFacets);
    ExpectRead(ab, aFacets);
    // And on the one-thread road, inside a pool task.
    YThreadPool::poGlobal()->AddWork(
        [&]
        {
            SCOPED_TRACE("inside a pool task");
            ExpectRead(ab, aFacets);
        });
    YThreadPool::poGlobal()->WaitForWork(false);
}

// A text may end after a complete facet without endsolid, yet other text there refuses it.
// Keywords must be in lower case and "outer loop" takes exactly one blank, while other tokens may
// be parted by tabs, line breaks or several blanks.
TEST(STLReading, AsciiTexts)
{
    const std::string strFacetA = "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                                  "  vertex 0 1 0\n endloop\nendfacet\n";
    const std::string strFacetB = "facet\touter loop vertex 1e-3 -0.5 +2. vertex 4 5 6 vertex 7 8 9 endloop "
                                  "endfacet";
    struct SCase
    {
        const char* szName;
        std::string strText;
        std::vector<Facet> aExpected; // empty: unreadable
    } aCases[] = {
        {"with normal", "solid a\n" + strFacetA + "endsolid a\n", {oFacetA}},
        {"without normal, signs and exponents", "solid\n" + strFacetB + "\nendsolid", {oFacetB}},
        {"ends after a facet", " \r\n\tsolid a\r\n" + strFacetA, {oFacetA}},
        {"two solids",
         "solid a\n" + strFacetA + "endsolid a\nsolid b\n" + strFacetB + "\nendsolid b\n",
         {oFacetA, oFacetB}},
        {"endsolid at the very end", "solid a\n" + strFacetA + "endsolid", {oFacetA}},
        {"normal of two numbers",
         "solid a\nfacet normal 0 1\n outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 "
         "endloop endfacet\nendsolid",
         {}},
        {"nan", "solid a\nfacet outer loop vertex nan 0 0 vertex 1 0 0 vertex 0 1 0 endloop endfacet", {}},
        {"inf", "solid a\nfacet outer loop vertex 0 0 0 vertex inf 0 0 vertex 0 1 0 endloop endfacet", {}},
        {"overflow",
         "solid a\nfacet outer loop vertex 0 0 0 vertex 1e39 0 0 vertex 0 1 0 endloop endfacet",
         {}},
        {"two vertices", "solid a\nfacet outer loop vertex 0 0 0 vertex 1 0 0 endloop endfacet", {}},
        {"no endloop", "solid a\nfacet outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endfacet", {}},
        {"cut after the corners", "solid a\nfacet outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0", {}},
        {"outer loop with two blanks",
         "solid a\nfacet outer  loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 "
         "endloop endfacet",
         {}},
        {"text after a facet", "solid a\n" + strFacetA + "garbage", {}},
        {"no facet", "solid a\nendsolid a\n", {}},
        {"not solid", "SOLID a\n" + strFacetA, {}},
        {"capital keyword",
         "solid a\nFACET outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop endfacet",
         {}},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        ExpectRead(QByteArray::fromStdString(o.strText), o.aExpected);
    }
}

TEST(STLReading, ScanVectorRestoresTheText)
{
    char acText[] = "1.5 -2e1\t+3. rest";
    float af[3] = {};
    // The returned pointer stands right behind the third number, so the blank before "rest" is
    // left for the caller. The buffer must read as before, on success and on failure.
    char* p = Kv::ScanSTLVector(acText, af);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), " rest");
    EXPECT_EQ(std::string(acText), "1.5 -2e1\t+3. rest");
    EXPECT_EQ(af[0], 1.5f);
    EXPECT_EQ(af[1], -20.0f);
    EXPECT_EQ(af[2], 3.0f);
    char acTwo[] = "1 2 x";
    EXPECT_EQ(Kv::ScanSTLVector(acTwo, af), nullptr);
    EXPECT_EQ(std::string(acTwo), "1 2 x");
}

// Numbers in files never follow the user's locale: under a decimal comma, "1.5" is still
// one and a half.
TEST(STLReading, AsciiUnderADecimalCommaLocale)
{
    // setlocale returns a pointer to storage that a later call may overwrite, hence the copy.
    const std::string strPrevious = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated on this machine (scripts/install-deps.sh "
                        "generates it when run as root)";
    float fProbe = 0;
    // With a decimal comma in force this gives 1.5; otherwise the scan stops at the comma and
    // gives 1, and the test would prove nothing.
    std::sscanf("1,5", "%f", &fProbe);
    const bool bCommaLocale = fProbe == 1.5f;
    QString strError;
    const auto po =
        poReadSTLBytes("solid a\nfacet outer loop vertex 1.5 0.25 -2.75 vertex 1 0 0 vertex 0 1 0 endloop "
                       "endfacet\nendsolid a",
                       strError);
    // Restored before the first ASSERT, since a failing one returns at once and would leave the
    // comma locale to later tests in this process.
    std::setlocale(LC_NUMERIC, strPrevious.c_str());
    ASSERT_TRUE(bCommaLocale);
    ASSERT_NE(po, nullptr) << strError.toStdString();
    EXPECT_EQ(po->aVertices[0].vecPosition, TY3Vector<float>(1.5f, 0.25f, -2.75f));
}

// A text beyond 1 GiB is never scanned as ASCII. The image is untouched anonymous memory,
// so the test costs no more than the pages the reader looks at.
TEST(STLReading, OversizedTextIsRefusedUnread)
{
    // One byte over 1 GiB, 1073741825, which still fits the int length passed to QByteArray.
    const size_t nSize = (size_t(1) << 30) + 1;
    void* p = ::mmap(nullptr, nSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    QString strError;
    // fromRawData does not copy, so the mapping must stay until the reader has returned.
    const auto po =
        poReadSTLBytes(QByteArray::fromRawData(static_cast<const char*>(p), int(nSize)), strError);
    ::munmap(p, nSize);
    EXPECT_EQ(po, nullptr);
    // The image is all zero bytes, which makes its binary count 0, yet the report must name the
    // size and not the unrecognized format.
    EXPECT_EQ(strError, "part.stl: Maximum supported file size for STL files exceeded.");
}
