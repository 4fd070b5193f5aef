// Keys only to the target, on the real desktop: a delivery's keys (caret to the end, the text, the Backspace that
// follows a paste) go to mousepad as one guarded operation while xdotool plays another program and the user. A
// window activated while Sayo waits for the user's modifiers, after the target was seen in front, gets no key; a
// Ctrl held for 3 s gets no key either. Both times the rest of the delivery is dropped and mousepad's document keeps
// its text.

#include "dictation/SendKeys.h"
#include "platform/x11/X11Desktop.h"
#include "support/AccessibleProbe.h"
#include "support/TestDesktopApps.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace sayo {
namespace {

/// The other window: one of the test's own, so that every key reaching it is counted.
class CountingEdit : public QPlainTextEdit {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        ++presses;
        QPlainTextEdit::keyPressEvent(e);
    }
};

class KeysToTarget : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::insideTestDesktop())
            GTEST_SKIP() << "needs the private desktop: run through scripts/test-desktop";
        for (const char* program : {"mousepad", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << program << " is not installed";
        }
        QString error;
        desktop = X11Desktop::connect(trace, &error);
        ASSERT_TRUE(desktop) << error.toStdString();

        other = std::make_unique<CountingEdit>();
        other->setWindowTitle(QStringLiteral("Other"));
        other->show();
        otherId = other->winId();
        ASSERT_TRUE(testsupport::runEventsUntil([&] { return desktop->windows->isVisible(otherId); }));

        target = editorApp.start(QStringLiteral("mousepad"), {}, &error);
        ASSERT_NE(target, 0u) << error.toStdString();
        ASSERT_TRUE(desktop->windows->setForeground(target));
        ASSERT_TRUE(SendKeySequence(*desktop->keys, trace, QStringLiteral("Dear Sir")));
        ASSERT_TRUE(testsupport::runEventsUntil([&] { return document() == QLatin1String("Dear Sir"); }))
            << document().toStdString();
    }

    void TearDown() override
    {
        if (xdotool.state() != QProcess::NotRunning) {
            xdotool.kill();
            xdotool.waitForFinished(5000);
        }
        // Never leave the user's Ctrl held for the next case.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl")});
    }

    QString document() const { return testsupport::accessible::text(editorApp.pid()).value_or(QStringLiteral("?")); }

    /// The keys of one delivery of phrase as one operation for the target; false when it was aborted.
    bool deliver(const QString& phrase)
    {
        const KeyGuard::Operation operation(guard, [this] { return desktop->windows->foreground() == target; });
        for (const QString& keys :
            {QStringLiteral("^{END}"), testsupport::typedText(phrase), QStringLiteral("{BACKSPACE}")})
            SendKeySequence(*desktop->keys, trace, keys, &guard);
        return !guard.aborted();
    }

    /// The user (or another program) acting through xdotool while the test goes on: `xdotool ARGS`.
    void startXdotool(const QStringList& arguments)
    {
        xdotool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(xdotool.waitForStarted(5000));
    }

    /// Whatever keys reached a window are in by now.
    void settle()
    {
        testsupport::runEventsUntil([] { return false; }, 500);
    }

    Trace trace;
    std::unique_ptr<X11Desktop> desktop;
    testsupport::DesktopApp editorApp;
    WindowId target = 0;
    std::unique_ptr<CountingEdit> other; // created once the test desktop's application exists
    WindowId otherId = 0;
    KeyGuard guard;
    QProcess xdotool;
};

TEST_F(KeysToTarget, AWindowActivatedWhileSayoWaitsForTheModifiersGetsNoKey)
{
    // The user holds Ctrl; meanwhile another program activates the other window, then the user lets go. Sayo's
    // wait ends after the moment at which a check made before the wait saw the target in front.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl")}), 0);
    startXdotool({QStringLiteral("sleep"), QStringLiteral("0.4"), QStringLiteral("windowactivate"),
        QStringLiteral("--sync"), QString::number(otherId), QStringLiteral("sleep"), QStringLiteral("0.3"),
        QStringLiteral("keyup"), QStringLiteral("ctrl")});
    ASSERT_EQ(desktop->windows->foreground(), target);

    EXPECT_FALSE(deliver(QStringLiteral(" world.")));
    EXPECT_EQ(guard.abort(), KeyGuard::Abort::ForegroundChanged);
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    EXPECT_EQ(desktop->windows->foreground(), otherId) << "the other window never came to the front";
    settle();
    EXPECT_EQ(other->presses, 0);
    EXPECT_EQ(other->toPlainText().toStdString(), "");
    EXPECT_EQ(document().toStdString(), "Dear Sir");
}

TEST_F(KeysToTarget, ACtrlHeldForThreeSecondsDuringADeliveryGetsNoKey)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl")}), 0);
    startXdotool({QStringLiteral("sleep"), QStringLiteral("3"), QStringLiteral("keyup"), QStringLiteral("ctrl")});

    EXPECT_FALSE(deliver(QStringLiteral(" world.")));
    EXPECT_EQ(guard.abort(), KeyGuard::Abort::ModifierHeld);
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    settle();
    EXPECT_EQ(document().toStdString(), "Dear Sir");
    EXPECT_EQ(other->presses, 0);

    // Once the user let go, the next delivery goes through.
    EXPECT_TRUE(deliver(QStringLiteral(" world.")));
    EXPECT_TRUE(testsupport::runEventsUntil([&] { return document() == QLatin1String("Dear Sir world"); }))
        << document().toStdString();
}

} // namespace
} // namespace sayo
