// The tray icon's clicks and the pop-up menu.
#include "App.h"
#include "Form1.h"
#include "commands/frmCommands.h"
#include "platform/Clock.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace sayo {

namespace {
// The program's web pages.
const QString FeedbackPage = QStringLiteral("https://github.com/sayo-speech/sayo/issues/new");
const QString RecommendPage = QStringLiteral("https://github.com/sayo-speech/sayo#readme");
} // namespace

void Form1::buildTrayMenu()
{
    m_mApps = new QMenu(this);
    m_mApps->setObjectName(QStringLiteral("mApps"));
    auto item = [this](const char* name, const QString& caption, auto onClick) {
        QAction* action = m_mApps->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, onClick] {
            try {
                onClick();
            } catch (...) {
            }
        });
        return action;
    };
    auto separator = [this](const char* name) { m_mApps->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    // The voice console and the help window do not exist yet: their items wait, disabled.
    item("mVMC", QStringLiteral("Sayo Voice Console"), [] {})->setEnabled(false);
    item("mWhatCanISay", QStringLiteral("What Can I Say?"), [this] { app().form<frmCommands>().show(); });
    separator("mSp");
    item("mFeedback", QStringLiteral("Send Feedback"), [this] { Execute(FeedbackPage); });
    // Opening a page with the program's folder as working folder is exactly what Execute does.
    item("mRecommend", QStringLiteral("Tell My Friends"), [this] { Execute(RecommendPage); });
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
