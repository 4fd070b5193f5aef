/*
 * Builds the one-line transcript entries for message boxes and file dialogs. The enums become
 * fixed words through the two lookups below, and titles, texts and filters go through
 * Trace::quote, so a scripted run and an on-screen run can write the same lines.
 */
#include "Notifier.h"

#include "Trace.h"

namespace sayo {

namespace {

const char* iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return "none";
    case MsgIcon::Information: return "information";
    case MsgIcon::Exclamation: return "exclamation";
    case MsgIcon::Question: return "question";
    case MsgIcon::Critical: return "critical";
    }
    // Reached only for a value outside the enum, such as a cast integer; it prints as "none"
    // rather than breaking the line.
    return "none";
}

const char* buttonName(MsgButton button)
{
    switch (button) {
    case MsgButton::OK: return "OK";
    case MsgButton::Cancel: return "Cancel";
    case MsgButton::Abort: return "Abort";
    case MsgButton::Retry: return "Retry";
    case MsgButton::Ignore: return "Ignore";
    case MsgButton::Yes: return "Yes";
    case MsgButton::No: return "No";
    }
    // The same fallback for a button value outside the enum: it prints as "OK".
    return "OK";
}

} // namespace

QString messageBoxTraceLine(MsgIcon icon, const QString& title, const QString& text, MsgButton answer)
{
    return QStringLiteral("msgbox %1 %2 %3 -> %4")
        .arg(QLatin1String(iconName(icon)), Trace::quote(title), Trace::quote(text), QLatin1String(buttonName(answer)));
}

QString fileDialogTraceLine(const FileDialogRequest& request)
{
    // Any kind other than Save prints as "open".
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    return QStringLiteral("file-dialog %1 %2 %3")
        .arg(save ? QLatin1String("save") : QLatin1String("open"), Trace::quote(request.title),
            Trace::quote(request.filter));
}

} // namespace sayo
