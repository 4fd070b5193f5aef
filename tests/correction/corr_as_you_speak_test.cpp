// The Correct As You Speak window where scenarios cannot reach: dragging it by a title label, and a disabled window
// (a double-click correction is open) that ignores new phrases and Accept.
#include "app/WireParts.h"
#include "core/App.h"
#include "correction/frmCorrAsUSpeak.h"
#include "dictation/DictationSession.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimPlatform.h"
#include "support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace sayo {
namespace {

// Fixture that builds an App on the simulated platform with a manual clock and wires its parts. It
// sets the dictation window kind to Tool, then loads and shows frmCorrAsUSpeak, so each test
// starts with that window visible.
class CorrAsYouSpeak : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qtTestApp();
        sim = makeSimPlatform(std::make_unique<ManualClock>(), false);
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        wireParts(*app);
        app->dictation().DictationWindow = DictationWindowKind::Tool;
        window = &app->form<frmCorrAsUSpeak>();
        window->show();
    }

    void TearDown() override
    {
        // Forms are unloaded while the App still exists, because they are reached through it.
        // After app.reset() no call on app is possible.
        app->unloadAllForms();
        app.reset();
    }

    // Sends one synthetic mouse event straight to target. The point is given in global coordinates
    // and mapped to target's local ones, so the two agree. The event's button is always LeftButton
    // and buttons is the held state, which is why a release passes NoButton.
    void mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        const QPoint local = target->mapFromGlobal(global);
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    QTemporaryDir dir;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
    frmCorrAsUSpeak* window = nullptr;
};

TEST_F(CorrAsYouSpeak, DraggingATitleLabelMovesTheWindow)
{
    auto* title = window->findChild<QLabel*>(QStringLiteral("lblAlternates(0)"));
    ASSERT_NE(title, nullptr);
    const QPoint before = window->pos();
    const QPoint from = title->mapToGlobal(QPoint(5, 5));
    // The pointer goes from the press point to (20, 10) and then to (40, 25). The window is
    // expected to end shifted by the last position minus the press point, (40, 25), not by the sum
    // of the two steps, (60, 35).
    mouse(title, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(title, QEvent::MouseMove, from + QPoint(20, 10), Qt::LeftButton);
    mouse(title, QEvent::MouseMove, from + QPoint(40, 25), Qt::LeftButton);
    mouse(title, QEvent::MouseButtonRelease, from + QPoint(40, 25), Qt::NoButton);
    EXPECT_EQ(window->pos(), before + QPoint(40, 25));
    // After the release, moving the pointer moves nothing.
    mouse(title, QEvent::MouseMove, from + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(window->pos(), before + QPoint(40, 25));
}

TEST_F(CorrAsYouSpeak, ADisabledWindowTakesNoPhraseAndDeliversNothing)
{
    PhraseRecord first{"hello world", "hollow world", "", "", ""};
    window->PopulateCorrAsYouSpeak(first);
    // With the window disabled, the second phrase must neither replace the first phrase's text in
    // box 0 nor change the record it was given.
    window->setEnabled(false);
    PhraseRecord second{"how are you", "", "", "", ""};
    window->PopulateCorrAsYouSpeak(second);
    EXPECT_EQ(window->txtAlt1(0)->toPlainText(), QStringLiteral("hello world"));
    EXPECT_EQ(second.Phrase, QStringLiteral("how are you")); // the record is left as it was
    // Accept on the disabled window keeps CorrAsYsPopulated set and leaves the delivery's current
    // phrase empty, so nothing was delivered.
    window->cmdAccept_Click(0);
    EXPECT_TRUE(window->CorrAsYsPopulated);
    EXPECT_EQ(app->dictation().delivery.CurPhrase.Phrase, QString());
}

} // namespace
} // namespace sayo
