// The document player end to end: the real sayo program with the espeak-ng voice playing into the test desktop's
// null sink. Control+3 (xdotool) takes a 300-word mousepad document; Play is heard and the selected word advances;
// Record, answered in Qt's own save dialog by typing, writes the whole text to a 48 kHz 16-bit stereo WAV file.
#include "VoiceChecks.h"
#include "support/SinkRecorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

/// 300 words in sentences of ten, one paragraph per three sentences.
QString document()
{
    static const char* const words[] = {"river", "morning", "lantern", "quiet", "garden", "silver", "window", "harbor",
        "meadow", "candle", "thunder", "orchard"};
    QString text;
    for (int i = 0; i < 300; ++i) {
        text += QString::fromLatin1(words[(i * 7) % 12]);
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

    std::unique_ptr<VoiceSession> session;
};

TEST_F(PlayerVoice, ControlThreeTakesTheDocumentPlaysItWithTheWordFollowingAndRecordsItWhole)
{
    const QString path = QDir(session->programFolder()).filePath(QStringLiteral("doc.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(document().toUtf8());
    }
    DesktopApp editor;
    QString error;
    const WindowId window = editor.start(QStringLiteral("mousepad"), {path}, &error);
    ASSERT_NE(window, 0u) << error.toStdString();
    ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editor.pid()) == document(); }));
    ASSERT_TRUE(session->start(&error)) << error.toStdString();
    expectLine(QStringLiteral("hotkey register 3 2 51"));
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+3")}));
    expectLine(QStringLiteral("show frmSpeakFile"));
    EXPECT_EQ(accessible::text(editor.pid()), document()) << "the editor keeps its text";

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
    ASSERT_TRUE(clickButton(QStringLiteral("Rec")));
    expectLine(
        QStringLiteral("file-dialog save \"Save to a Wave File\" \"All Files (*.*)|*.*|Wave Files (*.wav)|*.wav\""));
    VoiceSession::waitFor([] { return false; }, 1500); // the dialog is mapped and has the focus
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), wav}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    expectLine(QStringLiteral("voice output \"%1\"").arg(wav));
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

} // namespace
