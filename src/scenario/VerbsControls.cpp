// Scenario verbs with which the user works the controls of Sayo's own windows: clicks on buttons, check boxes and
// labels, typing into boxes, clicks into boxes, picks in lists, slider drags and pointer moves, and the loaded check.
// Each sends what Qt would deliver for the user's action, so the windows' handlers and event filters run as on the
// desktop; tests/e2e/README.md names the events and signals of each verb.
#include "ControlAccess.h"
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "core/Form.h"
#include "dictation/KeySequence.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/UsKeyboardLayout.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <climits>
#include <map>
#include <memory>
#include <optional>

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;

void deliverQtEvents()
{
    QCoreApplication::sendPostedEvents();
}

// ---- click ----

bool clickControl(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("click FORM.CONTROL[(INDEX)]"));
    QWidget* control = reachableControl(r, a[0].text);
    if (!control)
        return false;
    const QPointer<QWidget> alive(control);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // Toggles a check box or option button first, then emits clicked(checked): the window's Click and MouseUp.
        button->click();
    } else if (qobject_cast<QLabel*>(control)) {
        sendClick(control, control->rect().center(), Qt::LeftButton);
    } else {
        return r.fail(QStringLiteral("%1 cannot be clicked").arg(a[0].text));
    }
    // On a real desktop the mouse event is still being delivered to a window destroyed inside its click handler.
    if (!alive)
        return r.fail(QStringLiteral("%1 was destroyed inside its own click handler").arg(a[0].text));
    deliverQtEvents();
    return true;
}

// ---- keypress ----

/// Qt's key for a virtual key that types no character.
std::optional<int> namedQtKey(int code)
{
    static const std::map<int, int> keys{{vk::Back, Qt::Key_Backspace}, {vk::Tab, Qt::Key_Tab},
        {vk::Return, Qt::Key_Return}, {vk::Escape, Qt::Key_Escape}, {vk::Prior, Qt::Key_PageUp},
        {vk::Next, Qt::Key_PageDown}, {vk::End, Qt::Key_End}, {vk::Home, Qt::Key_Home}, {vk::Left, Qt::Key_Left},
        {vk::Up, Qt::Key_Up}, {vk::Right, Qt::Key_Right}, {vk::Down, Qt::Key_Down}, {vk::Insert, Qt::Key_Insert},
        {vk::Delete, Qt::Key_Delete}, {vk::Capital, Qt::Key_CapsLock}, {vk::NumLock, Qt::Key_NumLock},
        {vk::Scroll, Qt::Key_ScrollLock}, {vk::Snapshot, Qt::Key_Print}, {vk::Pause, Qt::Key_Pause},
        {vk::LWin, Qt::Key_Meta}, {vk::Apps, Qt::Key_Menu}, {vk::Add, Qt::Key_Plus}, {vk::Subtract, Qt::Key_Minus},
        {vk::Multiply, Qt::Key_Asterisk}, {vk::Divide, Qt::Key_Slash}};
    if (code >= vk::F1 && code <= vk::F16)
        return Qt::Key_F1 + (code - vk::F1);
    const auto it = keys.find(code);
    return it == keys.end() ? std::nullopt : std::optional<int>(it->second);
}

/// The text Qt gives a key without Control or Alt (as the X11 platform plugin does for these keys).
QString keyText(int code, bool shift)
{
    switch (code) {
    case vk::Back: return QStringLiteral("\b");
    case vk::Tab: return QStringLiteral("\t");
    case vk::Return: return QStringLiteral("\r");
    case vk::Escape: return QString(QChar(0x1b));
    case vk::Delete: return QString(QChar(0x7f));
    case vk::Add: return QStringLiteral("+");
    case vk::Subtract: return QStringLiteral("-");
    case vk::Multiply: return QStringLiteral("*");
    case vk::Divide: return QStringLiteral("/");
    default: break;
    }
    const QChar c = uslayout::typedChar(code, shift);
    return c.isNull() ? QString() : QString(c);
}

/// Sends one key of the parsed sequence to the control as Qt's KeyPress or KeyRelease.
bool sendKey(ScenarioRunner& r, QWidget* control, const KeyEvent& key, Qt::KeyboardModifiers& mods)
{
    static const std::map<int, std::pair<int, Qt::KeyboardModifier>> modifierKeys{
        {vk::Shift, {Qt::Key_Shift, Qt::ShiftModifier}}, {vk::Control, {Qt::Key_Control, Qt::ControlModifier}},
        {vk::Menu, {Qt::Key_Alt, Qt::AltModifier}}};
    const QEvent::Type type = key.down ? QEvent::KeyPress : QEvent::KeyRelease;
    if (const auto m = modifierKeys.find(key.vk); m != modifierKeys.end()) {
        // As the desktop reports it: the state before the key, which QKeyEvent::modifiers() turns into the state
        // after it (a press carries its own modifier, a release no longer does).
        QKeyEvent event(type, m->second.first, mods);
        mods.setFlag(m->second.second, key.down);
        QCoreApplication::sendEvent(control, &event);
        return true;
    }
    const bool typing = !(mods & (Qt::ControlModifier | Qt::AltModifier));
    const QString text = typing ? keyText(key.vk, mods.testFlag(Qt::ShiftModifier)) : QString();
    std::optional<int> qtKey = namedQtKey(key.vk);
    if (!qtKey && ((key.vk >= 'A' && key.vk <= 'Z') || (key.vk >= '0' && key.vk <= '9')))
        qtKey = text.isEmpty() ? key.vk : static_cast<int>(text.at(0).toUpper().unicode());
    if (!qtKey && !uslayout::typedChar(key.vk, false).isNull())
        qtKey = static_cast<int>(uslayout::typedChar(key.vk, mods.testFlag(Qt::ShiftModifier)).unicode());
    if (!qtKey)
        return r.fail(QStringLiteral("no Qt key for virtual key %1").arg(key.vk));
    const bool keypad = key.vk == vk::Add || key.vk == vk::Subtract || key.vk == vk::Multiply || key.vk == vk::Divide;
    QKeyEvent event(type, *qtKey, keypad ? mods | Qt::KeypadModifier : mods, text);
    QCoreApplication::sendEvent(control, &event);
    return true;
}

bool keyPress(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 2 || !a[1].quoted)
        return r.fail(QStringLiteral("keypress FORM.CONTROL[(INDEX)] \"KEYS\""));
    const KeyParseResult keys = parseKeySequence(a[1].text, uslayout::keyScan, uslayout::keyChar);
    if (!keys.ok)
        return r.fail(QStringLiteral("bad keys: %1").arg(keys.error));
    QWidget* control = reachableControl(r, a[0].text);
    if (!control)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    const QPointer<QWidget> alive(control);
    Qt::KeyboardModifiers mods;
    for (const KeyEvent& key : keys.events) {
        if (!alive)
            return r.fail(QStringLiteral("%1 went away while keys were typed into it").arg(a[0].text));
        if (!sendKey(r, control, key, mods))
            return false;
        deliverQtEvents();
    }
    return true;
}

// ---- caret, rightclick ----

/// Where the caret stands before character pos of a text box: the widget that takes the box's mouse events (a
/// scrolling box's viewport) and the point there. Nullopt when pos is past the text.
std::optional<std::pair<QWidget*, QPoint>> caretPoint(QWidget* box, int pos)
{
    auto inDocument = [pos](auto* edit) -> std::optional<std::pair<QWidget*, QPoint>> {
        if (pos > edit->document()->characterCount() - 1)
            return std::nullopt;
        QTextCursor cursor(edit->document());
        cursor.setPosition(pos);
        return std::make_pair(edit->viewport(), edit->cursorRect(cursor).center());
    };
    if (auto* rich = qobject_cast<QTextEdit*>(box))
        return inDocument(rich);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return inDocument(plain);
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        if (pos > line->text().size())
            return std::nullopt;
        // QLineEdit keeps its caret rectangle protected; the input-method query answers it for the caret.
        const int old = line->cursorPosition();
        line->setCursorPosition(pos);
        const QRect rect = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        line->setCursorPosition(old);
        return std::make_pair(static_cast<QWidget*>(line), rect.center());
    }
    return std::nullopt;
}

/// A text box, the widget that takes its mouse events and the point of character pos there.
struct BoxPoint {
    QWidget* box = nullptr;
    QWidget* target = nullptr;
    QPoint at;
    int pos = 0;
};

/// The box and point that "VERB FORM.CONTROL POS" names, or nullopt after recording why not.
std::optional<BoxPoint> boxPoint(ScenarioRunner& r, const Args& a, const char* usage)
{
    const auto pos = a.size() == 2 ? scenario::number(a[1]) : std::nullopt;
    if (!pos || *pos < 0 || *pos > INT_MAX) {
        r.fail(QString::fromLatin1(usage));
        return std::nullopt;
    }
    QWidget* box = reachableControl(r, a[0].text);
    if (!box)
        return std::nullopt;
    if (!qobject_cast<QTextEdit*>(box) && !qobject_cast<QPlainTextEdit*>(box) && !qobject_cast<QLineEdit*>(box)) {
        r.fail(QStringLiteral("%1 is not a text box").arg(a[0].text));
        return std::nullopt;
    }
    const auto point = caretPoint(box, static_cast<int>(*pos));
    if (!point) {
        r.fail(QStringLiteral("%1 holds fewer than %2 characters").arg(a[0].text).arg(*pos));
        return std::nullopt;
    }
    return BoxPoint{box, point->first, point->second, static_cast<int>(*pos)};
}

/// Puts the caret of box exactly at pos, with nothing selected.
void placeCaret(QWidget* box, int pos)
{
    auto place = [pos](auto* edit) {
        QTextCursor cursor = edit->textCursor();
        if (cursor.position() != pos || cursor.hasSelection()) {
            cursor.setPosition(pos);
            edit->setTextCursor(cursor);
        }
    };
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        if (line->cursorPosition() != pos || line->hasSelectedText())
            line->setCursorPosition(pos);
    } else if (auto* rich = qobject_cast<QTextEdit*>(box)) {
        place(rich);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        place(plain);
    }
}

bool caret(ScenarioRunner& r, const Args& a)
{
    const auto point = boxPoint(r, a, "caret FORM.CONTROL[(INDEX)] POS");
    if (!point)
        return false;
    const QPointer<QWidget> box(point->box);
    if (!sendClick(point->target, point->at, Qt::LeftButton) || !box)
        return r.fail(QStringLiteral("%1 went away when it was clicked").arg(a[0].text));
    // Qt put the caret at the boundary nearest the point; the scenario means exactly POS.
    placeCaret(box, point->pos);
    deliverQtEvents();
    return true;
}

bool rightClick(ScenarioRunner& r, const Args& a)
{
    const auto point = boxPoint(r, a, "rightclick FORM.CONTROL[(INDEX)] POS");
    if (!point)
        return false;
    sendClick(point->target, point->at, Qt::RightButton);
    deliverQtEvents();
    return true;
}

// ---- choose, slider, hover ----

bool choose(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 2 || !a[1].quoted)
        return r.fail(QStringLiteral("choose FORM.CONTROL[(INDEX)] \"ITEM\""));
    QWidget* control = reachableControl(r, a[0].text);
    if (!control)
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const int index = combo->findText(a[1].text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            return r.fail(QStringLiteral("%1 has no item %2").arg(a[0].text, a[1].text));
        combo->setCurrentIndex(index);
        emit combo->activated(index); // what Qt emits for the user's pick, in its order
        emit combo->textActivated(combo->itemText(index));
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        const auto items = list->findItems(a[1].text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (items.isEmpty())
            return r.fail(QStringLiteral("%1 has no item %2").arg(a[0].text, a[1].text));
        list->setCurrentRow(list->row(items.front()));
        emit list->itemClicked(items.front());
    } else {
        return r.fail(QStringLiteral("%1 is no list or combo box").arg(a[0].text));
    }
    deliverQtEvents();
    return true;
}

bool slider(ScenarioRunner& r, const Args& a)
{
    const auto value = a.size() == 2 ? scenario::number(a[1]) : std::nullopt;
    if (!value)
        return r.fail(QStringLiteral("slider FORM.CONTROL VALUE"));
    QWidget* control = reachableControl(r, a[0].text);
    if (!control)
        return false;
    auto* bar = qobject_cast<QAbstractSlider*>(control);
    if (!bar)
        return r.fail(QStringLiteral("%1 is no slider").arg(a[0].text));
    if (*value < bar->minimum() || *value > bar->maximum())
        return r.fail(QStringLiteral("%1 goes from %2 to %3").arg(a[0].text).arg(bar->minimum()).arg(bar->maximum()));
    const QPointer<QAbstractSlider> alive(bar);
    bar->setSliderDown(true);
    if (alive)
        bar->setSliderPosition(static_cast<int>(*value)); // sliderMoved, and valueChanged while tracking
    if (alive)
        bar->setSliderDown(false); // valueChanged here when not tracking, then sliderReleased
    deliverQtEvents();
    return true;
}

/// The widget the pointer was last over, for the Leave and Enter events of the next move.
struct Pointer {
    QPointer<QWidget> over;
};

/// Leave for the widgets the pointer left (innermost first), Enter for those it entered (outermost first).
void crossWidgets(QWidget* from, QWidget* to, const QPoint& local)
{
    std::vector<QWidget*> left;
    std::vector<QWidget*> entered;
    for (QWidget* w = from; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!to || !(w == to || w->isAncestorOf(to)))
            left.push_back(w);
    }
    for (QWidget* w = to; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!from || !(w == from || w->isAncestorOf(from)))
            entered.push_back(w);
    }
    for (QWidget* w : left) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
        const QPointF at = *it == to ? QPointF(local) : to->mapTo(*it, QPointF(local));
        QEnterEvent enter(at, (*it)->mapTo((*it)->window(), at), (*it)->mapToGlobal(at));
        QCoreApplication::sendEvent(*it, &enter);
    }
}

bool hover(ScenarioRunner& r, Pointer& pointer, const Args& a)
{
    const auto x = a.size() == 3 ? scenario::number(a[1]) : std::nullopt;
    const auto y = a.size() == 3 ? scenario::number(a[2]) : std::nullopt;
    if (!x || !y || *x < 0 || *y < 0)
        return r.fail(QStringLiteral("hover FORM[.CONTROL] X Y (twips)"));
    QWidget* target = nullptr;
    if (a[0].text.contains(u'.')) {
        target = reachableControl(r, a[0].text, false);
    } else if (!r.app()) {
        return r.fail(QStringLiteral("Sayo is not running"));
    } else if (!(target = r.app()->findForm(a[0].text))) {
        return r.fail(QStringLiteral("%1 is not loaded").arg(a[0].text));
    } else if (!target->isVisible()) {
        return r.fail(QStringLiteral("%1 is not shown").arg(a[0].text));
    }
    if (!target)
        return false;
    const QPoint at(pixelsFromTwipsCoord(*x), pixelsFromTwipsCoord(*y));
    if (!target->rect().contains(at))
        return r.fail(QStringLiteral("%1, %2 is outside %3").arg(*x).arg(*y).arg(a[0].text));
    const QPointer<QWidget> under(deepestAt(target, at));
    const QPoint local = under == target ? at : under->mapFrom(target, at);
    if (pointer.over != under) {
        crossWidgets(pointer.over, under, local);
        pointer.over = under;
    }
    if (under) // an Enter handler may have closed the window
        sendMouseMove(under, local);
    deliverQtEvents();
    return true;
}

bool checkLoaded(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 2 || (a[1].text != QLatin1String("yes") && a[1].text != QLatin1String("no")))
        return r.fail(QStringLiteral("check loaded FORM yes|no"));
    const bool loaded = r.app() && r.app()->isLoaded(a[0].text);
    if (loaded == (a[1].text == QLatin1String("yes")))
        return true;
    return r.fail(
        loaded ? QStringLiteral("%1 is loaded").arg(a[0].text) : QStringLiteral("%1 is not loaded").arg(a[0].text));
}

} // namespace

void addControlVerbs(ScenarioRunner& r)
{
    r.addVerb(QStringLiteral("click"), [&r](const Args& a) { return clickControl(r, a); });
    r.addVerb(QStringLiteral("keypress"), [&r](const Args& a) { return keyPress(r, a); });
    r.addVerb(QStringLiteral("caret"), [&r](const Args& a) { return caret(r, a); });
    r.addVerb(QStringLiteral("rightclick"), [&r](const Args& a) { return rightClick(r, a); });
    r.addVerb(QStringLiteral("choose"), [&r](const Args& a) { return choose(r, a); });
    r.addVerb(QStringLiteral("slider"), [&r](const Args& a) { return slider(r, a); });
    auto pointer = std::make_shared<Pointer>();
    r.addVerb(QStringLiteral("hover"), [&r, pointer](const Args& a) { return hover(r, *pointer, a); });
    r.addCheck(QStringLiteral("loaded"), [&r](const Args& a) { return checkLoaded(r, a); });
}

} // namespace sayo
