/*
 * Exercises X11Clipboard as owner and reader of the CLIPBOARD selection on a live X server. It
 * checks the encoding served for each target, TARGETS, TIMESTAMP and MULTIPLE, the refusal of
 * requests older than ownership, incremental transfers, and when a read counts as a fetch. A raw
 * second X client (m_other) asks for conversions directly. Helper processes, whose modes
 * ClipboardHelper.Run carries out, act as ordinary Qt owners, readers, a clipboard history and a
 * clipboard manager, and report back one line at a time. Editor tests press keys in mousepad and
 * featherpad to paste Sayo's text and copy it back.
 */
#include "dictation/SavedClipboard.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SelectionReader.h"
#include "support/FakeClipboardManager.h"
#include "support/QtTestApp.h"
#include "support/TestDesktopApps.h" // runs Qt on the test desktop's X server

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

// Xlib comes last: its macros clash with Qt's names.
#include "x11/ClipboardClients.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace sayo;
using namespace sayo::clipboardtest;

namespace {

// Skips without an X display or when Qt does not run on xcb. m_other needs its own open display,
// since it plays the other program in every test.
class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !onXcb())
            GTEST_SKIP() << "needs an X display and Qt's xcb platform";
        QString error;
        m_x = X11Connection::open({}, &error);
        ASSERT_TRUE(m_x) << error.toStdString();
        m_clipboard = std::make_unique<X11Clipboard>(*m_x);
        ASSERT_NE(m_other.display(), nullptr);
    }
    // The clipboard was built on *m_x, so it goes before the connection.
    void TearDown() override
    {
        m_clipboard.reset();
        m_x.reset();
    }

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11Clipboard> m_clipboard;
    OtherClient m_other;
};

TEST_F(X11ClipboardTest, SetReadAndClear)
{
    // Accented, euro and a character outside the Basic Multilingual Plane plus a line break, so
    // the UTF-8 round trip covers two-, three- and four-byte sequences.
    const QString text = "caf\u00e9 \u20ac \U0001F600\nsecond line";
    ASSERT_TRUE(m_clipboard->setClipboardText(text));
    EXPECT_TRUE(m_clipboard->clipboardHasText());
    EXPECT_EQ(m_clipboard->clipboardText(), text);
    // Our own text comes straight from memory: asking ourselves through the server would count as a fetch.
    EXPECT_FALSE(m_clipboard->waitForClipboardFetch(0, 0));

    // Clearing gives up ownership: the other client then sees no owner of CLIPBOARD at all.
    EXPECT_TRUE(m_clipboard->clearClipboard());
    EXPECT_FALSE(m_clipboard->clipboardHasText());
    EXPECT_EQ(m_clipboard->clipboardText(), "");
    EXPECT_EQ(XGetSelectionOwner(m_other.display(), m_other.atom("CLIPBOARD")), static_cast<Window>(None));

    // An empty text counts as no text on the clipboard.
    ASSERT_TRUE(m_clipboard->setClipboardText(""));
    EXPECT_FALSE(m_clipboard->clipboardHasText());
}

// One conversion request and the reply it must get.
struct ServeCase {
    const char* name;
    const char* target;
    bool leaveOutProperty; // as old clients do: the target then names the property
    const char* type;      // nullptr: refused
    QByteArray bytes;
    // Whether serving this request must be reported as a fetch of the text.
    bool countsAsFetch;
};

TEST_F(X11ClipboardTest, ServesEachTargetInItsOwnEncoding)
{
    const QString text = "caf\u00e9 \u20ac\nline";
    const QByteArray utf8 = text.toUtf8();
    // STRING is Latin-1: é fits as byte 0xE9, but € does not and becomes '?'. TEXT is answered as
    // UTF8_STRING. The manager hint is served with its own type and the value secret, but it is no
    // fetch.
    const std::vector<ServeCase> cases{
        {"utf8", "UTF8_STRING", false, "UTF8_STRING", utf8, true},
        {"gtk plain text", "text/plain;charset=utf-8", false, "text/plain;charset=utf-8", utf8, true},
        {"latin1 with unrepresentable replaced", "STRING", false, "STRING", QByteArray("caf\xe9 ?\nline"), true},
        {"TEXT as utf8", "TEXT", false, "UTF8_STRING", utf8, true},
        {"no property given", "UTF8_STRING", true, "UTF8_STRING", utf8, true},
        {"a hint to clipboard managers to keep it out of their history", "x-kde-passwordManagerHint", false,
            "x-kde-passwordManagerHint", "secret", false},
        {"unknown target refused", "image/png", false, nullptr, {}, false},
    };
    for (const ServeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the text anew before each case starts a fresh fetch record, so each case's
        // countsAsFetch is checked on its own.
        ASSERT_TRUE(m_clipboard->setClipboardText(text));
        const Atom target = m_other.atom(c.target);
        const Atom property = c.leaveOutProperty ? None : m_other.atom("SAYO_TEST_PROPERTY");
        const auto reply = m_other.convert(target, property);
        ASSERT_TRUE(reply);
        if (!c.type) {
            EXPECT_EQ(reply->property, static_cast<Atom>(None));
        } else {
            // With no property given, the reply names the target as the property.
            EXPECT_EQ(reply->property, property == None ? target : property);
            EXPECT_EQ(reply->type, m_other.atom(c.type));
            EXPECT_EQ(reply->bytes, c.bytes);
        }
        EXPECT_EQ(m_clipboard->waitForClipboardFetch(0, 0), c.countsAsFetch);
        // Deleting the property leaves the requestor window clean for the next case.
        if (reply->property != None)
            XDeleteProperty(m_other.display(), m_other.window(), reply->property);
    }
}

TEST_F(X11ClipboardTest, AnswersTargetsAndTimestampAndRefusesRequestsOlderThanItsOwnership)
{
    ASSERT_TRUE(m_clipboard->setClipboardText("owned"));
    const Atom property = m_other.atom("SAYO_TEST_PROPERTY");

    // TARGETS comes back as a list of ATOMs, and each supported target must appear in it.
    const auto targets = m_other.convert(m_other.atom("TARGETS"), property);
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->type, XA_ATOM);
    for (const char* name : {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "text/plain;charset=utf-8", "STRING",
             "TEXT", "x-kde-passwordManagerHint"})
        EXPECT_NE(
            std::find(targets->longs.begin(), targets->longs.end(), long(m_other.atom(name))), targets->longs.end())
            << name;

    const auto stamp = m_other.convert(m_other.atom("TIMESTAMP"), property);
    ASSERT_TRUE(stamp);
    ASSERT_EQ(stamp->longs.size(), 1u);
    // The time Sayo became owner, as reported through TIMESTAMP; it must be a real time, not
    // CurrentTime.
    const Time owned = static_cast<Time>(stamp->longs[0]);
    EXPECT_NE(owned, static_cast<Time>(CurrentTime));
    EXPECT_FALSE(m_clipboard->waitForClipboardFetch(0, 0)) << "TARGETS and TIMESTAMP do not fetch the text";

    // A request stamped one tick before ownership is refused with property None. At exactly that
    // time it is served, and only the served text counts as a fetch.
    const auto early = m_other.convert(m_other.atom("UTF8_STRING"), property, owned - 1);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->property, static_cast<Atom>(None));
    const auto onTime = m_other.convert(m_other.atom("UTF8_STRING"), property, owned);
    ASSERT_TRUE(onTime);
    EXPECT_EQ(onTime->bytes, "owned");
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(0, 0));
}

TEST_F(X11ClipboardTest, FetchIsSeenOnlyWhenAnotherProgramReadsTheText)
{
    ASSERT_TRUE(m_clipboard->setClipboardText("nobody reads this"));
    // No program asks within 100 ms, so no fetch is reported.
    EXPECT_FALSE(m_clipboard->waitForClipboardFetch(0, 100));

    ASSERT_TRUE(m_clipboard->setClipboardText("read me"));
    // A helper in read mode prints the clipboard text it read; its request is the fetch awaited
    // next.
    Helper reader("read");
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(0, 10000));
    EXPECT_EQ(reader.line(), "read me");
    EXPECT_TRUE(reader.finish());

    // The fetch belongs to the text it served: a new text waits for a new one.
    ASSERT_TRUE(m_clipboard->setClipboardText("unread"));
    EXPECT_FALSE(m_clipboard->waitForClipboardFetch(0, 100));
}

TEST_F(X11ClipboardTest, AnswersMultipleTargetsInOneRequest)
{
    ASSERT_TRUE(m_clipboard->setClipboardText("many"));
    const Atom first = m_other.atom("SAYO_TEST_FIRST");
    const Atom pairs = m_other.atom("SAYO_TEST_PAIRS");
    // MULTIPLE lists (target, property) pairs: UTF8_STRING into SAYO_TEST_FIRST, and image/png
    // into SAYO_TEST_SECOND.
    const std::vector<long> asked{long(m_other.atom("UTF8_STRING")), long(first), long(m_other.atom("image/png")),
        long(m_other.atom("SAYO_TEST_SECOND"))};
    // The pairs are stored as ATOM_PAIR on the requestor window before asking. The sync makes sure
    // the server holds them when the owner reads them.
    XChangeProperty(m_other.display(), m_other.window(), pairs, m_other.atom("ATOM_PAIR"), 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(asked.data()), static_cast<int>(asked.size()));
    XSync(m_other.display(), False);
    const auto reply = m_other.convert(m_other.atom("MULTIPLE"), pairs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->property, pairs);
    // The pair it cannot answer gets None for its property.
    EXPECT_EQ(reply->longs, (std::vector<long>{asked[0], asked[1], asked[2], long(None)}));
    // The answered pair's property holds the text itself.
    EXPECT_EQ(m_other.read(first).bytes, "many");
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(0, 0));
}

// The user copied an image (from a program that offers nothing else); a phrase goes through the clipboard and is
// pasted; afterwards the image is offered again, byte for byte, even once the program that copied it has ended.
TEST_F(X11ClipboardTest, AnImageOnTheClipboardSurvivesAPaste)
{
    // The helper owns the clipboard with nothing but a PNG image, and says owned once it does.
    Helper owner("own-png");
    ASSERT_EQ(owner.line(), "owned");
    // Built before Sayo's text goes up, so it captures the image. Built in place inside an
    // optional, so reset below runs its destructor at a chosen moment.
    std::optional<SavedClipboard> saved(std::in_place, *m_clipboard);
    ASSERT_TRUE(m_clipboard->setClipboardText("dictated phrase"));
    Helper paster("read");
    EXPECT_EQ(paster.line(), "dictated phrase");
    EXPECT_TRUE(paster.finish());
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(0, 10000));
    saved.reset(); // the user's clipboard goes back
    // The owner quits only after the restore, so the image offered afterwards no longer comes from
    // the program that copied it.
    EXPECT_TRUE(owner.finish());

    const auto targets = m_other.convert(m_other.atom("TARGETS"), m_other.atom("SAYO_TEST_PROPERTY"));
    ASSERT_TRUE(targets);
    const auto offers = [&](const char* name) {
        return std::find(targets->longs.begin(), targets->longs.end(), long(m_other.atom(name)))
            != targets->longs.end();
    };
    EXPECT_TRUE(offers("image/png"));
    EXPECT_FALSE(offers("UTF8_STRING")) << "nothing the owner did not offer";
    Helper reader("read-mime:image/png");
    // The reader prints the size and hash of the bytes it got, which must equal those of the
    // original image.
    EXPECT_EQ(reader.line(30000), sizeAndHash(pngBytes()));
    EXPECT_TRUE(reader.finish());
}

TEST_F(X11ClipboardTest, AFormatOverTheSizeBoundIsLeftOutAndNamed)
{
    Helper owner("own-png");
    ASSERT_EQ(owner.line(), "owned");
    // An unmapped 1x1 window serves as the requestor the reader receives conversions on. It is
    // destroyed only after the reader's scope has ended.
    const Window window = XCreateSimpleWindow(m_x->display(), m_x->root(), 0, 0, 1, 1, 0, 0, 0);
    {
        X11SelectionReader reader(*m_x, window, m_x->atom("CLIPBOARD"));
        QByteArrayList dropped;
        // With a 100 KiB bound the image is left out and its target is named in dropped. With 1
        // MiB it comes whole, so the image lies between the two sizes.
        const ClipboardContent small = reader.readAll(100 * 1024, dropped);
        EXPECT_TRUE(small.isEmpty());
        EXPECT_EQ(dropped, QByteArrayList{"image/png"});

        dropped.clear();
        const ClipboardContent whole = reader.readAll(1024 * 1024, dropped);
        EXPECT_TRUE(dropped.isEmpty());
        ASSERT_EQ(whole.formats.size(), 1u);
        EXPECT_EQ(whole.formats[0].target, "image/png");
        EXPECT_TRUE(whole.formats[0].data == pngBytes());
    }
    XDestroyWindow(m_x->display(), window);
    EXPECT_TRUE(owner.finish());
}

TEST_F(X11ClipboardTest, HandsTheClipboardToTheClipboardManagerAtExit)
{
    const ClipboardContent content{
        {{"text/html", "text/html", 8, "<b>bold</b> words"}, {"UTF8_STRING", "UTF8_STRING", 8, "bold words"}}};
    // Restoring makes Sayo own both formats, and saving reads them back unchanged.
    ASSERT_TRUE(m_clipboard->restoreClipboard(content));
    EXPECT_EQ(m_clipboard->saveClipboard(), content);
    EXPECT_FALSE(m_clipboard->handOverAtExit()) << "no clipboard manager runs yet";

    Helper manager("manager");
    ASSERT_EQ(manager.line(), "ready");
    EXPECT_TRUE(m_clipboard->handOverAtExit());
    // The manager reports the targets it took over, in the content's order.
    EXPECT_EQ(manager.line(), "saved text/html UTF8_STRING");
    m_clipboard.reset(); // Sayo has ended
    // The html still comes from the manager after Sayo's clipboard is gone.
    Helper reader("read-mime:text/html");
    EXPECT_EQ(reader.line(), sizeAndHash("<b>bold</b> words"));
    EXPECT_TRUE(reader.finish());
    EXPECT_TRUE(manager.finish());
}

TEST_F(X11ClipboardTest, AnotherOwnersTextClearAndItsExit)
{
    ASSERT_TRUE(m_clipboard->setClipboardText("ours first"));
    {
        // Once the helper owns the clipboard, Sayo is only a reader: the text comes over the
        // server from its owner.
        Helper owner("own:theirs \u00e9");
        ASSERT_EQ(owner.line(), "owned");
        EXPECT_TRUE(m_clipboard->clipboardHasText());
        EXPECT_EQ(m_clipboard->clipboardText(), "theirs \u00e9");
        EXPECT_FALSE(m_clipboard->waitForClipboardFetch(0, 100)); // no longer ours to serve
        // Clearing takes the clipboard from its owner and leaves it empty.
        EXPECT_TRUE(m_clipboard->clearClipboard());
        EXPECT_FALSE(m_clipboard->clipboardHasText());
        EXPECT_TRUE(owner.finish());
    }
    {
        // The second owner ends without a clipboard manager to keep its text.
        Helper owner("own:theirs again");
        ASSERT_EQ(owner.line(), "owned");
        EXPECT_EQ(m_clipboard->clipboardText(), "theirs again");
        EXPECT_TRUE(owner.finish());
    }
    // Without a clipboard manager the text leaves with its owner.
    EXPECT_TRUE(testsupport::runEventsUntil([&] { return !m_clipboard->clipboardHasText(); }));
    EXPECT_EQ(m_clipboard->clipboardText(), "");
    ASSERT_TRUE(m_clipboard->setClipboardText("ours again"));
    EXPECT_EQ(m_clipboard->clipboardText(), "ours again");
}

// Builds text of at least 1,100,000 characters. Each line carries é and €, so the UTF-8 form is
// larger still and lies above the 1 MB beyond which the test expects chunks.
QString largeText()
{
    QString text;
    for (int i = 0; text.size() < 1100 * 1000; ++i)
        text += QString("line %1 caf\u00e9 \u20ac %2\n").arg(i).arg(QString(i % 40, QChar('x')));
    return text;
}

TEST_F(X11ClipboardTest, RequestorVanishingMidTransferIsDropped)
{
    ASSERT_TRUE(m_clipboard->setClipboardText(largeText()));
    const Atom property = m_other.atom("SAYO_TEST_PROPERTY");
    const auto reply = m_other.convert(m_other.atom("UTF8_STRING"), property);
    ASSERT_TRUE(reply);
    // The first reply is only the INCR announcement, not the text.
    ASSERT_EQ(reply->type, m_other.atom("INCR")) << "over 1 MB goes in chunks";

    // Take the first chunk, ask for the next one and vanish.
    XDeleteProperty(m_other.display(), m_other.window(), property);
    ASSERT_TRUE(m_other.waitForNewValue(property));
    XDeleteProperty(m_other.display(), m_other.window(), property);
    XDestroyWindow(m_other.display(), m_other.window());
    XSync(m_other.display(), False);

    // The abandoned transfer must neither count as a fetch nor stop later requests from being
    // served.
    EXPECT_FALSE(m_clipboard->waitForClipboardFetch(0, 300)) << "an abandoned transfer is no fetch";
    ASSERT_TRUE(m_clipboard->setClipboardText("still serving"));
    Helper reader("read");
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(0, 10000));
    EXPECT_EQ(reader.line(), "still serving");
    EXPECT_TRUE(reader.finish());
}

/// An editor with a home of its own (so no session of an earlier run comes back) that has the keyboard focus.
class Editor {
public:
    // Every home and XDG directory points to a fresh temporary directory, so no session or setting
    // of an earlier run is found. Mousepad gets --disable-server so that the window belongs to
    // this process, whose pid waitForFocus compares.
    explicit Editor(const QString& program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.insert(name, m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, program == "mousepad" ? QStringList{"--disable-server"} : QStringList{});
    }
    // Kills the editor and waits up to 5 s for it to end.
    ~Editor()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // True once, within 20 s, the window with the keyboard focus belongs to this editor's process,
    // as client sees it.
    bool waitForFocus(OtherClient& client)
    {
        return testsupport::runEventsUntil(
            [&] { return m_process.processId() != 0 && client.focusedPid() == m_process.processId(); }, 20000);
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

class EditorPasteTest : public X11ClipboardTest {
protected:
    /// Copies the editor's whole text and returns it once the editor owns the clipboard.
    QString copyAll(const QString& expected, int timeoutMs = 10000)
    {
        // A marker of ours first, so the text read back is the editor's own copy.
        EXPECT_TRUE(m_clipboard->setClipboardText("marker"));
        // Ctrl+A selects everything and Ctrl+C copies it, which makes the editor the owner.
        m_other.press({XK_Control_L, XK_a});
        m_other.press({XK_Control_L, XK_c});
        QString text;
        // Polls until Sayo reads expected or the timeout passes. It returns the last text read, so
        // a mismatch shows what came back instead.
        testsupport::runEventsUntil(
            [&] {
                text = m_clipboard->clipboardText();
                return text == expected;
            },
            timeoutMs);
        return text;
    }
};

// Four shapes in turn: plain, non-ASCII, a line break, and a run of i x's; for example, i = 7
// gives "[7 xxxxxxx]".
QString pasteText(int i)
{
    switch (i % 4) {
    case 0: return QString("[%1 plain]").arg(i);
    case 1: return QString("[%1 caf\u00e9 \u20ac]").arg(i);
    case 2: return QString("[%1 two\nlines]").arg(i);
    default: return QString("[%1 %2]").arg(i).arg(QString(i, QChar('x')));
    }
}

TEST_F(EditorPasteTest, HundredPastesIntoMousepadWithTheUsersTextRestoredAfterEach)
{
    Editor mousepad("mousepad");
    ASSERT_TRUE(mousepad.waitForFocus(m_other)) << "mousepad did not get the focus";

    const QString user = "the user's own text";
    ASSERT_TRUE(m_clipboard->setClipboardText(user));
    QString expected;
    // Each round saves the user's text, puts the phrase up, pastes it, and waits until the editor
    // has fetched it. Only then is the saved text restored, so the editor reads the phrase and not
    // the user's text.
    for (int i = 0; i < 100; ++i) {
        const QString saved = m_clipboard->clipboardText();
        ASSERT_EQ(saved, user) << "before paste " << i;
        ASSERT_TRUE(m_clipboard->setClipboardText(pasteText(i)));
        m_other.press({XK_Control_L, XK_v});
        ASSERT_TRUE(m_clipboard->waitForClipboardFetch(0, 5000)) << "paste " << i << " was not fetched";
        ASSERT_TRUE(m_clipboard->setClipboardText(saved));
        expected += pasteText(i);
    }
    EXPECT_EQ(m_clipboard->clipboardText(), user);
    // The editor holds all 100 phrases in order, so none was lost or pasted as the user's text.
    EXPECT_EQ(copyAll(expected).toStdString(), expected.toStdString());
}

// A clipboard history reads every new clipboard at once, long before the editor's paste: its read is no paste,
// and it is told to keep Sayo's text out of its history.
TEST_F(EditorPasteTest, AClipboardHistoryReadingTheTextIsNoPaste)
{
    Editor mousepad("mousepad");
    ASSERT_TRUE(mousepad.waitForFocus(m_other));
    // The focused window is the editor; later fetch checks are narrowed to it.
    const Window editor = m_other.focusedWindow();
    Helper history("history");
    ASSERT_EQ(history.line(), "ready");

    ASSERT_TRUE(m_clipboard->setClipboardText("dictated"));
    // The history helper reads at once and sees the hint value secret alongside the text.
    EXPECT_EQ(history.line(), "seen secret dictated");
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(0, 0)) << "another program did read it";
    // Naming a requestor window narrows the check, so the history's read does not count for the
    // editor.
    EXPECT_FALSE(m_clipboard->waitForClipboardFetch(editor, 500)) << "but the editor did not";
    m_other.press({XK_Control_L, XK_v});
    EXPECT_TRUE(m_clipboard->waitForClipboardFetch(editor, 5000));
    EXPECT_EQ(copyAll("dictated"), "dictated");
    EXPECT_TRUE(history.finish());
}

// Runs each test below once per editor named in INSTANTIATE_TEST_SUITE_P.
class EveryEditorPasteTest : public EditorPasteTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(EveryEditorPasteTest, TakesTheClipboardRightAfterTheEditorCopied)
{
    Editor editor(GetParam());
    ASSERT_TRUE(editor.waitForFocus(m_other));
    ASSERT_TRUE(m_clipboard->setClipboardText("start"));
    m_other.press({XK_Control_L, XK_v});
    ASSERT_TRUE(m_clipboard->waitForClipboardFetch(0, 5000));

    QString inEditor = "start";
    // Five rounds alternate the editor's copy with Sayo's paste; each paste replaces the text that
    // copyAll selected.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The editor now owns the clipboard with a timestamp newer than any event Sayo saw.
        ASSERT_EQ(copyAll(inEditor), inEditor);
        const QString ours = QString("sayo %1").arg(round);
        ASSERT_TRUE(m_clipboard->setClipboardText(ours));
        m_other.press({XK_Control_L, XK_v}); // replaces the selected text
        ASSERT_TRUE(m_clipboard->waitForClipboardFetch(0, 5000));
        inEditor = ours;
    }
    EXPECT_EQ(copyAll(inEditor), inEditor);
}

TEST_P(EveryEditorPasteTest, TextOverOneMegabyteGoesInAndComesBackWhole)
{
    Editor editor(GetParam());
    ASSERT_TRUE(editor.waitForFocus(m_other));
    const QString text = largeText();
    ASSERT_TRUE(m_clipboard->setClipboardText(text));
    m_other.press({XK_Control_L, XK_v});
    // The incremental transfer of over 1 MB gets 30 s to be fetched.
    ASSERT_TRUE(m_clipboard->waitForClipboardFetch(0, 30000)) << "the incremental transfer did not finish";
    const QString back = copyAll(text, 30000);
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text) << "the text read back differs";
}

INSTANTIATE_TEST_SUITE_P(Editors, EveryEditorPasteTest, ::testing::Values("mousepad", "featherpad"));

// Each reply line carries HelperMark in front so the parent can tell it from other output. It is
// flushed at once so the parent reads it while the helper still runs.
void say(const QByteArray& line)
{
    std::printf("%s%s\n", HelperMark, line.constData());
    std::fflush(stdout);
}

/// Not a test of its own: the other clipboard client that the tests above start.
TEST(ClipboardHelper, Run)
{
    // The mode comes from the environment; without it, this test is skipped in normal runs.
    const QString mode = qEnvironmentVariable(HelperVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "only runs as the helper of another clipboard test";
    ASSERT_TRUE(onXcb());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == "read") {
        say(clipboard->text().toUtf8());
    } else if (mode.startsWith("read-mime:")) {
        const QMimeData* data = clipboard->mimeData();
        // mid(10) strips the "read-mime:" prefix, leaving the MIME type. With no data, the size
        // and hash are those of empty bytes.
        say(sizeAndHash(data ? data->data(mode.mid(10)) : QByteArray()).toUtf8());
    } else if (mode == "history") {
        // Reports each new CLIPBOARD content with its password-manager hint and its text.
        QObject::connect(clipboard, &QClipboard::changed, [&](QClipboard::Mode which) {
            const QMimeData* data = clipboard->mimeData();
            if (which == QClipboard::Clipboard && data)
                say("seen " + data->data("x-kde-passwordManagerHint") + " " + data->text().toUtf8());
        });
        say("ready");
        testsupport::serveUntilInputCloses();
    } else if (mode == "manager") {
        ASSERT_TRUE(testsupport::runFakeClipboardManager(say));
    } else {
        // setMimeData hands this QMimeData to the clipboard, which takes ownership. mid(4) strips
        // the "own:" prefix to get the text.
        auto* data = new QMimeData;
        if (mode == "own-png")
            data->setData("image/png", pngBytes());
        else if (mode.startsWith("own:"))
            data->setText(mode.mid(4));
        else
            FAIL() << "unknown helper mode";
        clipboard->setMimeData(data);
        // The helper says owned only after it has become owner, so the parent can rely on that
        // line.
        ASSERT_TRUE(clipboard->ownsClipboard());
        say("owned");
        testsupport::serveUntilInputCloses();
    }
}

} // namespace
