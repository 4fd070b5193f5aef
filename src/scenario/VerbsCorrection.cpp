// Scenario verbs and checks of double-click correction: the user's double-click in an editor, and the boxes of
// Sayo's windows, including elements of control arrays ("FORM.NAME(INDEX)": the widget named "NAME(INDEX)", which
// the generic `click` verb finds as well).
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "core/Form.h"
#include "platform/Trace.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <optional>

namespace sayo {

namespace {

// Rich and plain text boxes select through their document cursor alike.
template <class Box> void selectInDocument(Box* box, int start, int length)
{
    // The cursor is a copy, so the change takes effect only through setTextCursor. Placing the
    // anchor at start and then moving with KeepAnchor selects from start up to start + length; for
    // example, start 3 and length 4 select characters 3 through 6.
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
}

using Args = ScenarioRunner::Args;

/// The text a box shows; a combo's items one per line.
std::optional<QString> boxText(QWidget* control)
{
    // Each cast returns null for a widget of another class, so the first matching class wins. Any
    // other widget yields nullopt, which callers report as a failure.
    if (auto* t = qobject_cast<QTextEdit*>(control))
        return t->toPlainText();
    if (auto* t = qobject_cast<QPlainTextEdit*>(control))
        return t->toPlainText();
    if (auto* t = qobject_cast<QLineEdit*>(control))
        return t->text();
    // Item texts are joined with newlines, so items "a" and "b" give "a\nb". An empty combo gives
    // an empty string, not nullopt, so it still counts as a box.
    if (auto* c = qobject_cast<QComboBox*>(control)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items.join(u'\n');
    }
    return std::nullopt;
}

bool doubleClick(ScenarioRunner& r, const Args& a)
{
    // Both numbers are parsed only when exactly two arguments are given; otherwise both stay empty
    // and the usage text is reported. The window id must be positive and the position must not be
    // negative.
    const auto id = a.size() == 2 ? scenario::number(a[0]) : std::nullopt;
    const auto pos = a.size() == 2 ? scenario::number(a[1]) : std::nullopt;
    if (!id || !pos || *id <= 0 || *pos < 0)
        return r.fail(QStringLiteral("doubleclick ID POS"));
    SimDesktop& desktop = *r.sim().desktop;
    // Only windows the simulated desktop knows as editors are accepted. The position is passed on
    // unchanged.
    if (!desktop.editor(static_cast<WindowId>(*id)))
        return r.fail(QStringLiteral("window %1 is no editor").arg(*id));
    desktop.doubleClickAt(static_cast<WindowId>(*id), *pos);
    return true;
}

bool editBox(ScenarioRunner& r, const Args& a)
{
    // The second argument must be a quoted token; an unquoted word is rejected even if it has the
    // right text.
    if (a.size() != 2 || !a[1].quoted)
        return r.fail(QStringLiteral("edit FORM.CONTROL(INDEX) \"TEXT\""));
    // namedControl has already recorded why it failed, so returning false here adds no second
    // message.
    QWidget* control = namedControl(r, a[0].text);
    if (!control)
        return false;
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(a[1].text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(a[1].text);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(a[1].text);
    else
        return r.fail(QStringLiteral("%1 is not a text box").arg(a[0].text));
    // Events queued by setting the text are delivered before the verb returns, so the next
    // scenario line sees the widget's reaction.
    QCoreApplication::sendPostedEvents();
    return true;
}

bool selectInBox(ScenarioRunner& r, const Args& a)
{
    const auto start = a.size() == 3 ? scenario::number(a[1]) : std::nullopt;
    const auto length = a.size() == 3 ? scenario::number(a[2]) : std::nullopt;
    if (!start || !length || *start < 0 || *length < 0)
        return r.fail(QStringLiteral("select FORM.CONTROL(INDEX) START LENGTH"));
    QWidget* control = namedControl(r, a[0].text);
    if (!control)
        return false;
    const std::optional<QString> text = boxText(control);
    // A combo passes boxText but cannot take a selection here, so it is rejected separately.
    if (!text || qobject_cast<QComboBox*>(control))
        return r.fail(QStringLiteral("%1 is not a text box").arg(a[0].text));
    // The range must fit inside the text: with 5 characters, start 3 and length 2 pass, but start
    // 3 and length 3 fail.
    if (*start + *length > text->size())
        return r.fail(QStringLiteral("the box holds only %1 characters").arg(text->size()));
    // At this point the control is one of the three text classes, so exactly one branch runs.
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        selectInDocument(rich, *start, *length);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        selectInDocument(plain, *start, *length);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setSelection(*start, *length);
    return true;
}

bool checkBox(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 2 || !a[1].quoted)
        return r.fail(QStringLiteral("check box FORM.CONTROL(INDEX) \"TEXT\""));
    QWidget* control = namedControl(r, a[0].text);
    if (!control)
        return false;
    const std::optional<QString> text = boxText(control);
    if (!text)
        return r.fail(QStringLiteral("%1 is not a text box or combo").arg(a[0].text));
    // The comparison is exact. A combo is compared against its items, one per line.
    if (*text == a[1].text)
        return true;
    return r.fail(QStringLiteral("the box holds %1").arg(Trace::quote(*text)));
}

} // namespace

void addCorrectionVerbs(ScenarioRunner& r)
{
    // Each lambda captures the runner by reference, so the runner must outlive the verbs
    // registered on it.
    r.addVerb(QStringLiteral("doubleclick"), [&r](const Args& a) { return doubleClick(r, a); });
    r.addVerb(QStringLiteral("edit"), [&r](const Args& a) { return editBox(r, a); });
    r.addVerb(QStringLiteral("select"), [&r](const Args& a) { return selectInBox(r, a); });
    r.addCheck(QStringLiteral("box"), [&r](const Args& a) { return checkBox(r, a); });
}

} // namespace sayo
