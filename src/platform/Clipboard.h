#pragma once

#include <QString>

namespace sayo {

/// The desktop's clipboard, text only.
///
/// Threading: GUI thread only. Errors: methods return false / empty on
/// failure and never throw.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual bool clipboardHasText() = 0;
    virtual QString clipboardText() = 0;
    virtual bool setClipboardText(const QString& text) = 0;
    virtual bool clearClipboard() = 0;
    /// Returns once another program has read the text Sayo last put on the
    /// clipboard (a paste was served), or false after timeoutMs. Callers wait
    /// for this before they put the user's own text back.
    virtual bool waitForClipboardFetch(int timeoutMs) = 0;
};

} // namespace sayo
