// The correction tips balloon: where it sits beside the calling window, what it marks, its dragging and its
// closing after 30 seconds on the manual clock.
#include "core/App.h"
#include "correction/frmTabTips.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimPlatform.h"
#include "support/QtTestApp.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values as quoted text in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

// The height SetBalloon is given. The balloon's top is the caller's top plus this value: 3000 +
// 300 = 3300.
constexpr int TabHeight = 300;
// The colours that marks compares against: blue for shared words, red for missing ones, black for
// the rest.
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

// Fixture that builds an App with a manual clock and collects every trace line into lines. A plain
// Form named "frmCorrAsUSpeak" is the calling window, sized 4500 × 3000 twips and placed at (6000,
// 3000).
class TabTips : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qtTestApp();
        sim = makeSimPlatform(std::make_unique<ManualClock>(), false);
        clock = static_cast<ManualClock*>(sim->platform.clock.get());
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        sim->platform.trace.setSink([this](const QString& l) { lines << l; });
        caller = std::make_unique<Form>(*app, "frmCorrAsUSpeak");
        place(6000, 3000);
    }

    void TearDown() override
    {
        app->unloadAllForms();
        // The caller was built on *app, so it is destroyed before app. The forms go first of all.
        caller.reset();
        app.reset();
    }

    void place(int left, int top)
    {
        caller->resizeTwips(4500, 3000);
        caller->moveTwips(left, top);
    }

    // Gets the tips form from the app and sets its balloon for one tab, against the calling window
    // and TabHeight. The tab defaults to 2.
    frmTabTips& balloon(const QString& alternate, const QString& mostProbable, int tab = 2)
    {
        frmTabTips& tips = app->form<frmTabTips>();
        tips.SetBalloon(alternate, mostProbable, *caller, TabHeight, tab);
        return tips;
    }

    bool loaded() const { return app->isLoaded("frmTabTips"); }

    QTemporaryDir dir;
    ManualClock* clock = nullptr;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
    std::unique_ptr<Form> caller;
    QStringList lines;
};

/// One letter per character of box: "B" bold blue, "R" regular red, "." regular black (not italic), "?" anything
/// else; "|" between lines.
QString marks(QTextEdit* box)
{
    // Walks each block and its fragments; each fragment's format picks one letter, repeated for
    // the fragment's length. Example: "the " in black, then "cat" blue, " " black and "sat" blue,
    // gives "....BBB.BBB".
    QString out;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        // A "|" goes before every block but the first, so "one\ntwo three" becomes
        // "...|BBB.BBBBB".
        if (b != box->document()->begin())
            out += u'|';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const bool bold = f.fontWeight() == QFont::Bold;
            const QColor colour = f.foreground().color();
            // Bold is tested first, so a bold blue fragment is "B" even if italic. The regular
            // letters count only for non-italic text.
            const QChar mark = bold && colour == Blue         ? u'B'
                : !bold && !f.fontItalic() && colour == Red   ? u'R'
                : !bold && !f.fontItalic() && colour == Black ? u'.'
                                                              : u'?';
            out += QString(it.fragment().length(), mark);
        }
    }
    return out;
}

TEST_F(TabTips, IsARoundedTooltipColouredBalloonThatLeavesTheFocusAlone)
{
    frmTabTips& tips = app->form<frmTabTips>();
    const Qt::WindowFlags flags = tips.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(tips.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    // The balloon's size is fixed at 2865 × 2100 twips.
    EXPECT_EQ(tips.widthTwips(), 2865);
    EXPECT_EQ(tips.heightTwips(), 2100);
    // The window and text colours come from the tooltip palette roles.
    EXPECT_EQ(tips.palette().color(QPalette::Window), tips.palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(tips.palette().color(QPalette::WindowText), tips.palette().color(QPalette::ToolTipText));

    // The mask rounds the corners: corner pixels lie outside it, while the edge midpoints and the
    // centre lie inside.
    const QRegion mask = tips.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(tips.width() - 1, tips.height() - 1)));
    EXPECT_TRUE(mask.contains(QPoint(tips.width() / 2, 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, tips.height() / 2)));
    EXPECT_TRUE(mask.contains(QPoint(tips.width() / 2, tips.height() / 2)));

    for (const char* name : {"txtTip", "rtfDel", "lblTitle", "Label2", "lblMostProbable", "Line1"})
        EXPECT_TRUE(tips.findChild<QWidget*>(name)) << name;
    EXPECT_EQ(tips.findChild<QLabel*>("Label2")->text(), "Most Probable Phrase:");
    EXPECT_TRUE(tips.lblTitle()->font().bold());
    EXPECT_TRUE(tips.txtTip()->isReadOnly());
}

TEST_F(TabTips, SitsLeftOfTheCallingWindowOrRightOfItAtTheScreenEdge)
{
    struct Case {
        int callerLeft;
        int left;
    };
    // The balloon is 2865 twips wide; the calling window 4500.
    for (const Case c : {Case{6000, 3135}, Case{2865, 0}, Case{2850, 2850 + 4500}, Case{0, 4500}}) {
        place(c.callerLeft, 3000);
        frmTabTips& tips = balloon("hello", "hello");
        EXPECT_EQ(tips.leftTwips(), c.left) << c.callerLeft;
        EXPECT_EQ(tips.topTwips(), 3000 + TabHeight) << c.callerLeft;
    }
    // The trace records the last placement, left 4500 and top 3300.
    EXPECT_TRUE(lines.contains(QStringLiteral("move frmTabTips 4500 3300")));
}

TEST_F(TabTips, MarksSharedWordsBlueAndListsMissingOnesRed)
{
    frmTabTips& tips = balloon("the cat sat", "cat the sat down", 3);
    EXPECT_TRUE(tips.isVisible());
    EXPECT_EQ(tips.lblTitle()->text(), "Sayo Correction Tips: 3");
    EXPECT_EQ(tips.lblMostProbable()->text(), "cat the sat down");
    EXPECT_EQ(tips.txtTip()->toPlainText(), "the cat sat");
    // "the" occurs only before "cat", the previous match: missing.
    EXPECT_EQ(marks(tips.txtTip()), "....BBB.BBB");
    // Most-probable words not matched in the alternate are listed in red, each followed by a
    // space.
    EXPECT_EQ(tips.rtfDel()->toPlainText(), "the down ");
    EXPECT_EQ(marks(tips.rtfDel()), "RRRRRRRRR");
    // Marking leaves no selection in the box.
    EXPECT_FALSE(tips.txtTip()->textCursor().hasSelection());

    // The next tab starts clean: nothing of the last marking stays.
    balloon("a dog", "a dog", 4);
    EXPECT_EQ(tips.lblTitle()->text(), "Sayo Correction Tips: 4");
    EXPECT_EQ(marks(tips.txtTip()), "B.BBB");
    EXPECT_EQ(tips.rtfDel()->toPlainText(), "");
    // With no shared word the alternate is all black, and "cat " is the only red entry.
    balloon("big dog", "cat", 5);
    EXPECT_EQ(marks(tips.txtTip()), ".......");
    EXPECT_EQ(tips.rtfDel()->toPlainText(), "cat ");
    EXPECT_EQ(marks(tips.rtfDel()), "RRRR");

    // A CR LF pair is one position in the box: the marks stay on their words.
    balloon("one\r\ntwo three", "two three", 2);
    EXPECT_EQ(tips.txtTip()->toPlainText(), "one\ntwo three");
    EXPECT_EQ(marks(tips.txtTip()), "...|BBB.BBBBB");
}

TEST_F(TabTips, ClosesItselfThirtySecondsAfterTheLastTabChange)
{
    balloon("hello", "hello", 2);
    // Setting the same tab again at 20000 ms adds no time, so the balloon closes exactly 30000 ms
    // after the first call.
    clock->advance(20000);
    // The pointer rests on the same header: no more time.
    balloon("hello", "hello", 2);
    clock->advance(9999);
    EXPECT_TRUE(loaded());
    clock->advance(1);
    EXPECT_FALSE(loaded());
    EXPECT_TRUE(lines.contains(QStringLiteral("unload frmTabTips")));

    // Another tab gets its full 30 s.
    balloon("hello", "hello", 2);
    clock->advance(20000);
    // A different tab restarts the full 30000 ms from this call.
    balloon("hello", "hello", 3);
    clock->advance(29999);
    EXPECT_TRUE(loaded());
    clock->advance(1);
    EXPECT_FALSE(loaded());
}

TEST_F(TabTips, UnloadedByTheCallerItsTimerIsGone)
{
    balloon("hello", "hello");
    // Once the caller unloads the balloon, its timer never fires. After 60000 ms there is still
    // exactly one "unload frmTabTips" line.
    app->unloadForm("frmTabTips");
    EXPECT_FALSE(loaded());
    clock->advance(60000);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(lines.count(QStringLiteral("unload frmTabTips")), 1);
}

TEST_F(TabTips, DragsByTheTitleTheHeadingAndTheAlternate)
{
    frmTabTips& tips = balloon("hello", "hello");
    // Positions are local to w and mapped to global. The held buttons are none on release and the
    // given button otherwise, while a move carries no changing button.
    const auto mouse = [](QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
            type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // The three handles are the title, the Label2 heading and the alternate box's viewport. Each
    // drag from (3, 3) to (43, 28) must move the balloon by (40, 25).
    QWidget* handles[] = {tips.lblTitle(), tips.findChild<QLabel*>("Label2"), tips.txtTip()->viewport()};
    for (QWidget* handle : handles) {
        const QPoint start = tips.pos();
        mouse(handle, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton);
        mouse(handle, QEvent::MouseMove, {43, 28}, Qt::LeftButton);
        mouse(handle, QEvent::MouseButtonRelease, {43, 28}, Qt::LeftButton);
        EXPECT_EQ(tips.pos(), start + QPoint(40, 25)) << handle->objectName().toStdString();
    }
    // Only the left button drags.
    const QPoint start = tips.pos();
    // The same gesture with the right button must leave the balloon where it is.
    mouse(tips.lblTitle(), QEvent::MouseButtonPress, {3, 3}, Qt::RightButton);
    mouse(tips.lblTitle(), QEvent::MouseMove, {43, 28}, Qt::RightButton);
    mouse(tips.lblTitle(), QEvent::MouseButtonRelease, {43, 28}, Qt::RightButton);
    EXPECT_EQ(tips.pos(), start);
}

} // namespace
} // namespace sayo
