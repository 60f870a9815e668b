// What the API family hands to the main window: commands, network requests and dialogs,
// with a stand-in for the window.

#include "FlatInterface/APIUserInterface.h"
#include "Project/UIDelegation.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "UserInteractable.h"
#include "Utilities/API.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Takes over a string that the API allocated with malloc: the text is copied before the block is
// freed. A null pointer becomes "<null>", so a test expecting "" also proves that a real, empty
// string came back.
std::string strTaken(char* sz)
{
    std::string str = sz ? sz : "<null>";
    free(sz);
    return str;
}

// Nothing in the test registers this object by a call; it is expected to be the handler from its
// construction until it goes out of scope. Each dialog records its arguments in astrCalls and
// gives a fixed answer.
struct CDialogs : IYUserInteractable
{
    QString strOpenFileDialog(const QString& strCaption, const QString& strFilter, bool bMultiple) override
    {
        astrCalls << "open " + strCaption + " " + strFilter + (bMultiple ? " multiple" : " single");
        return QString::fromUtf8("/a/Grüße.png,/b/c.png");
    }
    QString strSaveFileDialog(const QString& strCaption, const QString& strFilter) override
    {
        astrCalls << "save " + strCaption + " " + strFilter;
        return {};
    }
    QString strOpenFolderDialog(const QString& strCaption, const QString& strStartFolder) override
    {
        astrCalls << "folder " + strCaption + " " + strStartFolder;
        return "/chosen";
    }
    QStringList astrCalls;
};

// Reply is a plain function and captures nothing, so what it receives is gathered at file scope. A
// test that reads the list clears it first.
std::vector<std::pair<bool, std::string>> s_aReplies;
void Reply(bool bSuccess, const char* szReply)
{
    s_aReplies.emplace_back(bSuccess, szReply ? szReply : "");
}

} // namespace

TEST(FlatDelegation, CommandsGoToTheWindowsRunnerOrAreReported)
{
    YClearThreadError();
    API_ExecuteCommand("Project.Save(a.kv)");
    EXPECT_EQ(strYLastError(true),
              "ExecuteCommand: this run has no main window; not executed: Project.Save(a.kv)");

    std::vector<std::shared_ptr<YCommand>> aCommands;
    // The runner refers to the local aCommands, so it has to be taken out again before that vector
    // goes.
    UIDelegation::SetRootCommandRunner([&](std::shared_ptr<YCommand> po)
                                       { aCommands.push_back(std::move(po)); });
    YClearThreadError();
    API_ExecuteCommand("Project.Save(a.kv, 2)");
    // Text that does not parse is dropped silently: the checks below find one command in all and
    // no thread error.
    API_ExecuteCommand("no statement ((");
    UIDelegation::SetRootCommandRunner(nullptr);
    EXPECT_TRUE(strYLastError(true).isEmpty());
    ASSERT_EQ(aCommands.size(), 1u);
    EXPECT_EQ(aCommands[0]->strReceiver(), "Project");
    EXPECT_EQ(aCommands[0]->strCommand(), "Save");
    EXPECT_EQ(aCommands[0]->astrArguments(), (QStringList{"a.kv", "2"}));
    YClearThreadError();
}

TEST(FlatDelegation, NetworkRequestsNeedAJsonObject)
{
    std::vector<std::string> aBodies;
    UIDelegation::SetNetworkRequestService(
        [&](const QString& strAddress, QJsonObject& oBody, UIDelegation::FNetworkReply fnReply, bool bFlag)
        {
            aBodies.push_back(strAddress.toStdString() + " " +
                              QJsonDocument(oBody).toJson(QJsonDocument::Compact).toStdString() +
                              (bFlag ? " flag" : ""));
            fnReply(true, "done");
        });
    TestSupport::CLogCapture oLog;
    s_aReplies.clear();
    // Broken syntax, an array at the top level and a null text are all refused before the service
    // is called, so aBodies and s_aReplies each end with the one entry of the fourth request.
    EXPECT_FALSE(API_SendNetworkRequest("https://x.invalid/a", "{broken", &Reply));
    EXPECT_FALSE(API_SendNetworkRequest("https://x.invalid/a", "[1]", &Reply));
    EXPECT_FALSE(API_SendNetworkRequest("https://x.invalid/a", nullptr, &Reply));
    EXPECT_TRUE(API_SendNetworkRequest("https://x.invalid/a", "{\"k\": \"Grüße\"}", &Reply));
    UIDelegation::SetNetworkRequestService(nullptr);
    // The category is cut to its 12 characters in the line.
    EXPECT_EQ(oLog.aLines(), (std::vector<std::string>{"[Request Erro] Invalid JSON",
                                                       "[Request Erro] Document is not an object",
                                                       "[Request Erro] Invalid JSON"}));
    // The body arrives parsed, not as text: the blank after the colon is gone. No " flag" at the
    // end means that bFlag was false.
    EXPECT_EQ(aBodies, std::vector<std::string>{"https://x.invalid/a {\"k\":\"Grüße\"}"});
    EXPECT_EQ(s_aReplies, (std::vector<std::pair<bool, std::string>>{{true, "done"}}));
}

TEST(FlatDelegation, DialogsAskTheRegisteredHandler)
{
    EXPECT_EQ(strTaken(API_strOpenFileDialog("Open", "*.png", false)), "");
    {
        CDialogs oDialogs;
        EXPECT_EQ(strTaken(API_strOpenFileDialog("Öffnen", "Images (*.png)", true)), "/a/Grüße.png,/b/c.png");
        // The null caption reaches the handler as an empty string, hence the two blanks in "save
        // *.stl" below. The handler's null QString comes back as "", not as a null pointer.
        EXPECT_EQ(strTaken(API_strSaveFileDialog(nullptr, "*.stl")), "");
        EXPECT_EQ(strTaken(API_strOpenFolderDialog("Folder")), "/chosen");
        EXPECT_EQ(oDialogs.astrCalls,
                  (QStringList{QString::fromUtf8("open Öffnen Images (*.png) multiple"), "save  *.stl",
                               "folder Folder " + YAppEnvironment::oGlobal().strAppDocumentsFolder() + "/"}));
    }
    // The handler unregistered itself: cancel.
    EXPECT_EQ(strTaken(API_strOpenFolderDialog("Folder")), "");
}
