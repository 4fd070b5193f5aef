#pragma once

#include "platform/Types.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace sayo {

/// One format the clipboard's owner offered, exactly as it answered: the target's name (a MIME type such as
/// "image/png", or an X11 name such as UTF8_STRING), the type name of the answer, the size of its items in bits
/// (8, 16 or 32) and its bytes (32-bit items as 4 bytes each, in the machine's order).
struct ClipboardFormat {
    QByteArray target;
    QByteArray type;
    int format = 8;
    QByteArray data;
    friend bool operator==(const ClipboardFormat&, const ClipboardFormat&) = default;
};

/// Everything the clipboard held, in the owner's order of preference. No formats: the clipboard was empty.
struct ClipboardContent {
    std::vector<ClipboardFormat> formats;
    bool isEmpty() const { return formats.empty(); }
    /// The text a paste of it inserts: its first UTF-8 or Latin-1 text format; empty when it has none.
    QString text() const
    {
        for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"}) {
            for (const ClipboardFormat& f : formats) {
                if (f.target == name && f.format == 8)
                    return f.target == "STRING" ? QString::fromLatin1(f.data) : QString::fromUtf8(f.data);
            }
        }
        return {};
    }
    friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

/// The desktop's clipboard.
///
/// Sayo puts its own text there only for a moment (a paste), so that text is offered marked for clipboard
/// managers as a secret they keep out of their histories. The user's clipboard is kept whole around such a
/// moment: saveClipboard() before, restoreClipboard() after.
///
/// Threading: GUI thread only. Errors: methods return false / empty on failure and never throw.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual bool clipboardHasText() = 0;
    virtual QString clipboardText() = 0;
    /// Takes the clipboard with Sayo's own transient text (marked secret for clipboard managers).
    virtual bool setClipboardText(const QString& text) = 0;
    virtual bool clearClipboard() = 0;
    /// Every format the current owner offers, read in full up to a total size bound (64 MB on X11; formats over
    /// it are left out and traced). Empty when the clipboard is empty or its owner does not answer.
    virtual ClipboardContent saveClipboard() = 0;
    /// Takes the clipboard with exactly these formats, byte for byte; an empty content clears it. True when the
    /// content is on the clipboard afterwards.
    virtual bool restoreClipboard(const ClipboardContent& content) = 0;
    /// Returns true once the program of window `target` has read the text Sayo last put on the clipboard (its
    /// paste was served); reads by any other program, a clipboard manager among them, do not count. Target 0
    /// counts a read by any other program. False after timeoutMs without such a read. Callers wait for this
    /// before they put the user's clipboard back, so a paste never inserts the user's old clipboard.
    virtual bool waitForClipboardFetch(WindowId target, int timeoutMs) = 0;
    /// At exit: when Sayo owns the clipboard and a clipboard manager runs, hands the content over to it so that
    /// it outlives Sayo; waits a bounded time (a few seconds) for the manager. Call once from the orderly unload,
    /// after the user's clipboard was put back and before the connection to the desktop closes. True when the
    /// manager took the clipboard, or when there was nothing to hand over.
    virtual bool handOverAtExit() = 0;
};

} // namespace sayo
