#pragma once

// The root's hotkey bindings: command scripts bound to a key with modifiers, separately for
// the first press, every press (auto-repeat included), the release, holding the key and the
// release of a held key. The root asks the list for every key press and release that the
// focused element did not consume.

#include <Qt>

#include <cstdint>
#include <map>
#include <memory>

class IYScriptExecutor;
class QString;
class QXmlStreamReader;
class YScript;

// The event a binding fires on; each is bound by the Hotkey attribute of the same name.
enum EYHotkeyEvent
{
    eHotkeyOnPress = 0,           // "onPress": the first press, not its auto-repeats
    eHotkeyOnPressAutoRepeat = 1, // "onPressAutoRepeat": every press
    eHotkeyOnRelease = 2,         // "onRelease": the release after a press of kind 0, 1 or 2
    eHotkeyOnHold = 3,            // "onHold": once, at the first auto-repeat
    eHotkeyOnReleaseHold = 4,     // "onReleaseHold": the release after a press of kind 3 or 4
};

class YHotkeyList
{
public:
    class CHotkey
    {
    public:
        int32_t m_iKind = 0;
        int32_t m_iKey = 0;
        int32_t m_iModifiers = 0;
        std::shared_ptr<YScript> m_poScript;
        // Set when the key went down in a way this binding takes part in; cleared on release.
        bool m_bArmed = false;
    };

    // Adds the bindings of the Hotkey element the reader stands on, replacing those of the
    // same key, modifiers and kind; leaves the reader after the element's end.
    void ParseHotkey(QXmlStreamReader& oReader);
    // Whether a binding used the key (its script ran through the executor, with no
    // environment). Presses while the project's action stack is busy fire nothing.
    bool bHandleKey(bool bPressed, bool bAutoRepeat, int iKey, Qt::KeyboardModifiers eModifiers,
                    IYScriptExecutor& oExecutor);
    void Clear() { m_mapHotkeys.clear(); }
    bool bIsEmpty() const { return m_mapHotkeys.empty(); }

    // The key and modifiers of a description such as "Ctrl|Shift|S" (tokens separated by
    // "|", trimmed, any case). The key is 0 when no token names one; the last key token wins.
    static void ParseKeyDescription(const QString& strDescription, int& iKey, int& iModifiers);
    // Bits 0 to 27 the key, 28 to 31 the kind, 32 to 63 the modifiers.
    static uint64_t nBindingKey(int iKey, int iKind, int iModifiers);

private:
    std::shared_ptr<CHotkey> poFind(int iKey, int iKind, int iModifiers) const;

    std::map<uint64_t, std::shared_ptr<CHotkey>> m_mapHotkeys;
};
