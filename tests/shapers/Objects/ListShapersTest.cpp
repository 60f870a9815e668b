// SplitList and JoinLists: items numbered by their place when a new list is split, a
// split list joined back in its first order, and lists of plain values written in a call.
#include "support/ObjectsCall.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Objects/ListShapers.h"
#include "Runtime/Error.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ObjectsTest;

namespace
{

// The tests drive SplitList and JoinLists through SObjectsCall: operands are stored by name,
// arguments refer to those names, and the returns come back from poOut. What links the two shapers
// is nOriginalIndex: it is -1 on a new item, a split of a new list fills it with the item's place,
// and a join of numbered lists sorts by it. aIndices and aTexts flatten an operand into vectors
// for comparison, where a null operand looks the same as an empty list. Log texts are checked too,
// since they show which branch a call took.
std::vector<int> aIndices(const std::shared_ptr<Kv::IOperand>& po)
{
    std::vector<int> a;
    if (po)
        for (const auto& poItem : po->m_apoItems)
            a.push_back(poItem->nOriginalIndex);
    return a;
}

// The cast is unchecked, so this may be used only on operands made of value items, never on
// density or lattice lists.
std::vector<QString> aTexts(const std::shared_ptr<Kv::IOperand>& po)
{
    std::vector<QString> a;
    if (po)
        for (const auto& poItem : po->m_apoItems)
            a.push_back(std::static_pointer_cast<Kv::CValueOperand::CValueItem>(poItem)->strText);
    return a;
}

bool bLogged(const TestSupport::CLogCapture& oLog, const char* szCategory, const char* szStart)
{
    const std::vector<std::string> a = oLog.aTexts(szCategory);
    // rfind with position 0 can match only at the very start, so this is a prefix test and the
    // rest of the message is free to change.
    return std::any_of(a.begin(), a.end(), [&](const std::string& s) { return s.rfind(szStart, 0) == 0; });
}

// Splits a list of four new items by [false, true]; the two returns.
std::pair<std::shared_ptr<Kv::IOperand>, std::shared_ptr<Kv::IOperand>> oSplitFour()
{
    SObjectsCall o;
    // Two flags for four items: the last flag goes on for the remaining ones, so a goes to the
    // first list and b, c and d to the second.
    o.Store("four", poValues({poText("a"), poText("b"), poText("c"), poText("d")}))
        .Arg("opInput", "four")
        .Arg("bToSecond", "[false, true]");
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(o.bRun("SplitList"));
    return {o.poOut(0), o.poOut(1)};
}

} // namespace

TEST(ListShapers, ANewListSplitIsNumberedAndJoinsBackInEitherOrder)
{
    // Created before the split, so that the messages of oSplitFour are captured as well.
    TestSupport::CLogCapture oLog;
    const auto [poFirst, poSecond] = oSplitFour();
    EXPECT_EQ(aIndices(poFirst), (std::vector<int>{0}));
    EXPECT_EQ(aIndices(poSecond), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(aTexts(poSecond), (std::vector<QString>{"b", "c", "d"}));
    EXPECT_TRUE(bLogged(oLog, "SplitList", "Splitting a new list 'four'"));

    // With the lists swapped, plain appending would give b, c, d, a; only sorting by the numbers
    // gives a to d both times.
    for (bool bSwap : {false, true})
    {
        SObjectsCall o;
        o.Store("one", bSwap ? poSecond : poFirst).Store("two", bSwap ? poFirst : poSecond);
        o.Arg("opList1", "one").Arg("opList2", "two");
        ASSERT_TRUE(o.bRun("JoinLists"));
        EXPECT_EQ(aIndices(o.poOut(0)), (std::vector<int>{0, 1, 2, 3})) << bSwap;
        EXPECT_EQ(aTexts(o.poOut(0)), (std::vector<QString>{"a", "b", "c", "d"})) << bSwap;
        // Joined items are the items themselves.
        EXPECT_EQ(o.poOut(0)->m_apoItems[0], poFirst->m_apoItems[0]);
    }

    // Splitting a partial list keeps its numbers.
    SObjectsCall oAgain;
    // The items numbered 1, 2 and 3 meet the flags true, false, true, so 2 stays in the first list
    // and 1 and 3 go to the second. Numbering afresh would have given 1 and 0, 2 instead.
    oAgain.Store("part", poSecond).Arg("opInput", "part").Arg("bToSecond", "[true, false, true]");
    ASSERT_TRUE(oAgain.bRun("SplitList"));
    EXPECT_EQ(aIndices(oAgain.poOut(0)), (std::vector<int>{2}));
    EXPECT_EQ(aIndices(oAgain.poOut(1)), (std::vector<int>{1, 3}));
    EXPECT_TRUE(bLogged(oLog, "SplitList", "Splitting a partial list 'part'"));
}

TEST(ListShapers, FlagListsAndValueLists)
{
    struct SCase
    {
        const char* szFlags;
        // The expected sizes of the two returned lists, which add up to the three items.
        std::size_t nFirst, nSecond;
    };
    // The default flag (true), one flag for all, and an empty flag list meaning the default.
    for (const SCase& c : {SCase{"true", 0, 3}, SCase{"false", 3, 0}, SCase{"[]", 0, 3}})
    {
        SObjectsCall o;
        o.Store("three", poValues({poText("a"), poText("b"), poText("c")})).Arg("opInput", "three");
        o.Arg("bToSecond", c.szFlags);
        // Empties the variable itself, so that the case tests a list without values and not the
        // text "[]".
        if (QLatin1String(c.szFlags) == QLatin1String("[]"))
            o.oArguments.poFindVariable("bToSecond")->SetValues(QStringList(), false);
        ASSERT_TRUE(o.bRun("SplitList")) << c.szFlags;
        EXPECT_EQ(o.poOut(0)->m_apoItems.size(), c.nFirst) << c.szFlags;
        EXPECT_EQ(o.poOut(1)->m_apoItems.size(), c.nSecond) << c.szFlags;
    }

    // A list written in the call: numbers (at single precision) and texts.
    SObjectsCall o;
    // No value names a stored operand, so the list is taken as plain values. 2.5 and 7 are exact
    // at single precision, which allows the exact comparisons below; 2.1 would not be.
    o.Arg("opInput", "[2.5, text, 7]").Arg("bToSecond", "true");
    ASSERT_TRUE(o.bRun("SplitList"));
    const auto poAll = o.poOut(1);
    ASSERT_EQ(poAll->m_apoItems.size(), 3u);
    auto fnItem = [&](int k) { return std::static_pointer_cast<Kv::CValueOperand::CValueItem>(poAll->m_apoItems[k]); };
    EXPECT_TRUE(fnItem(0)->bIsNumber);
    EXPECT_EQ(fnItem(0)->dValue, 2.5);
    EXPECT_FALSE(fnItem(1)->bIsNumber);
    EXPECT_EQ(fnItem(1)->strText, "text");
    EXPECT_EQ(fnItem(2)->dValue, 7.0);
    EXPECT_EQ(aIndices(poAll), (std::vector<int>{0, 1, 2}));

    // Once a value named an operand, a value that names none is an error.
    SObjectsCall oMixed;
    // 'x' is a stored operand, which turns the whole list into names; 'nothing' is then a failed
    // lookup and not a text.
    oMixed.Store("x", poValues({poText("x")})).Arg("opInput", "[x, nothing]").Arg("bToSecond", "true");
    EXPECT_FALSE(oMixed.bRun("SplitList"));
    EXPECT_EQ(strYLastError(true), "SplitList: operand 'nothing' not found for parameter 'opInput'.");
    SObjectsCall oMissing;
    // No argument was given at all, which has a message different from that of an unknown name.
    EXPECT_FALSE(oMissing.bRun("SplitList"));
    EXPECT_EQ(strYLastError(true), "SplitList: missing or invalid value for parameter 'opInput'.");
}

TEST(ListShapers, JoinsOfNewMismatchedAndEmptyLists)
{
    TestSupport::CLogCapture oLog;
    {
        SObjectsCall o;
        o.Store("a", poValues({poText("a1"), poText("a2")})).Store("b", poValues({poText("b1")}));
        o.Arg("opList1", "a").Arg("opList2", "b");
        ASSERT_TRUE(o.bRun("JoinLists"));
        EXPECT_EQ(aTexts(o.poOut(0)), (std::vector<QString>{"a1", "a2", "b1"}));
        // Joining two new lists appends them and numbers nothing: the items stay at -1, unlike
        // after a split.
        EXPECT_EQ(aIndices(o.poOut(0)), (std::vector<int>{-1, -1, -1}));
        EXPECT_TRUE(bLogged(oLog, "JoinLists", "Joining two new lists, 'a' and 'b'"));
    }
    {
        // Numbered and new items mixed, and repeated numbers: logged, order kept.
        SObjectsCall o;
        // The second argument of poText is the item's number; without it the item is new, at -1.
        o.Store("a", poValues({poText("a1", 3)})).Store("b", poValues({poText("b1"), poText("b2", 3)}));
        o.Arg("opList1", "a").Arg("opList2", "b");
        ASSERT_TRUE(o.bRun("JoinLists"));
        EXPECT_EQ(aTexts(o.poOut(0)), (std::vector<QString>{"a1", "b1", "b2"}));
        EXPECT_TRUE(bLogged(oLog, "JoinLists", "Joining mismatched lists 'a' and 'b'"));
        // Replaces the operand stored as 'b', while the arguments from before still point to it.
        // Now both lists are fully numbered but share the 3.
        o.Store("b", poValues({poText("b2", 3)}));
        ASSERT_TRUE(o.bRun("JoinLists"));
        EXPECT_TRUE(bLogged(oLog, "JoinLists", "Found duplicate list indices while joining 'a' and 'b'"));
    }
    {
        // A density list and a lattice list: the density list, with the error.
        auto poDensity = std::make_shared<Kv::CGeometryOperand>(std::make_shared<Kv::CDensityInstance>(
            std::make_shared<Kv::CDensityField>(TYIntegerBox<int>({0, 0, 0}, {1, 1, 1}), Kv::CVoxelSize(10.0f)),
            nullptr));
        auto poLattice = std::make_shared<Kv::CGeometryOperand>(
            std::make_shared<Kv::CLatticeInstance>(std::make_shared<Kv::CLattice>()));
        SObjectsCall o;
        o.Store("d", poDensity).Store("l", poLattice).Arg("opList1", "d").Arg("opList2", "l");
        // The call succeeds even though it records an error, so the return value alone doesn't
        // reveal the mismatch.
        ASSERT_TRUE(o.bRun("JoinLists"));
        EXPECT_EQ(strYLastError(true), "JoinLists: Mismatched list types");
        ASSERT_EQ(o.poOut(0)->m_apoItems.size(), 1u);
        EXPECT_EQ(o.poOut(0)->eOperandType(), Kv::IOperand::OPERAND_TYPE_DENSITY);
    }
    {
        // One empty list gives the other; two give nothing.
        SObjectsCall o;
        o.Store("e", poValues({})).Store("b", poValues({poText("b1")}));
        o.Arg("opList1", "e").Arg("opList2", "b");
        ASSERT_TRUE(o.bRun("JoinLists"));
        EXPECT_EQ(aTexts(o.poOut(0)), (std::vector<QString>{"b1"}));
        EXPECT_TRUE(bLogged(oLog, "JoinLists", "List 'e' is empty, returning list 'b'"));
        // Both arguments now name the same empty list, so there is nothing to hand back and the
        // call fails.
        o.Arg("opList2", "e");
        EXPECT_FALSE(o.bRun("JoinLists"));
    }
}
