/*
 * Checks how the operand cache shares, counts and releases what it holds. Items are stored under
 * keys, and items with equal content hashes are linked to one content, which is counted once and
 * released together with its keys. A small test item records the links and marks it receives, so
 * the first test can follow sharing and release order through exact sums. The second test goes
 * from a voxelization key through a content hash to a real density field, and then checks the list
 * sizes kept per step.
 */
#include "GeometryInstance/OperandCache.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"

#include <gtest/gtest.h>

#include <memory>

using Kv::COperandCache;
using Kv::IOperand;

namespace
{

// An item with chosen hashes that records the content it was linked to.
class CTestItem : public IOperand::IItem
{
public:
    CTestItem(QString strContent, bool bFile = false) : m_strContent(std::move(strContent))
    {
        // Set in the body because a constructor's initializer list cannot name a member of the
        // base class.
        bFromFile = bFile;
    }
    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_VALUE; }
    // A fixed size turns the cache's RAM total into a count of distinct contents.
    uint64_t lnApproxRAMUsage() const override { return 1000; }
    QString strHash() const override { return m_strContent + "-item"; }
    std::shared_ptr<IItem> pxDuplicate() const override { return std::make_shared<CTestItem>(*this); }
    QString strContentHash() const override { return m_strContent; }
    void LinkContent(std::shared_ptr<IItem> poOther) override { m_poLinked = std::move(poOther); }
    void MakeContentReadOnly() override { m_bReadOnly = true; }

    QString m_strContent;
    std::shared_ptr<IItem> m_poLinked;
    bool m_bReadOnly = false;
};

} // namespace

TEST(OperandCache, SharedContentAndReleaseOrder)
{
    COperandCache oCache;
    auto poA = std::make_shared<CTestItem>("c1");
    auto poB = std::make_shared<CTestItem>("c1");
    oCache.Store("a", poA);
    oCache.Store("b", poB);
    oCache.Store("b", std::make_shared<CTestItem>("c9")); // a key stored twice keeps its first item
    oCache.Store("empty", nullptr);
    EXPECT_EQ(poA, poB->m_poLinked);
    EXPECT_EQ(nullptr, poA->m_poLinked);
    EXPECT_TRUE(poB->m_bReadOnly);
    // These look-ups are part of the set-up too: they decide the release order tested below.
    EXPECT_EQ(poA, oCache.pxGet("a"));
    EXPECT_EQ(poB, oCache.pxGet("b"));
    EXPECT_EQ(nullptr, oCache.pxGet("empty"));
    // Content counted once per content hash.
    EXPECT_EQ(2000u, oCache.lnExpendableRAMUsage());

    // The look-ups made c1 the most recent: c9 goes first, then c1 with both its keys.
    EXPECT_TRUE(oCache.bReleaseExpendable());
    EXPECT_EQ(poA, oCache.pxGet("a"));
    EXPECT_EQ(1000u, oCache.lnExpendableRAMUsage());
    EXPECT_TRUE(oCache.bReleaseExpendable());
    EXPECT_EQ(nullptr, oCache.pxGet("a"));
    EXPECT_EQ(nullptr, oCache.pxGet("b"));
    EXPECT_FALSE(oCache.bReleaseExpendable());

    // Items from files go last even when used more recently; an item without content hash
    // goes by its key.
    auto poFile = std::make_shared<CTestItem>("f", true);
    oCache.Store("file", poFile);
    oCache.Store("plain", std::make_shared<CTestItem>(""));
    oCache.Store("other", std::make_shared<CTestItem>("o"));
    // Makes the file item the most recently used one, so its late release cannot be mistaken for
    // plain use order; the other two go in the order they were stored.
    oCache.pxGet("file");
    EXPECT_TRUE(oCache.bReleaseExpendable());
    EXPECT_EQ(nullptr, oCache.pxGet("plain"));
    EXPECT_TRUE(oCache.bReleaseExpendable());
    EXPECT_EQ(nullptr, oCache.pxGet("other"));
    EXPECT_EQ(poFile, oCache.pxGet("file"));
    EXPECT_TRUE(oCache.bReleaseExpendable());
    EXPECT_EQ(nullptr, oCache.pxGet("file"));
}

TEST(OperandCache, VoxelizedFieldsAndListSizes)
{
    COperandCache oCache;
    auto poField = std::make_shared<Kv::CDensityField>(TYIntegerBox<int>{{0, 0, 0}, {256, 256, 256}},
                                                       Kv::CVoxelSize(10.0f));
    poField->Clear(40000);
    auto poInstance = std::make_shared<Kv::CDensityInstance>(poField, nullptr);
    const QString strContent = poInstance->strContentHash();
    // The voxelization key leads to the field through this hash, so an empty one would make the
    // rest of the test meaningless.
    ASSERT_FALSE(strContent.isEmpty());
    oCache.Store("step->0", poInstance);
    oCache.SetVoxelizationKey("geometry", strContent);
    EXPECT_EQ(poField, oCache.poGetVoxelized("geometry"));
    EXPECT_EQ(nullptr, oCache.poGetVoxelized("other"));
    // Releases until nothing expendable is left. The voxelization key then leads to content that
    // is gone, and the look-up has to give null.
    while (oCache.bReleaseExpendable())
    {
    }
    EXPECT_EQ(nullptr, oCache.poGetVoxelized("geometry"));

    int n = 0;
    // A step without a recorded size is reported by the return value, so a caller can tell it from
    // a list of size zero.
    EXPECT_FALSE(oCache.bListSize("step->1", &n));
    oCache.SetListSize("step->1", 3);
    ASSERT_TRUE(oCache.bListSize("step->1", &n));
    EXPECT_EQ(3, n);
}
