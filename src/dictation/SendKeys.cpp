#include "SendKeys.h"

#include "KeySequence.h"

namespace sayo {

bool SendKeySequence(Desktop& desktop, Trace& trace, const QString& keys)
{
    try {
        trace(QStringLiteral("sendkeys ") + Trace::quote(keys));
        const KeyParseResult parsed = parseKeySequence(
            keys, [&desktop](QChar c) { return desktop.keyScan(c); },
            [&desktop](int vk) { return desktop.keyChar(vk); });
        if (!parsed.ok)
            return false;
        bool allInjected = true;
        for (const KeyEvent& e : parsed.events) {
            // Carry on after a refused event: stopping half-way could leave a modifier held.
            if (!desktop.injectKey(e))
                allInjected = false;
        }
        desktop.waitForInputProcessed();
        return allInjected;
    } catch (...) {
        return false;
    }
}

} // namespace sayo
