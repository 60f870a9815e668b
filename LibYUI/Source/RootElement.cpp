/*
 * Implements the root of the element tree, an OpenGL widget that runs script commands, looks up
 * named sets, texts and timers, and passes on requests for layout and repaint. RunScript hands
 * each command to ExecuteCommandInContext, which tries the app's executor, then the elements, then
 * the timers. Set lookups try the root's own registry first and the engine defaults after it. The
 * destructor depends on its order: callbacks and timers go before the tree, and GL resources are
 * released last, with the context current.
 */
#include "RootElement.h"
#include "ColorSet.h"
#include "Style/FontSet.h"
#include "Style/ImageSet.h"
#include "Text/Font.h"

#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "UITimer.h"
#include "UIWarning.h"

#include <QMenuBar>
#include <QStringList>

#include <limits>

YRootElement* YRootElement::m_poRoot = nullptr;
// Only the address of the creator's shared pointer is held here, which keeps nothing alive.
std::shared_ptr<YRootElement>* YRootElement::m_ppxShared = nullptr;

YRootElement::YRootElement(std::shared_ptr<YRootElement>* ppxShared, QWidget* poParent,
                           IYCommandExecutor* poCommandExecutor)
    : QOpenGLWidget(poParent), YElement(), m_poCommandExecutor(poCommandExecutor), m_oTooltip(this)
{
    m_strClassName = QStringLiteral("RootElement");
    m_poRoot = this;
    m_ppxShared = ppxShared;
    oInput().poHovered = this;
    // The callback captures this, so the destructor has to take it out of the shared input state.
    oInput().fnForget = [this](const YElement* poGone) { ForgetTooltipCandidate(poGone); };

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_MouseTracking, true);
    setAutoFillBackground(false);

    // update() is queued to the GUI thread when the signal comes from another thread.
    connect(this, &YRootElement::ThreadSafeRequestRefresh, this, qOverload<>(&QWidget::update),
            Qt::AutoConnection);
    // Fires once, 500 ms after its last start, and stays quiet until it is started again.
    m_oTooltipTimer.setSingleShot(true);
    m_oTooltipTimer.setInterval(500);
    connect(&m_oTooltipTimer, &QTimer::timeout, this, &YRootElement::OnTooltipTimer);
}

YRootElement::~YRootElement()
{
    m_ppxShared = nullptr;
    // Another root may have taken the static pointer since; then it is left alone.
    if (m_poRoot == this)
        m_poRoot = nullptr;
    // Elements that outlive the root share its input state: they must not call it.
    oInput().fnForget = nullptr;
    m_poTooltipCandidate = nullptr;
    // The timers run scripts in the root's context: they go before the tree.
    m_mapTimers.clear();
    // A bar no window installed has no other owner.
    if (m_poMenuBar && !m_poMenuBar->parent())
        delete m_poMenuBar.data();
    // The tree goes while the root is still whole: elements may call it as they go.
    ForgetSubtree(this);
    // The list is read anew at each step, so a child that changes it while going leaves no stale
    // iterator. The loop ends only because DetachChild takes the child out.
    while (!m_apoChildren.empty())
        DetachChild(m_apoChildren.back().get());
    m_mapNamedChildren.clear();
    // The fonts' shader and atlas pages live in this context.
    YFontSet::ClearFontCache();
    // Qt gives no context for a widget that was never initialised, and then there is nothing to
    // make current. The defaults hold image sets of their own, so both maps are walked.
    if (context())
    {
        makeCurrent();
        for (auto& oEntry : m_mapImageSets)
            oEntry.second->ReleaseGL();
        for (auto& oEntry : m_oDefaults.mapImageSets)
            oEntry.second->ReleaseGL();
        YFont::ReleaseGL();
        doneCurrent();
    }
}

void YRootElement::ForgetTooltipCandidate(const YElement* poGone)
{
    // The candidate may sit anywhere below the element that goes, not just be that element; left
    // in place, the pointer would dangle.
    if (bSubtreeHolds(poGone, m_poTooltipCandidate))
        m_poTooltipCandidate = nullptr;
}

// ---- Commands ----

bool YRootElement::bIsApplicationReceiver(const QString& strReceiver)
{
    // The first three must match in full, CSharp only at the start: "printer" and "CSharpTools"
    // belong to the app, "ProjectView" does not.
    return strReceiver.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0 ||
           strReceiver.compare(QLatin1String("Project"), Qt::CaseInsensitive) == 0 ||
           strReceiver.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0 ||
           strReceiver.startsWith(QLatin1String("CSharp"), Qt::CaseInsensitive);
}

void YRootElement::ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    // Without a context element the receiver is looked up from the root alone.
    ExecuteCommandInContext(oCommand, nullptr, poEnvironment);
}

void YRootElement::ExecuteCommandInContext(const YCommand& oCommand, YElement* poContext,
                                           const YEnvironment* poEnvironment)
{
    const QString& strReceiver = oCommand.strReceiver();
    // These names are tested first, so an element called Project cannot be reached by that name.
    // Without an executor the command is dropped.
    if (bIsApplicationReceiver(strReceiver))
    {
        if (m_poCommandExecutor)
            m_poCommandExecutor->ExecuteCommand(oCommand, poEnvironment);
        return;
    }
    // "$Root" alone names the root from anywhere, the root's own scripts included.
    YElement* poTarget =
        strReceiver.compare(QLatin1String("$Root"), Qt::CaseInsensitive) == 0 ? this : nullptr;
    // The context's own surroundings win over the root's, so a script can use a path relative to
    // its element.
    if (!poTarget && poContext)
        poTarget = poContext->poFindByPath(strReceiver);
    if (!poTarget)
        poTarget = poFindByPath(strReceiver);
    if (poTarget)
    {
        // Handing a command for the root back to the root's own ExecuteCommand would resolve
        // it to the root again: the root runs it as an element command.
        if (poTarget == this)
            YElement::ExecuteCommand(oCommand, poEnvironment);
        else
            poTarget->ExecuteCommand(oCommand, poEnvironment);
        return;
    }
    // Timers come last: an element found under the same name hides the timer. A receiver that
    // matches nothing is ignored without a warning.
    const auto it = m_mapTimers.find(strReceiver);
    if (it != m_mapTimers.end() && it->second)
    {
        // This copy keeps the timer alive if the command's work replaces or removes its map entry.
        const std::shared_ptr<YUITimer> poTimer = it->second;
        ExecuteTimerCommand(*poTimer, oCommand, poEnvironment);
    }
}

void YRootElement::RunScript(const YScript& oScript, YElement* poContext, const YEnvironment* poEnvironment)
{
    // A statement may replace the script it belongs to: run over a copy of the list.
    const std::vector<std::shared_ptr<YCommand>> apoCommands = oScript.apoCommands();
    // Empty entries are skipped, and a missing context becomes the root.
    for (const std::shared_ptr<YCommand>& poCommand : apoCommands)
        if (poCommand)
            ExecuteCommandInContext(*poCommand, poContext ? poContext : this, poEnvironment);
}

void YRootElement::RunScript(const YScript& oScript, const YEnvironment* poEnvironment)
{
    RunScript(oScript, this, poEnvironment);
}

void YRootElement::ExecuteTimerCommand(YUITimer& oTimer, const YCommand& oCommand,
                                       const YEnvironment* poEnvironment)
{
    // Arguments are resolved against the environment before they are read, so an interval may come
    // from a variable.
    const std::shared_ptr<YCommand> poResolved = oCommand.poResolve(poEnvironment);
    const QString& strCommand = poResolved->strCommand();
    if (strCommand.compare(QLatin1String("Start"), Qt::CaseInsensitive) == 0)
        oTimer.start();
    else if (strCommand.compare(QLatin1String("Stop"), Qt::CaseInsensitive) == 0)
        oTimer.stop();
    else if (strCommand.compare(QLatin1String("SetInterval"), Qt::CaseInsensitive) == 0)
    {
        if (poResolved->astrArguments().isEmpty())
            return;
        bool bOk = false;
        // "250" sets 250 ms. "abc" fails to parse, and 3000000000 parses but exceeds the largest
        // int; both leave the interval as it was.
        const uint nInterval = poResolved->astrArguments()[0].toUInt(&bOk, 10);
        if (bOk && nInterval <= uint(std::numeric_limits<int>::max()))
            oTimer.setInterval(int(nInterval));
    }
}

// ---- What elements forward ----

void YRootElement::Layout(const TYElementRect& /*rectAvailable*/)
{
    // The copy keeps the children alive and the loop valid if a child's layout changes the list.
    // They get the root's own rectangle, not the one passed in.
    const std::vector<std::shared_ptr<YElement>> apoChildren = m_apoChildren;
    for (const std::shared_ptr<YElement>& poChild : apoChildren)
        poChild->Layout(m_rectLayout);
}

std::shared_ptr<YColorSet> YRootElement::poColorSet(const QString& strName)
{
    if (strName.isEmpty())
        return nullptr;
    // The app's sets come first, so a set it names like a default one hides the default.
    const auto it = m_mapColorSets.find(strName);
    if (it != m_mapColorSets.end())
        return it->second;
    const auto itDefault = m_oDefaults.mapColorSets.find(strName);
    if (itDefault != m_oDefaults.mapColorSets.end())
        return itDefault->second;
    // A name that is no set may be a colour expression: it becomes a set of its own.
    TYColor<float> clr;
    if (YColorSet::bParse(YColorSet::oGlobalPalette(), strName, TYColor<float>(0, 0, 0, 1), clr))
    {
        auto poSet = std::make_shared<YColorSet>(strName, clr);
        // Stored under the expression itself, so the next lookup of the same text finds this set
        // at the first test and does not parse again.
        m_mapColorSets[strName] = poSet;
        return poSet;
    }
    YSetUIWarning(QStringLiteral("UI: Undefined color set: ") + strName);
    return nullptr;
}

std::shared_ptr<YImageSet> YRootElement::poImageSet(const QString& strName, bool bWarn)
{
    if (strName.isEmpty())
        return nullptr;
    const auto it = m_mapImageSets.find(strName);
    if (it != m_mapImageSets.end())
        return it->second;
    const auto itDefault = m_oDefaults.mapImageSets.find(strName);
    if (itDefault != m_oDefaults.mapImageSets.end())
        return itDefault->second;
    // A caller that only wants to know whether the set exists can pass false and get null quietly.
    if (bWarn)
        YSetUIWarning(QStringLiteral("UI: Undefined image set: ") + strName);
    return nullptr;
}

std::shared_ptr<YFontSet> YRootElement::poFontSet(const QString& strName)
{
    const auto it = m_mapFontSets.find(strName);
    if (it != m_mapFontSets.end())
        return it->second;
    const auto itDefault = m_oDefaults.mapFontSets.find(strName);
    // A missing font set gives null without a warning, so the caller has to check.
    return itDefault == m_oDefaults.mapFontSets.end() ? nullptr : itDefault->second;
}

QString YRootElement::strText(const QString& strKey)
{
    const auto it = m_mapTexts.find(strKey);
    // A missing key and an empty text look the same to the caller.
    return it == m_mapTexts.end() ? QString() : it->second;
}

void YRootElement::RequestLayout()
{
    // Raised before the repaint is asked for, so that the frame that follows finds it set.
    m_bLayoutRequested = true;
    RequestRepaint();
}

void YRootElement::RequestRepaint()
{
    emit ThreadSafeRequestRefresh();
}

void YRootElement::RequestPopupPaint()
{
    // Only raises the flag; unlike RequestLayout it asks for no repaint.
    m_bPopupsRequested = true;
}

YElement* YRootElement::poFindElement(const QString& strName)
{
    return poFindDescendant(strName);
}

bool YRootElement::bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers,
                               const QString& strText)
{
    // An observer may be removed by one called before it, so each is checked again just before its
    // call.
    for (IYElementObserver* poObserver : apoObservers())
        if (bHasObserver(poObserver))
            poObserver->OnKey(this, bPressed, iKey, eModifiers, strText);
    // The key counts as handled at the root whether or not an observer used it.
    return true;
}

// ---- Registries ----

void YRootElement::RegisterColorSet(const std::shared_ptr<YColorSet>& poSet, const QString& strName)
{
    // A later set of the same name replaces the earlier one.
    m_mapColorSets[strName] = poSet;
}

void YRootElement::RegisterImageSet(const std::shared_ptr<YImageSet>& poSet)
{
    // Filed under the set's own name, which must be filled in before this call.
    if (poSet)
        m_mapImageSets[poSet->m_strName] = poSet;
}

void YRootElement::RegisterFontSet(const std::shared_ptr<YFontSet>& poSet, const QString& strName)
{
    m_mapFontSets[strName] = poSet;
}

void YRootElement::RegisterStyle(const QString& strName, const QXmlStreamAttributes& oAttributes)
{
    // The attributes are kept as read; a second style of the same name replaces the first instead
    // of merging with it.
    m_mapStyles[strName] = oAttributes;
}

void YRootElement::AddTimer(const std::shared_ptr<YUITimer>& poTimer)
{
    // Replacing a timer of the same name drops the root's hold on the old one.
    if (poTimer)
        m_mapTimers[poTimer->strName()] = poTimer;
}

std::shared_ptr<YUITimer> YRootElement::poTimer(const QString& strName) const
{
    const auto it = m_mapTimers.find(strName);
    return it == m_mapTimers.end() ? nullptr : it->second;
}
