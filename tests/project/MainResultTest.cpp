// The project's main result and previews, alone and as recipe runs leave them.

#include "Project/Project.h"

#include "DensityField/DensityField.h"
#include "Framework/ValueParameters.h"
#include "GeometryInstance/DensityInstance.h"
#include "Project/UIDelegation.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ShaperFactory.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace Kv;

namespace
{

// An item whose content digest is a given text.
class CTextItem : public IOperand::IItem
{
public:
    explicit CTextItem(const QString& str) : m_str(str) {}
    IOperand::EOperandType eOperandType() const override { return IOperand::OPERAND_TYPE_VALUE; }
    uint64_t lnApproxRAMUsage() const override { return 0; }
    QString strHash() const override { return m_str; }
    std::shared_ptr<IItem> pxDuplicate() const override { return std::make_shared<CTextItem>(*this); }
    // The plain text rather than a digest of it, so a test can predict the main result's hash:
    // items "abc" and "def" give the SHA-1 of "abcdef".
    QString strContentHash() const override { return m_str; }

private:
    QString m_str;
};

// Builds one operand with an item per text, in order; an empty list gives an operand without
// items.
std::shared_ptr<IOperand> poTextOperand(const QStringList& astr)
{
    std::shared_ptr<IOperand> po = IOperand::poCreateForType(IOperand::OPERAND_TYPE_VALUE);
    for (const QString& str : astr)
        po->m_apoItems.push_back(std::make_shared<CTextItem>(str));
    return po;
}

QString strSha1(const QByteArray& ab)
{
    return QString::fromLatin1(QCryptographicHash::hash(ab, QCryptographicHash::Sha1).toHex());
}

// A small field; a voxel of the given value makes its content differ from others.
std::shared_ptr<CDensityInstance> poMainResultDensity(unsigned short usValue = 0)
{
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {16, 16, 16}), CVoxelSize(10.0f));
    if (usValue)
    {
        EXPECT_TRUE(poField->bSetValue({1, 1, 1}, usValue));
    }
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

// What the test shapers do in a run.
std::mutex s_oMainResultMutex;
QStringList s_astrReturned; // the content texts the output returns
bool s_bAddPreview = false; // the preview step adds a preview
// Handshake with the output step: it sets s_bEntered, then spins while s_bHold is true, so a test
// can act while a run is surely inside the step.
std::atomic<bool> s_bHold{false}, s_bEntered{false};

// Gives both test steps one float parameter, to match the single number that the recipe texts pass
// them. Neither step reads the value.
template <class TBase> class CStep : public TBase
{
public:
    TShaperParameterList aGetParameters() override
    {
        return {std::make_shared<CFloatEditBoxParameter>("fValue", "Value", 0.0f, 1, "")};
    }
};

class CPreviewStep : public CStep<IFilter>
{
public:
    bool bProduceResult(const YEnvironment&, CRecipe*, IYActionProgress*) override
    {
        std::lock_guard oGuard(s_oMainResultMutex);
        // The flag is read when the step runs, so one recipe text serves runs with and without a
        // preview.
        if (s_bAddPreview)
            CProject::oGlobal().AddPreviewGeometry(poMainResultDensity());
        return true;
    }
};

class COutputStep : public CStep<IOutputShaper>
{
public:
    bool bProduceResult(const YEnvironment&, CRecipe* poRecipe, IYActionProgress*) override
    {
        s_bEntered = true;
        while (s_bHold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Taken after the wait, so a held step does not block a test that sets the texts, and the
        // texts are read as they stand on release.
        std::lock_guard oGuard(s_oMainResultMutex);
        // Makes a new operand in every run, even for the same texts. If the main result's pointer
        // stays the same, it is therefore the project that kept the former object.
        poRecipe->poWriteReturns(__FILE__, __LINE__)->SetReturn(0, poTextOperand(s_astrReturned));
        return true;
    }
};

const TestSupport::CShaperFactory<CPreviewStep> s_oPreview(SHAPER_TYPE_FILTER, "MainResultTestPreview");
const TestSupport::CShaperFactory<COutputStep> s_oMainResultOutput(SHAPER_TYPE_OUTPUT,
                                                                   "MainResultTestOutput");

// Runs the current recipe once and returns when its thread has ended, so the checks that follow
// see the final state. The inner block frees the mutex before the start; waiting with it held
// would deadlock with the steps, which lock it too.
void RunRecipe(const QStringList& astrReturned, bool bAddPreview)
{
    {
        std::lock_guard oGuard(s_oMainResultMutex);
        s_astrReturned = astrReturned;
        s_bAddPreview = bAddPreview;
    }
    const TestSupport::CLogCapture oQuiet;
    CProject::oGlobal().StartRecipeThread();
    CProject::oGlobal().WaitForRecipeThread();
}

// The count is taken under a read access that ends on return, so the caller holds no access when
// it starts the next run.
std::size_t nPreviews()
{
    const CProject::CReadAccessPreviewGeometry oAccess(&CProject::oGlobal());
    return oAccess.aPreviewGeometry().size();
}

class CPreviewCounter : public IYReceiver
{
public:
    CPreviewCounter() { CProject::oGlobal().AddReceiver(this); }
    // Disconnects before the object goes, since the project outlives this counter and would
    // otherwise keep a dangling receiver.
    ~CPreviewCounter() override { DisconnectAll(); }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage == CProject::ePreviewAdded)
            ++n;
    }
    // Atomic, because previews are also added from the recipe thread.
    std::atomic<int> n{0};
};

} // namespace

TEST(MainResult, RecipeRunsReplaceTheResultOnlyWhenItsContentChanged)
{
    CProject& oProject = CProject::oGlobal();
    oProject.SetRecipe("MainResultTestPreview(1); MainResultTestOutput(2);", QByteArray(), false);
    oProject.WaitUntilIdle();

    RunRecipe({"abc", "def"}, false);
    std::shared_ptr<COperandVector> poFirst;
    {
        const auto poAccess = oProject.poAccessMainResult();
        // Holding this pointer keeps the first result alive, so a later result cannot reuse its
        // address and spoil the pointer comparisons below.
        poFirst = poAccess->poMainResult();
        ASSERT_TRUE(poFirst);
        ASSERT_EQ(poFirst->size(), 1u);
        EXPECT_EQ(poFirst->at(0)->m_apoItems.size(), 2u);
        EXPECT_EQ(poAccess->strResultHash(), strSha1("abcdef"));
        // Tokens nest on one thread.
        EXPECT_EQ(oProject.poAccessMainResult()->poMainResult(), poFirst);
    }
    // Resets the flag so that the next two runs can show the difference: same content leaves it
    // false, new content sets it.
    oProject.MarkAsUnmodified();
    EXPECT_FALSE(oProject.bWasModified());

    // An identical run keeps the object and the digest.
    RunRecipe({"abc", "def"}, false);
    EXPECT_EQ(oProject.poAccessMainResult()->poMainResult(), poFirst);
    EXPECT_EQ(oProject.poAccessMainResult()->strResultHash(), strSha1("abcdef"));
    EXPECT_FALSE(oProject.bWasModified());

    RunRecipe({"xyz"}, false);
    EXPECT_NE(oProject.poAccessMainResult()->poMainResult(), poFirst);
    EXPECT_EQ(oProject.poAccessMainResult()->strResultHash(), strSha1("xyz"));
    EXPECT_TRUE(oProject.bWasModified());

    // A stopped run drops its result: the main result becomes empty.
    s_bHold = true;
    // Earlier runs left this true; without the reset the wait below would pass before the new run
    // reached the output step.
    s_bEntered = false;
    {
        std::lock_guard oGuard(s_oMainResultMutex);
        s_astrReturned = QStringList{"late"};
    }
    {
        const TestSupport::CLogCapture oQuiet;
        oProject.StartRecipeThread();
        while (!s_bEntered)
            std::this_thread::yield();
        // The stop is asked for while the step is still held. The hold must be lifted before the
        // wait, or the run could not end and the wait would hang.
        oProject.StopRecipeThread();
        s_bHold = false;
        oProject.WaitForRecipeThread();
    }
    EXPECT_FALSE(oProject.bRecipeThreadRunning());
    // Empty here means a valid pointer to a vector without operands, with the SHA-1 of no bytes as
    // digest. The text "late", which the step still returned, is not in it.
    ASSERT_TRUE(oProject.poAccessMainResult()->poMainResult());
    EXPECT_TRUE(oProject.poAccessMainResult()->poMainResult()->empty());
    EXPECT_EQ(oProject.poAccessMainResult()->strResultHash(), strSha1(""));
}

TEST(MainResult, RunsReplaceTheFormerRunsPreviews)
{
    CProject& oProject = CProject::oGlobal();
    oProject.ClearPreviewGeometry(); // previews another case of this process left
    oProject.SetRecipe("MainResultTestPreview(1); MainResultTestOutput(2);", QByteArray(), false);
    oProject.WaitUntilIdle();
    // All three runs return the same text, so the previews are seen to change even where the main
    // result's content does not.
    RunRecipe({"a"}, true);
    EXPECT_EQ(nPreviews(), 1u);
    RunRecipe({"a"}, true); // the new run's first preview replaces the former run's
    EXPECT_EQ(nPreviews(), 1u);
    RunRecipe({"a"}, false); // a run that adds none removes them at its end
    EXPECT_EQ(nPreviews(), 0u);
}

TEST(MainResult, PreviewRemovalsWaitForTheNextUpdate)
{
    CProject& oProject = CProject::oGlobal();
    CPreviewCounter oAdded;
    oProject.ClearPreviewGeometry();
    const auto poA = poMainResultDensity();
    const auto poB = poMainResultDensity(1000);
    oProject.AddPreviewGeometry(poA); // clears what other tests left
    oProject.AddPreviewGeometry(poB);
    EXPECT_EQ(poA->nOriginalIndex, 0);
    EXPECT_EQ(poB->nOriginalIndex, 1);
    EXPECT_EQ(oAdded.n, 2);

    // Cleared and restored: nothing goes.
    oProject.ClearPreviewGeometry();
    // Takes back the pending clear, so the next addition finds A and B still there and C makes
    // three.
    oProject.RestorePreviewGeometry();
    const auto poC = std::make_shared<CDensityInstance>(*poA); // same hash as A
    oProject.AddPreviewGeometry(poC);
    EXPECT_EQ(nPreviews(), 3u);
    EXPECT_EQ(poC->nOriginalIndex, 2);

    // A specific removal takes every preview of that hash, at the next update only.
    oProject.ClearSpecificPreviewGeometry(poA);
    EXPECT_EQ(nPreviews(), 3u);
    const auto poD = poMainResultDensity(2000);
    // This addition carries out the removal: A and C share a hash and both go, which leaves B and
    // D.
    oProject.AddPreviewGeometry(poD);
    {
        const CProject::CReadAccessPreviewGeometry oAccess(&oProject);
        EXPECT_EQ(oAccess.aPreviewGeometry(), (CProject::TPreviewList{poB, poD}));
    }
    // The index is not the list position: D is now second in the list, at position 1, yet gets 2,
    // as B still holds 1.
    EXPECT_EQ(poD->nOriginalIndex, 2);

    // The selected ones, then the others with the content of one of them.
    const auto poCloneOfB = std::make_shared<CDensityInstance>(*poB);
    // The clone was copied while B was unselected, so it is unselected too. The offset moves it,
    // yet it must still be found as having B's content.
    poCloneOfB->SetPostOffset({5, 0, 0}, 0);
    oProject.AddPreviewGeometry(poCloneOfB);
    poD->SetSelected(true);
    poB->SetSelected(true);
    CProject::TPreviewList aFound;
    oProject.FindSelectedAndClones(aFound);
    // The selected ones come in list order, B before D, although D was selected first; the
    // unselected clone follows.
    EXPECT_EQ(aFound, (CProject::TPreviewList{poB, poD, poCloneOfB}));
    poD->SetSelected(false);
    // The list is input as well as output: the entry put in beforehand stays first and is not
    // added again, and B, still selected, follows it.
    aFound = {poCloneOfB};
    oProject.FindSelectedAndClones(aFound);
    EXPECT_EQ(aFound, (CProject::TPreviewList{poCloneOfB, poB}));
}

TEST(MainResult, DensityMainResultAndReturns)
{
    CProject& oProject = CProject::oGlobal();
    std::vector<std::shared_ptr<CDensityInstance>> aShown;
    // The hook holds a reference to the local aShown, so it has to be removed before the test
    // returns.
    UIDelegation::SetShowDensity([&](const std::shared_ptr<CDensityInstance>& po) { aShown.push_back(po); });

    {
        TestSupport::CErrorRecorder oErrors;
        oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        EXPECT_FALSE(oProject.bHasPreviewedDensity());
        // Asking without a previewed density reports an error and gives null, so callers check
        // bHasPreviewedDensity() first.
        EXPECT_EQ(oProject.oGetPreviewedDensity(), nullptr);
        oProject.UpdateDensityMainResult(nullptr, oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
        EXPECT_EQ(oErrors.astrErrors,
                  (QStringList{"oGetPreviewedDensity: No density is previewed",
                               "An internal error occurred when updating main result: density is null"}));
    }
    EXPECT_EQ(oProject.poAccessMainResult()->strResultHash(), strSha1(""));
    // The clear and the refused null update together lead to a single call of the hook, with null.
    EXPECT_EQ(aShown, (std::vector<std::shared_ptr<CDensityInstance>>{nullptr}));

    const auto poInstance = poMainResultDensity();
    // An offset other than zero, so that the check below can tell that the previewed instance has
    // the same field but not this placement.
    poInstance->SetPostOffset({1, 2, 3}, 0);
    oProject.UpdateDensityMainResult(poInstance, oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
    EXPECT_EQ(aShown.back(), poInstance);
    EXPECT_TRUE(oProject.bHasPreviewedDensity());
    const std::shared_ptr<CDensityInstance> poPreviewed = oProject.oGetPreviewedDensity();
    ASSERT_TRUE(poPreviewed);
    EXPECT_EQ(poPreviewed->poField(), poInstance->poField());
    EXPECT_EQ(poPreviewed->oTransform().vecPostOffset, TY3Vector<float>(0, 0, 0));
    {
        const auto poReturns = oProject.oRecipe().poReadReturns(__FILE__, __LINE__);
        ASSERT_EQ(poReturns->oReturns().size(), 1u);
        const auto& poItem = poReturns->oReturns()[0]->m_apoItems.at(0);
        EXPECT_NE(poItem, poInstance); // a copy sharing the field
        EXPECT_EQ(std::static_pointer_cast<CDensityInstance>(poItem)->poField(), poInstance->poField());
        // The main result and the returns share the same operand object, whereas the instance
        // inside it is a copy of the caller's.
        EXPECT_EQ(oProject.poAccessMainResult()->poMainResult()->at(0), poReturns->oReturns()[0]);
    }

    // Return by index lengthens the returns with empty entries.
    oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
    const auto poValue = poTextOperand({"v"});
    // Index 3 on the emptied list makes four entries, the first three null, so code that walks the
    // returns must expect null operands.
    oProject.Return(3, poValue);
    {
        const auto poReturns = oProject.oRecipe().poReadReturns(__FILE__, __LINE__);
        EXPECT_EQ(poReturns->oReturns(), (COperandVector{nullptr, nullptr, nullptr, poValue}));
    }
    UIDelegation::SetShowDensity(nullptr);
}
