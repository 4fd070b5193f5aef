// Scenario verbs and checks that work Sayo's own windows: opening them,
// the command tree, resizing and closing, and their texts.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "commands/frmAlternates.h"
#include "commands/frmCommands.h"
#include "core/App.h"
#include "dictation/frmFreeDic.h"
#include "dictation/frmHypothesis.h"
#include "platform/Trace.h"
#include "speech_out/frmIntro.h"
#include "speech_out/frmSpeakFile.h"
#include "speech_out/frmSpeakType.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <map>
#include <optional>

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;

/// The windows that `open FORM` can load, by name.
const std::map<QString, std::function<Form&(App&)>>& formLoaders()
{
    // The map is built once, keyed by each window class's FormName. Each entry gets the window
    // through App::form<T>, and openForm then shows it.
    static const std::map<QString, std::function<Form&(App&)>> loaders{
        {QString::fromLatin1(frmCommands::FormName), [](App& a) -> Form& { return a.form<frmCommands>(); }},
        {QString::fromLatin1(frmAlternates::FormName), [](App& a) -> Form& { return a.form<frmAlternates>(); }},
        {QString::fromLatin1(frmFreeDic::FormName), [](App& a) -> Form& { return a.form<frmFreeDic>(); }},
        {QString::fromLatin1(frmHypothesis::FormName), [](App& a) -> Form& { return a.form<frmHypothesis>(); }},
        {QString::fromLatin1(frmSpeakFile::FormName), [](App& a) -> Form& { return a.form<frmSpeakFile>(); }},
        {QString::fromLatin1(frmIntro::FormName), [](App& a) -> Form& { return a.form<frmIntro>(); }},
        {QString::fromLatin1(frmSpeakType::FormName), [](App& a) -> Form& { return a.form<frmSpeakType>(); }},
    };
    return loaders;
}

/// Lets Qt deliver what the last action queued (resize and show events).
void deliverQtEvents()
{
    // This delivers only events already posted; it does not wait for new ones.
    QCoreApplication::sendPostedEvents();
}

/// A loaded window of Sayo's, or null after recording why not.
Form* loadedForm(ScenarioRunner& r, const QString& name)
{
    // Every failure path records a reason before returning null, so callers only need to return
    // false.
    if (!r.app()) {
        r.fail(QStringLiteral("Sayo is not running"));
        return nullptr;
    }
    Form* form = r.app()->findForm(name);
    if (!form)
        r.fail(QStringLiteral("%1 is not loaded").arg(name));
    return form;
}

/// The node of the command browser's tree with this text, or null after recording why not.
QTreeWidgetItem* treeNode(ScenarioRunner& r, const QString& text, QTreeWidget** treeOut)
{
    Form* form = loadedForm(r, QString::fromLatin1(frmCommands::FormName));
    // The tree is found by the object name "trvCommands" anywhere among the window's children.
    auto* tree = form ? form->findChild<QTreeWidget*>(QStringLiteral("trvCommands")) : nullptr;
    if (!tree)
        return nullptr;
    // Matching is exact and recursive over column 0. When several nodes share the text, the first
    // in the returned list is used.
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty()) {
        r.fail(QStringLiteral("no node %1").arg(text));
        return nullptr;
    }
    *treeOut = tree;
    return items.front();
}

bool openForm(ScenarioRunner& r, const Args& a)
{
    // A wrong argument count and an unknown window name both fall through to the same usage
    // message.
    const auto it = a.size() == 1 ? formLoaders().find(a[0].text) : formLoaders().end();
    if (it == formLoaders().end())
        return r.fail(QStringLiteral("open FORM (one of Sayo's windows that can be opened)"));
    // Opening requires a running app whose main form exists.
    if (!r.app() || !r.app()->form1())
        return r.fail(QStringLiteral("Sayo is not running"));
    it->second(*r.app()).show();
    deliverQtEvents();
    return true;
}

bool treeDoubleClick(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("tree-doubleclick \"TEXT\""));
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* item = treeNode(r, a[0].text, &tree);
    if (!item)
        return false;
    // The loop walks every ancestor up to the root. A collapsed ancestor means the user could not
    // reach the node, so the double-click fails.
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        if (!p->isExpanded())
            return r.fail(QStringLiteral("node %1 is inside a closed category").arg(a[0].text));
    }
    // What a double-click does: select the node, toggle a category, report the double-click.
    tree->setCurrentItem(item);
    // A category is toggled only if it has children and the tree expands on double-click. The
    // signal is then emitted for column 0, so the connected handlers run as for a real
    // double-click.
    if (item->childCount() > 0 && tree->expandsOnDoubleClick())
        item->setExpanded(!item->isExpanded());
    emit tree->itemDoubleClicked(item, 0);
    deliverQtEvents();
    return true;
}

bool treeExpand(ScenarioRunner& r, const Args& a, bool expand)
{
    if (a.size() != 1)
        return r.fail(expand ? QStringLiteral("tree-expand \"TEXT\"") : QStringLiteral("tree-collapse \"TEXT\""));
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* item = treeNode(r, a[0].text, &tree);
    if (!item)
        return false;
    // Unlike a double-click, expanding or collapsing does not require the node's ancestors to be
    // open.
    item->setExpanded(expand);
    return true;
}

bool resizeForm(ScenarioRunner& r, const Args& a)
{
    const auto width = a.size() == 3 ? scenario::number(a[1]) : std::nullopt;
    const auto height = a.size() == 3 ? scenario::number(a[2]) : std::nullopt;
    // Sizes are given in twips and must not be negative.
    if (!width || !height || *width < 0 || *height < 0)
        return r.fail(QStringLiteral("resize FORM WIDTH HEIGHT (twips)"));
    Form* form = loadedForm(r, a[0].text);
    if (!form)
        return false;
    // The user drags the border: no `size` line, which marks sizing by the program.
    form->resize(*width / TwipsPerPixel, *height / TwipsPerPixel);
    deliverQtEvents();
    return true;
}

bool closeForm(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("close FORM"));
    Form* form = loadedForm(r, a[0].text);
    if (!form)
        return false;
    form->close(); // the close box: the window's close event decides
    // Any events queued by closing are delivered before the verb returns, whatever the close event
    // decided.
    deliverQtEvents();
    return true;
}

/// The tree as one text: a line per node in tree order, two blanks of indent
/// per level, " (open)" after an expanded node.
void outline(const QTreeWidgetItem* item, int depth, QStringList& lines)
{
    // For example, an expanded root "Files" with child "Open" gives the lines "Files (open)" and "
    // Open"; children follow their parent depth-first.
    QString line = QString(depth * 2, u' ') + item->text(0);
    if (item->isExpanded())
        line += QLatin1String(" (open)");
    lines << line;
    for (int i = 0; i < item->childCount(); ++i)
        outline(item->child(i), depth + 1, lines);
}

bool checkTree(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("check tree \"OUTLINE\""));
    Form* form = loadedForm(r, QString::fromLatin1(frmCommands::FormName));
    auto* tree = form ? form->findChild<QTreeWidget*>(QStringLiteral("trvCommands")) : nullptr;
    if (!tree)
        return false;
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        outline(tree->topLevelItem(i), 0, lines);
    // Lines are joined with newlines and compared exactly to the script's outline, indents
    // included.
    const QString actual = lines.join(u'\n');
    if (actual == a[0].text)
        return true;
    return r.fail(QStringLiteral("the tree is %1").arg(Trace::quote(actual)));
}

bool checkText(ScenarioRunner& r, const Args& a)
{
    // Splitting on every dot must give exactly two parts, so "FORM.NAME(2)" works but a name
    // holding a second dot is rejected.
    const QStringList parts = a.size() == 2 ? a[0].text.split(u'.') : QStringList();
    if (parts.size() != 2)
        return r.fail(QStringLiteral("check text FORM.CONTROL \"TEXT\""));
    Form* form = loadedForm(r, parts[0]);
    if (!form)
        return false;
    auto* control = form->findChild<QWidget*>(parts[1]);
    // The value is read through the widget's "text" property. It is invalid both when the control
    // is missing and when the control has no such property.
    const QVariant text = control ? control->property("text") : QVariant();
    if (!text.isValid())
        return r.fail(QStringLiteral("%1 has no control %2 with a text").arg(parts[0], parts[1]));
    if (text.toString() == a[1].text)
        return true;
    return r.fail(QStringLiteral("the text is %1").arg(Trace::quote(text.toString())));
}

} // namespace

QWidget* namedControl(ScenarioRunner& r, const QString& path)
{
    // The path is split at the first dot. An index 0 rejects an empty form name, -1 rejects a
    // missing dot, and a dot in the last position rejects an empty control name.
    const qsizetype dot = path.indexOf(u'.');
    if (dot <= 0 || dot + 1 >= path.size()) {
        r.fail(QStringLiteral("FORM.CONTROL or FORM.CONTROL(INDEX) expected, not %1").arg(path));
        return nullptr;
    }
    const QString formName = path.left(dot);
    // Everything after the dot, any "(INDEX)" included, is the control's object name; for example,
    // "frmX.txt(2)" looks for "txt(2)" in window "frmX".
    const QString controlName = path.mid(dot + 1);
    if (!r.app()) {
        r.fail(QStringLiteral("Sayo is not running"));
        return nullptr;
    }
    Form* form = r.app()->findForm(formName);
    if (!form) {
        r.fail(QStringLiteral("%1 is not loaded").arg(formName));
        return nullptr;
    }
    // findChild searches all descendants, so the control need not be a direct child of the window.
    auto* control = form->findChild<QWidget*>(controlName);
    if (!control)
        r.fail(QStringLiteral("%1 has no control %2").arg(formName, controlName));
    return control;
}

void addFormVerbs(ScenarioRunner& r)
{
    // Tree expand and collapse share one function, which the flag tells apart; all verbs capture
    // the runner by reference.
    r.addVerb(QStringLiteral("open"), [&r](const Args& a) { return openForm(r, a); });
    r.addVerb(QStringLiteral("tree-doubleclick"), [&r](const Args& a) { return treeDoubleClick(r, a); });
    r.addVerb(QStringLiteral("tree-expand"), [&r](const Args& a) { return treeExpand(r, a, true); });
    r.addVerb(QStringLiteral("tree-collapse"), [&r](const Args& a) { return treeExpand(r, a, false); });
    r.addVerb(QStringLiteral("resize"), [&r](const Args& a) { return resizeForm(r, a); });
    r.addVerb(QStringLiteral("close"), [&r](const Args& a) { return closeForm(r, a); });
    r.addCheck(QStringLiteral("tree"), [&r](const Args& a) { return checkTree(r, a); });
    r.addCheck(QStringLiteral("text"), [&r](const Args& a) { return checkText(r, a); });
}

} // namespace sayo
