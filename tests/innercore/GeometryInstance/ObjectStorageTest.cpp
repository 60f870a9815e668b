/*
 * Checks that geometry items survive being written to a file and read back, and that a storage
 * keeping items under names can move them to disk when memory runs short. Items are counted by
 * content hash, so two names holding the same item share one entry and one swap file. Storing puts
 * an item in memory, a memory check or a direct release moves it to disk, and retrieval brings it
 * back and deletes the file. The helpers build one item of each writable kind, compare two items
 * field by field, record the messages shown to the user and fake a memory shortage for a limited
 * scope.
 */
#include "GeometryInstance/ObjectStorage.h"

#include "Archive/ProjectFileReader.h"
#include "Archive/ProjectFileWriter.h"
#include "DensityField/DensityField.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/ItemStorage.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Memory/MemManager.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "UVMap/UVMap.h"
#include "innercore/Mesh/SolidTestSupport.h"
#include "support/MemoryProbe.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using Kv::CAssemblyInstance;
using Kv::CDensityInstance;
using Kv::CLattice;
using Kv::CLatticeInstance;
using Kv::CObjectStorage;
using Kv::CUVMap;
using Kv::IOperand;

namespace
{

std::shared_ptr<CDensityInstance> poDensity(unsigned short tValue)
{
    auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>{{0, 0, 0}, {256, 256, 256}},
                                                       Kv::CVoxelSize(10.0f));
    poField->Clear(0);
    poField->AxisAlignedBox({{10, 20, 30}, {40, 50, 60}}, Kv::EBooleanOp(0), false);
    // The voxel (5, 5, 5) lies outside the box, which starts at (10, 20, 30), so the given value
    // survives there and is what makes two of these fields hash differently.
    poField->bBooleanValue({5, 5, 5}, tValue, Kv::EBooleanOp(0));
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

// A value item: the kind that cannot be written to a swap file.
class CValueItem : public IOperand::IItem
{
public:
    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_VALUE; }
    // 1 << 20 is 1048576 bytes. It must not be zero, or the later check that the item stops
    // counting as expendable would prove nothing.
    uint64_t lnApproxRAMUsage() const override { return 1 << 20; }
    // Fixed, so a duplicate has the same hash as its source, and 40 characters long like the other
    // hashes used here.
    QString strHash() const override { return QString(40, 'a'); }
    std::shared_ptr<IItem> pxDuplicate() const override { return std::make_shared<CValueItem>(*this); }
};

// Every value the global variable "Info" takes while it lives.
class CInfoRecorder : public IYReceiver
{
public:
    CInfoRecorder() : m_poInfo(YEnvironment::oGlobal().poVariable("Info", true))
    {
        m_poInfo->AddReceiver(this);
    }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        // Other kinds of message from the variable are passed over, so the list holds new values
        // alone, in the order they were set.
        if (eMessage == YBroadcaster::eValueChanged)
            astr << m_poInfo->strValue();
    }
    std::shared_ptr<YVariable> m_poInfo;
    QStringList astr;
};

// The budget over its limit for as long as it lives: half of 1 GB of RAM, 100 GB in use.
class COverBudget
{
public:
    COverBudget() : m_oProbe(uint64_t(1) << 30, uint64_t(100) << 30)
    {
        YAppEnvironment::oGlobal().SetInteractive(true);
    }
    ~COverBudget() { YAppEnvironment::oGlobal().SetInteractive(m_bInteractive); }

private:
    // This initializer runs before the constructor's body switches interactive mode on, so it
    // catches the earlier setting for the destructor to put back.
    bool m_bInteractive = YAppEnvironment::oGlobal().bInteractive();
    TestSupport::CScopedMemoryProbe m_oProbe;
};

// One of each kind the item writer writes, placed away from the default where the kind keeps
// its placement (a density instance comes back with the default one).
std::vector<std::pair<const char*, std::shared_ptr<IOperand::IItem>>> apoWritableItems()
{
    using V = TY3Vector<float>;
    auto poSolid = SolidTest::poQuadSolid(SolidTest::aBoxVertices(0, 1, 2, 4, 5, 7), SolidTest::aBoxQuads(), false);
    poSolid->CalculateMassProperties();
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    auto poAssemblyInstance = std::make_shared<CAssemblyInstance>(poAssembly);
    poAssemblyInstance->SetAlignment(Kv::eAlignMaxZ);
    poAssemblyInstance->SetPosition(V(1, 2, 3), 0);
    poAssemblyInstance->SetRotation(V(10, 0, 30), 0);

    // Every node and beam field set, and set apart from its neighbours'.
    auto poLattice = std::make_shared<CLattice>();
    // Node 2, for example, gets position (2, 4, -2), normal (0, 0, -1), extra (1, 7, 8), radius
    // 2.25, flags 2 and ID 102, so swapped or shifted fields would show.
    for (int i = 0; i < 4; ++i)
    {
        CLattice::SNode oNode;
        oNode.vecPosition = V(float(i), float(i * i), -float(i));
        oNode.vecNormal = V(0, 0, i % 2 ? 1.0f : -1.0f);
        oNode.vecExtra = V(0.5f * float(i), 7, 8);
        oNode.fRadius = 0.25f + float(i);
        oNode.nFlags = uint32_t(i % 3);
        oNode.nID = 100 + i;
        poLattice->m_aNodes.push_back(oNode);
    }
    for (uint32_t n = 0; n < 3; ++n)
    {
        CLattice::SBeam oBeam;
        oBeam.nStartNode = n;
        oBeam.nEndNode = n + 1;
        // The first beam keeps a start radius of 0, which must come back as 0 and not as the
        // radius of its node.
        oBeam.fStartRadius = n == 0 ? 0.0f : 0.5f * float(n);
        oBeam.fEndRadius = 1.5f + float(n);
        // The two flags are opposites on every beam, so reading them in the wrong order is
        // noticed.
        oBeam.bStartRounded = uint8_t(n % 2);
        oBeam.bEndRounded = uint8_t(1 - n % 2);
        poLattice->m_aBeams.push_back(oBeam);
    }
    poLattice->m_strIntent = QStringLiteral("support");
    auto poLatticeInstance = std::make_shared<CLatticeInstance>(poLattice);
    poLatticeInstance->SetPosition(V(-4, 5, 6), 0);
    poLatticeInstance->SetRotation(V(0, 45, 0), 0);
    poLatticeInstance->SetPostOffset(V(0, 0, 2), 0);

    auto poImage = std::make_shared<CUVMap>();
    poImage->m_oImage = QImage(3, 2, QImage::Format_ARGB32);
    // A new QImage of a given size has undefined pixels, so it is filled before the comparison can
    // mean anything.
    poImage->m_oImage.fill(qRgba(200, 10, 30, 255));
    // With an alpha of 4, a detour through premultiplied colours would round these small channels
    // away, so this pixel tells whether the image is kept exactly.
    poImage->m_oImage.setPixel(1, 1, qRgba(1, 2, 3, 4));
    poImage->m_fRotation = 12.5f;
    auto poSvg = std::make_shared<CUVMap>();
    poSvg->m_baSvgData = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";

    // The names double as file names in one test and as storage names in another, so they must
    // differ from one another.
    return {{"assembly", poAssemblyInstance},
            {"lattice", poLatticeInstance},
            {"density", poDensity(23456)},
            {"image", poImage},
            {"svg", poSvg}};
}

void ExpectSamePlacement(const Kv::CGeometryInstance& a, const Kv::CGeometryInstance& b)
{
    // The values are compared exactly, without a tolerance: writing and reading must not cost a
    // single bit. The matrix is checked as well as the parts it is built from.
    EXPECT_EQ(a.vecPosition(), b.vecPosition());
    EXPECT_EQ(a.vecRotation(), b.vecRotation());
    EXPECT_EQ(a.vecScale(), b.vecScale());
    EXPECT_EQ(a.vecPostOffset(), b.vecPostOffset());
    EXPECT_EQ(a.matObjectToWorld(), b.matObjectToWorld());
}

// The item read back against the one written, field by field, by kind.
void ExpectSameItem(const IOperand::IItem& oWritten, const IOperand::IItem& oRead)
{
    // A failed ASSERT leaves this helper but not the test that called it, so a loop over several
    // kinds goes on to the next one.
    ASSERT_EQ(oWritten.eOperandType(), oRead.eOperandType());
    EXPECT_EQ(oWritten.strHash(), oRead.strHash());
    // The written item picks the branch, and the read one must then cast to the same class.
    if (auto* a = dynamic_cast<const CLatticeInstance*>(&oWritten))
    {
        auto* b = dynamic_cast<const CLatticeInstance*>(&oRead);
        ASSERT_TRUE(b);
        ExpectSamePlacement(*a, *b);
        const CLattice &x = *a->poLattice(), &y = *b->poLattice();
        EXPECT_EQ(x.m_strIntent, y.m_strIntent);
        // The loop indexes both lists by the first one's size, so unequal sizes have to stop the
        // comparison here.
        ASSERT_EQ(x.m_aNodes.size(), y.m_aNodes.size());
        for (size_t i = 0; i < x.m_aNodes.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(x.m_aNodes[i].vecPosition, y.m_aNodes[i].vecPosition);
            EXPECT_EQ(x.m_aNodes[i].vecNormal, y.m_aNodes[i].vecNormal);
            EXPECT_EQ(x.m_aNodes[i].vecExtra, y.m_aNodes[i].vecExtra);
            EXPECT_EQ(x.m_aNodes[i].fRadius, y.m_aNodes[i].fRadius);
            EXPECT_EQ(x.m_aNodes[i].nFlags, y.m_aNodes[i].nFlags);
            EXPECT_EQ(x.m_aNodes[i].nID, y.m_aNodes[i].nID);
        }
        ASSERT_EQ(x.m_aBeams.size(), y.m_aBeams.size());
        for (size_t i = 0; i < x.m_aBeams.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(x.m_aBeams[i].nStartNode, y.m_aBeams[i].nStartNode);
            EXPECT_EQ(x.m_aBeams[i].nEndNode, y.m_aBeams[i].nEndNode);
            EXPECT_EQ(x.m_aBeams[i].fStartRadius, y.m_aBeams[i].fStartRadius);
            EXPECT_EQ(x.m_aBeams[i].fEndRadius, y.m_aBeams[i].fEndRadius);
            EXPECT_EQ(x.m_aBeams[i].bStartRounded, y.m_aBeams[i].bStartRounded);
            EXPECT_EQ(x.m_aBeams[i].bEndRounded, y.m_aBeams[i].bEndRounded);
        }
    }
    else if (auto* a = dynamic_cast<const CAssemblyInstance*>(&oWritten))
    {
        auto* b = dynamic_cast<const CAssemblyInstance*>(&oRead);
        ASSERT_TRUE(b);
        ExpectSamePlacement(*a, *b);
        EXPECT_EQ(a->eAlignment(), b->eAlignment());
        const auto &x = a->poAssembly()->apoSolids(), &y = b->poAssembly()->apoSolids();
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            EXPECT_EQ(x[i]->aVertices, y[i]->aVertices);
            EXPECT_EQ(x[i]->aTriangles, y[i]->aTriangles);
        }
    }
    else if (auto* a = dynamic_cast<const CDensityInstance*>(&oWritten))
    {
        auto* b = dynamic_cast<const CDensityInstance*>(&oRead);
        ASSERT_TRUE(b);
        ExpectSamePlacement(*a, *b);
        const Kv::CDensityField &x = *a->poField(), &y = *b->poField();
        // The loops below run over the first field's window, so the windows must agree for the
        // count to cover both fields.
        ASSERT_EQ(x.oDataWindow(), y.oDataWindow());
        const TYIntegerBox<int> oBox = x.oDataWindow();
        // Counting the differences gives one failure message, however many voxels are wrong.
        size_t nDiffering = 0;
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
            for (int yy = oBox.vecMin.y; yy < oBox.vecMax.y; ++yy)
                for (int xx = oBox.vecMin.x; xx < oBox.vecMax.x; ++xx)
                    nDiffering += x.tGetValue({xx, yy, z}) != y.tGetValue({xx, yy, z});
        EXPECT_EQ(0u, nDiffering);
    }
    else if (auto* a = dynamic_cast<const CUVMap*>(&oWritten))
    {
        auto* b = dynamic_cast<const CUVMap*>(&oRead);
        ASSERT_TRUE(b);
        // Both sides are brought to one pixel format, as the image read back may be held in
        // another.
        EXPECT_EQ(a->m_oImage.convertToFormat(QImage::Format_ARGB32), b->m_oImage.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(a->m_baSvgData, b->m_baSvgData);
        EXPECT_EQ(a->m_fRotation, b->m_fRotation);
    }
    else
        FAIL() << "no comparison for this kind";
}

} // namespace

TEST(ItemStorage, EveryWritableKindRoundTrips)
{
    QTemporaryDir oDir;
    for (const auto& [szKind, poItem] : apoWritableItems())
    {
        SCOPED_TRACE(szKind);
        const QString strPath = oDir.filePath(QString::fromLatin1(szKind) + ".kvitem");
        // Deliberately not the item's own hash: the file must carry the hash handed to the writer
        // and give it back to the reader.
        const QString strHash(40, 'e');
        {
            Kv::CProjectFileWriter oWriter;
            ASSERT_TRUE(oWriter.bOpen(strPath));
            EXPECT_TRUE(Kv::bWriteItemToProjectFile(poItem, oWriter, strHash));
            ASSERT_TRUE(oWriter.bClose());
        }
        Kv::CProjectFileReader oReader;
        ASSERT_TRUE(oReader.bOpen(strPath));
        // The item reader expects the XML to stand on the item's own element already.
        ASSERT_TRUE(oReader.oXml().readNextStartElement());
        QString strRead;
        const auto poRead = Kv::pxReadItemFromProjectFile(oReader, strRead);
        EXPECT_EQ(strHash, strRead);
        ASSERT_TRUE(poRead);
        EXPECT_NE(poItem, poRead);
        ExpectSameItem(*poItem, *poRead);
    }
}

TEST(ObjectStorage, EveryWritableKindSwapsOutAndComesBack)
{
    CObjectStorage oStorage;
    const auto apoItems = apoWritableItems();
    for (const auto& [szKind, poItem] : apoItems)
        ASSERT_TRUE(oStorage.bStoreObject(szKind, {poItem}));
    {
        // The shortage ends with this scope, so the items brought back later are not pushed out
        // again by it.
        COverBudget oOver;
        // The storage is not called directly here; it is the memory manager's check that makes it
        // give up its items.
        YMemManager::CheckLimit();
    }
    for (const auto& [szKind, poItem] : apoItems)
    {
        SCOPED_TRACE(szKind);
        const QString strHash = poItem->strHash();
        EXPECT_FALSE(oStorage.bInMemory(strHash));
        EXPECT_TRUE(QFile::exists(oStorage.strItemFilePath(strHash)));
    }
    for (const auto& [szKind, poItem] : apoItems)
    {
        SCOPED_TRACE(szKind);
        const std::shared_ptr<IOperand> poBack = oStorage.poRetrieveObject(szKind);
        ASSERT_TRUE(poBack) << strYLastError(true).toStdString();
        EXPECT_EQ(poItem->eOperandType(), poBack->eOperandType());
        ASSERT_EQ(1u, poBack->m_apoItems.size());
        ExpectSameItem(*poItem, *poBack->m_apoItems[0]);
        // Retrieval takes the item back into memory and deletes its swap file, so an item is not
        // left in both places.
        EXPECT_FALSE(QFile::exists(oStorage.strItemFilePath(poItem->strHash())));
    }
}

TEST(ObjectStorage, ReferenceCountsOverNamesAndCopiesOnRetrieval)
{
    CObjectStorage oStorage;
    auto x = poDensity(30000), y = poDensity(50000);
    const QString hx = x->strHash(), hy = y->strHash();
    ASSERT_NE(hx, hy);
    ASSERT_TRUE(oStorage.bStoreObject("A", {x, y}));
    ASSERT_TRUE(oStorage.bStoreObject("B", {x}));
    EXPECT_EQ(2, oStorage.lnReferenceCount(hx));
    // Storing under a name already in use replaces its whole list. A drops x, whose count goes
    // from 2 to the 1 held by B, while y stays at 1.
    ASSERT_TRUE(oStorage.bStoreObject("A", {y}));
    EXPECT_EQ(1, oStorage.lnReferenceCount(hx));
    EXPECT_EQ(1, oStorage.lnReferenceCount(hy));
    EXPECT_TRUE(oStorage.bInMemory(hx));
    // One null item makes the whole call fail, and B keeps its earlier content, so x is still
    // counted once.
    EXPECT_FALSE(oStorage.bStoreObject("B", {x, nullptr}));
    EXPECT_EQ(1, oStorage.lnReferenceCount(hx));

    std::shared_ptr<IOperand> poB = oStorage.poRetrieveObject("B");
    ASSERT_TRUE(poB);
    EXPECT_EQ(IOperand::OPERAND_TYPE_DENSITY, poB->eOperandType());
    ASSERT_EQ(1u, poB->m_apoItems.size());
    // Retrieval hands out a copy. Moving that copy below changes its own hash but not the stored
    // item, which must keep matching the hash it is filed under.
    EXPECT_NE(x, poB->m_apoItems[0]);
    EXPECT_EQ(hx, poB->m_apoItems[0]->strHash());
    auto* poCopy = dynamic_cast<CDensityInstance*>(poB->m_apoItems[0].get());
    ASSERT_TRUE(poCopy);
    poCopy->SetPostOffset({5, 0, 0}, 0);
    EXPECT_NE(hx, poCopy->strHash());
    EXPECT_EQ(hx, oStorage.pxGetItem(hx)->strHash());

    // An empty list can be stored, yet retrieving it gives null, the same as a name that was never
    // stored.
    ASSERT_TRUE(oStorage.bStoreObject("E", {}));
    EXPECT_FALSE(oStorage.poRetrieveObject("E"));
    EXPECT_FALSE(oStorage.poRetrieveObject("missing"));
    // A string that is not a hash gets an empty path, while a real hash becomes the name of its
    // swap file.
    EXPECT_TRUE(oStorage.strItemFilePath("../../etc/passwd").isEmpty());
    EXPECT_TRUE(oStorage.strItemFilePath(hx).endsWith("/" + hx + ".kvitem"));
}

TEST(ObjectStorage, SwapOutUnderAMemoryLimitAndBack)
{
    CObjectStorage oStorage;
    auto x = poDensity(30000);
    auto poValue = std::make_shared<CValueItem>();
    const QString hx = x->strHash();
    const QString strPath = oStorage.strItemFilePath(hx);
    ASSERT_TRUE(oStorage.bStoreObject("X", {x}));
    ASSERT_TRUE(oStorage.bStoreObject("V", {poValue}));
    // With the test's own share gone, the field checked after retrieval has to come from what the
    // storage kept.
    x.reset();
    {
        CInfoRecorder oInfo;
        COverBudget oOver;
        YMemManager::CheckLimit();
        // Exactly one message: the density item is written out, and the value item, which cannot
        // be, adds none.
        EXPECT_EQ(QStringList{"ObjectStorage: Saved a stored item in " + strPath + " to release some memory"},
                  oInfo.astr);
    }
    EXPECT_FALSE(oStorage.bInMemory(hx));
    EXPECT_TRUE(QFile::exists(strPath));
    // The value cannot be written: it stays, and counts as expendable no more.
    EXPECT_TRUE(oStorage.bInMemory(poValue->strHash()));
    // The density item is out of memory and the value item has been given up on, so nothing is
    // left that a further check could free.
    EXPECT_EQ(0u, oStorage.lnExpendableRAMUsage());

    // A new recorder starts with an empty list, so the messages compared below belong to the
    // retrieval alone.
    CInfoRecorder oInfo;
    std::shared_ptr<IOperand> poX = oStorage.poRetrieveObject("X");
    ASSERT_TRUE(poX);
    ASSERT_EQ(1u, poX->m_apoItems.size());
    auto* poBack = dynamic_cast<CDensityInstance*>(poX->m_apoItems[0].get());
    ASSERT_TRUE(poBack);
    EXPECT_EQ(30000, poBack->poField()->tGetValue({5, 5, 5}));
    // (20, 30, 40) lies inside the box, which holds 65535, the largest unsigned short. Together
    // with the single voxel outside, it shows that both parts of the field came back.
    EXPECT_EQ(65535, poBack->poField()->tGetValue({20, 30, 40}));
    // The order matters: the item is read first and its file removed afterwards.
    EXPECT_EQ((QStringList{"ObjectStorage: Retrieving a stored item in " + strPath,
                           "ObjectStorage: Removed " + strPath + " from the disk"}),
              oInfo.astr);
    EXPECT_FALSE(QFile::exists(strPath));
    EXPECT_TRUE(oStorage.bInMemory(hx));
    EXPECT_TRUE(oStorage.poRetrieveObject("V"));
}

TEST(ObjectStorage, ACorruptSwapFileIsKeptAndReported)
{
    CObjectStorage oStorage;
    auto x = poDensity(12345);
    const QString hx = x->strHash();
    const QString strPath = oStorage.strItemFilePath(hx);
    ASSERT_TRUE(oStorage.bStoreObject("X", {x}));
    x.reset();
    // Called directly, without a faked shortage; true means that something was moved out.
    ASSERT_TRUE(oStorage.bReleaseExpendable());
    ASSERT_TRUE(QFile::exists(strPath));
    {
        QFile oFile(strPath);
        // Truncating replaces the whole swap file with text that cannot be opened as an archive.
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        oFile.write("not an archive");
    }
    EXPECT_FALSE(oStorage.poRetrieveObject("X"));
    EXPECT_EQ("ObjectStorage: Failed to retrieve an item in " + strPath, strYLastError(true));
    // A file that could not be read is left on disk, unlike after a successful retrieval.
    EXPECT_TRUE(QFile::exists(strPath));
    // The item never came back into memory, so there is nothing to release and the call returns
    // false.
    EXPECT_FALSE(oStorage.bReleaseExpendable());
}
