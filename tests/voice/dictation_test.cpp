// Dictation end to end: the real sayo program opened on its Dictation Tool, its speech engine listening to a FIFO
// microphone into which flite speaks, dictating into real editors. The editors' text, selection and Sayo's
// buttons are reached through the accessibility bus; clicks are real pointer events (xdotool).
#include "VoiceChecks.h"
#include "support/AccessibleProbe.h"
#include "support/SpokenAudio.h"
#include "support/TestDesktopApps.h"
#include "text/PhraseStore.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

const QString TitleMark = QStringLiteral("Sayo Dictation - ");
const QString UserClipboard = QStringLiteral("the user's own clipboard text");

/// The text the editor should hold after the phrases were delivered into an empty document: one blank between
/// phrases, none before one that starts with a mark that attaches to the previous word.
QString joinedPhrases(const std::vector<PhraseRecord>& records)
{
    QString text;
    for (const PhraseRecord& r : records) {
        const QString phrase = r.Phrase.trimmed();
        if (!text.isEmpty() && !phrase.isEmpty() && !QStringLiteral(".,;:!?)").contains(phrase.front()))
            text += u' ';
        text += phrase;
    }
    return text;
}

class DictationIntoEditor : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const QString skip = voiceTestSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        // Qt programs (featherpad, Sayo) show their widgets on the accessibility bus only when asked to at start.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        session = std::make_unique<VoiceSession>();
    }

    bool clickControl(qint64 pid, AccessibleKind kind, const QString& name)
    {
        return testsupport::clickControl(*session, pid, kind, name);
    }

    bool say(const QString& text) { return saySpoken(*session, text); }

    void expectLine(const QString& line, int timeoutMs = 20000) { expectEventLine(*session, line, timeoutMs); }

    QString title(WindowId window) { return windowTitle(*session, window); }

    /// The phrase store as Sayo left it, unescaped.
    std::vector<PhraseRecord> store()
    {
        QFile file(session->programFolder() + QStringLiteral("/alt.alt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        std::vector<PhraseRecord> records = ParseStoreText(QString::fromUtf8(file.readAll()), 1000);
        for (PhraseRecord& r : records) {
            for (QString* field : {&r.Phrase, &r.Alt1, &r.Alt2, &r.Alt3, &r.Alt4})
                *field = UnescapeFromStore(*field).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        }
        return records;
    }

    QString editorText() { return accessible::text(editorPid).value_or(QStringLiteral("<unreadable>")); }

    /// Speaks text and waits until the store holds one more phrase and the editor shows what the store says.
    bool dictate(const QString& text)
    {
        const std::size_t before = store().size();
        if (!say(text))
            return false;
        const bool delivered = VoiceSession::waitFor(
            [&] { return store().size() > before && editorText() == joinedPhrases(store()); }, 30000);
        EXPECT_TRUE(delivered) << "after \"" << text.toStdString() << "\" the editor holds \""
                               << editorText().toStdString() << "\", the store says \""
                               << joinedPhrases(store()).toStdString() << "\"\n"
                               << session->transcript().toStdString();
        return delivered;
    }

    QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    /// Starts the editor of this case and waits until its text is on the accessibility bus.
    void startEditor(DesktopApp& editor, WindowId* window)
    {
        QString error;
        *window = editor.start(QString::fromLatin1(GetParam()), {}, &error);
        ASSERT_NE(*window, 0u) << error.toStdString();
        editorPid = editor.pid();
        ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editorPid).has_value(); }))
            << "the editor's text is not on the accessibility bus";
    }

    /// Starts Sayo with its Dictation Tool, clicks Start, and clicks into the editor's page until the editor is in
    /// front: what is dictated from here on goes there. Returns Sayo's process id in *sayo.
    void startDictatingInto(WindowId window, qint64* sayo)
    {
        QString startError;
        ASSERT_TRUE(session->start(&startError, {QStringLiteral("--dictation-tool")})) << startError.toStdString();
        expectLine(QStringLiteral("show frmFreeDic"));
        *sayo = session->sayoPid();
        ASSERT_TRUE(clickControl(*sayo, AccessibleKind::Button, QStringLiteral("Start")));
        expectLine(QStringLiteral("status \"Sayo: Dictation Mode Is On\""));
        const std::optional<QRect> page = accessible::rect(editorPid, AccessibleKind::EditorText);
        ASSERT_TRUE(page);
        ASSERT_TRUE(clickAt(page->center()));
        ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));
    }

    std::unique_ptr<VoiceSession> session;
    qint64 editorPid = 0;
};

/// Each phrase starts with a capital where a sentence starts: at the document start and after a full stop.
void expectSentenceCapitals(const std::vector<PhraseRecord>& records)
{
    bool sentenceStart = true;
    for (const PhraseRecord& r : records) {
        const QString phrase = r.Phrase.trimmed();
        if (phrase.isEmpty())
            continue;
        if (sentenceStart && phrase.front().isLetter()) {
            EXPECT_TRUE(phrase.front().isUpper()) << phrase.toStdString();
        }
        sentenceStart = QStringLiteral(".!?").contains(phrase.back());
    }
}

TEST_P(DictationIntoEditor, PhrasesArriveLockedAndADoubleClickCorrectsOne)
{
    DesktopApp editor;
    WindowId window = 0;
    ASSERT_NO_FATAL_FAILURE(startEditor(editor, &window));
    QGuiApplication::clipboard()->setText(UserClipboard);
    const QString ownTitle = title(window);
    qint64 sayo = 0;
    ASSERT_NO_FATAL_FAILURE(startDictatingInto(window, &sayo));

    ASSERT_TRUE(dictate(QStringLiteral("hello world period")));
    EXPECT_TRUE(VoiceSession::waitFor([&] { return title(window).startsWith(TitleMark); }, 5000))
        << title(window).toStdString();
    // Keys of another program while the editor is in front are held back; the next phrase arrives after them.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("zzz")}));
    ASSERT_TRUE(dictate(QStringLiteral("this is a test")));

    std::vector<PhraseRecord> records = store();
    ASSERT_EQ(records.size(), 2u);
    const QString dictated = editorText();
    EXPECT_FALSE(dictated.contains(QStringLiteral("zzz"))) << dictated.toStdString();
    expectSentenceCapitals(records);
    if (records[0].Phrase == QStringLiteral("Hello world.") && records[1].Phrase.trimmed() == "This is a test") {
        EXPECT_EQ(dictated.toStdString(), "Hello world. This is a test");
    }
    EXPECT_TRUE(title(window).startsWith(TitleMark)) << title(window).toStdString();
    EXPECT_EQ(clipboardText().toStdString(), UserClipboard.toStdString());

    // A double-click on the second phrase's first word selects exactly that phrase and offers its alternates.
    const QString phrase = records[1].Phrase.trimmed();
    const qsizetype at = dictated.lastIndexOf(phrase);
    ASSERT_GE(at, 0);
    const std::optional<QRect> word = accessible::characterRect(editorPid, static_cast<int>(at) + 1);
    ASSERT_TRUE(word);
    ASSERT_TRUE(clickAt(word->center(), 2));
    expectLine(QStringLiteral("show frmDicAlternates"));
    EXPECT_EQ(accessible::selection(editorPid).value_or(QString()).toStdString(), phrase.toStdString());
    EXPECT_EQ(accessible::text(sayo).value_or(QString()).trimmed().toStdString(), phrase.toStdString());

    // Accepting another reading replaces that phrase and nothing else.
    const QString alternates[] = {records[1].Alt1, records[1].Alt2, records[1].Alt3, records[1].Alt4};
    int tab = 0;
    for (int i = 0; i < 4 && tab == 0; ++i) {
        if (!alternates[i].trimmed().isEmpty() && alternates[i].trimmed() != phrase)
            tab = i + 2;
    }
    ASSERT_NE(tab, 0) << "the recognizer offered no other reading of \"" << phrase.toStdString() << "\"";
    const QString reading = alternates[tab - 2].trimmed();
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Tab, QString::number(tab)));
    ASSERT_TRUE(
        VoiceSession::waitFor([&] { return accessible::text(sayo).value_or(QString()).trimmed() == reading; }, 10000));
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Accept")));
    expectLine(QStringLiteral("unload frmDicAlternates"));
    const QString before = dictated.left(at);
    EXPECT_TRUE(VoiceSession::waitFor([&] {
        const QString now = editorText();
        return now != dictated && now.startsWith(before);
    })) << editorText().toStdString();
    const QString replaced = editorText().mid(before.size());
    EXPECT_EQ(replaced.trimmed().toLower().toStdString(), reading.toLower().toStdString());
    records = store();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Phrase.trimmed().toLower().toStdString(), reading.toLower().toStdString());

    // Stop: the title is the editor's own again (which now says the document changed) and the user's clipboard
    // text is there.
    const QString marked = title(window);
    EXPECT_TRUE(marked.startsWith(TitleMark)) << marked.toStdString();
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Stop")));
    EXPECT_TRUE(VoiceSession::waitFor([&] { return !title(window).contains(TitleMark); }, 10000))
        << title(window).toStdString();
    EXPECT_EQ(title(window).toStdString(), marked.mid(TitleMark.size()).toStdString());
    EXPECT_TRUE(title(window).contains(ownTitle)) << ownTitle.toStdString();
    EXPECT_EQ(clipboardText().toStdString(), UserClipboard.toStdString());
}

TEST_P(DictationIntoEditor, AcceptAfterTheEditorClosedStopsDictationAndSayoGoesOn)
{
    DesktopApp editor;
    WindowId window = 0;
    ASSERT_NO_FATAL_FAILURE(startEditor(editor, &window));
    qint64 sayo = 0;
    ASSERT_NO_FATAL_FAILURE(startDictatingInto(window, &sayo));
    ASSERT_TRUE(dictate(QStringLiteral("this is a test")));

    const std::vector<PhraseRecord> records = store();
    ASSERT_EQ(records.size(), 1u);
    const qsizetype at = editorText().lastIndexOf(records[0].Phrase.trimmed());
    ASSERT_GE(at, 0);
    const std::optional<QRect> word = accessible::characterRect(editorPid, static_cast<int>(at) + 1);
    ASSERT_TRUE(word);
    ASSERT_TRUE(clickAt(word->center(), 2));
    expectLine(QStringLiteral("show frmDicAlternates"));

    // The editor goes while the alternates window is open; Accept then stops the session, which unloads the window
    // whose button was clicked.
    editor.stop();
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Accept")));
    expectLine(QStringLiteral("unload frmDicAlternates"));

    // Sayo is still running and answers: Start works again.
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Start")));
    expectLine(QStringLiteral("status \"Sayo: Dictation Mode Is On\""));
    EXPECT_EQ(session->sayoPid(), sayo) << session->transcript().toStdString();
}

TEST_P(DictationIntoEditor, CorrectAsYouSpeakDeliversOnlyWhatIsAccepted)
{
    DesktopApp editor;
    WindowId window = 0;
    ASSERT_NO_FATAL_FAILURE(startEditor(editor, &window));
    QGuiApplication::clipboard()->setText(UserClipboard);
    ASSERT_TRUE(session->setting(QStringLiteral("STARTUP"), QStringLiteral("CAYS"), QStringLiteral("1")));
    // Where the user left the window last time: clear of the Dictation Tool, which sits at the top left.
    ASSERT_TRUE(session->setting(QStringLiteral("STARTUP"), QStringLiteral("DICPOSW"), QStringLiteral("6000")));
    qint64 sayo = 0;
    ASSERT_NO_FATAL_FAILURE(startDictatingInto(window, &sayo));
    const auto shown = [&] { return accessible::text(sayo).value_or(QString()).trimmed(); };

    // The first phrase waits in the Correct As You Speak window; the editor gets nothing yet.
    ASSERT_TRUE(say(QStringLiteral("hello world")));
    expectLine(QStringLiteral("show frmCorrAsUSpeak"));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return !shown().isEmpty(); }, 30000))
        << session->transcript().toStdString();
    const QString first = shown();
    EXPECT_EQ(editorText().trimmed().toStdString(), "");

    // With auto-accept on, the second phrase delivers the first as it stood and takes its place.
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::CheckBox, QStringLiteral("AutoAccept")));
    ASSERT_TRUE(say(QStringLiteral("this is a test")));
    ASSERT_TRUE(
        VoiceSession::waitFor([&] { return store().size() == 1 && shown() != first && !shown().isEmpty(); }, 30000))
        << session->transcript().toStdString();
    EXPECT_EQ(store()[0].Phrase.trimmed().toLower().toStdString(), first.toLower().toStdString());
    const QString second = shown();

    // Accept delivers the second; the editor holds exactly what was accepted and the user's clipboard is back.
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Accept")));
    ASSERT_TRUE(
        VoiceSession::waitFor([&] { return store().size() == 2 && editorText() == joinedPhrases(store()); }, 30000))
        << editorText().toStdString() << "\n"
        << session->transcript().toStdString();
    EXPECT_EQ(store()[1].Phrase.trimmed().toLower().toStdString(), second.toLower().toStdString());
    EXPECT_EQ(shown().toStdString(), "");
    EXPECT_EQ(clipboardText().toStdString(), UserClipboard.toStdString());

    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Stop")));
    expectLine(QStringLiteral("unload frmCorrAsUSpeak"));
}

INSTANTIATE_TEST_SUITE_P(Editors, DictationIntoEditor, testing::Values("mousepad", "featherpad"),
    [](const testing::TestParamInfo<const char*>& testInfo) { return std::string(testInfo.param); });

} // namespace
