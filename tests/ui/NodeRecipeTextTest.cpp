// Recipe text and nodes, both ways: round trips of the examples' recipes and of graphs of
// several shapes (read back by the script parser as the reference), cycles, the text for
// execution with its preview statements, and the automatic layout.

#include "NodeEditorHarness.h"

#include "Framework/Shaper.h"
#include "Framework/ShaperParameter.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>

#include <map>

using namespace NodeTest;

namespace
{

// A statement with its result names replaced by their order of appearance and its linking
// arguments by the number of the result they name; values as the parser reads them.
struct SNormalStatement
{
    QString strCommand;
    QStringList astrArguments;
    bool bHasRange = false;
    int x = 0, y = 0;
    bool operator==(const SNormalStatement& o) const
    {
        return strCommand == o.strCommand && astrArguments == o.astrArguments;
    }
};

QString strNormalValue(const QString& strValue)
{
    const QString str = strValue.trimmed();
    // A flag's editor stores it as a number.
    if (str.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0");
    if (str.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    bool bNumber = false;
    const double d = str.toDouble(&bNumber);
    if (bNumber)
        // Parameters keep floats: seven digits tell two of them apart.
        return QString::number(d, 'g', 7);
    // A call such as vector(1, 2, 3) or pattern(Gyroid, 10, 1.5): its parts one by one.
    const int nOpen = str.indexOf(QLatin1Char('('));
    if (nOpen > 0 && str.endsWith(QLatin1Char(')')) && !str.startsWith(QLatin1Char('"')))
    {
        QStringList astr = str.mid(nOpen + 1, str.size() - nOpen - 2).split(QLatin1Char(','));
        for (QString& strPart : astr)
            strPart = strNormalValue(strPart);
        return str.left(nOpen).trimmed().toLower() + QLatin1Char('(') + astr.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return str;
}

std::vector<SNormalStatement> aNormalised(const QString& strText)
{
    std::vector<SNormalStatement> a;
    std::map<QString, QString> mapResults;
    int nResults = 0;
    for (const auto& poCommand : YCommand::oParseScript(strText, QStringLiteral("Project")))
    {
        // Statements that name no shaper do not become nodes.
        if (!Kv::IShaper::CFactory::poCreateByName(poCommand->strCommand()))
            continue;
        SNormalStatement o;
        o.strCommand = poCommand->strCommand().toLower();
        for (const QString& strArgument : poCommand->astrArguments())
        {
            const auto it = mapResults.find(strArgument);
            o.astrArguments << (it != mapResults.end() ? it->second : strNormalValue(strArgument));
        }
        while (!o.astrArguments.isEmpty() && o.astrArguments.last().isEmpty())
            o.astrArguments.removeLast();
        o.bHasRange = poCommand->bHasRange();
        o.x = poCommand->iRangeFirst();
        o.y = poCommand->iRangeLast();
        for (const QString& strName : poCommand->astrResultNames())
            mapResults[strName] = QStringLiteral("@%1").arg(nResults++);
        a.push_back(o);
    }
    return a;
}

// The value form a fresh parameter of the shaper gives the text, or its default when there
// is none (an enumerator name stored as its value, a flag as a number, a float at its own
// precision), normalised.
QString strParameterForm(const QString& strCommand, int k, const QString* pstrValue)
{
    const Kv::TShaperParameterList apo = Kv::IShaper::CFactory::poCreateByName(strCommand)->aGetParameters();
    apo.at(k)->SetValue(pstrValue ? *pstrValue : apo.at(k)->strDefault());
    return strNormalValue(apo.at(k)->strValue());
}

// The written statement equals the read one: the same command, links to the same results,
// and each value as the text gave it or as the shaper's parameter stores it; arguments the
// text left out are written with the parameter's default.
void ExpectSameStatements(const std::vector<SNormalStatement>& aRead, const std::vector<SNormalStatement>& aWritten)
{
    ASSERT_EQ(aRead.size(), aWritten.size());
    for (size_t n = 0; n < aRead.size(); ++n)
    {
        SCOPED_TRACE(aRead[n].strCommand.toStdString());
        EXPECT_EQ(aWritten[n].strCommand, aRead[n].strCommand);
        const QStringList& astrRead = aRead[n].astrArguments;
        const QStringList& astrWritten = aWritten[n].astrArguments;
        ASSERT_GE(astrWritten.size(), astrRead.size()) << astrWritten.join(QLatin1Char('|')).toStdString();
        for (int k = 0; k < astrWritten.size(); ++k)
        {
            SCOPED_TRACE(k);
            const QString& strWritten = astrWritten.at(k);
            if (k < astrRead.size())
            {
                const QString& strRead = astrRead.at(k);
                // Links and empty operands stay exactly.
                if (strRead.startsWith(QLatin1Char('@')) || strRead.isEmpty() || strWritten == strRead)
                    EXPECT_EQ(strWritten, strRead);
                else
                    EXPECT_EQ(strWritten, strParameterForm(aRead[n].strCommand, k, &strRead)) << strRead.toStdString();
            }
            else
                EXPECT_EQ(strWritten, strParameterForm(aRead[n].strCommand, k, nullptr));
        }
    }
}

class NodeRecipeText : public CNodeEditorTest
{
protected:
    QString strRoundTrip(const QString& strText)
    {
        m_poEditor->LoadRecipe(strText);
        return m_poEditor->strRecipeFromNodes();
    }
};

} // namespace

TEST_F(NodeRecipeText, RecipesOfEveryShapeComeBackAsWritten)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    struct SCase
    {
        const char* szName;
        const char* szText;
        // The text written back, with the node numbers of a fresh editor's first load.
        const char* szExpected;
    };
    // Positions given, except in the missing-position cases, which are laid out.
    const SCase aCases[] = {
        {"chain", "a = " NODE_FILTER "(,,1.5)[-100, 20];\nb = " NODE_FILTER "(a,,2)[100, 20];\n" NODE_EXPORT "(b)[300, 20];\n",
         nullptr},
        {"fan-out", "a = " NODE_FILTER "()[0, 0];\nb = " NODE_FILTER "(a)[100, -50];\nc = " NODE_FILTER "(a)[100, 50];\n",
         nullptr},
        {"fan-in", "a = " NODE_LATTICE "()[0, 0];\nb = " NODE_FILTER "()[0, 100];\nc = " NODE_TYPES
                   "(b,a,,a)[200, 50];\n",
         nullptr},
        // Trailing unlinked operands vanish, a middle one stays empty.
        {"operands", "a = " NODE_LATTICE "()[0, 0];\nb = " NODE_TYPES "(,,,a,,,)[10, 10];\n", nullptr},
        {"unknown statements", "SetVoxelsPerUnit(2);\na = " NODE_FILTER "()[0, 0];\nz = " NODE_FILTER "(a)[5, 5];\n",
         nullptr},
        {"positions missing", "a = " NODE_FILTER "()[0, 0];\nb = " NODE_FILTER "(a);\n", nullptr},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        const QString strText = QString::fromUtf8(o.szText);
        const QString strFirst = strRoundTrip(strText);
        ExpectSameStatements(aNormalised(strText), aNormalised(strFirst));
        // Written text read and written again is the same text with new numbers.
        const QString strSecond = strRoundTrip(strFirst);
        const auto aFirst = aNormalised(strFirst), aSecond = aNormalised(strSecond);
        ASSERT_EQ(aFirst.size(), aSecond.size());
        for (size_t n = 0; n < aFirst.size(); ++n)
        {
            EXPECT_EQ(aSecond[n].astrArguments, aFirst[n].astrArguments);
            EXPECT_TRUE(aSecond[n].bHasRange);
            EXPECT_EQ(aSecond[n].x, aFirst[n].x);
            EXPECT_EQ(aSecond[n].y, aFirst[n].y);
        }
        if (std::string(o.szName) != "positions missing")
        {
            const auto aRead = aNormalised(strText);
            for (size_t n = 0; n < aRead.size(); ++n)
                EXPECT_EQ(std::make_pair(aFirst[n].x, aFirst[n].y), std::make_pair(aRead[n].x, aRead[n].y));
        }
        oEditor.strConsumeError();
    }
    // The exact text of one load: variables are type and node number, numbers keep growing.
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "(,,1.5)[-100, 20];\n" NODE_EXPORT "(a)[30, -7];\n"));
    const int n0 = apoNodes()[0]->m_iNodeNumber;
    EXPECT_EQ(oEditor.strRecipeFromNodes(),
              QStringLiteral("density%1 = " NODE_FILTER "(,,1.5)[-100, 20];\n" NODE_EXPORT "(density%1)[30, -7];\n").arg(n0));
    // A name made only later links nothing; of two earlier makers of a name the later wins.
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "(z,,1)[0, 0];\nz = " NODE_FILTER "(,,1)[5, 5];\n"
                                      "z = " NODE_FILTER "(,,1)[9, 9];\nb = " NODE_FILTER "(z,,1)[20, 0];\n"));
    EXPECT_EQ(apoNodes()[0]->m_aInputs[0]->m_poSource, nullptr);
    EXPECT_EQ(apoNodes()[3]->m_aInputs[0]->m_poSource, apoNodes()[2]->m_aOutputs[0].get());
    // The counter goes on from the two nodes of the load before.
    EXPECT_EQ(apoNodes()[0]->m_iNodeNumber, n0 + 2);
    EXPECT_EQ(apoNodes()[3]->m_iNodeNumber, n0 + 5);
    // The unknown statement was reported and dropped.
    strRoundTrip(QStringLiteral("Frobnicate(1);\nSetVoxelsPerUnit(2);\n" NODE_LATTICE "()[0, 0];"));
    EXPECT_EQ(oEditor.strConsumeError(),
              QStringLiteral("2 command(s) in the recipe are not recognized shapers and were skipped:\n"
                             "Frobnicate, SetVoxelsPerUnit"));
    EXPECT_EQ(YEnvironment::oGlobal().strGetVariable(QStringLiteral("Warning"), QString()),
              QStringLiteral("Ignoring command: SetVoxelsPerUnit"));
    oEditor.LoadRecipe(QString());
    EXPECT_TRUE(oEditor.lstNodes().empty());
    EXPECT_EQ(oEditor.strRecipeFromNodes(), QString());
}

TEST_F(NodeRecipeText, TheExamplesRecipesComeBackAsWritten)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    QDirIterator it(QStringLiteral(PLEXA_TEST_DATA_DIR "/../../examples"), {QStringLiteral("*.kvscript")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int nFiles = 0, nStatements = 0;
    while (it.hasNext())
    {
        const QString strPath = it.next();
        SCOPED_TRACE(strPath.toStdString());
        QFile oFile(strPath);
        ASSERT_TRUE(oFile.open(QIODevice::ReadOnly));
        const QString strText = QString::fromUtf8(oFile.readAll());
        const QString strFirst = strRoundTrip(strText);
        const auto aRead = aNormalised(strText);
        ExpectSameStatements(aRead, aNormalised(strFirst));
        EXPECT_EQ(aNormalised(strRoundTrip(strFirst)), aNormalised(strFirst));
        ++nFiles;
        nStatements += int(aRead.size());
        oEditor.strConsumeError();
    }
    EXPECT_GE(nFiles, 10);
    EXPECT_GE(nStatements, 50);
}

TEST_F(NodeRecipeText, ACycleEndsTheTextAndNamesTheNodesLeftOut)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "()[0, 0];\nb = " NODE_FILTER "(a)[200, 0];\n"
                                      "c = " NODE_FILTER "(b)[400, 0];\nd = " NODE_LATTICE "()[0, 200];\n"));
    auto apo = apoNodes();
    // b's output back into a: a and b feed each other, c hangs on the cycle.
    oEditor.ConnectParameters(apo[0]->m_aInputs[0].get(), apo[1]->m_aOutputs[0].get());
    ASSERT_EQ(apo[0]->m_aInputs[0]->m_poSource, apo[1]->m_aOutputs[0].get());
    const QString strText = oEditor.strRecipeFromNodes();
    EXPECT_EQ(strText, QStringLiteral("lattice%1 = " NODE_LATTICE "()[0, 200];\n").arg(apo[3]->m_iNodeNumber));
    const QString strError = oEditor.strConsumeError();
    for (int n = 0; n < 3; ++n)
        EXPECT_NE(strError.indexOf(QStringLiteral("%1 (node %2)").arg(QLatin1String(NODE_FILTER)).arg(apo[n]->m_iNodeNumber)), -1)
            << strError.toStdString();
    EXPECT_EQ(strError.indexOf(QLatin1String(NODE_LATTICE)), -1);
    bool bLogged = false;
    for (const QString& str : astrNodeSystemLog())
        bLogged = bLogged || str.startsWith(QLatin1String("Nodes on a cycle not written: "));
    EXPECT_TRUE(bLogged);
    EXPECT_EQ(oEditor.strConsumeError(), QString());
    // The layout ends at its pass limit and still places every node: each pass raises a, b
    // and c by two columns, so after 256 passes they stand in columns 511, 512 and 513, each
    // one right of the last, after the lattice (184 wide; the filters 176) in column 1.
    oEditor.AutoLayout();
    const struct
    {
        int iColumn, iRow, x, y;
    } aPlaces[] = {{511, 1, 24 + 184 + 32, 24}, {512, 1, 24 + 184 + 32 + 176 + 32, 24},
                   {513, 1, 24 + 184 + 32 + 2 * (176 + 32), 24}, {1, 1, 24, 24}};
    for (size_t n = 0; n < 4; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(apo[n]->m_iColumn, aPlaces[n].iColumn);
        EXPECT_EQ(apo[n]->m_iRow, aPlaces[n].iRow);
        EXPECT_EQ(apo[n]->m_ptPixel, TYElementPoint(aPlaces[n].x, aPlaces[n].y));
    }
}

TEST_F(NodeRecipeText, ExecutionTextRunsOutputsToggledNodesAndTheirFeeders)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    EXPECT_EQ(oEditor.strRecipeForExecution(), QString());
    EXPECT_EQ(oEditor.strConsumeError(),
              QStringLiteral("There is nothing to execute. Add at least one output node, or enable a node's eye "
                             "toggle to preview it."));
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "(,,1)[0, 0];\n"      // feeds the export
                                      "b = " NODE_FILTER "(a,,1)[200, 0];\n"   // runs for the export
                                      "c = " NODE_FILTER "(,,1)[0, 200];\n"    // not needed
                                      "l = " NODE_LATTICE "()[200, 200];\n"   // toggled
                                      "t = " NODE_TYPES "()[0, -200];\n"      // toggled, every type
                                      NODE_EXPORT "(b)[400, 0];\n" NODE_EXPORT "()[400, 200];\n"));
    auto apo = apoNodes();
    ASSERT_EQ(apo.size(), 7u);
    const int n = apo[0]->m_iNodeNumber;
    apo[3]->SetDisplayToggle(true);
    apo[4]->SetDisplayToggle(true);
    Frame();
    // Clicking a density node's toggle switches the other density previews off.
    Click(*apo[2]->m_poDisplayToggle);
    EXPECT_TRUE(apo[2]->bDisplayOn());
    EXPECT_FALSE(apo[4]->bDisplayOn());
    EXPECT_TRUE(apo[3]->bDisplayOn());
    Click(*apo[4]->m_poDisplayToggle);
    EXPECT_FALSE(apo[2]->bDisplayOn());
    auto fnColour = [](const QString& strName)
    {
        static const char* const asz[] = {"TOMATO", "KIWI",   "FANTA",   "Blue3", "Purple3",
                                          "Pink3",  "Green3", "Orange3", "LEMON", "Red3"};
        return QString::fromLatin1(asz[qHash(strName, 0) % 10]);
    };
    const QString strT = QString::number(n + 4);
    const QString strText = oEditor.strRecipeForExecution();
    // Lines in dependency order, only of the nodes to run.
    const QStringList astrLines = strText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList astrExpected = {
        QStringLiteral("density%1 = " NODE_FILTER "(,,1)[0, 0];").arg(n),
        QStringLiteral("density%1 = " NODE_FILTER "(density%2,,1)[200, 0];").arg(n + 1).arg(n),
        QStringLiteral("lattice%1 = " NODE_LATTICE "()[200, 200];").arg(n + 3),
        QStringLiteral("density%1, geometry%1_1, assembly%1_2, lattice%1_3, pointcloud%1_4, operand%1_5, map%1_6 = "
                       NODE_TYPES "()[0, -200];")
            .arg(strT),
        QStringLiteral(NODE_EXPORT "(density%1)[400, 0];").arg(n + 1),
        QStringLiteral(NODE_EXPORT "()[400, 200];"),
        QStringLiteral("PreviewDensity(density%1);").arg(strT),
        QStringLiteral("PreviewGeometry(lattice%1,false,true,%2);").arg(n + 3).arg(fnColour(QStringLiteral("lattice%1").arg(n + 3))),
        QStringLiteral("PreviewGeometry(geometry%1_1,false,true,%2);").arg(strT, fnColour(QStringLiteral("geometry%1_1").arg(strT))),
        QStringLiteral("PreviewGeometry(assembly%1_2,false,true,%2);").arg(strT, fnColour(QStringLiteral("assembly%1_2").arg(strT))),
        QStringLiteral("PreviewGeometry(lattice%1_3,false,true,%2);").arg(strT, fnColour(QStringLiteral("lattice%1_3").arg(strT))),
        QStringLiteral("PreviewGeometry(pointcloud%1_4,false,true,%2);").arg(strT, fnColour(QStringLiteral("pointcloud%1_4").arg(strT))),
    };
    EXPECT_EQ(astrLines, astrExpected) << strText.toStdString();
    EXPECT_EQ(oEditor.strConsumeError(),
              QStringLiteral("Some nodes are missing required inputs:\n"
                             "• " NODE_FILTER " needs an input connected to 'densBase' (density)\n"
                             "• " NODE_EXPORT " needs an input connected to 'densInput' (density)"));
    std::vector<QString> astrCannot;
    for (const QString& str : astrNodeSystemLog())
        if (str.startsWith(QLatin1String("Can't preview")))
            astrCannot.push_back(str);
    EXPECT_EQ(astrCannot, (std::vector<QString>{QStringLiteral("Can't preview return of type 'operand' on node " NODE_TYPES "."),
                                                QStringLiteral("Can't preview return of type 'map' on node " NODE_TYPES ".")}));
    // Three density outputs: two unions, one preview of the last.
    oEditor.LoadRecipe(QStringLiteral("a = " NODE_FILTER "()[0, 0];\nb = " NODE_FILTER "()[0, 100];\n"
                                      "c = " NODE_FILTER "()[0, 200];\n"));
    apo = apoNodes();
    for (auto* po : apo)
        po->SetDisplayToggle(true);
    const int m = apo[0]->m_iNodeNumber;
    EXPECT_EQ(oEditor.strPreviewText(),
              QStringLiteral("denDisplayUnion1 = Boolean(density%1, density%2, Kv.BooleanOp.BOOLEAN_UNION);\n"
                             "denDisplayUnion2 = Boolean(denDisplayUnion1, density%3, Kv.BooleanOp.BOOLEAN_UNION);\n"
                             "PreviewDensity(denDisplayUnion2);\n")
                  .arg(m)
                  .arg(m + 1)
                  .arg(m + 2));
}

TEST_F(NodeRecipeText, AutomaticLayoutPlacesColumnsByDepthAndRowsNearTheirFeeders)
{
    Kv::CNodeSystem& oEditor = oMakeEditor();
    // The filter box is 176 wide and 130 high; the lattice box 184 x 57 (its title is longer).
    struct SPlace
    {
        int iColumn, iRow, x, y;
    };
    struct SCase
    {
        const char* szName;
        const char* szText;
        int iZoomOuts;
        std::vector<SPlace> aPlaces;
    };
    const SCase aCases[] = {
        {"one node", NODE_LATTICE "();", 0, {{1, 1, 24, 24}}},
        {"chain",
         "a = " NODE_FILTER "();\nb = " NODE_FILTER "(a);\n" NODE_EXPORT "(b);",
         0,
         {{1, 1, 24, 24}, {2, 1, 24 + 176 + 32, 24}, {3, 1, 24 + 2 * (176 + 32), 24}}},
        // Two unfed nodes keep their order; the third, fed by the second, has key 2.
        {"fed by the second",
         "a = " NODE_LATTICE "();\nb = " NODE_LATTICE "();\nc = " NODE_TYPES "(,,,b);",
         0,
         {{1, 1, 24, 24}, {1, 2, 24, 24 + 57 + 16}, {2, 1, 24 + 184 + 32, 24}}},
        // In column 2 a node fed by rows 1 and 3 (key 2) sorts before one fed by row 3 (key 3).
        {"fan-in ranks",
         "a = " NODE_FILTER "();\nb = " NODE_FILTER "();\nc = " NODE_FILTER "();\n"
         "d = " NODE_FILTER "(c);\ne = " NODE_FILTER "(a, c);",
         0,
         {{1, 1, 24, 24},
          {1, 2, 24, 24 + 146},
          {1, 3, 24, 24 + 2 * 146},
          {2, 2, 232, 24 + 146},
          {2, 1, 232, 24}}},
        // At 50 % every box is its header high: rows R(32z) + R(16z) apart.
        {"collapsed",
         "a = " NODE_FILTER "();\nb = " NODE_FILTER "();",
         5,
         {{1, 1, 12, 12}, {1, 2, 12, 12 + 16 + 8}}},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szName);
        for (int n = 0; n < o.iZoomOuts; ++n)
            oEditor.ZoomOut();
        oEditor.LoadRecipe(QString::fromUtf8(o.szText));
        const auto apo = apoNodes();
        ASSERT_EQ(apo.size(), o.aPlaces.size());
        for (size_t n = 0; n < apo.size(); ++n)
        {
            SCOPED_TRACE(n);
            EXPECT_EQ(apo[n]->m_iColumn, o.aPlaces[n].iColumn);
            EXPECT_EQ(apo[n]->m_iRow, o.aPlaces[n].iRow);
            EXPECT_EQ(apo[n]->m_ptPixel, TYElementPoint(o.aPlaces[n].x, o.aPlaces[n].y));
        }
        // No two boxes overlap, and every link runs left to right.
        for (size_t i = 0; i < apo.size(); ++i)
        {
            for (size_t j = i + 1; j < apo.size(); ++j)
            {
                const QRect a(apo[i]->m_ptPixel.x, apo[i]->m_ptPixel.y, apo[i]->nScaledWidth(), apo[i]->nHeight());
                const QRect b(apo[j]->m_ptPixel.x, apo[j]->m_ptPixel.y, apo[j]->nScaledWidth(), apo[j]->nHeight());
                EXPECT_FALSE(a.intersects(b)) << i << " " << j;
            }
            for (auto* poSource : apo[i]->aSourceNodes())
                EXPECT_LT(poSource->m_ptPixel.x + poSource->nScaledWidth(), apo[i]->m_ptPixel.x);
        }
        for (int n = 0; n < o.iZoomOuts; ++n)
            oEditor.ZoomIn();
    }
    oFrame(QStringLiteral("node-editor-layout"));
}
