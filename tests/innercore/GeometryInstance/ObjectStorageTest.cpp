#include "GeometryInstance/ObjectStorage.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Memory/MemManager.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "support/MemoryProbe.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

using Kv::CDensityInstance;
using Kv::CObjectStorage;
using Kv::IOperand;

namespace
{

std::shared_ptr<CDensityInstance> poDensity(unsigned short tValue)
{
    auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>{{0, 0, 0}, {256, 256, 256}},
                                                       Kv::CVoxelSize(10.0f));
    poField->Clear(0);
    poField->AxisAlignedBox({{10, 20, 30}, {40, 50, 60}}, Kv::EBooleanOp(0), false);
    poField->bBooleanValue({5, 5, 5}, tValue, Kv::EBooleanOp(0));
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

// A value item: the kind that cannot be written to a swap file.
class CValueItem : public IOperand::IItem
{
public:
    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_VALUE; }
    uint64_t lnApproxRAMUsage() const override { return 1 << 20; }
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
    bool m_bInteractive = YAppEnvironment::oGlobal().bInteractive();
    TestSupport::CScopedMemoryProbe m_oProbe;
};

} // namespace

TEST(ObjectStorage, ReferenceCountsOverNamesAndCopiesOnRetrieval)
{
    CObjectStorage oStorage;
    auto x = poDensity(30000), y = poDensity(50000);
    const QString hx = x->strHash(), hy = y->strHash();
    ASSERT_NE(hx, hy);
    ASSERT_TRUE(oStorage.bStoreObject("A", {x, y}));
    ASSERT_TRUE(oStorage.bStoreObject("B", {x}));
    EXPECT_EQ(2, oStorage.lnReferenceCount(hx));
    ASSERT_TRUE(oStorage.bStoreObject("A", {y}));
    EXPECT_EQ(1, oStorage.lnReferenceCount(hx));
    EXPECT_EQ(1, oStorage.lnReferenceCount(hy));
    EXPECT_TRUE(oStorage.bInMemory(hx));
    EXPECT_FALSE(oStorage.bStoreObject("B", {x, nullptr}));
    EXPECT_EQ(1, oStorage.lnReferenceCount(hx));

    std::shared_ptr<IOperand> poB = oStorage.poRetrieveObject("B");
    ASSERT_TRUE(poB);
    EXPECT_EQ(IOperand::OPERAND_TYPE_DENSITY, poB->eOperandType());
    ASSERT_EQ(1u, poB->m_apoItems.size());
    EXPECT_NE(x, poB->m_apoItems[0]);
    EXPECT_EQ(hx, poB->m_apoItems[0]->strHash());
    auto* poCopy = dynamic_cast<CDensityInstance*>(poB->m_apoItems[0].get());
    ASSERT_TRUE(poCopy);
    poCopy->SetPostOffset({5, 0, 0}, 0);
    EXPECT_NE(hx, poCopy->strHash());
    EXPECT_EQ(hx, oStorage.pxGetItem(hx)->strHash());

    ASSERT_TRUE(oStorage.bStoreObject("E", {}));
    EXPECT_FALSE(oStorage.poRetrieveObject("E"));
    EXPECT_FALSE(oStorage.poRetrieveObject("missing"));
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
    x.reset();
    {
        CInfoRecorder oInfo;
        COverBudget oOver;
        YMemManager::CheckLimit();
        EXPECT_EQ(QStringList{"ObjectStorage: Saved a stored item in " + strPath + " to release some memory"},
                  oInfo.astr);
    }
    EXPECT_FALSE(oStorage.bInMemory(hx));
    EXPECT_TRUE(QFile::exists(strPath));
    // The value cannot be written: it stays, and counts as expendable no more.
    EXPECT_TRUE(oStorage.bInMemory(poValue->strHash()));
    EXPECT_EQ(0u, oStorage.lnExpendableRAMUsage());

    CInfoRecorder oInfo;
    std::shared_ptr<IOperand> poX = oStorage.poRetrieveObject("X");
    ASSERT_TRUE(poX);
    ASSERT_EQ(1u, poX->m_apoItems.size());
    auto* poBack = dynamic_cast<CDensityInstance*>(poX->m_apoItems[0].get());
    ASSERT_TRUE(poBack);
    EXPECT_EQ(30000, poBack->poField()->tGetValue({5, 5, 5}));
    EXPECT_EQ(65535, poBack->poField()->tGetValue({20, 30, 40}));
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
    ASSERT_TRUE(oStorage.bReleaseExpendable());
    ASSERT_TRUE(QFile::exists(strPath));
    {
        QFile oFile(strPath);
        ASSERT_TRUE(oFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        oFile.write("not an archive");
    }
    EXPECT_FALSE(oStorage.poRetrieveObject("X"));
    EXPECT_EQ("ObjectStorage: Failed to retrieve an item in " + strPath, strYLastError(true));
    EXPECT_TRUE(QFile::exists(strPath));
    EXPECT_FALSE(oStorage.bReleaseExpendable());
}
