/*
 * Handles an engine's request for a configuration dialog: it asks the user only when the setting
 * is 1, and shows the dialog titled "Sayo: " plus the type only after OK and only when the engine
 * supports that type.
 */
#include "IntelliSuggest.h"

#include "core/App.h"

namespace sayo::mDictation {

void IntelliSuggest(App& app, const QString& uiType, QWidget* owner)
{
    if (app.settings.integer(keys::IntelliSuggest) != 1)
        return;
    const MsgButton answer = app.notifier().messageBox(MsgIcon::Information, QStringLiteral("Sayo: IntelliSuggest"),
        QStringLiteral("Sayo Suggests Additional Configuration"), MsgButtons::OKCancel);
    if (answer != MsgButton::OK)
        return;
    SpeechEngine& engine = *app.platform.engine;
    if (!engine.isUISupported(uiType, QString()))
        return;
    engine.displayUI(owner, QStringLiteral("Sayo: ") + uiType, uiType, QString());
}

} // namespace sayo::mDictation
