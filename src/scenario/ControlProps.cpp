// The check `prop`: properties of Sayo's windows and controls by their classic names, read from the Qt widgets the
// way tests/e2e/README.md describes for each.
#include "ControlAccess.h"
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "core/Form.h"
#include "platform/Trace.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

#include <functional>
#include <map>
#include <optional>

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;
using Reading = std::optional<QString>; // nullopt: the widget has no such property

QString number(double value)
{
    return QString::number(value);
}

QTextDocument* documentOf(QWidget* w)
{
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->document();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->document();
    return nullptr;
}

// Returns a copy of the editor's cursor; moving it does not move the editor's caret.
std::optional<QTextCursor> cursorOf(QWidget* w)
{
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->textCursor();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->textCursor();
    return std::nullopt;
}

bool isTextBox(QWidget* w)
{
    return documentOf(w) || qobject_cast<QLineEdit*>(w);
}

// ---- the window's and the control's own properties ----

Reading caption(QWidget* w, bool isForm)
{
    // A form's caption is its window title; among controls only buttons, labels and group boxes
    // have one.
    if (isForm)
        return w->windowTitle();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return std::nullopt;
}

Reading text(QWidget* w)
{
    if (QTextDocument* doc = documentOf(w))
        return doc->toPlainText();
    if (auto* l = qobject_cast<QLineEdit*>(w))
        return l->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    // A list without a current item reads as an empty Text, not as a missing property.
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->currentItem() ? l->currentItem()->text() : QString();
    return std::nullopt;
}

Reading value(QWidget* w)
{
    // The classic three states: 0 unchecked, 1 checked, 2 partially checked; an option button
    // reads "True" or "False" instead.
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return number(c->checkState() == Qt::Checked ? 1 : c->checkState() == Qt::PartiallyChecked ? 2 : 0);
    if (auto* o = qobject_cast<QRadioButton*>(w))
        return classicBool(o->isChecked());
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return number(s->value());
    if (auto* p = qobject_cast<QProgressBar*>(w))
        return number(p->value());
    return std::nullopt;
}

Reading listCount(QWidget* w)
{
    if (auto* c = qobject_cast<QComboBox*>(w))
        return number(c->count());
    if (auto* l = qobject_cast<QListWidget*>(w))
        return number(l->count());
    return std::nullopt;
}

Reading listIndex(QWidget* w)
{
    if (auto* c = qobject_cast<QComboBox*>(w))
        return number(c->currentIndex());
    if (auto* l = qobject_cast<QListWidget*>(w))
        return number(l->currentRow());
    return std::nullopt;
}

Reading listItem(QWidget* w, int index)
{
    // An index out of range reads as an empty string, so List(n) still counts as a property of
    // every combo and list box.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return index >= 0 && index < c->count() ? c->itemText(index) : QString();
    if (auto* l = qobject_cast<QListWidget*>(w))
        return index >= 0 && index < l->count() ? l->item(index)->text() : QString();
    return std::nullopt;
}

/// Left, Top, Width or Height in twips: a window's own, a control's in its window's client area.
Reading geometry(QWidget* w, bool isForm, const QString& name)
{
    if (isForm) {
        // Only readProperty calls this, and a form widget there always comes from findForm, which
        // the cast relies on; at() cannot throw because readProperty passes only the four geometry
        // names.
        auto* form = static_cast<Form*>(w);
        const std::map<QString, std::function<int()>> twips{
            {QStringLiteral("Left"), [form] { return form->leftTwips(); }},
            {QStringLiteral("Top"), [form] { return form->topTwips(); }},
            {QStringLiteral("Width"), [form] { return form->widthTwips(); }},
            {QStringLiteral("Height"), [form] { return form->heightTwips(); }}};
        return number(twips.at(name)());
    }
    // The offset from the window's top-left corner: a control 10 pixels in from the left reads
    // Left as twipsFromPixels(10).
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    const std::map<QString, int> px{{QStringLiteral("Left"), at.x()}, {QStringLiteral("Top"), at.y()},
        {QStringLiteral("Width"), w->width()}, {QStringLiteral("Height"), w->height()}};
    return number(twipsFromPixels(px.at(name)));
}

Reading backColor(QWidget* w)
{
    // Text boxes paint their background with Base, every other widget with Window.
    return classicColour(w->palette().color(isTextBox(w) ? QPalette::Base : QPalette::Window));
}

// ---- the selection of a text box ----

Reading selection(QWidget* w, const QString& name)
{
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // Without a selection SelStart is the caret position and SelLength 0; the third name
        // reaching here is SelText.
        const bool has = line->hasSelectedText();
        if (name == QLatin1String("SelStart"))
            return number(has ? line->selectionStart() : line->cursorPosition());
        if (name == QLatin1String("SelLength"))
            return number(has ? line->selectedText().size() : 0);
        return line->selectedText();
    }
    const auto cursor = cursorOf(w);
    if (!cursor)
        return std::nullopt;
    if (name == QLatin1String("SelStart"))
        return number(cursor->selectionStart());
    if (name == QLatin1String("SelLength"))
        return number(cursor->selectionEnd() - cursor->selectionStart());
    QString selected = cursor->selectedText();
    // QTextCursor::selectedText separates paragraphs and lines with Unicode separators; both read
    // as a newline here.
    selected.replace(QChar::ParagraphSeparator, u'\n');
    selected.replace(QChar::LineSeparator, u'\n');
    return selected;
}

/// The character format of the selection's first character (of the character before the caret without a
/// selection, which is what typing there takes), and the document's default font for what it leaves unset.
Reading selectionFormat(QWidget* w, const QString& name)
{
    QTextDocument* doc = documentOf(w);
    const auto cursor = cursorOf(w);
    if (!doc || !cursor)
        return std::nullopt;
    QTextCursor at = *cursor;
    // charFormat gives the format of the character before the position, so for a selection from 4
    // to 9 the cursor is put at 5 to read the first selected character, at index 4.
    if (cursor->hasSelection()) {
        at = QTextCursor(doc);
        at.setPosition(cursor->selectionStart() + 1);
    }
    const QTextCharFormat format = at.charFormat();
    // Attributes the character format leaves unset take the document default font's values.
    const QFont font = format.font().resolve(doc->defaultFont());
    if (name == QLatin1String("SelBold"))
        return classicBool(font.bold());
    if (name == QLatin1String("SelItalic"))
        return classicBool(font.italic());
    if (name == QLatin1String("SelUnderline"))
        return classicBool(font.underline());
    if (name == QLatin1String("SelFontName"))
        return font.family();
    if (name == QLatin1String("SelFontSize"))
        return number(font.pointSizeF());
    if (name == QLatin1String("SelColor")) {
        const QBrush brush = format.foreground();
        // Text without its own foreground brush reads as black.
        return classicColour(brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color());
    }
    // SelAlignment
    const Qt::Alignment align = at.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    // Right is tested first: 1 for right, 2 for centred, 0 for left and for justified.
    return number(align & Qt::AlignRight ? 1 : align & Qt::AlignHCenter ? 2 : 0);
}

/// The text of panel n (from 1) of a status bar: its n-th label, in the order the panels were added.
Reading statusPanel(QWidget* w, int n)
{
    auto* bar = qobject_cast<QStatusBar*>(w);
    if (!bar)
        return std::nullopt;
    // Only direct label children count, in child order, so labels nested in other widgets are not
    // panels; an n outside 1..count reads an empty string.
    const auto panels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return n >= 1 && n <= panels.size() ? panels[n - 1]->text() : QString();
}

/// A tab control's selected tab, from 0.
Reading selectedTab(QWidget* w)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
        return QString::number(tabs->currentIndex());
    return std::nullopt;
}

/// The property's value as the classic property reads, nullopt when w has no such property.
Reading readProperty(QWidget* w, bool isForm, const QString& name)
{
    static const QRegularExpression listN(QStringLiteral("^List\\((\\d+)\\)$"));
    static const QRegularExpression panelN(QStringLiteral("^Panel\\((\\d+)\\)$"));
    using Reader = std::function<Reading(QWidget*, bool)>;
    // Built once on the first call; every reader gets the widget and whether it is a form.
    static const std::map<QString, Reader> readers{
        {QStringLiteral("Caption"), caption},
        {QStringLiteral("Text"), [](QWidget* c, bool) { return text(c); }},
        {QStringLiteral("Enabled"),
            [](QWidget* c, bool f) {
                // A control's Enabled is its own setting: it stays "True" inside a disabled
                // container, while a form reports its effective state.
                return classicBool(f ? c->isEnabled() : !c->testAttribute(Qt::WA_ForceDisabled));
            }},
        {QStringLiteral("Visible"),
            [](QWidget* c, bool f) { return classicBool(f ? c->isVisible() : !c->isHidden()); }},
        {QStringLiteral("Value"), [](QWidget* c, bool) { return value(c); }},
        {QStringLiteral("ListCount"), [](QWidget* c, bool) { return listCount(c); }},
        {QStringLiteral("ListIndex"), [](QWidget* c, bool) { return listIndex(c); }},
        {QStringLiteral("BackColor"), [](QWidget* c, bool) { return backColor(c); }},
        {QStringLiteral("FontBold"), [](QWidget* c, bool) { return classicBool(c->font().bold()); }},
        {QStringLiteral("FontSize"), [](QWidget* c, bool) { return number(c->font().pointSizeF()); }},
        {QStringLiteral("FontName"), [](QWidget* c, bool) { return c->font().family(); }},
        {QStringLiteral("ToolTipText"), [](QWidget* c, bool) { return c->toolTip(); }},
        {QStringLiteral("Tab"), [](QWidget* c, bool) { return selectedTab(c); }},
    };
    if (const auto it = readers.find(name); it != readers.end())
        return it->second(w, isForm);
    // The anchored pattern takes only a decimal index in parentheses, so "List(2)" reads the third
    // item and "List( 2)" is no property.
    if (const auto m = listN.match(name); m.hasMatch())
        return listItem(w, m.captured(1).toInt());
    if (const auto m = panelN.match(name); m.hasMatch())
        return statusPanel(w, m.captured(1).toInt());
    if (name == QLatin1String("Left") || name == QLatin1String("Top") || name == QLatin1String("Width")
        || name == QLatin1String("Height"))
        return geometry(w, isForm, name);
    // Forms have no text selection, so selection names on a form read as missing.
    if (isForm)
        return std::nullopt;
    if (name == QLatin1String("SelStart") || name == QLatin1String("SelLength") || name == QLatin1String("SelText"))
        return selection(w, name);
    static const QStringList formats{QStringLiteral("SelBold"), QStringLiteral("SelItalic"),
        QStringLiteral("SelUnderline"), QStringLiteral("SelFontName"), QStringLiteral("SelFontSize"),
        QStringLiteral("SelColor"), QStringLiteral("SelAlignment")};
    if (formats.contains(name))
        return selectionFormat(w, name);
    return std::nullopt;
}

bool checkProp(ScenarioRunner& r, const Args& a)
{
    // Three arguments: the path, the property name and the expected value, which must be quoted.
    if (a.size() != 3 || !a[2].quoted)
        return r.fail(QStringLiteral("check prop FORM[.CONTROL[(INDEX)]] PROPERTY \"VALUE\""));
    const QString& path = a[0].text;
    QWidget* widget = nullptr;
    // A path without a dot names a form; one with a dot names a control.
    const bool isForm = !path.contains(u'.');
    if (!isForm) {
        widget = namedControl(r, path);
    } else if (!r.app()) {
        return r.fail(QStringLiteral("Sayo is not running"));
    } else if (!(widget = r.app()->findForm(path))) {
        return r.fail(QStringLiteral("%1 is not loaded").arg(path));
    }
    // namedControl returned null; it records no second message here.
    if (!widget)
        return false;
    const Reading actual = readProperty(widget, isForm, a[1].text);
    if (!actual)
        return r.fail(QStringLiteral("%1 (a %2) has no property %3")
                          .arg(path, QString::fromLatin1(widget->metaObject()->className()), a[1].text));
    // The comparison is exact and case-sensitive, so "true" does not match "True".
    if (*actual == a[2].text)
        return true;
    return r.fail(QStringLiteral("%1 is %2").arg(a[1].text, Trace::quote(*actual)));
}

} // namespace

void addPropertyCheck(ScenarioRunner& r)
{
    // The lambda keeps a reference to the runner it is registered on, so it is only valid while
    // that runner lives.
    r.addCheck(QStringLiteral("prop"), [&r](const Args& a) { return checkProp(r, a); });
}

} // namespace sayo
