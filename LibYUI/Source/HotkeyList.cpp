/*
 * Turns Hotkey elements into a map from a packed key, kind and modifiers to a script, and decides
 * for a key event which scripts run. Parsing translates the tokens of a description to Qt codes
 * and stores one binding per event attribute present. A press looks bindings up by exact key and
 * modifiers and arms those it involves; the release walks the armed ones to find the scripts for
 * letting go. The armed flag thus links a release to its press.
 */
#include "HotkeyList.h"

#include "Runtime/Script.h"
#include "Undo/ActionStack.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

namespace
{

struct SNamedKey
{
    const char* szName;
    int iKey;
};

// Enter and Return both name the Enter key: a binding of either fires for Qt::Key_Enter only.
const SNamedKey s_aNamedKeys[] = {
    {"Esc", Qt::Key_Escape},
    {"Escape", Qt::Key_Escape},
    {"Tab", Qt::Key_Tab},
    {"Caps", Qt::Key_CapsLock},
    {"CapsLock", Qt::Key_CapsLock},
    {"Ins", Qt::Key_Insert},
    {"Insert", Qt::Key_Insert},
    {"Del", Qt::Key_Delete},
    {"Delete", Qt::Key_Delete},
    {"Home", Qt::Key_Home},
    {"End", Qt::Key_End},
    {"PgUp", Qt::Key_PageUp},
    {"PageUp", Qt::Key_PageUp},
    {"PgDn", Qt::Key_PageDown},
    {"PageDown", Qt::Key_PageDown},
    {"Up", Qt::Key_Up},
    {"UpArrow", Qt::Key_Up},
    {"ArrowUp", Qt::Key_Up},
    {"Left", Qt::Key_Left},
    {"LeftArrow", Qt::Key_Left},
    {"ArrowLeft", Qt::Key_Left},
    {"Down", Qt::Key_Down},
    {"DownArrow", Qt::Key_Down},
    {"ArrowDown", Qt::Key_Down},
    {"Right", Qt::Key_Right},
    {"RightArrow", Qt::Key_Right},
    {"ArrowRight", Qt::Key_Right},
    {"Enter", Qt::Key_Enter},
    {"Return", Qt::Key_Enter},
    {"Back", Qt::Key_Backspace},
    {"Backspace", Qt::Key_Backspace},
    {"Space", 0x20},
};

struct SNamedModifier
{
    const char* szName;
    int iModifier;
};

// Ctrl and Cmd share one flag because Qt reports the Command key of macOS as Qt::ControlModifier.
const SNamedModifier s_aNamedModifiers[] = {
    {"Ctrl", Qt::ControlModifier},    {"Cmd", Qt::ControlModifier},   {"Control", Qt::ControlModifier},
    {"Command", Qt::ControlModifier}, {"Shift", Qt::ShiftModifier},   {"Alt", Qt::AltModifier},
    {"Num", Qt::KeypadModifier},      {"Numpad", Qt::KeypadModifier}, {"Keypad", Qt::KeypadModifier},
};

// The key code a single token names, 0 for none.
int iKeyOfToken(const QString& strToken)
{
    for (const SNamedKey& o : s_aNamedKeys)
        if (strToken.compare(QLatin1String(o.szName), Qt::CaseInsensitive) == 0)
            return o.iKey;
    // F0 to F9: one character after the letter, so F10 and above name nothing.
    if (strToken.size() == 2 && (strToken[0] == QLatin1Char('F') || strToken[0] == QLatin1Char('f')) &&
        strToken[1] >= QLatin1Char('0') && strToken[1] <= QLatin1Char('9'))
        return 0x00FFFFFF + strToken[1].unicode();
    if (strToken.size() == 1)
    {
        // Qt's letter keys have the codes of the capitals, so small letters are left out of the
        // ranges below and folded: "s" gives 0x73 - 0x61 + 0x41 = 0x53.
        const ushort c = strToken[0].unicode();
        if ((c >= 0x21 && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
            return c;
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 'A';
    }
    return 0;
}

} // namespace

void YHotkeyList::ParseKeyDescription(const QString& strDescription, int& iKey, int& iModifiers)
{
    iKey = 0;
    iModifiers = 0;
    // For "Ctrl|Shift|S" the first two tokens add their flags and the third sets the key to 0x53.
    // Empty and unknown tokens change nothing.
    for (const QString& strPart : strDescription.split(QLatin1Char('|')))
    {
        const QString strToken = strPart.trimmed();
        bool bModifier = false;
        for (const SNamedModifier& o : s_aNamedModifiers)
            if (strToken.compare(QLatin1String(o.szName), Qt::CaseInsensitive) == 0)
            {
                iModifiers |= o.iModifier;
                bModifier = true;
            }
        if (bModifier)
            continue;
        if (const int i = iKeyOfToken(strToken))
            iKey = i;
    }
}

uint64_t YHotkeyList::nBindingKey(int iKey, int iKind, int iModifiers)
{
    // Ctrl|S (0x04000000 and 0x53) with kind 2 packs to 0x0400000020000053. The masks keep a key
    // or kind that is too large from spilling into its neighbour's bits.
    return (uint64_t(uint32_t(iKey)) & 0x0FFFFFFFu) | (uint64_t(uint32_t(iKind) & 0xFu) << 28) |
           (uint64_t(uint32_t(iModifiers)) << 32);
}

std::shared_ptr<YHotkeyList::CHotkey> YHotkeyList::poFind(int iKey, int iKind, int iModifiers) const
{
    // The modifiers must match exactly: Ctrl+Shift+S does not find a binding of Ctrl|S.
    const auto it = m_mapHotkeys.find(nBindingKey(iKey, iKind, iModifiers));
    return it == m_mapHotkeys.end() ? nullptr : it->second;
}

void YHotkeyList::ParseHotkey(QXmlStreamReader& oReader)
{
    // Taken before the skip, which moves the reader on to the end tag, where these attributes are
    // no longer available. Skipping first also leaves the reader in the right place on the early
    // returns.
    const QXmlStreamAttributes oAttributes = oReader.attributes();
    oReader.skipCurrentElement();
    if (!oAttributes.hasAttribute(QLatin1String("key")))
        return;
    int iKey = 0;
    int iModifiers = 0;
    ParseKeyDescription(oAttributes.value(QLatin1String("key")).toString(), iKey, iModifiers);
    if (iKey == 0)
        return;
    // The index in this table is the stored kind, so the order must be that of EYHotkeyEvent.
    static const char* const s_aszKinds[] = {"onPress", "onPressAutoRepeat", "onRelease", "onHold",
                                             "onReleaseHold"};
    for (int iKind = 0; iKind < 5; ++iKind)
    {
        const QString strAttribute = QLatin1String(s_aszKinds[iKind]);
        if (!oAttributes.hasAttribute(strAttribute))
            continue;
        auto po = std::make_shared<CHotkey>();
        po->m_iKind = iKind;
        po->m_iKey = iKey;
        po->m_iModifiers = iModifiers;
        po->m_poScript = YScript::poFromText(oAttributes.value(strAttribute).toString(), QString());
        m_mapHotkeys[nBindingKey(iKey, iKind, iModifiers)] = po;
    }
}

bool YHotkeyList::bHandleKey(bool bPressed, bool bAutoRepeat, int iKey, Qt::KeyboardModifiers eModifiers,
                             IYScriptExecutor& oExecutor)
{
    // A script may reload the interface and so empty this list: the bindings that run are
    // held by their own pointers, never reached through the map while a script runs.
    const auto Run = [&oExecutor](const std::shared_ptr<CHotkey>& po)
    {
        if (po->m_poScript)
            oExecutor.RunScript(*po->m_poScript, nullptr);
    };
    if (bPressed)
    {
        // Without an action stack nothing is busy.
        if (YActionStack* poStack = YActionStack::poPrimary(); poStack && poStack->bBusy())
            return false;
        const int iModifiers = int(eModifiers);
        // This kind goes first and ends the search, for first presses and repeats alike: an
        // onPress or onHold script of the same key and modifiers does not run beside it. Its
        // onRelease still does, as the release starts from the armed binding.
        if (std::shared_ptr<CHotkey> po = poFind(iKey, eHotkeyOnPressAutoRepeat, iModifiers))
        {
            po->m_bArmed = true;
            Run(po);
            return true;
        }
        if (bAutoRepeat)
        {
            if (std::shared_ptr<CHotkey> po = poFind(iKey, eHotkeyOnHold, iModifiers))
            {
                // Armed doubles as "already fired" here. Later repeats run nothing but still count
                // as used, and arming before the script runs keeps a repeat handled meanwhile from
                // starting it again.
                if (!po->m_bArmed)
                {
                    po->m_bArmed = true;
                    Run(po);
                }
                return true;
            }
            // Only noted for the release; the repeat itself stays unused, so the caller may pass
            // it on.
            if (std::shared_ptr<CHotkey> po = poFind(iKey, eHotkeyOnReleaseHold, iModifiers))
                po->m_bArmed = true;
            return false;
        }
        if (std::shared_ptr<CHotkey> po = poFind(iKey, eHotkeyOnPress, iModifiers))
        {
            po->m_bArmed = true;
            Run(po);
            return true;
        }
        if (std::shared_ptr<CHotkey> po = poFind(iKey, eHotkeyOnRelease, iModifiers))
            po->m_bArmed = true;
        return false;
    }
    // Qt can report a held key as pairs of release and press marked as auto-repeat; only the real
    // release may disarm.
    if (bAutoRepeat)
        return false;
    // The modifiers are not compared: releasing a modifier first does not matter.
    std::vector<std::shared_ptr<CHotkey>> apoRun;
    for (const auto& oEntry : m_mapHotkeys)
    {
        CHotkey& o = *oEntry.second;
        if (!o.m_bArmed || o.m_iKey != iKey)
            continue;
        // Disarmed even if no release script is found, so that the next release does not count
        // this press again.
        o.m_bArmed = false;
        // With onPress and onHold both armed by one long press, the release looks up onRelease for
        // the first and onReleaseHold for the second, and both can run.
        const int iReleaseKind = o.m_iKind <= eHotkeyOnRelease ? eHotkeyOnRelease : eHotkeyOnReleaseHold;
        if (std::shared_ptr<CHotkey> po = poFind(o.m_iKey, iReleaseKind, o.m_iModifiers))
            apoRun.push_back(po);
    }
    // Run only after the walk: a script that empties the map would invalidate the iterator.
    for (const std::shared_ptr<CHotkey>& po : apoRun)
        Run(po);
    return !apoRun.empty();
}
