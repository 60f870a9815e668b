// The native menu bar from UI XML in a main window: menus and items by name (the first of a
// name registered), checkable items bound to variables, translation of the XML's texts, the
// log lines for unknown names, and a second bar replacing the first.

#include "UIHarness.h"

#include "Runtime/Environment.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace UITest;

namespace
{

class MenuBar : public CRootTest
{
protected:
    void Read(const char* szXml)
    {
        QXmlStreamReader oReader(QString::fromUtf8(szXml));
        ASSERT_TRUE(oReader.readNextStartElement());
        ASSERT_TRUE(m_pxRoot->bHandleSpecialElement(oReader, m_pxRoot.get()));
    }
    static QMenu* poMenu(QMenuBar* poBar, int i) { return poBar->actions().at(i)->menu(); }
    static QString strVariable(const char* szName)
    {
        return YEnvironment::oGlobal().poFindVariable(QString::fromUtf8(szName))->strValue(0);
    }
};

// Translates a few words, as an installed translation would.
class CWordTranslator : public QTranslator
{
public:
    QString translate(const char*, const char* szSource, const char*, int) const override
    {
        const QString strSource = QString::fromUtf8(szSource);
        if (strSource == QLatin1String("File"))
            return QStringLiteral("Fichier");
        if (strSource == QLatin1String("Open"))
            return QStringLiteral("Ouvrir");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

const char* const s_szFileMenu = R"xml(
<MenuBar>
  <Menu text="File" name="FileMenu">
    <Item text="Open" name="Dup" onClick="Application.Open()"/>
    <Separator/>
    <Item text="Close" name="Dup" onClick="Application.Close()"/>
    <Item text="Grid" name="GridItem" variable="MenuTest.Grid" checked="TRUE"/>
    <item text="Axes" variable="MenuTest.Axes" checked="yes"/>
    <Item text="Nothing" name="Nothing"/>
    <Other><Item text="Hidden" onClick="Application.Hidden()"/></Other>
  </Menu>
  <Menu name="NoText"><Item text="X" onClick="Application.X()"/></Menu>
  <menu text="View" name="ViewMenu"/>
  <Menu text="Second" name="FileMenu"/>
</MenuBar>)xml";

} // namespace

TEST_F(MenuBar, MenusItemsAndNames)
{
    oMakeRoot(200, 100);
    {
        // Nothing built yet: the name operations do nothing and say nothing.
        TestSupport::CLogCapture oLog;
        m_pxRoot->RenameMenuAction(QStringLiteral("Dup"), QStringLiteral("x"));
        m_pxRoot->SetMenuItemVisible(QStringLiteral("FileMenu"), false);
        m_pxRoot->EnableMenuBar(false);
        EXPECT_TRUE(oLog.aLines().empty());
    }
    Read(s_szFileMenu);
    QMainWindow oWindow;
    oWindow.setMenuBar(m_pxRoot->poMenuBar());
    oWindow.show();
    QMenuBar* poBar = m_pxRoot->poMenuBar();
    ASSERT_EQ(poBar->actions().size(), 3);
    EXPECT_EQ(poBar->actions()[1]->text(), QStringLiteral("View"));
    QMenu* poFile = poMenu(poBar, 0);
    const QList<QAction*> apo = poFile->actions();
    ASSERT_EQ(apo.size(), 5);
    EXPECT_TRUE(apo[1]->isSeparator());
    QAction* poOpen = apo[0];
    QAction* poClose = apo[2];
    QAction* poGrid = apo[3];
    QAction* poAxes = apo[4];

    // Only items bound to a variable are checkable; they start as "checked" says.
    EXPECT_FALSE(poOpen->isCheckable());
    EXPECT_TRUE(poGrid->isCheckable());
    EXPECT_TRUE(poGrid->isChecked());
    EXPECT_FALSE(poAxes->isChecked());
    EXPECT_EQ(strVariable("MenuTest.Grid"), QStringLiteral("1"));
    EXPECT_EQ(strVariable("MenuTest.Axes"), QStringLiteral("0"));
    poOpen->trigger();
    EXPECT_EQ(m_oExecutor.m_astrCommands, (std::vector<QString>{QStringLiteral("Application.Open")}));
    poGrid->trigger();
    EXPECT_EQ(strVariable("MenuTest.Grid"), QStringLiteral("0"));
    EXPECT_FALSE(poGrid->isChecked());
    poGrid->trigger();
    EXPECT_EQ(strVariable("MenuTest.Grid"), QStringLiteral("1"));
    // The variable and the check mark toggle independently.
    YEnvironment::oGlobal().poFindVariable(QStringLiteral("MenuTest.Grid"))->SetValue(QStringLiteral("true"));
    poGrid->trigger();
    EXPECT_EQ(strVariable("MenuTest.Grid"), QStringLiteral("0"));
    EXPECT_FALSE(poGrid->isChecked());

    TestSupport::CLogCapture oLog;
    // The first of a name is registered.
    m_pxRoot->RenameMenuAction(QStringLiteral("Dup"), QStringLiteral("Opened"));
    EXPECT_EQ(poOpen->text(), QStringLiteral("Opened"));
    EXPECT_EQ(poClose->text(), QStringLiteral("Close"));
    m_pxRoot->RenameMenuItem(QStringLiteral("FileMenu"), QStringLiteral("Datei"));
    EXPECT_EQ(poFile->title(), QStringLiteral("Datei"));
    EXPECT_EQ(poMenu(poBar, 2)->title(), QStringLiteral("Second"));
    m_pxRoot->SetMenuActionVisible(QStringLiteral("GridItem"), false);
    EXPECT_FALSE(poGrid->isVisible());
    m_pxRoot->SetMenuItemVisible(QStringLiteral("ViewMenu"), false);
    EXPECT_FALSE(poBar->actions()[1]->isVisible());
    m_pxRoot->EnableMenuBar(false);
    EXPECT_FALSE(poBar->isEnabled());
    EXPECT_TRUE(oLog.aLines().empty());

    // Items that were not built and menus without text are not registered.
    m_pxRoot->RenameMenuAction(QStringLiteral("Nothing"), QStringLiteral("x"));
    m_pxRoot->SetMenuActionVisible(QStringLiteral("Nope"), true);
    m_pxRoot->RenameMenuItem(QStringLiteral("NoText"), QStringLiteral("x"));
    m_pxRoot->SetMenuItemVisible(QStringLiteral("Nope"), true);
    EXPECT_EQ(
        oLog.aTexts("Warning"),
        (std::vector<std::string>{"MenuBar action Nothing doesn't exist", "MenuBar action Nope doesn't exist",
                                  "MenuBar item NoText doesn't exist", "MenuBar item Nope doesn't exist"}));
}

TEST_F(MenuBar, XmlTextsAreTranslatedRenamedTextsAreNot)
{
    oMakeRoot(200, 100);
    CWordTranslator oTranslator;
    QCoreApplication::installTranslator(&oTranslator);
    YSetTranslator(&oTranslator);
    Read("<MenuBar><Menu text='File' name='F'><Item text='Open' name='O' onClick='Application.Open()'/>"
         "<Item text='Größe' onClick='Application.Size()'/></Menu></MenuBar>");
    QMenu* poFile = poMenu(m_pxRoot->poMenuBar(), 0);
    EXPECT_EQ(poFile->title(), QStringLiteral("Fichier"));
    EXPECT_EQ(poFile->actions()[0]->text(), QStringLiteral("Ouvrir"));
    // A text without a translation is kept as written.
    EXPECT_EQ(poFile->actions()[1]->text(), QString::fromUtf8("Größe"));
    m_pxRoot->RenameMenuAction(QStringLiteral("O"), QStringLiteral("Open"));
    m_pxRoot->RenameMenuItem(QStringLiteral("F"), QStringLiteral("File"));
    EXPECT_EQ(poFile->actions()[0]->text(), QStringLiteral("Open"));
    EXPECT_EQ(poFile->title(), QStringLiteral("File"));
    YSetTranslator(nullptr);
    QCoreApplication::removeTranslator(&oTranslator);
    // Without a translator the text stays whole too.
    Read(R"(<MenuBar><Menu text="Größe"/></MenuBar>)");
    EXPECT_EQ(m_pxRoot->poMenuBar()->actions()[0]->text(), QString::fromUtf8("Größe"));
}

// The window deletes the installed bar when the next one is installed: no name may lead to
// it afterwards.
TEST_F(MenuBar, SecondBarReplacesTheFirst)
{
    oMakeRoot(200, 100);
    QMainWindow oWindow;
    Read("<MenuBar><Menu text='Old' name='OldMenu'><Item text='Old' name='OldItem' "
         "onClick='Application.Old()'/>"
         "<Item text='Shared' name='Shared' onClick='Application.Old()'/></Menu></MenuBar>");
    const QPointer<QMenuBar> poFirst = m_pxRoot->poMenuBar();
    oWindow.setMenuBar(poFirst);
    oWindow.show();

    Read("<MenuBar><Menu text='New' name='NewMenu'>"
         "<Item text='Shared' name='Shared' onClick='Application.New()'/></Menu></MenuBar>");
    QMenuBar* poSecond = m_pxRoot->poMenuBar();
    ASSERT_NE(poSecond, poFirst.data());
    oWindow.setMenuBar(poSecond);
    // The window deletes the old bar later, from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(poFirst.isNull());

    TestSupport::CLogCapture oLog;
    m_pxRoot->RenameMenuAction(QStringLiteral("OldItem"), QStringLiteral("x"));
    m_pxRoot->RenameMenuItem(QStringLiteral("OldMenu"), QStringLiteral("x"));
    m_pxRoot->SetMenuActionVisible(QStringLiteral("OldItem"), false);
    EXPECT_EQ(oLog.aTexts("Warning"), (std::vector<std::string>{"MenuBar action OldItem doesn't exist",
                                                                "MenuBar item OldMenu doesn't exist",
                                                                "MenuBar action OldItem doesn't exist"}));
    // A name the old bar held belongs to the new bar's item now.
    m_pxRoot->RenameMenuAction(QStringLiteral("Shared"), QStringLiteral("Renamed"));
    EXPECT_EQ(poMenu(poSecond, 0)->actions()[0]->text(), QStringLiteral("Renamed"));

    // A bar that no window installed is deleted when the next one replaces it.
    Read(R"(<MenuBar><Menu text="Third"/></MenuBar>)");
    const QPointer<QMenuBar> poThird = m_pxRoot->poMenuBar();
    Read(R"(<MenuBar><Menu text="Fourth"/></MenuBar>)");
    EXPECT_TRUE(poThird.isNull());
    EXPECT_FALSE(m_pxRoot->poMenuBar()->parent());
}
