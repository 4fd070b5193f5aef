// The tray icon's clicks and the pop-up menu.
#include "App.h"
#include "Form1.h"
#include "platform/Clock.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace sayo {

namespace {
// The README is installed beside the shipped data, and sits above the data folder in a source checkout.
QString shippedReadme(const QString& shippedDir)
{
    if (shippedDir.isEmpty())
        return {};
    for (const char* relative : {"README.md", "../README.md"}) {
        const QFileInfo candidate(QDir(shippedDir).filePath(QString::fromLatin1(relative)));
        if (candidate.isFile())
            return candidate.canonicalFilePath();
    }
    return {};
}
} // namespace

QString Form1::linkAddress(const TextKey& key) const
{
    const QString address = app().settings.text(key).trimmed();
    return address.isEmpty() ? shippedReadme(app().paths.shippedDataDir) : address;
}

void Form1::buildTrayMenu()
{
    m_mApps = new QMenu(this);
    m_mApps->setObjectName(QStringLiteral("mApps"));
    auto item = [this](const char* name, const QString& caption, auto onClick) {
        QAction* action = m_mApps->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, onClick);
        return action;
    };
    auto separator = [this](const char* name) { m_mApps->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    // The voice console and the help window do not exist yet: their items wait, disabled.
    item("mVMC", QStringLiteral("Sayo Voice Console"), [] {})->setEnabled(false);
    item("mWhatCanISay", QStringLiteral("What Can I Say?"), [this] { app().parts.showCommandList(app()); });
    separator("mSp");
    // Opening a page with the program's folder as working folder is exactly what Execute does.
    auto openLink = [this](const TextKey& key) {
        const QString address = linkAddress(key);
        if (!address.isEmpty())
            Execute(address);
    };
    item("mFeedback", QStringLiteral("Send Feedback"), [openLink] { openLink(keys::FeedbackLink); });
    item("mRecommend", QStringLiteral("Tell My Friends"), [openLink] { openLink(keys::RecommendLink); });
    separator("mspacer10");
    item("mHelp", QStringLiteral("Help"), [] {})->setEnabled(false);
    item("mPopExit", QStringLiteral("E&xit"), [this] {
        // Exit destroys this menu: leave the menu's own code first.
        QPointer<Form1> self(this);
        app().clock().post([self] {
            if (self)
                self->mnuExit_Click();
        });
    });
}

void Form1::onTrayActivated(Notifier::TrayActivation how)
{
    switch (how) {
    case Notifier::TrayActivation::Click: // left button up
        if (!m_tmrDClick->enabled())
            m_tmrDClick->setEnabled(true);
        break;
    case Notifier::TrayActivation::DoubleClick:
        TrayDoubleClicked = true;
        // With LoadComplete the voice console opens here; it arrives with the console.
        break;
    case Notifier::TrayActivation::RightClick: // right button up
        if (LoadComplete)
            popUpMenu();
        break;
    }
}

void Form1::tmrDClick_Timer()
{
    m_tmrDClick->setEnabled(false);
    if (!TrayDoubleClicked && LoadComplete)
        popUpMenu();
    TrayDoubleClicked = false;
}

void Form1::popUpMenu()
{
    const Point at = app().windows().cursorPosition();
    app().trace(QStringLiteral("menu-popup"));
    m_mApps->popup(QPoint(at.x, at.y));
}

bool Form1::runMenuItem(const QString& item)
{
    const QList<QAction*> actions = m_mApps->actions();
    for (QAction* action : actions) {
        if (action->objectName() != item)
            continue;
        if (action->isSeparator() || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    return false;
}

} // namespace sayo
