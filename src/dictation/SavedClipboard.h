#pragma once

#include "platform/Clipboard.h"

#include <QString>

namespace sayo {

class KeyOutput;

/// Keeps the user's clipboard, every format of it (an image, a file list, HTML as well as text, up to the
/// backend's size bound), and puts it back byte for byte (or an empty clipboard when it was empty). Restores at
/// destruction unless restore() ran already. GUI thread only.
class SavedClipboard {
public:
    explicit SavedClipboard(Clipboard& clipboard);
    ~SavedClipboard();
    SavedClipboard(const SavedClipboard&) = delete;
    SavedClipboard& operator=(const SavedClipboard&) = delete;

    void restore();
    /// Leaves the clipboard as it is now: the saved content is not put back.
    void keep() { m_restored = true; }

private:
    Clipboard& m_clipboard;
    ClipboardContent m_content;
    bool m_restored = false;
};

/// What a copy or cut into a cleared clipboard left there. An editor can take
/// the clipboard a moment after it answered for the keys, so an empty
/// clipboard is read again a few times, each after the target has processed
/// its input, before it counts as empty; while the editor is still busy with
/// earlier keys it is waited for longer (about 12 s on X11) before the copy
/// counts as failed.
QString readCopiedText(Clipboard& clipboard, KeyOutput& keys);

/// Waits until the program in front has handled the keys sent so far (about
/// 12 s at most on X11); false when it is still busy. A copy sent to a busy
/// editor could land after the user's clipboard text was put back.
bool waitForIdleEditor(KeyOutput& keys);

} // namespace sayo
