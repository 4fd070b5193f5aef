#pragma once

#include "Clipboard.h"
#include "DialogTexts.h"
#include "Drives.h"
#include "HotKeys.h"
#include "InputHooks.h"
#include "KeyOutput.h"
#include "KeyboardLock.h"
#include "Notifier.h"
#include "Windows.h"

namespace sayo {

/// The desktop Sayo drives, as the roles its callers need: other
/// applications' windows, simulated keys, the clipboard, global hot keys,
/// the keyboard lock, global input hooks, dialog texts, drive letters, and
/// Sayo's tray icon and message boxes.
///
/// A backend derives from it: it owns the role objects and whatever they
/// share (the X connection, the simulated desktop's state) and sets every
/// pointer in its constructor; none is null afterwards, and each stays valid
/// as long as the backend lives. It forwards nothing: callers use the roles.
/// Threading: GUI thread only, like every role.
class DesktopRoles {
public:
    virtual ~DesktopRoles() = default;

    Windows* windows = nullptr;
    KeyOutput* keys = nullptr;
    Clipboard* clipboard = nullptr;
    HotKeys* hotKeys = nullptr;
    KeyboardLock* keyLock = nullptr;
    InputHooks* hooks = nullptr;
    DialogTexts* dialogs = nullptr;
    Drives* drives = nullptr;
    Notifier* notifier = nullptr;
};

} // namespace sayo
