/*
 * Shows every rule of the main controller's command grammar as a one-column tree of categories and
 * commands, and runs a command when its node is double-clicked. RefreshWindow walks the grammar's
 * rules in order: a rule that categoryOf recognises opens a category node and becomes
 * CurrentCategory, and each later rule goes under it through addNode. addNode keeps m_byKey for
 * lookup and m_nodes in insertion order, and that order numbers the expanded state that onLoad
 * reads and onUnload writes in the COMMANDS section. Because of this, onLoad must rebuild the tree
 * before it restores any node. Size is saved on every resize, and position when the window
 * unloads.
 */
#include "frmCommands.h"

#include "core/App.h"
#include "core/Form1.h"

#include <QPointer>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sayo {

namespace {

// The designed size in twips.
constexpr int DesignedWidth = 2310;
// At construction the window is sized to this design divided by TwipsPerPixel; onLoad then
// replaces either dimension with the saved one when it is non-zero.
constexpr int DesignedHeight = 4695;

// Section whose keys "1", "2", ... hold the expanded state of node 1, 2, ... by its position in
// m_nodes, not by its name.
const char* const CommandsSection = "COMMANDS";

/// The category node that a marker rule (its name with blanks) starts, or
/// an empty string when the rule is a command.
QString categoryOf(const QString& name)
{
    // Two category rules get a different node text, for example "Web Browser" gives "Web Browser
    // commands".
    if (name == QLatin1String("Sayo"))
        return QStringLiteral("Sayo Voice Commands");
    if (name == QLatin1String("Web Browser"))
        return QStringLiteral("Web Browser commands");
    // These six rules are category nodes whose text is their own name.
    static const char* const sameName[] = {
        "System Commands", "Windows Commands", "Menu Commands", "Internet Services", "Text Editing", "Voice Shortcuts"};
    for (const char* category : sameName) {
        if (name == QLatin1String(category))
            return name;
    }
    // An empty result tells RefreshWindow that the rule is a command and not a category.
    return QString();
}

} // namespace

frmCommands::frmCommands(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("What Can I Say?"));
    // The system's face colour of 3D objects, behind the tree's edges.
    QPalette pal = palette();
    // The Window role takes the Button colour, and auto-fill makes the widget actually paint it.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    trvCommands = new QTreeWidget(this);
    trvCommands->setObjectName(QStringLiteral("trvCommands"));
    trvCommands->setHeaderHidden(true);
    trvCommands->setColumnCount(1);
    // With sorting off the tree keeps the grammar's order, which the numbered expanded-state keys
    // depend on.
    trvCommands->setSortingEnabled(false);
    // The clicked item is dropped; the handler reads the tree's current item instead.
    connect(trvCommands, &QTreeWidget::itemDoubleClicked, this, [this] { trvCommands_DblClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(trvCommands);

    // Integer division, so any remainder twips are lost.
    resize(DesignedWidth / TwipsPerPixel, DesignedHeight / TwipsPerPixel);
}

frmCommands::~frmCommands() = default;

void frmCommands::onLoad()
{
    // This flag stays set until onUnload clears it.
    app().flags.CommandListShown = true;
    makeFloating();
    // A sizable tool window without minimize and maximize boxes.
    setWindowFlag(Qt::CustomizeWindowHint, true);
    setWindowFlag(Qt::WindowTitleHint, true);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);

    Settings& settings = app().settings;
    // The saved size is read into locals before any sizing below, because resizeEvent writes these
    // same keys.
    const int savedHeight = settings.integer(keys::CmdPosH);
    const int savedWidth = settings.integer(keys::CmdPosW);
    RefreshWindow();

    // n counts from 1 to match the keys. If the grammar changed between runs, a stored state
    // applies to whatever node now has that number. A missing key reads as false.
    for (size_t n = 1; n <= m_nodes.size(); ++n) {
        if (settings.boolean(QLatin1String(CommandsSection), QString::number(n), false))
            m_nodes[n - 1]->setExpanded(true);
    }

    // A zero means nothing was saved. With a saved width of 3000 and a height of 0, the call is
    // resizeTwips(3000, height() * TwipsPerPixel).
    if (savedHeight != 0 || savedWidth != 0)
        resizeTwips(savedWidth != 0 ? savedWidth : width() * TwipsPerPixel,
            savedHeight != 0 ? savedHeight : height() * TwipsPerPixel);

    const int screenWidth = app().windows().screenRect().width() * TwipsPerPixel;
    // By default the window's right frame edge sits on the screen's right edge: screen width minus
    // widthTwips().
    const int left = settings.integer(
        QLatin1String(keys::CmdPosLSection), QLatin1String(keys::CmdPosLKey), screenWidth - widthTwips());
    // restoreTwips moves the window back onto the screen when the saved place would leave it
    // partly off.
    restoreTwips(left, settings.integer(keys::CmdPosT));
}

void frmCommands::onUnload()
{
    Settings& settings = app().settings;
    // Every node is written, commands included, so the key numbers stay aligned with m_nodes on
    // the next load.
    for (size_t n = 1; n <= m_nodes.size(); ++n)
        settings.SaveSetting(
            QLatin1String(CommandsSection), QString::number(n), boolToSetting(m_nodes[n - 1]->isExpanded()));
    settings.SaveSetting(
        QLatin1String(keys::CmdPosLSection), QLatin1String(keys::CmdPosLKey), QString::number(leftTwips()));
    settings.save(keys::CmdPosT, topTwips());
    app().flags.CommandListShown = false;
}

void frmCommands::RefreshWindow()
{
    trvCommands->setSortingEnabled(false);
    // clear() deletes the items, so m_nodes and m_byKey must be emptied too or they would hold
    // dangling pointers.
    trvCommands->clear();
    m_nodes.clear();
    m_byKey.clear();
    CurrentCategory.clear();

    // With no main controller the tree stays empty.
    const Form1* main = app().form1();
    if (!main)
        return;
    // Each name is taken by value because it is changed in place on the next line.
    for (QString name : main->Grammar->rules()) {
        // Rule names use underscores; the double-click handler turns the blanks back into
        // underscores.
        name.replace(u'_', u' ');
        const QString category = categoryOf(name);
        if (!category.isEmpty()) {
            // If the category already exists, addNode does nothing, but CurrentCategory still
            // switches, so later commands join the existing node.
            addNode(nullptr, category);
            CurrentCategory = category;
        } else if (QTreeWidgetItem* parent = m_byKey.value(CurrentCategory)) {
            addNode(parent, name);
        } // a command before the first category has nowhere to go
    }
}

void frmCommands::addNode(QTreeWidgetItem* parent, const QString& key)
{
    // Categories and commands share one key space, so a command whose text equals an existing key
    // gets no node of its own.
    if (key.isEmpty() || m_byKey.contains(key))
        return;
    auto* item
        = parent ? new QTreeWidgetItem(parent, QStringList(key)) : new QTreeWidgetItem(trvCommands, QStringList(key));
    m_byKey.insert(key, item);
    m_nodes.push_back(item);
}

void frmCommands::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    // The inner size, in the same terms as the sizing at load.
    app().settings.save(keys::CmdPosH, height() * TwipsPerPixel);
    app().settings.save(keys::CmdPosW, width() * TwipsPerPixel);
}

void frmCommands::trvCommands_DblClick()
{
    // Whatever node is current is sent, category or command.
    const QTreeWidgetItem* selected = trvCommands->currentItem();
    if (!selected)
        return;
    // "Next Window" becomes the rule name "Next_Window".
    const QString rule = selected->text(0).replace(u' ', u'_');
    // Run it from the event loop: the command may hide or unload this window,
    // which must not happen inside the tree's own mouse handling.
    QPointer<Form1> main = app().form1();
    // The task captures only copies and the guarded pointer, never this, so it still works after
    // this window has been unloaded.
    app().clock().post([main, rule] {
        if (main)
            main->EmulateRec(rule);
    });
}

} // namespace sayo
