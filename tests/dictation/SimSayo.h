#pragma once

// Sayo started on the simulated desktop, for the dictation tests.

#include "app/WireParts.h"
#include "core/App.h"
#include "dictation/frmFreeDic.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"
#include "support/QtTestApp.h"

#include <QTemporaryDir>

#include <memory>

namespace sayo {

struct Running {
    Running()
    {
        testsupport::qtTestApp();
        auto c = std::make_unique<ManualClock>();
        clock = c.get();
        sim = makeSimPlatform(std::move(c), true);
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        wireParts(*app);
        app->start();
        clock->runPosted();
    }
    ~Running() { app.reset(); }

    /// Starts the Dictation Tool with window 5 ("Letter", an editor) in front and fixes it as the target.
    frmFreeDic& dictateInto(const QString& text)
    {
        sim->desktop->addWindow(5, {.title = "Letter", .editor = true, .text = text});
        sim->desktop->focus(5);
        frmFreeDic& tool = app->form<frmFreeDic>();
        tool.cmdStart_Click();
        sim->engine->hypothesis("hello");
        clock->runPosted();
        return tool;
    }

    QTemporaryDir dir;
    ManualClock* clock = nullptr;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
};

} // namespace sayo
