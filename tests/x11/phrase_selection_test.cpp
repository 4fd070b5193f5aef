// The located selection held against real editors: mousepad (GTK) and featherpad (Qt), driven through the X11
// desktop. A dictation's text is typed into the editor and recorded as delivery records it; for every dictated
// word, a double-click's selection of it leads to a selection of exactly its phrase, selected again from the same
// counts at Accept time. The user's clipboard text survives all of it.

#include "dictation/PhraseKeys.h"
#include "dictation/PhraseRecorder.h"
#include "dictation/SendKeys.h"
#include "platform/linux/QtClock.h"
#include "platform/x11/X11Desktop.h"
#include "support/TestDesktopApps.h"
#include "text/DeliveryText.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace sayo {
namespace {

class PhraseSelection : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!testsupport::insideTestDesktop())
            GTEST_SKIP() << "needs the private desktop: run through scripts/test-desktop";
        const QString program = QString::fromLatin1(GetParam());
        if (QStandardPaths::findExecutable(program).isEmpty())
            GTEST_SKIP() << program.toStdString() << " is not installed";
        QString error;
        desktop = X11Desktop::connect(trace, &error);
        ASSERT_TRUE(desktop) << error.toStdString();
        window = editorApp.start(program, {}, &error);
        ASSERT_NE(window, 0u) << error.toStdString();
        ASSERT_TRUE(desktop->windows->setForeground(window));
        ctx = std::make_unique<PhraseKeyContext>(
            PhraseKeyContext{*desktop->keys, *desktop->clipboard, trace, clock, copyInProgress});
        recorder.startDictation();
    }

    void deliver(const QString& phrase)
    {
        delivery.CurPhrase = {phrase, {}, {}, {}, {}};
        const QString pasted = DecideEditorText(delivery, phrase);
        text += pasted;
        recorder.RecordDeliveredPhrase(pasted);
        FinishDelivery(delivery, pasted);
    }

    /// Types the dictation's text into the editor, replacing what it held.
    bool typeText() { return SendKeySequence(*desktop->keys, trace, "^a{DEL}" + testsupport::typedText(text)); }

    /// What a double-click on the word at pos leaves: the word selected, the caret at its end.
    void selectWordAt(int pos)
    {
        int end = pos;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        SendKeySequence(
            *desktop->keys, trace, QStringLiteral("^{HOME}") + CountedMove(pos, false) + CountedMove(end - pos, true));
    }

    /// The phrase that the click at the word starting at pos selects, and the same selection made again from the
    /// document's end; "" when the word is not found.
    QString locateAt(int pos, QString* reselected)
    {
        selectWordAt(pos);
        const CopiedEditorText copied = CopyFromClickedWord(*ctx);
        const QString tail = copied.tail();
        ClickedPhrasePosition p;
        if (!FindClickedToken(ghost.text(), tail, p.ClickedPhraseNo, p.ClickedWordNo))
            return QStringLiteral("<not found>");
        p.ClickedPhraseText = store.GetStoredPhrase(p.ClickedPhraseNo);
        MeasureClickedPhrase(p, tail);
        desktop->clipboard->setClipboardText(QStringLiteral("user text"));
        SelectLocatedPhrase(*ctx, p, copied);
        EXPECT_EQ(desktop->clipboard->clipboardText().toStdString(), "user text");
        const QString selected = CaretText(CopySelection(*ctx));
        SendKeySequence(*desktop->keys, trace, QStringLiteral("^{HOME}"));
        ReselectPhrase(*ctx, p);
        *reselected = CaretText(CopySelection(*ctx));
        EXPECT_EQ(p.StartShift, 0) << "the computed start was off";
        return selected;
    }

    /// Every word start of the dictated part selects exactly its phrase.
    void checkEveryWord(int dictatedFrom)
    {
        ASSERT_TRUE(typeText());
        for (int pos = 0; pos < text.size(); ++pos) {
            if (text[pos].isSpace() || (pos > 0 && !text[pos - 1].isSpace()))
                continue;
            QString again;
            const QString selected = locateAt(pos, &again);
            if (pos < dictatedFrom) {
                EXPECT_EQ(selected.toStdString(), "<not found>") << pos;
                continue;
            }
            int phraseNo = 0;
            int wordNo = 0;
            FindClickedToken(ghost.text(), text.mid(pos), phraseNo, wordNo);
            const QString phrase = CaretText(store.GetStoredPhrase(phraseNo));
            EXPECT_EQ(selected.toStdString(), phrase.toStdString()) << "word at " << pos;
            EXPECT_EQ(again.toStdString(), phrase.toStdString()) << "again, word at " << pos;
        }
        EXPECT_FALSE(copyInProgress);
    }

    Trace trace;
    QtClock clock;
    bool copyInProgress = false;
    std::unique_ptr<X11Desktop> desktop;
    testsupport::DesktopApp editorApp;
    WindowId window = 0;
    std::unique_ptr<PhraseKeyContext> ctx;

    QTemporaryDir dir;
    DeliveryState delivery;
    GhostDocument ghost;
    PhraseStore store{dir.path()};
    PhraseRecorder recorder{delivery, ghost, store};
    QString text;
};

TEST_P(PhraseSelection, EveryDictatedWordSelectsExactlyItsPhrase)
{
    text = QStringLiteral("Typed before");
    for (const char* p : {"\nhello world", "how are you.", "(", "this is", ".", "new\nline", "done"})
        deliver(QString::fromUtf8(p));
    checkEveryWord(13);
}

TEST_P(PhraseSelection, FirstPhraseAtTheDocumentStart)
{
    for (const char* p : {"hello world", "how are you"})
        deliver(QString::fromUtf8(p));
    checkEveryWord(0);
}

INSTANTIATE_TEST_SUITE_P(Editors, PhraseSelection, testing::Values("mousepad", "featherpad"),
    [](const testing::TestParamInfo<const char*>& testInfo) { return std::string(testInfo.param); });

} // namespace
} // namespace sayo
