#include "SavedClipboard.h"

#include "platform/Desktop.h"

namespace sayo {

namespace {
constexpr int CopyReadAttempts = 3;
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

QString readCopiedText(Desktop& desktop)
{
    QString copied = desktop.clipboardText();
    for (int i = 0; i < CopyReadAttempts && copied.isEmpty(); ++i) {
        desktop.waitForInputProcessed();
        copied = desktop.clipboardText();
    }
    return copied;
}

} // namespace sayo
