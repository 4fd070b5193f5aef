// The document player end to end: the real sayo program with the espeak-ng voice playing into the test desktop's
// null sink. Control+3 (xdotool) takes a 300-word mousepad document; Play is heard and the selected word advances;
// Record, answered in Qt's own save dialog by typing, writes the whole text to a 48 kHz 16-bit stereo WAV file.
#include "VoiceChecks.h"
#include "support/SinkRecorder.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

/// words words in sentences of ten, one paragraph per three sentences.
QString document(int words = 300)
{
    static const char* const pool[] = {"river", "morning", "lantern", "quiet", "garden", "silver", "window", "harbor",
        "meadow", "candle", "thunder", "orchard"};
    QString text;
    for (int i = 0; i < words; ++i) {
        text += QString::fromLatin1(pool[(i * 7) % 12]);
        text += (i % 10 == 9) ? (i % 30 == 29 ? QStringLiteral(".\n") : QStringLiteral(". ")) : QStringLiteral(" ");
    }
    return text.trimmed();
}

/// The CharPos values of the "player word" lines among lines.
std::vector<int> wordPositions(const QStringList& lines)
{
    static const QRegularExpression word(QStringLiteral("^player word (\\d+) (\\d+)$"));
    std::vector<int> positions;
    for (const QString& line : lines) {
        if (const auto m = word.match(line); m.hasMatch())
            positions.push_back(m.captured(1).toInt());
    }
    return positions;
}

class PlayerVoice : public testing::Test {
protected:
    void SetUp() override
    {
        const QString skip = desktopVoiceTestSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        session = std::make_unique<VoiceSession>();
    }

    void expectLine(const QString& line, int timeoutMs = 20000) { expectEventLine(*session, line, timeoutMs); }

    bool clickButton(const QString& caption)
    {
        return clickControl(*session, session->sayoPid(), AccessibleKind::Button, caption);
    }

    /// Opens text as a file in mousepad, starts Sayo and presses Control+3 over the editor: the player shows.
    void takeDocument(DesktopApp& editor, const QString& text)
    {
        const QString path = QDir(session->programFolder()).filePath(QStringLiteral("doc.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        QString error;
        const WindowId window = editor.start(QStringLiteral("mousepad"), {path}, &error);
        ASSERT_NE(window, 0u) << error.toStdString();
        ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editor.pid()) == text; }));
        ASSERT_TRUE(session->start(&error)) << error.toStdString();
        expectLine(QStringLiteral("hotkey register 3 2 51"));
        // A click into the page, as the user places the cursor there: the editor's text has the keyboard focus.
        const std::optional<QRect> page = accessible::rect(editor.pid(), AccessibleKind::EditorText);
        ASSERT_TRUE(page);
        ASSERT_TRUE(clickAt(page->center()));
        ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));
        // xdotool lets go of Ctrl before the 3, as many users do.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+3")}));
        const bool shown = session->expectLine(QStringLiteral("show frmSpeakFile"));
        ASSERT_TRUE(shown) << "editor selection \"" << accessible::selection(editor.pid()).value_or("?").toStdString()
                           << "\", Sayo's lines:\n"
                           << session->transcript().toStdString();
        EXPECT_EQ(accessible::text(editor.pid()), text) << "the editor keeps its text";
    }

    /// Clicks Rec and answers Qt's save dialog (the title's name selected) by typing path over the name.
    void recordTo(const QString& path)
    {
        ASSERT_TRUE(clickButton(QStringLiteral("Rec")));
        expectLine(QStringLiteral(
            "file-dialog save \"Save to a Wave File\" \"All Files (*.*)|*.*|Wave Files (*.wav)|*.wav\""));
        VoiceSession::waitFor([] { return false; }, 1500); // the dialog is mapped and has the focus
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        expectLine(QStringLiteral("voice output \"%1\"").arg(path));
    }

    std::unique_ptr<VoiceSession> session;
};

TEST_F(PlayerVoice, ControlThreeTakesTheDocumentPlaysItWithTheWordFollowingAndRecordsItWhole)
{
    DesktopApp editor;
    takeDocument(editor, document());
    if (HasFatalFailure())
        return;

    // Play: sound is heard and the selected word moves on through the document.
    SinkRecorder sink;
    ASSERT_TRUE(sink.start());
    const int before = session->lineCount();
    ASSERT_TRUE(clickButton(QStringLiteral("|>")));
    const auto positions = [&] { return wordPositions(session->linesFrom(before)); };
    EXPECT_TRUE(VoiceSession::waitFor([&] { return positions().size() >= 12; }, 30000))
        << session->transcript().toStdString();
    ASSERT_TRUE(clickButton(QStringLiteral("[]")));
    const double heard = SinkRecorder::soundSeconds(sink.stop());
    const std::vector<int> seen = positions();
    ASSERT_GE(seen.size(), 12u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 0);
    EXPECT_GT(seen.back(), 60) << "a dozen words on";
    EXPECT_GT(heard, 2.0) << "seconds of sound played";

    // Record: Qt's save dialog opens with the title's name selected; the path typed over it is written.
    const QString wav = QDir(session->programFolder()).filePath(QStringLiteral("doc.wav"));
    recordTo(wav);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(VoiceSession::waitFor([&] { return QFile::exists(wav); }, 120000))
        << session->transcript().toStdString();
    VoiceSession::waitFor([] { return false; }, 500);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")})); // "Recording is complete"
    expectLine(QStringLiteral("msgbox information \"Sayo\" \"Recording is complete\" -> OK"));

    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(44);
    ASSERT_EQ(head.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint16>(head.constData() + 22), 2);
    EXPECT_EQ(qFromLittleEndian<quint32>(head.constData() + 24), 48000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(head.constData() + 34), 16);
    // 300 words at espeak-ng's normal pace (about 175 a minute) take well over a minute.
    const double seconds = double(f.size() - 44) / (48000 * 4);
    EXPECT_GT(seconds, 60.0) << "the whole document";
    EXPECT_LT(seconds, 240.0);
}

TEST_F(PlayerVoice, CancelWhileRecordingLeavesNoFileAndTheVoiceOnTheSpeakers)
{
    DesktopApp editor;
    takeDocument(editor, document(3000)); // about twenty minutes of speech: still being written when Cancel comes
    if (HasFatalFailure())
        return;
    const QString wav = QDir(session->programFolder()).filePath(QStringLiteral("long.wav"));
    recordTo(wav);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(clickButton(QStringLiteral("Cancel")));
    expectLine(QStringLiteral("speak 2 \"\""));
    expectLine(QStringLiteral("voice output default"));
    expectLine(QStringLiteral("announcer on"));
    const QStringList left
        = QDir(session->programFolder()).entryList({QStringLiteral("long*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_FALSE(session->transcript().contains(QStringLiteral("Recording is complete")));

    // The voice speaks aloud again.
    SinkRecorder sink;
    ASSERT_TRUE(sink.start());
    ASSERT_TRUE(clickButton(QStringLiteral("|>")));
    VoiceSession::waitFor([] { return false; }, 3000);
    ASSERT_TRUE(clickButton(QStringLiteral("[]")));
    EXPECT_GT(SinkRecorder::soundSeconds(sink.stop()), 1.0);
}

} // namespace
