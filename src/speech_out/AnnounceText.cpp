/*
 * Text rules of the dialog announcer: joining label texts into one announcement, and spotting file
 * choosers by a label that equals a folder caption once it is normalized.
 */
#include "AnnounceText.h"

#include <array>

namespace sayo {

QString CollectDialogText(const QStringList& labels)
{
    QString collected;
    for (const QString& label : labels)
        collected += u' ' + label;
    return collected;
}

bool IsFileChooserText(const QStringList& labels)
{
    static const std::array<QString, 3> captions{
        QStringLiteral("look in:"), QStringLiteral("save in:"), QStringLiteral("save in folder:")};
    for (const QString& label : labels) {
        QString plain = label;
        // Normalizing turns "&Look  In:" into "look in:", which matches a caption.
        plain.remove(u'&').remove(u'_');
        plain = plain.simplified().toLower();
        for (const QString& caption : captions) {
            if (plain == caption)
                return true;
        }
    }
    return false;
}

} // namespace sayo
