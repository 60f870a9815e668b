#pragma once

// The root's hotkey bindings. So far without bindings: no key is a hotkey.

#include <Qt>

class IYScriptExecutor;

class YHotkeyList
{
public:
    // Whether a binding took the key (and ran its script through the executor).
    bool bHandleKey(bool /*bPressed*/, bool /*bAutoRepeat*/, int /*iKey*/, Qt::KeyboardModifiers /*eModifiers*/,
                    IYScriptExecutor& /*oExecutor*/)
    {
        return false;
    }
};
