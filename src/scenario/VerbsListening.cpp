// Scenario verbs of the listening modes: recognitions, the tray icon, the
// pop-up menu and the mouse pointer.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "core/Form1.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

namespace sayo {

// Registers the say, say-low, tray, menu and pointer verbs. Each lambda holds the runner by
// reference, so the runner must outlive its verbs. A usage error returns what r.fail returns, and
// success returns true.
void addListeningVerbs(ScenarioRunner& r)
{
    // A recognition that nobody would hear is not a failure: nothing happens.
    r.addVerb(QStringLiteral("say"), [&r](const ScenarioRunner::Args& a) {
        // Exactly one argument, the rule text, which goes to the scripted engine's recognize.
        if (a.size() != 1)
            return r.fail(QStringLiteral("say RULE"));
        r.sim().engine->recognize(a[0].text);
        return true;
    });
    r.addVerb(QStringLiteral("say-low"), [&r](const ScenarioRunner::Args& a) {
        // The argument check is the same as for say, but the text goes to falseRecognize instead
        // of recognize.
        if (a.size() != 1)
            return r.fail(QStringLiteral("say-low RULE"));
        r.sim().engine->falseRecognize(a[0].text);
        return true;
    });
    // A double-click reaches the program as the desktop reports it: a click, then the double-click.
    r.addVerb(QStringLiteral("tray"), [&r](const ScenarioRunner::Args& a) {
        using How = Notifier::TrayActivation;
        // A missing or extra argument leaves how empty, which matches no mode and reaches the
        // usage failure.
        const QString how = a.size() == 1 ? a[0].text : QString();
        SimDesktop& desktop = *r.sim().desktop;
        if (how == QLatin1String("click")) {
            desktop.activateTray(How::Click);
        } else if (how == QLatin1String("doubleclick")) {
            // A handler that reacts to Click therefore runs once before the double-click arrives.
            desktop.activateTray(How::Click);
            desktop.activateTray(How::DoubleClick);
        } else if (how == QLatin1String("rightclick")) {
            desktop.activateTray(How::RightClick);
        } else {
            return r.fail(QStringLiteral("tray click|doubleclick|rightclick"));
        }
        return true;
    });
    r.addVerb(QStringLiteral("menu"), [&r](const ScenarioRunner::Args& a) {
        if (a.size() != 1)
            return r.fail(QStringLiteral("menu ITEM"));
        // The app and its main form must exist before a menu item can run; when runMenuItem
        // returns false, the failure names the item.
        if (!r.app() || !r.app()->form1())
            return r.fail(QStringLiteral("Sayo is not running"));
        if (!r.app()->form1()->runMenuItem(a[0].text))
            return r.fail(QStringLiteral("no enabled menu item %1").arg(a[0].text));
        return true;
    });
    r.addVerb(QStringLiteral("pointer"), [&r](const ScenarioRunner::Args& a) {
        bool okX = false;
        bool okY = false;
        // With any count but two, x and y stay 0 and okX and okY stay false, so the usage failure
        // fires. toInt also fails on text that is not an integer, as in "pointer 10 abc".
        const int x = a.size() == 2 ? a[0].text.toInt(&okX) : 0;
        const int y = a.size() == 2 ? a[1].text.toInt(&okY) : 0;
        if (!okX || !okY)
            return r.fail(QStringLiteral("pointer X Y"));
        r.sim().desktop->setCursorPos(Point{x, y});
        return true;
    });
}

} // namespace sayo
