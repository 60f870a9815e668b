// Recipe text and nodes, both ways: loading a recipe into nodes, links and positions, and
// writing the nodes back in dependency order, all of them or only what has to run, with
// the preview statements of the toggled nodes.

#include "Framework/ShaperParameter.h"
#include "NodeEditor/NodeParameter.h"
#include "NodeEditor/NodeRecipeStep.h"
#include "NodeEditor/NodeSystem.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace Kv
{

// ---- One node's line ----

QString YNodeRecipeStep::strRecipeLine()
{
    // An empty result means "try again later" to strNodesText. A finished line is never empty, as
    // it holds at least the parentheses and the position, so the two can't be confused.
    for (const auto& po : m_aInputs)
        if (po->m_poSource && !po->m_poSource->m_poNode->m_bWritten)
            return {};
    QString strLine;
    if (!m_aOutputs.empty())
    {
        QStringList astrNames;
        for (const auto& po : m_aOutputs)
            astrNames << po->strVariableName();
        strLine = astrNames.join(QLatin1String(", ")) + QLatin1String(" = ");
    }
    strLine += oCommand().strCommand() + QLatin1Char('(');
    QStringList astrArguments;
    int nKept = 0;
    for (const auto& po : m_aInputs)
    {
        // A linked input passes its source's variable, whatever its kind: the variable name
        // it was loaded with no longer exists once the nodes are numbered anew.
        if (po->m_poSource)
        {
            astrArguments << po->m_poSource->strVariableName();
            nKept = int(astrArguments.size());
        }
        else if (po->bIsOperand())
        {
            // The empty text holds the operand's place, so that later arguments keep their
            // positions. nKept is not raised, which lets the operand drop out if nothing follows
            // it. A missing required operand is logged, but the line is still written.
            astrArguments << QString();
            if (!po->bIsOptional())
                YLogFile::poGlobal()->Log("Warning", "Input operand is missing");
        }
        else
        {
            astrArguments << (po->m_poParameter ? po->m_poParameter->strValue() : QString());
            nKept = int(astrArguments.size());
        }
    }
    // Cuts the unlinked operands at the end. For a linked input a, an empty operand, the value 5
    // and another empty operand, nKept is 3 and the arguments read "a,,5".
    strLine += QStringList(astrArguments.mid(0, nKept)).join(QLatin1Char(','));
    // The canvas position goes into the range behind the call, where LoadRecipe reads it back.
    // Being independent of the zoom, it doesn't depend on the view at the time of writing.
    strLine += QStringLiteral(")[%1, %2];\n").arg(m_ptCanvas.x).arg(m_ptCanvas.y);
    // Releases the nodes fed from this one, whose lines wait for this flag.
    m_bWritten = true;
    return strLine;
}

// ---- Loading ----

void YNodeRecipeStep::ApplyArguments()
{
    const QStringList& astrArguments = oCommand().astrArguments();
    // Surplus arguments are ignored, and inputs beyond the last argument keep the value they have.
    for (int k = 0; k < astrArguments.size() && k < int(m_aInputs.size()); ++k)
        if (m_aInputs[k]->m_poParameter)
            m_aInputs[k]->m_poParameter->SetValue(astrArguments.at(k));
}

void YNodeRecipeStep::LinkRecipeInputs(const std::vector<YNodeRecipeStep*>& apoEarlier)
{
    const QStringList& astrArguments = oCommand().astrArguments();
    for (int k = 0; k < astrArguments.size() && k < int(m_aInputs.size()); ++k)
    {
        const QString& strArgument = astrArguments.at(k);
        // Searches backwards, so that a name assigned twice means its latest assignment: if the
        // first and second commands both yield "a", an "a" in the third links to the second. As
        // only earlier nodes are searched, links made here can't form a cycle.
        for (auto it = apoEarlier.rbegin(); it != apoEarlier.rend(); ++it)
        {
            const QStringList& astrResults = (*it)->oCommand().astrResultNames();
            const int r = int(astrResults.indexOf(strArgument));
            if (r < 0)
                continue;
            // A result name beyond the shaper's return slots links nothing.
            if (r < int((*it)->m_aOutputs.size()))
            {
                CNodeParameter* poOutput = (*it)->m_aOutputs[r].get();
                // Sets both ends of the link but no arrow, since the boxes don't exist at this
                // point. LoadRecipe calls DrawLinkedInputs once they do.
                m_aInputs[k]->m_poSource = poOutput;
                poOutput->m_lstTargets.push_back(m_aInputs[k].get());
            }
            // Stops even if no link was made: the name was reassigned here, so an older node with
            // the same result name must not be used.
            break;
        }
    }
}

void CNodeSystem::LoadRecipe(const QString& strRecipe)
{
    // Walks a copy, because deleting nodes changes m_lstNodes during the loop.
    for (YNodeRecipeStep* po : std::list<YNodeRecipeStep*>(m_lstNodes))
        DeleteNode(po);
    const std::vector<std::shared_ptr<YCommand>> apoCommands =
        YCommand::oParseScript(strRecipe, QStringLiteral("Project"));
    bool bUsePositions = true;
    QStringList astrSkipped;
    for (const std::shared_ptr<YCommand>& poCommand : apoCommands)
    {
        auto* poNode = new YNodeRecipeStep(*poCommand);
        poNode->m_poNodeSystem = this;
        // Type 0 marks a command that is not a known shaper. Blank names are dropped silently;
        // others are reported through the "Warning" variable and the error text. The node is not
        // in m_lstNodes yet, so it can simply be deleted.
        if (poNode->eShaperType() == 0)
        {
            const QString strName = poCommand->strCommand().trimmed();
            if (!strName.isEmpty())
            {
                astrSkipped << strName;
                YEnvironment::oGlobal()
                    .poVariable(QStringLiteral("Warning"), true)
                    ->SetValue(YTr("Ignoring command: ") + strName, true, 0);
            }
            delete poNode;
            continue;
        }
        // One shaper command without a range is enough to send the whole recipe to AutoLayout,
        // which avoids mixing stored and made-up positions. Skipped commands don't count, as the
        // loop has already moved on.
        bUsePositions = bUsePositions && poCommand->bHasRange();
        poNode->CreateInputParameters();
        poNode->CreateOutputParameters();
        // Must come before the node joins m_lstNodes, or it could be linked to its own results.
        poNode->LinkRecipeInputs(std::vector<YNodeRecipeStep*>(m_lstNodes.begin(), m_lstNodes.end()));
        m_lstNodes.push_back(poNode);
    }
    // Elements are built in a second loop because the choice between stored positions and layout
    // is known only after the last command.
    for (YNodeRecipeStep* poNode : m_lstNodes)
    {
        const YCommand& oCommand = poNode->oCommand();
        const TYElementPoint ptPixel =
            bUsePositions ? poNode->oPixelFromCanvas(TYElementPoint(oCommand.iRangeFirst(), oCommand.iRangeLast()))
                          : TYElementPoint(24, 24);
        poNode->BuildSettingsPanel(m_poSettingsParent);
        // Values have to be set before BuildElements, which measures the box's width from the
        // value texts.
        poNode->ApplyArguments();
        if (m_poCanvas)
            poNode->BuildElements(m_poCanvas, m_iNodeCounter, ptPixel);
        ++m_iNodeCounter;
        // The sources stand earlier in the list, so their boxes are already built when the arrows
        // to this node are drawn.
        poNode->DrawLinkedInputs();
    }
    BringButtonsToFront();
    // The nodes were all placed at (24, 24) for the time being and get their real places here.
    if (!bUsePositions && !m_lstNodes.empty())
        AutoLayout();
    if (!astrSkipped.isEmpty())
        m_strError += YTr("%1 command(s) in the recipe are not recognized shapers and were skipped:\n%2")
                          .arg(astrSkipped.size())
                          .arg(astrSkipped.join(QLatin1String(", ")));
}

// ---- Writing ----

QString CNodeSystem::strNodesText(const std::set<YNodeRecipeStep*>* poOnly)
{
    // Nodes outside poOnly start as written: they are passed over below, and inputs fed from them
    // don't wait. Without a set, each node starts as unwritten.
    for (YNodeRecipeStep* po : m_lstNodes)
        po->m_bWritten = poOnly && !poOnly->count(po);
    QString strText;
    // Passes end when every node is written, or when a pass writes nothing more: nodes on a
    // cycle (and those fed from one) never have all their sources written.
    for (bool bProgress = true; bProgress;)
    {
        bProgress = false;
        // A line comes out only after the lines of its sources. If B is listed before A but fed
        // from it, the first pass writes A, the second writes B, and a third finds nothing and
        // ends the loop.
        for (YNodeRecipeStep* po : m_lstNodes)
            if (!po->m_bWritten)
            {
                const QString strLine = po->strRecipeLine();
                if (!strLine.isEmpty())
                {
                    strText += strLine;
                    bProgress = true;
                }
            }
    }
    QStringList astrUnwritten;
    for (YNodeRecipeStep* po : m_lstNodes)
    {
        if (!po->m_bWritten)
            astrUnwritten << QStringLiteral("%1 (node %2)").arg(po->strTitle()).arg(po->m_iNodeNumber);
        // Clears the flag on each node, including those left out through poOnly, so nothing
        // carries over to the next call.
        po->m_bWritten = false;
    }
    if (!astrUnwritten.isEmpty())
    {
        const QString strList = astrUnwritten.join(QLatin1String(", "));
        m_strError += YTr("%1 node(s) depend on a cycle of links and were not written: %2\n")
                          .arg(astrUnwritten.size())
                          .arg(strList);
        YLogFile::poGlobal()->LogText("NodeSystem", QStringLiteral("Nodes on a cycle not written: ") + strList);
    }
    return strText;
}

QString CNodeSystem::strRecipeFromNodes()
{
    return strNodesText();
}

// Starts from the output shapers and the nodes with their display toggle on, then adds their
// sources, direct and indirect. The set therefore holds the sources of each of its nodes, which
// strNodesText relies on when it treats nodes outside it as written.
std::set<YNodeRecipeStep*> CNodeSystem::oNodesToRun() const
{
    std::set<YNodeRecipeStep*> oSet;
    std::vector<YNodeRecipeStep*> apoOpen;
    for (YNodeRecipeStep* po : m_lstNodes)
        if (po->eShaperType() == SHAPER_TYPE_OUTPUT || po->bDisplayOn())
            if (oSet.insert(po).second)
                apoOpen.push_back(po);
    while (!apoOpen.empty())
    {
        YNodeRecipeStep* po = apoOpen.back();
        apoOpen.pop_back();
        // A node is opened only when it is new to the set, so shared sources are visited once and
        // a cycle of links still ends.
        for (YNodeRecipeStep* poSource : po->aSourceNodes())
            if (oSet.insert(poSource).second)
                apoOpen.push_back(poSource);
    }
    return oSet;
}

// Only adds to the error text. The recipe is still written and returned, so the caller has to look
// at strConsumeError as well.
void CNodeSystem::ReportMissingInputs(const std::set<YNodeRecipeStep*>& oNodes)
{
    QStringList astrLines;
    // In list order, so the report reads the same every time.
    for (YNodeRecipeStep* poNode : m_lstNodes)
    {
        if (!oNodes.count(poNode))
            continue;
        for (const auto& po : poNode->m_aInputs)
            if (po->bIsOperand() && !po->bIsOptional() && !po->m_poSource)
                astrLines << QStringLiteral("• %1 needs an input connected to '%2' (%3)")
                                 .arg(poNode->strTitle(), po->strName(), po->strType());
    }
    if (!astrLines.isEmpty())
        m_strError += YTr("Some nodes are missing required inputs:\n%1").arg(astrLines.join(QLatin1Char('\n')));
}

QString CNodeSystem::strRecipeForExecution()
{
    for (YNodeRecipeStep* po : m_lstNodes)
        po->RefreshValues();
    const std::set<YNodeRecipeStep*> oSet = oNodesToRun();
    if (oSet.empty())
    {
        m_strError += YTr("There is nothing to execute. Add at least one output node, or enable a node's eye toggle "
                          "to preview it.");
        return {};
    }
    ReportMissingInputs(oSet);
    // The preview statements follow the nodes because they use the nodes' variables. Toggled nodes
    // are starting points of oNodesToRun and thus belong to the set.
    return strNodesText(&oSet) + strPreviewText();
}

QString CNodeSystem::strPreviewText()
{
    static const char* const aszColours[] = {"TOMATO", "KIWI",    "FANTA",   "Blue3", "Purple3",
                                             "Pink3",  "Green3",  "Orange3", "LEMON", "Red3"};
    QStringList astrDensities, astrGeometries;
    for (YNodeRecipeStep* poNode : m_lstNodes)
    {
        if (!poNode->bDisplayOn())
            continue;
        for (const auto& po : poNode->m_aOutputs)
        {
            // The resolved type is used because an output's declared type may be the general
            // "operand".
            const QString strType = poNode->strResolvedType(*po, 0);
            if (strType == QLatin1String("density"))
                astrDensities << po->strVariableName();
            else if (strType == QLatin1String("geometry") || strType == QLatin1String("assembly") ||
                     strType == QLatin1String("lattice") || strType == QLatin1String("pointcloud"))
                astrGeometries << po->strVariableName();
            else
                YLogFile::poGlobal()->LogText("NodeSystem", QStringLiteral("Can't preview return of type '%1' on node %2.")
                                                                .arg(strType, poNode->strTitle()));
        }
    }
    QString strText;
    if (!astrDensities.isEmpty())
    {
        // Chains the densities into one. For a, b and c, denDisplayUnion1 joins a and b,
        // denDisplayUnion2 joins that with c, and only denDisplayUnion2 is previewed. A single
        // density is previewed directly, without a Boolean.
        QString strBase = astrDensities.first();
        for (int i = 1; i < astrDensities.size(); ++i)
        {
            const QString strUnion = QStringLiteral("denDisplayUnion%1").arg(i);
            strText += QStringLiteral("%1 = Boolean(%2, %3, Kv.BooleanOp.BOOLEAN_UNION);\n")
                           .arg(strUnion, strBase, astrDensities.at(i));
            strBase = strUnion;
        }
        strText += QStringLiteral("PreviewDensity(%1);\n").arg(strBase);
    }
    // The colour follows from the variable's name with a fixed hash seed, so it doesn't depend on
    // which other nodes are shown. The 10 has to match the number of entries in aszColours.
    for (const QString& strName : astrGeometries)
        strText += QStringLiteral("PreviewGeometry(%1,false,true,%2);\n")
                       .arg(strName, QString::fromLatin1(aszColours[qHash(strName, 0) % 10]));
    return strText;
}

QString CNodeSystem::strConsumeError()
{
    QString str;
    // Swapping with an empty string hands over the messages gathered so far and clears them in one
    // step, so each is delivered once.
    str.swap(m_strError);
    return str;
}

} // namespace Kv
