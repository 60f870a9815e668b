// The commands every element executes, its own named commands, and the conditionals.

#include "Element.h"

#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Script.h"
#include "Runtime/Variable.h"

#include <QStringList>

namespace
{

// A condition holds unless it is empty, "false" (any case) or "0"; "00" holds.
bool bConditionHolds(const QString& str)
{
    return !str.isEmpty() && str.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 &&
           str != QLatin1String("0");
}

// Command names match in any case, so "show" and "SHOW" take the same branch.
bool bNamed(const QString& strCommand, const char* szName)
{
    return strCommand.compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

} // namespace

void YElement::ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    // The shared pointer holds the resolved command for the whole call, because
    // ExecuteCommonCommand works with references to its name and arguments.
    const std::shared_ptr<YCommand> poResolved = oCommand.poResolve(poEnvironment);
    ExecuteCommonCommand(*poResolved, poEnvironment);
}

// Without arguments the change is immediate; with one it is a fade lasting that many seconds. More
// than one argument, or one that is not a number, returns false and leaves the opacity and any
// running fade alone.
bool YElement::bShowOrHide(const QStringList& astrArguments, bool bShow)
{
    if (astrArguments.isEmpty())
    {
        // A fade still running is stopped first, or the next UpdateAnimations would move the
        // opacity away from the value set here.
        m_fFadeSpeed = 0.0f;
        SetOpacity(bShow ? 1.0f : 0.0f);
        return true;
    }
    if (astrArguments.size() > 1)
        return false;
    bool bOk = false;
    const float fSeconds = astrArguments[0].toFloat(&bOk);
    if (!bOk)
        return false;
    // A fade starts only when there is a way to go. At the end value the speed is cleared instead,
    // which also cancels an opposite fade: Show at opacity 1 stops a Hide that has not yet taken
    // its first step.
    if (bShow ? m_fOpacity < 1.0f : m_fOpacity > 0.0f)
        StartFade(!bShow, fSeconds);
    else
        m_fFadeSpeed = 0.0f;
    return true;
}

// "If" (bWhen true) or "IfNot": when the condition holds (or not), the command named by the
// second argument ("$This." when it names no element) with the remaining arguments.
void YElement::ExecuteIf(bool bWhen, const QStringList& astrArguments, const YEnvironment* poEnvironment)
{
    if (astrArguments.size() < 2 || bConditionHolds(astrArguments[0]) != bWhen)
        return;
    QString strTarget = astrArguments[1];
    // The search starts at index 1, so a dot in first place does not count as a separator. The
    // arguments "true", "Hide", "0.5" become the command Hide on "$This" with the argument "0.5".
    if (strTarget.indexOf(QLatin1Char('.'), 1) < 0)
        strTarget = QStringLiteral("$This.") + strTarget;
    // Splitting at the last dot lets the element part hold dots itself: "A.B.Hide" gives the
    // element "A.B" and the command "Hide".
    const int iDot = strTarget.lastIndexOf(QLatin1Char('.'));
    const YCommand oTarget(strTarget.left(iDot), strTarget.mid(iDot + 1), astrArguments.mid(2));
    ExecuteCommandInContext(oTarget, this, poEnvironment);
}

// "none", "OK", "warning" or "error" (any case); other names change nothing.
void YElement::SetFeedbackByName(const QString& strName)
{
    // The index in this list is the value kept in m_iFeedback, and eState() adds 5 to it to get
    // the state, so the order here must agree with the feedback states of EYElementState.
    static const char* const s_aszFeedback[] = {"none", "OK", "warning", "error"};
    for (int i = 0; i < 4; ++i)
        if (strName.compare(QLatin1String(s_aszFeedback[i]), Qt::CaseInsensitive) == 0)
        {
            if (i != m_iFeedback)
            {
                m_iFeedback = i;
                RequestRepaint();
            }
            return;
        }
}

// Runs one resolved command. The built-in names are tested first, then the element's own named
// commands, and the rest goes to ExecuteClassCommand; an own command named like a built-in one is
// therefore not reached. SetStyle joins its arguments with commas into one style string.
void YElement::ExecuteCommonCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    const QString& strCommand = oCommand.strCommand();
    const QStringList& astrArguments = oCommand.astrArguments();
    const int nArguments = int(astrArguments.size());

    if (bNamed(strCommand, "If") || bNamed(strCommand, "IfNot"))
        ExecuteIf(bNamed(strCommand, "If"), astrArguments, poEnvironment);
    else if (bNamed(strCommand, "SetStyle"))
        SetStyle(astrArguments.join(QLatin1Char(',')));
    else if (bNamed(strCommand, "AttachVariable"))
    {
        if (nArguments == 1)
            AttachVariable(astrArguments[0]);
    }
    else if (bNamed(strCommand, "Show"))
        bShowOrHide(astrArguments, true);
    else if (bNamed(strCommand, "Hide"))
        bShowOrHide(astrArguments, false);
    else if (bNamed(strCommand, "ToggleVisible"))
        bShowOrHide(astrArguments, m_fOpacity < 1.0f);
    else if (bNamed(strCommand, "Enable") || bNamed(strCommand, "Disable") || bNamed(strCommand, "ToggleEnabled"))
    {
        // For "Disable" both halves are false; for "ToggleEnabled" the second half is the inverse
        // of the current flag.
        SetEnabled(bNamed(strCommand, "Enable") || (bNamed(strCommand, "ToggleEnabled") && !m_bEnabled));
    }
    else if (bNamed(strCommand, "EnableChildren") || bNamed(strCommand, "DisableChildren") ||
             bNamed(strCommand, "ToggleEnabledChildren"))
    {
        // The flags of the direct children are written without SetEnabled, so one repaint request
        // after the loop serves them all.
        for (const std::shared_ptr<YElement>& poChild : m_apoChildren)
        {
            if (bNamed(strCommand, "ToggleEnabledChildren"))
                poChild->m_bEnabled = !poChild->bInputEnabled();
            else
                poChild->m_bEnabled = bNamed(strCommand, "EnableChildren");
        }
        RequestRepaint();
    }
    else if (bNamed(strCommand, "SetOpacity"))
    {
        // bOk stays false unless there is exactly one argument and it parses, so a wrong count or
        // text leaves the opacity as it is.
        bool bOk = false;
        const float fOpacity = nArguments == 1 ? astrArguments[0].toFloat(&bOk) : 0.0f;
        if (bOk)
            SetOpacity(fOpacity);
    }
    else if (bNamed(strCommand, "MoveToPosition"))
    {
        if (nArguments < 1 || nArguments > 3)
            return;
        bool bOk = false;
        // Seconds that are missing or do not parse count as 0, which makes MoveToPosition jump
        // instead of animate.
        const float fSeconds = nArguments >= 2 ? astrArguments[1].toFloat(&bOk) : 0.0f;
        const int iEasing = nArguments >= 3 ? eYEasingFromString(astrArguments[2]) : 0;
        MoveToPosition(astrArguments[0], bOk ? fSeconds : 0.0f, iEasing);
    }
    else if (bNamed(strCommand, "SetVariable"))
    {
        if (nArguments < 2)
            return;
        // A variable found in the caller's environment hides a global one of the same name; the
        // global environment is asked only when the first gives none.
        std::shared_ptr<YVariable> poVariable =
            poEnvironment ? poEnvironment->poFindVariable(astrArguments[0]) : nullptr;
        if (!poVariable)
            poVariable = YEnvironment::oGlobal().poVariable(astrArguments[0], true);
        // Notification is on by default; a third argument other than "true" turns it off.
        const bool bNotify =
            nArguments < 3 || astrArguments[2].compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        if (poVariable)
            poVariable->SetValue(astrArguments[1], bNotify, 0);
    }
    else if (bNamed(strCommand, "SetFeedback"))
    {
        if (nArguments >= 1)
            SetFeedbackByName(astrArguments[0]);
    }
    else if (const auto it = m_mapCommands.find(strCommand); it != m_mapCommands.end())
    {
        // The command's name and arguments reach its script as the variables 0, 1, 2, ...
        const std::shared_ptr<YScript> poScript = it->second;
        // The script gets these variables in place of poEnvironment. The command "Go" with the
        // arguments "a" and "b" yields 0 = "Go", 1 = "a", 2 = "b".
        YEnvironment oArguments;
        oArguments.AddVariable(std::make_shared<YVariable>(QStringLiteral("0"), QStringList{strCommand}));
        for (int i = 0; i < nArguments; ++i)
            oArguments.AddVariable(
                std::make_shared<YVariable>(QString::number(i + 1), QStringList{astrArguments[i]}));
        if (poScript)
            RunScript(*poScript, this, &oArguments);
    }
    else
        ExecuteClassCommand(oCommand);
}
