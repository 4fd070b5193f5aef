#include "SavedClipboard.h"

#include "platform/KeyOutput.h"

namespace sayo {

namespace {
// Further reads of an empty clipboard once the editor has answered for its input.
constexpr int CopyReadAttempts = 3;
// Waits for an editor that is still busy with earlier keys (about half a second each on X11): mousepad takes
// seconds over each selection change in a line of ten thousand characters.
constexpr int BusyEditorWaits = 24;
} // namespace

SavedClipboard::SavedClipboard(Clipboard& clipboard)
    : m_clipboard(clipboard)
    , m_content(clipboard.saveClipboard())
{
}

SavedClipboard::~SavedClipboard()
{
    restore();
}

void SavedClipboard::restore()
{
    if (m_restored)
        return;
    m_restored = true;
    // Taking the clipboard with the saved content replaces whatever is there; clearing right before it can make the
    // take fail on X11, where both carry the same server time.
    m_clipboard.restoreClipboard(m_content);
}

bool waitForIdleEditor(KeyOutput& keys)
{
    for (int i = 0; i < BusyEditorWaits; ++i) {
        if (keys.waitForInputProcessed())
            return true;
    }
    return false;
}

QString readCopiedText(Clipboard& clipboard, KeyOutput& keys)
{
    QString copied = clipboard.clipboardText();
    int answered = 0;
    int busy = 0;
    while (copied.isEmpty() && answered < CopyReadAttempts && busy < BusyEditorWaits) {
        if (keys.waitForInputProcessed())
            ++answered;
        else
            ++busy;
        copied = clipboard.clipboardText();
    }
    return copied;
}

} // namespace sayo
