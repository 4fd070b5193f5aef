#include "platform/x11/AtspiDialogs.h"
#include "platform/x11/X11Desktop.h"
#include "support/QtTestApp.h"
#include "support/TestDesktopApps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

using sayo::AtspiDialogReader;

// Readable failure messages; internal linkage, found through QString's (global) namespace.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The test program re-runs itself in a helper mode named by SAYO_ATSPI_HELPER:
//   "messagebox": shows a Qt message box (SAYO_ATSPI_TITLE, _TEXT, _INFO, _DETAILS) until killed;
//   "query": asks for the active dialog of process SAYO_ATSPI_PID and exits 0 when there is none.
int runHelper(const QByteArray& mode)
{
    static int argc = 1;
    static char name[] = "atspi_helper";
    static char* argv[] = {name, nullptr};
    if (mode == "messagebox") {
        QApplication app(argc, argv);
        QMessageBox box(QMessageBox::Information, qEnvironmentVariable("SAYO_ATSPI_TITLE"),
            qEnvironmentVariable("SAYO_ATSPI_TEXT"), QMessageBox::Ok | QMessageBox::Cancel);
        box.setInformativeText(qEnvironmentVariable("SAYO_ATSPI_INFO"));
        box.setDetailedText(qEnvironmentVariable("SAYO_ATSPI_DETAILS")); // a read-only text, hidden until asked for
        box.show();
        return app.exec();
    }
    if (mode == "filedialog") {
        QApplication app(argc, argv);
        QFileDialog dialog(nullptr, qEnvironmentVariable("SAYO_ATSPI_TITLE"));
        dialog.setOption(QFileDialog::DontUseNativeDialog); // Qt's own dialog, as any Qt program without a theme
        dialog.show();
        return app.exec();
    }
    if (mode == "query") {
        QCoreApplication app(argc, argv);
        AtspiDialogReader reader;
        return reader.dialogTexts(qEnvironmentVariable("SAYO_ATSPI_PID").toLongLong(), QString()) ? 1 : 0;
    }
    return 2;
}

[[maybe_unused]] const bool helperMode = [] {
    const QByteArray mode = qgetenv("SAYO_ATSPI_HELPER");
    if (!mode.isEmpty())
        std::exit(runHelper(mode));
    return false;
}();

/// Lets the event loop run for a moment between two polls.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class AtspiDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sayo::testsupport::qtTestApp();
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the private test desktop (display, session bus, accessibility bus)";
    }

    void TearDown() override
    {
        for (auto& p : m_processes) {
            ::kill(static_cast<pid_t>(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
    }

    /// Starts a program of the test; it is killed when the test ends.
    qint64 start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        const bool started = p->waitForStarted(10000);
        const qint64 pid = started ? p->processId() : 0;
        m_processes.push_back(std::move(p));
        return pid;
    }

    qint64 startZenity(const QString& title, const QString& text)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GSETTINGS_BACKEND", "memory");
        env.remove("NO_AT_BRIDGE");
        return start("zenity", {"--question", "--title=" + title, "--text=" + text}, env);
    }

    qint64 startQtFileDialog(const QString& title)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SAYO_ATSPI_HELPER", "filedialog");
        env.insert("SAYO_ATSPI_TITLE", title);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return start(QCoreApplication::applicationFilePath(), {}, env);
    }

    qint64 startQtMessageBox(const QString& title, const QString& text, const QString& info, const QString& details)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SAYO_ATSPI_HELPER", "messagebox");
        env.insert("SAYO_ATSPI_TITLE", title);
        env.insert("SAYO_ATSPI_TEXT", text);
        env.insert("SAYO_ATSPI_INFO", info);
        env.insert("SAYO_ATSPI_DETAILS", details);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return start(QCoreApplication::applicationFilePath(), {}, env);
    }

    /// mousepad with a fresh home (no session to restore), in English.
    qint64 startMousepad(const QTemporaryDir& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("GSETTINGS_BACKEND", "memory");
        env.insert("LANGUAGE", "C");
        env.insert("LC_ALL", "C.UTF-8");
        env.remove("NO_AT_BRIDGE");
        return start("mousepad", {}, env);
    }

    /// Runs xdotool and waits for it (bounded); true when it succeeded.
    static bool xdotool(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start("xdotool", args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    /// Polls until the reader gives expected (the dialog needs a moment to
    /// appear on the accessibility bus) or the time is up; the last answer.
    std::optional<QStringList> waitForTexts(qint64 pid, const QString& title, const QStringList& expected)
    {
        std::optional<QStringList> texts;
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            texts = m_reader.dialogTexts(pid, title);
            if (texts == expected)
                break;
            pause(50);
        }
        return texts;
    }

    AtspiDialogReader m_reader;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(AtspiDialogsTest, ReadsGtkDialogByTitleAndAsActiveDialog)
{
    const qint64 pid = startZenity("Sayo zenity", "Delete the file?");
    ASSERT_GT(pid, 0) << "zenity did not start";
    const QStringList expected{"Delete the file?"};

    EXPECT_EQ(waitForTexts(pid, "Sayo zenity", expected), expected);
    EXPECT_EQ(m_reader.dialogTexts(pid, QString()), expected);
}

TEST_F(AtspiDialogsTest, ReadsGtkAlertWhoseNameDiffersFromItsWindowTitle)
{
    // mousepad's "Save Changes" window is an alert named "Question": the
    // active alert of the process stands in for the title.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const qint64 pid = startMousepad(home);
    ASSERT_GT(pid, 0) << "mousepad did not start";
    // xdotool's search dies on a window that goes away while it looks (mousepad maps and drops one at start-up):
    // a few tries. Typing twice changes nothing for the test.
    bool typed = false;
    for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
        typed = xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "--name", "Mousepad",
            "windowactivate", "--sync", "type", "abc"});
        if (!typed)
            QThread::msleep(200);
    }
    ASSERT_TRUE(typed);
    ASSERT_TRUE(xdotool({"key", "ctrl+w"}));
    const QStringList expected{"Do you want to save the changes before closing?",
        "If you don't save the document, all the changes will be lost."};

    EXPECT_EQ(waitForTexts(pid, "Save Changes", expected), expected);
}

TEST_F(AtspiDialogsTest, ReadsQtMessageBoxShowingTextsInOrderWithoutIconOrButtons)
{
    const qint64 pid
        = startQtMessageBox("Sayo message", "The disk is full.", "Free some space and try again.", "Hidden details");
    ASSERT_GT(pid, 0) << "the message-box helper did not start";
    const QStringList expected{"The disk is full.", "Free some space and try again."};

    EXPECT_EQ(waitForTexts(pid, "Sayo message", expected), expected);
}

TEST_F(AtspiDialogsTest, GtkFileChoosersGiveNoTexts)
{
    // Folder and file names are no message: the announcer passes the desktop's Open and Save dialogs over.
    for (const QStringList& args : {QStringList{"--file-selection", "--title=Sayo open"},
             QStringList{"--file-selection", "--save", "--title=Sayo save"}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GSETTINGS_BACKEND", "memory");
        env.remove("NO_AT_BRIDGE");
        const qint64 pid = start("zenity", args, env);
        ASSERT_GT(pid, 0) << "zenity did not start";
        const QString title = args.last().section(u'=', 1);
        EXPECT_EQ(waitForTexts(pid, title, QStringList()), QStringList()) << title.toStdString();
    }
}

TEST_F(AtspiDialogsTest, QtFileDialogShowsItsFolderCaption)
{
    // Qt's own file dialog is a plain dialog on the bus; its "Look in:" label is what tells the announcer.
    const qint64 pid = startQtFileDialog("Sayo Qt open");
    ASSERT_GT(pid, 0) << "the file-dialog helper did not start";
    std::optional<QStringList> texts;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && !(texts && texts->contains("Look in:"))) {
        texts = m_reader.dialogTexts(pid, "Sayo Qt open");
        pause(50);
    }
    ASSERT_TRUE(texts);
    EXPECT_TRUE(texts->contains("Look in:")) << texts->join('|').toStdString();
}

TEST_F(AtspiDialogsTest, ReadsSayosOwnMessageBoxFromItsWidgets)
{
    // Sayo cannot answer the accessibility bus while it asks it: its own dialogs are read from their labels.
    if (!sayo::testsupport::insideTestDesktop())
        GTEST_SKIP() << "needs the private desktop: run through scripts/test-desktop";
    sayo::Trace trace;
    QString error;
    auto desktop = sayo::X11Desktop::connect(trace, &error);
    ASSERT_TRUE(desktop) << error.toStdString();
    QMessageBox box(QMessageBox::Warning, "Sayo own", "Empty the trash?", QMessageBox::Ok | QMessageBox::Cancel);
    box.setInformativeText("It <b>cannot</b> be undone.");
    box.show();
    const sayo::WindowId w = box.winId();
    const QStringList expected{"Empty the trash?", "It cannot be undone."};
    std::optional<QStringList> texts;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && texts != expected) {
        texts = desktop->dialogs->dialogTexts(w);
        pause(50);
    }
    EXPECT_EQ(texts, expected);
}

TEST_F(AtspiDialogsTest, ProcessWithoutDialogGivesNothing)
{
    // The caller's own process (it could not answer while it waits), a pid
    // that cannot exist, and invalid pids.
    EXPECT_EQ(m_reader.dialogTexts(QCoreApplication::applicationPid(), QString()), std::nullopt);
    EXPECT_EQ(m_reader.dialogTexts(0x7ffffffe, "Anything"), std::nullopt);
    EXPECT_EQ(m_reader.dialogTexts(0, QString()), std::nullopt);
    EXPECT_EQ(m_reader.dialogTexts(-1, QString()), std::nullopt);
}

TEST_F(AtspiDialogsTest, FrozenApplicationGivesNothingAndIsReadAgainWhenItRecovers)
{
    const qint64 pid = startZenity("Sayo frozen", "Still there?");
    ASSERT_GT(pid, 0) << "zenity did not start";
    const QStringList expected{"Still there?"};
    ASSERT_EQ(waitForTexts(pid, "Sayo frozen", expected), expected);

    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    EXPECT_EQ(m_reader.dialogTexts(pid, "Sayo frozen"), std::nullopt);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGCONT), 0);

    EXPECT_EQ(waitForTexts(pid, "Sayo frozen", expected), expected);
}

TEST_F(AtspiDialogsTest, WithoutAccessibilityBusGivesNothing)
{
    const qint64 pid = startZenity("Sayo unreachable", "Nobody can read this.");
    ASSERT_GT(pid, 0) << "zenity did not start";

    // A copy of the test program with no way to find any bus asks for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"})
        env.remove(name);
    env.insert("SAYO_ATSPI_HELPER", "query");
    env.insert("SAYO_ATSPI_PID", QString::number(pid));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess query;
    query.setProcessEnvironment(env);
    query.setProcessChannelMode(QProcess::ForwardedChannels);
    query.start(QCoreApplication::applicationFilePath(), {});
    const bool finished = query.waitForFinished(30000); // guards against a hang, not a speed test
    if (!finished)
        query.kill();
    ASSERT_TRUE(finished) << "the reader did not answer without a bus";
    EXPECT_EQ(query.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(query.exitCode(), 0) << "the reader found a dialog without any accessibility bus";
}

} // namespace
