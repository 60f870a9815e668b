// StoreObject, RetrieveObject, Return and Copy: what is stored comes back as independent
// copies under its exact key, the return list only grows, and copies keep their list places.
#include "support/ObjectsCall.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "Mesh/Assembly.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

using namespace ObjectsTest;

namespace
{

std::shared_ptr<Kv::CAssemblyInstance> poEmptyAssembly(float fX)
{
    auto po = std::make_shared<Kv::CAssemblyInstance>(std::make_shared<Kv::CAssembly>());
    po->SetPostOffset({fX, 0, 0}, 0);
    return po;
}

// Each call builds its own SObjectsCall, so whatever a later poRetrieve finds has outlived the
// recipe it was stored from. The op argument must repeat the name the operand is registered under.
bool bStore(const QString& strKey, std::shared_ptr<Kv::IOperand> poOperand)
{
    SObjectsCall o;
    o.Store("thing", std::move(poOperand)).Arg("strKey", strKey).Arg("op", "thing");
    return o.bRun("StoreObject");
}

// Output 0 is read only after a successful run; a failed run gives null, so a missing key shows as
// an empty pointer.
std::shared_ptr<Kv::IOperand> poRetrieve(const QString& strKey)
{
    SObjectsCall o;
    o.Arg("strKey", strKey);
    return o.bRun("RetrieveObject") ? o.poOut(0) : nullptr;
}

} // namespace

TEST(ObjectStore, TheLatestObjectUnderAKeyComesBackAsIndependentCopies)
{
    // Stored objects outlive a single call, so the tests that store use different keys to stay out
    // of each other's way.
    const QString strKey = QStringLiteral("objects-test-Part");
    ASSERT_TRUE(bStore(strKey, std::make_shared<Kv::CGeometryOperand>(poEmptyAssembly(1))));
    // The first operand had one item at x = 1. This one has two, at x = 2 and x = 3, so both the
    // item count and the first offset show which object came back.
    auto poSecond = std::make_shared<Kv::CGeometryOperand>(poEmptyAssembly(2));
    poSecond->m_apoItems.push_back(poEmptyAssembly(3));
    ASSERT_TRUE(bStore(strKey, poSecond));

    const std::shared_ptr<Kv::IOperand> poBack = poRetrieve(strKey);
    ASSERT_TRUE(poBack);
    ASSERT_EQ(poBack->eOperandType(), Kv::IOperand::OPERAND_TYPE_ASSEMBLY);
    ASSERT_EQ(poBack->m_apoItems.size(), 2u);
    auto poItem = std::dynamic_pointer_cast<Kv::CAssemblyInstance>(poBack->m_apoItems[0]);
    ASSERT_TRUE(poItem);
    EXPECT_EQ(poItem->vecPostOffset().x, 2.0f);
    // The test still holds poSecond, so its item's address cannot have been reused: a different
    // pointer does mean a different object.
    EXPECT_NE(poItem.get(), poSecond->m_apoItems[0].get());

    // What a later shaper does to the retrieved object never reaches the store.
    poItem->SetPostOffset({9, 9, 9}, 0);
    const std::shared_ptr<Kv::IOperand> poAgain = poRetrieve(strKey);
    ASSERT_TRUE(poAgain);
    EXPECT_EQ(std::dynamic_pointer_cast<Kv::CAssemblyInstance>(poAgain->m_apoItems[0])->vecPostOffset().x, 2.0f);
}

TEST(ObjectStore, KeysKeepTheirLetterCaseAndAFailedStoreKeepsThePreviousObject)
{
    const QString strKey = QStringLiteral("objects-test-Case");
    ASSERT_TRUE(bStore(strKey, poValues({poText("kept")})));
    EXPECT_FALSE(poRetrieve(QStringLiteral("objects-test-case")));
    EXPECT_EQ(strYLastError(true), "RetrieveObject: objects-test-case is not an existing key.");

    // An operand holding an empty item cannot be stored; the key still gives the old object.
    EXPECT_FALSE(bStore(strKey, poValues({poText("new"), nullptr})));
    const std::shared_ptr<Kv::IOperand> poBack = poRetrieve(strKey);
    ASSERT_TRUE(poBack);
    // The refused operand had two items, the first of them valid, so a count of 1 also rules out a
    // store that stopped halfway.
    ASSERT_EQ(poBack->m_apoItems.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Kv::CValueOperand::CValueItem>(poBack->m_apoItems[0])->strText, "kept");
}

TEST(ObjectStore, ReturnGrowsTheReturnListAndNeverShrinksIt)
{
    SObjectsCall o;
    auto poA = poValues({poText("a")});
    auto poB = poValues({poText("b")});
    // Index 3 on an empty list needs 3 + 1 = 4 places, and places 0 to 2 stay null. Index 1 in the
    // second run already fits, so the size remains 4.
    o.Store("a", poA).Store("b", poB).Arg("iIndex", "3").Arg("op", "a");
    ASSERT_TRUE(o.bRun("Return"));
    {
        // The braces release the read handle before the next run writes to the list.
        auto poRead = o.oRecipe.poReadReturns(__FILE__, __LINE__);
        ASSERT_EQ(poRead->oReturns().size(), 4u);
        EXPECT_FALSE(poRead->oReturns()[0] || poRead->oReturns()[1] || poRead->oReturns()[2]);
        EXPECT_EQ(poRead->oReturns()[3], poA); // shared, not copied
    }
    o.Arg("iIndex", "1").Arg("op", "b");
    ASSERT_TRUE(o.bRun("Return"));
    {
        auto poRead = o.oRecipe.poReadReturns(__FILE__, __LINE__);
        ASSERT_EQ(poRead->oReturns().size(), 4u);
        EXPECT_EQ(poRead->oReturns()[1], poB);
        EXPECT_EQ(poRead->oReturns()[3], poA);
    }

    // Failures change nothing.
    struct SCase
    {
        const char* szOp;
        const char* szIndex;
        const char* szError;
    };
    // Index 0 is a valid place, so the first two cases fail for their operand name; "a" is a known
    // operand, so the last fails for its negative index.
    for (const SCase& c : {SCase{"", "0", "Return: Missing or invalid value for parameter 'op'."},
                           SCase{"nothing", "0", "Return: Operand 'nothing' not found."},
                           SCase{"a", "-1", nullptr}})
    {
        o.Arg("iIndex", c.szIndex).Arg("op", c.szOp);
        EXPECT_FALSE(o.bRun("Return")) << c.szOp << " " << c.szIndex;
        if (c.szError)
        {
            EXPECT_EQ(strYLastError(true), c.szError);
        }
        EXPECT_EQ(o.oRecipe.poReadReturns(__FILE__, __LINE__)->oReturns().size(), 4u);
    }
}

TEST(ObjectStore, CopyDuplicatesEveryItemInItsListPlace)
{
    SObjectsCall o;
    // The numbers 4, 0 and 7 are neither sorted nor gapless, so a copy that renumbered its items
    // 0, 1, 2 would fail the nOriginalIndex comparison below.
    auto poInput = poValues({poText("x", 4), poText("y", 0), poText("z", 7)});
    o.Store("input", poInput).Arg("op", "input");
    ASSERT_TRUE(o.bRun("Copy"));
    const std::shared_ptr<Kv::IOperand> poCopy = o.poOut(0);
    ASSERT_TRUE(poCopy);
    EXPECT_EQ(poCopy->eOperandType(), Kv::IOperand::OPERAND_TYPE_VALUE);
    ASSERT_EQ(poCopy->m_apoItems.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
    {
        EXPECT_NE(poCopy->m_apoItems[k], poInput->m_apoItems[k]);
        EXPECT_EQ(poCopy->m_apoItems[k]->strHash(), poInput->m_apoItems[k]->strHash());
        EXPECT_EQ(poCopy->m_apoItems[k]->nOriginalIndex, poInput->m_apoItems[k]->nOriginalIndex);
    }

    // An operand the recipe does not hold: false, and no message.
    YClearThreadError();
    // The thread's error is cleared first, so an empty text afterwards shows that this run set no
    // message, not that an old one was missed.
    SObjectsCall oMissing;
    oMissing.Arg("op", "absent");
    EXPECT_FALSE(oMissing.bRun("Copy"));
    EXPECT_TRUE(strYLastError(true).isEmpty());
}
