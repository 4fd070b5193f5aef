#include "SavedClipboard.h"

#include "platform/Desktop.h"

namespace sayo {

namespace {
// Further reads of an empty clipboard once the editor has answered for its input.
constexpr int CopyReadAttempts = 3;
// Waits for an editor that is still busy with earlier keys (about half a second each on X11): mousepad takes
// seconds over each selection change in a line of ten thousand characters.
constexpr int BusyEditorWaits = 24;
} // namespace

SavedClipboard::SavedClipboard(Desktop& desktop)
    : m_desktop(desktop)
{
    m_hadText = desktop.clipboardHasText();
    if (m_hadText)
        m_text = desktop.clipboardText();
}

SavedClipboard::~SavedClipboard()
{
    try {
        restore();
    } catch (...) {
    }
}

void SavedClipboard::restore()
{
    if (m_restored)
        return;
    m_restored = true;
    // Taking the clipboard with the saved text replaces whatever is there; clearing right before it can make the
    // take fail on X11, where both carry the same server time.
    if (m_hadText)
        m_desktop.setClipboardText(m_text);
    else
        m_desktop.clearClipboard();
}

bool waitForIdleEditor(Desktop& desktop)
{
    for (int i = 0; i < BusyEditorWaits; ++i) {
        if (desktop.waitForInputProcessed())
            return true;
    }
    return false;
}

QString readCopiedText(Desktop& desktop)
{
    QString copied = desktop.clipboardText();
    int answered = 0;
    int busy = 0;
    while (copied.isEmpty() && answered < CopyReadAttempts && busy < BusyEditorWaits) {
        if (desktop.waitForInputProcessed())
            ++answered;
        else
            ++busy;
        copied = desktop.clipboardText();
    }
    return copied;
}

} // namespace sayo
