// Scenario verbs of reading aloud: the user's selection in another application's editor, and an editor that stays
// busy (the dialog boxes the announcer reads are an option of the `window` verb).
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;

/// select-text ID START LENGTH: the user brings editor ID to the front and selects LENGTH characters from START.
bool selectText(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 3)
        return r.fail(QStringLiteral("select-text ID START LENGTH"));
    const auto id = scenario::number(a[0]);
    const auto start = scenario::number(a[1]);
    const auto length = scenario::number(a[2]);
    if (!id || !start || !length || *id <= 0 || *start < 0 || *length < 0)
        return r.fail(QStringLiteral("select-text ID START LENGTH"));
    SimDesktop& desktop = *r.sim().desktop;
    SimEditor* editor = desktop.editor(static_cast<WindowId>(*id));
    if (!editor)
        return r.fail(QStringLiteral("window %1 is no editor").arg(*id));
    desktop.focus(static_cast<WindowId>(*id));
    editor->setSelection(static_cast<int>(*start), static_cast<int>(*start + *length));
    return true;
}

/// busy-editor N: the program in front stays busy for Sayo's next N waits for processed input.
bool busyEditor(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("busy-editor N"));
    const auto waits = scenario::number(a[0]);
    if (!waits || *waits < 0)
        return r.fail(QStringLiteral("busy-editor N"));
    r.sim().desktop->setBusyWaits(static_cast<int>(*waits));
    return true;
}

} // namespace

void addReadingVerbs(ScenarioRunner& r)
{
    r.addVerb(QStringLiteral("select-text"), [&r](const Args& a) { return selectText(r, a); });
    r.addVerb(QStringLiteral("busy-editor"), [&r](const Args& a) { return busyEditor(r, a); });
}

} // namespace sayo
