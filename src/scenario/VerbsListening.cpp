// Scenario verbs of the listening modes: recognitions, the tray icon, the
// pop-up menu and the mouse pointer.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "core/Form1.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimPlatform.h"

namespace sayo {

void addListeningVerbs(ScenarioRunner& r)
{
    // A recognition that nobody would hear is not a failure: nothing happens.
    r.addVerb(QStringLiteral("say"), [&r](const ScenarioRunner::Args& a) {
        if (a.size() != 1 || !r.sim().engine)
            return r.fail(QStringLiteral("say RULE"));
        r.sim().engine->recognize(a[0].text);
        return true;
    });
    r.addVerb(QStringLiteral("say-low"), [&r](const ScenarioRunner::Args& a) {
        if (a.size() != 1 || !r.sim().engine)
            return r.fail(QStringLiteral("say-low RULE"));
        r.sim().engine->falseRecognize(a[0].text);
        return true;
    });
}

} // namespace sayo
