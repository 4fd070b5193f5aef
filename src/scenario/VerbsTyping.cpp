/*
 * Registers two verbs that act as the user would. keys parses a sequence in Sayo's key notation
 * against the simulated desktop's keyboard layout, brings the given window to the front if it is
 * not there already, and hands the parsed events to the desktop as user input. read-as-i-type
 * opens Read as I Type on the running app, then delivers the events that opening posted before the
 * scenario goes on.
 */
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "dictation/KeySequence.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"
#include "speech_out/frmSpeakType.h"

#include <QCoreApplication>

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;

// keys ID "SEQ": the user presses SEQ (Sayo's key notation) with window ID in front.
bool userKeys(ScenarioRunner& r, const Args& a)
{
    // When the count is not two, id is nullopt and the verb fails here, so a[1] is never read.
    const auto id = a.size() == 2 ? scenario::number(a[0]) : std::nullopt;
    if (!id)
        return r.fail(QStringLiteral("keys ID \"SEQ\""));
    SimDesktop& desktop = *r.sim().desktop;
    KeyOutput& layout = *desktop.keys;
    // The two lambdas let the parser turn a character into a key through the layout and a virtual
    // key back into a character.
    const KeyParseResult parsed = parseKeySequence(
        a[1].text, [&layout](QChar c) { return layout.keyScan(c); }, [&layout](int vk) { return layout.keyChar(vk); });
    if (!parsed.ok)
        return r.fail(QStringLiteral("keys: %1").arg(parsed.error));
    // Focus changes only when another window is in front.
    if (desktop.windows->foreground() != static_cast<WindowId>(*id))
        desktop.focus(static_cast<WindowId>(*id));
    desktop.userKeys(parsed.events);
    return true;
}

// read-as-i-type: the voice console's Read as I Type button.
bool readAsIType(ScenarioRunner& r, const Args& a)
{
    if (!a.empty())
        return r.fail(QStringLiteral("read-as-i-type"));
    if (!r.app() || !r.app()->form1())
        return r.fail(QStringLiteral("Sayo is not running"));
    ShowReadAsIType(*r.app());
    // Posted events are handled now, so the next scenario line sees their effects.
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace

void addTypingVerbs(ScenarioRunner& r)
{
    r.addVerb(QStringLiteral("keys"), [&r](const Args& a) { return userKeys(r, a); });
    r.addVerb(QStringLiteral("read-as-i-type"), [&r](const Args& a) { return readAsIType(r, a); });
}

} // namespace sayo
