// The scenario verbs on Sayo's own controls: the events a window's filters see, and the lines a scenario fails with
// when the user could not have done what it says.
#include "core/App.h"
#include "core/Form.h"
#include "scenario/ScenarioRunner.h"

#include "support/QtTestApp.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace sayo;

namespace {

// A double-click correction window holding "how are you", its first word selected.
const QString Correction = QStringLiteral(R"(window 5 "Letter" editor text="Dear Sir"
start
open frmFreeDic
focus 5
click frmFreeDic.cmdStart
dictate "hello world"
dictate "how are you" "who are you"
doubleclick 5 23
advance 100
)");

/// Sees the events of the objects it filters; drops those for which filter says so.
class Spy : public QObject {
public:
    // Set this before installing the spy: eventFilter calls it for every event, and a true result
    // stops the event before it reaches the watched object.
    std::function<bool(QObject*, QEvent*)> filter;
    bool eventFilter(QObject* watched, QEvent* event) override { return filter(watched, event); }
};

// Looks up the form by name in the runner's app, then the child widget with that object name, such
// as "txtPhrase(1)". Gives null when the form is not loaded or has no such child.
QWidget* control(ScenarioRunner& r, const char* form, const char* name)
{
    Form* f = r.app()->findForm(QString::fromLatin1(form));
    return f ? f->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// Writes a press, release or move as "kind button x,y", with the position in the receiving
// widget's pixels. Any other event type reads as a move, so callers pass only these three. The
// button is Qt's value, so a left-button press at 40,10 gives "press 1 40,10" and a move with no
// button gives "move 0 ...".
QString mouse(QEvent* e)
{
    auto* m = static_cast<QMouseEvent*>(e);
    return QStringLiteral("%1 %2 %3,%4")
        .arg(e->type() == QEvent::MouseButtonPress        ? "press"
                : e->type() == QEvent::MouseButtonRelease ? "release"
                                                          : "move")
        .arg(static_cast<int>(m->button()))
        .arg(m->position().x())
        .arg(m->position().y());
}

} // namespace

TEST(ScenarioControls, LabelClicksAndPointerMovesReachTheWidgetsFilters)
{
    testsupport::qtTestApp();
    ScenarioRunner r;
    // One runner keeps its app between runScript calls, so later scripts act on the window opened
    // here.
    ASSERT_TRUE(r.runScript(QStringLiteral("start\nopen frmFreeDic\n"))) << r.failure().toStdString();
    QWidget* label = control(r, "frmFreeDic", "sBr1");
    ASSERT_TRUE(label);
    QStringList seen;
    Spy spy;
    spy.filter = [&](QObject*, QEvent* e) {
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
            seen << (e->type() == QEvent::Enter ? QStringLiteral("enter") : QStringLiteral("leave"));
        else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease
            || e->type() == QEvent::MouseMove)
            seen << mouse(e);
        // Returning false only watches, so the label still handles every event.
        return false;
    };
    label->installEventFilter(&spy);

    ASSERT_TRUE(r.runScript(QStringLiteral("click frmFreeDic.sBr1"))) << r.failure().toStdString();
    // The click lands on the label's centre, in the label's own pixels.
    const QPoint c = label->rect().center();
    EXPECT_EQ(seen,
        (QStringList{QStringLiteral("press 1 %1,%2").arg(c.x()).arg(c.y()),
            QStringLiteral("release 1 %1,%2").arg(c.x()).arg(c.y())}));

    // Twips inside the window; the label gets the move in its own pixels after its Enter, but only with mouse
    // tracking on: Qt drops moves without a button for other widgets, on the desktop as here.
    seen.clear();
    // Maps label point 3,2 into window pixels, and multiplying by 15 turns those pixels into the
    // twips the hover verb takes. This first hover brings Enter but no move, because tracking is
    // still off.
    const QPoint at = label->mapTo(label->window(), QPoint(3, 2));
    ASSERT_TRUE(r.runScript(QStringLiteral("hover frmFreeDic %1 %2").arg(at.x() * 15).arg(at.y() * 15)))
        << r.failure().toStdString();
    label->setMouseTracking(true);
    // 60,30 twips on the label is 4,2 pixels, now seen as a buttonless move. Hovering at the
    // window's corner then takes the pointer off the label and brings Leave.
    ASSERT_TRUE(r.runScript(QStringLiteral("hover frmFreeDic.sBr1 60 30\nhover frmFreeDic 0 0")))
        << r.failure().toStdString();
    EXPECT_EQ(seen.join(u'|').toStdString(), "enter|move 0 4,2|leave");
}

TEST(ScenarioControls, KeysGoThroughTheBoxsKeyFilterAndQtsEditing)
{
    testsupport::qtTestApp();
    ScenarioRunner r;
    ASSERT_TRUE(r.runScript(Correction)) << r.failure().toStdString();
    auto* box = qobject_cast<QTextEdit*>(control(r, "frmDicAlternates", "txtPhrase(1)"));
    ASSERT_TRUE(box);
    QStringList pressed;
    Spy spy;
    // Logs each key press as key code in hex, text, and modifiers in hex, then swallows x so it
    // never reaches the editing.
    spy.filter = [&](QObject*, QEvent* e) {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        pressed << QStringLiteral("%1:%2:%3").arg(k->key(), 0, 16).arg(k->text()).arg(k->modifiers().toInt(), 0, 16);
        return k->text() == QLatin1String("x"); // the window refuses x
    };
    box->installEventFilter(&spy);
    // Starting at caret 0, the x is refused and "+1" is Shift with 1, typing "!". The "~" is
    // Return (0x1000004) and breaks the line, "^{END}" is Control with End and moves to the end,
    // and z is appended there, which gives "!\nwho are youz".
    ASSERT_TRUE(r.runScript(QStringLiteral("caret frmDicAlternates.txtPhrase(1) 0\n"
                                           "keypress frmDicAlternates.txtPhrase(1) \"x+1~^{END}z\"\n"
                                           "check box frmDicAlternates.txtPhrase(1) \"!\\nwho are youz\"")))
        << r.failure().toStdString();
    // The Shift and Control presses already carry their own modifier, 0x2000000 and 0x4000000, and
    // the shifted 1 arrives as key 0x21 with text "!".
    EXPECT_EQ(pressed.join(u'|').toStdString(),
        "58:x:0|1000020::2000000|21:!:2000000|1000004:\r:0|1000021::4000000|1000011::4000000|5a:z:0");
}

TEST(ScenarioControls, WhatTheUserCouldNotDoFailsTheLine)
{
    testsupport::qtTestApp();
    struct Case {
        const char* name;
        QString script;
        // Runs after every line but the last has succeeded, so it can hide a widget or window that
        // the script has just shown.
        std::function<void(ScenarioRunner&)> before; // after the first line of script
        const char* reason;
    };
    const QString tool = QStringLiteral("start\nopen frmFreeDic\n");
    // Each reason has to appear somewhere in the failure text, so "bad keys: " checks only how
    // that message begins.
    const std::vector<Case> cases{
        {"disabled", tool + "click frmFreeDic.cmdStop", nullptr, "frmFreeDic.cmdStop is disabled"},
        {"hidden", tool + "click frmFreeDic.cmdDicPad",
            [](ScenarioRunner& r) { control(r, "frmFreeDic", "cmdDicPad")->hide(); }, "frmFreeDic.cmdDicPad is hidden"},
        {"window hidden", tool + "click frmFreeDic.cmdStart",
            [](ScenarioRunner& r) { r.app()->findForm(QStringLiteral("frmFreeDic"))->hide(); },
            "frmFreeDic is not shown"},
        {"not loaded", tool + "choose frmCommands.cmbX \"a\"", nullptr, "frmCommands is not loaded"},
        {"no list", tool + "choose frmFreeDic.cmdStart \"a\"", nullptr, "frmFreeDic.cmdStart is no list or combo box"},
        {"unknown item", Correction + "choose frmDicAlternates.cmbDicSubAlternates(0) \"nothing\"", nullptr,
            "frmDicAlternates.cmbDicSubAlternates(0) has no item nothing"},
        {"slider range", Correction + "slider frmDicAlternates.Slider1 11", nullptr,
            "frmDicAlternates.Slider1 goes from 3 to 10"},
        {"caret past the text", Correction + "caret frmDicAlternates.txtPhrase(0) 12", nullptr,
            "frmDicAlternates.txtPhrase(0) holds fewer than 12 characters"},
        {"bad keys", Correction + "keypress frmDicAlternates.txtPhrase(0) \"{NOSUCH}\"", nullptr, "bad keys: "},
        {"no such property", tool + "check prop frmFreeDic.cmdStart SelBold \"True\"", nullptr,
            "frmFreeDic.cmdStart (a QPushButton) has no property SelBold"},
        {"other value", tool + "check prop frmFreeDic Caption \"x\"", nullptr, "Caption is \"Sayo Dictation Tool\""},
        {"loaded", tool + "check loaded frmFreeDic no", nullptr, "frmFreeDic is loaded"},
        {"hover outside", tool + "hover frmFreeDic 99999 0", nullptr, "99999, 0 is outside frmFreeDic"},
    };
    for (const Case& c : cases) {
        ScenarioRunner r;
        QStringList lines = c.script.split(u'\n');
        // The last line is split off: all the lines before it must pass, and only it must fail.
        const QString last = lines.takeLast();
        ASSERT_TRUE(r.runScript(lines.join(u'\n'))) << c.name << ": " << r.failure().toStdString();
        if (c.before)
            c.before(r);
        EXPECT_FALSE(r.runScript(last)) << c.name;
        EXPECT_TRUE(r.failure().contains(QLatin1String(c.reason))) << c.name << ": " << r.failure().toStdString();
    }
}
