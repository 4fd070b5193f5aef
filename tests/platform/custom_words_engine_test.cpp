// The user's own words through the engine's Add/Remove Word dialog: refused input, removal of a word commands use,
// saves that fail, and a made-up word heard in dictation and in a command as soon as it is added.
#include "platform/linux/QtClock.h"
#include "platform/pocketsphinx/EngineDialogs.h"
#include "platform/pocketsphinx/SphinxSpeechEngine.h"
#include "platform/pocketsphinx/UserLexicon.h"
#include "support/QtTestApp.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare equal.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Returns the first reason a speech tool is missing, or an empty string when all are installed.
// espeak-ng is checked because the dialog's pronunciation guess comes from it.
QString missingTools()
{
    if (QString missing = testsupport::missingSpeechTools(); !missing.isEmpty())
        return missing;
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        return QStringLiteral("espeak-ng is not installed");
    return {};
}

/// The Add/Remove Word dialog of an engine, worked through its own widgets.
struct WordsDialog {
    // words is set from dialog.get(). This works because dialog is declared first, and members are
    // initialized in declaration order. The static_cast assumes the "AddRemoveWord" type yields an
    // AddRemoveWordDialog.
    explicit WordsDialog(SphinxSpeechEngine& engine, const QString& word = {})
        : dialog(engine.createDialog(nullptr, QStringLiteral("Words"), QStringLiteral("AddRemoveWord"), word))
        , words(static_cast<AddRemoveWordDialog*>(dialog.get()))
    {
    }
    // Fills the widgets found by object name, then calls addWord, which returns whether the word
    // was accepted and saved.
    bool add(const QString& word, const QString& phones)
    {
        dialog->findChild<QLineEdit*>(QStringLiteral("word"))->setText(word);
        dialog->findChild<QLineEdit*>(QStringLiteral("phones"))->setText(phones);
        return words->addWord();
    }
    // Selects the row whose stored UserRole value equals the word, and then removes the selection;
    // if no row matches, this loop leaves the selection as it was.
    void remove(const QString& word)
    {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("words"));
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::UserRole).toString() == word)
                list->setCurrentRow(i);
        }
        words->removeSelected();
    }
    QString status() const { return dialog->findChild<QLabel*>(QStringLiteral("status"))->text(); }
    int listed() const { return dialog->findChild<QListWidget*>(QStringLiteral("words"))->count(); }

    std::unique_ptr<QDialog> dialog;
    AddRemoveWordDialog* words;
};

class CustomWords : public ::testing::Test {
protected:
    // qtTestApp runs before the check, so a skipped test still has the Qt application the dialogs
    // need; GTEST_SKIP here skips the test body.
    void SetUp() override
    {
        testsupport::qtTestApp();
        if (const QString missing = missingTools(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        // The engine keeps its lexicon as lexicon.txt in the folder passed as the last engine
        // option, which these tests set to dir.path().
        lexiconPath = dir.filePath(QStringLiteral("lexicon.txt"));
    }
    QTemporaryDir dir;
    QString lexiconPath;
    QtClock clock;
    Trace trace;
};

TEST_F(CustomWords, BadInputIsRefusedWithAReasonAndTheLexiconStaysAsItWas)
{
    // One tab-separated line of word and phones, which lets the tests check that the file is left
    // unchanged byte for byte.
    ASSERT_TRUE(writeFile(lexiconPath, "zorblat\tZ AO R B L AE T\n"));
    const QString silence = dir.filePath(QStringLiteral("silence.raw"));
    // 8000 zero samples of raw input, enough for the engine to be available.
    ASSERT_TRUE(testsupport::writeRaw(silence, std::vector<std::int16_t>(8000, 0)));
    SphinxSpeechEngine engine(clock, trace, {silence, false, {}, dir.path()});
    ASSERT_TRUE(engine.available()) << engine.reason().toStdString();

    // A 200-letter word offered by the caller: the dialog opens and says why it cannot guess.
    WordsDialog long200(engine, QString(200, u'z'));
    EXPECT_TRUE(long200.status().contains(QStringLiteral("at most 64"))) << long200.status().toStdString();

    WordsDialog dialog(engine);
    // Each entry breaks one rule, and the status line must contain the quoted reason.
    const struct {
        QString word;
        QString phones;
        const char* says;
    } refused[] = {
        {QString(200, u'z'), QStringLiteral("Z"), "at most 64 characters"},
        {QStringLiteral("r2d2"), QStringLiteral("AA R T UW"), "\"2\" is not allowed"},
        {QStringLiteral("hello!"), QStringLiteral("HH AH L OW"), "\"!\" is not allowed"},
        {QStringLiteral("blick"), QStringLiteral("B L IH1 K"), "\"IH\" instead of \"IH1\""},
        {QStringLiteral("blick"), QStringLiteral("B L QQ K"), "\"QQ\" is not a phone"},
        {QStringLiteral("blick"), QStringLiteral("AH ").repeated(80), "at most 64 phones"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(dialog.add(c.word, c.phones)) << c.word.toStdString();
        EXPECT_TRUE(dialog.status().contains(QString::fromUtf8(c.says)))
            << c.word.toStdString() << ": " << dialog.status().toStdString();
    }
    // After every refusal, the lexicon file is byte for byte the seeded line, and the list still
    // shows one word.
    EXPECT_EQ(readAll(lexiconPath), QByteArray("zorblat\tZ AO R B L AE T\n"));
    EXPECT_EQ(dialog.listed(), 1);

    // A save that cannot be written (the file size limit) leaves the file and the words in use as they were.
    {
        // Lowering RLIMIT_FSIZE to 16 bytes makes any save longer than that fail. Ignoring SIGXFSZ
        // makes that write return an error instead of the signal ending the process.
        struct rlimit old { };
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old;
        tiny.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        // The guard restores the limit and the handler when the block ends, including when an
        // ASSERT returns from it early.
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        });
        // The seeded line alone is 24 bytes, so the save cannot fit under the 16-byte limit.
        EXPECT_FALSE(dialog.add(QStringLiteral("quindle"), QStringLiteral("K W IH N D AH L")));
        EXPECT_TRUE(dialog.status().contains(QStringLiteral("lexicon.txt"))) << dialog.status().toStdString();
    }
    EXPECT_EQ(readAll(lexiconPath), QByteArray("zorblat\tZ AO R B L AE T\n"));
    EXPECT_EQ(dialog.listed(), 1);
    // Exactly one file matches lexicon.txt*, so the failed save left no extra file next to it.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("lexicon.txt*")}, QDir::Files).size(), 1);

    // Removing a word a loaded command says: removed from the lexicon, with a word on the commands.
    const QString grammar = dir.filePath(QStringLiteral("g.xml"));
    ASSERT_TRUE(writeFile(grammar, R"(<GRAMMAR><RULE NAME="Zorb" TOPLEVEL="ACTIVE">open the zorblat</RULE>
<RULE NAME="Other" TOPLEVEL="ACTIVE">close it</RULE></GRAMMAR>)"));
    auto context = engine.createSharedContext();
    ASSERT_TRUE(context->createGrammar(1)->loadCommandsFromFile(grammar, false).ok);
    dialog.remove(QStringLiteral("zorblat"));
    // The status names only the rule that says the removed word (Zorb), not the rule Other.
    EXPECT_EQ(dialog.status().toStdString(), "Removed \"zorblat\". Voice commands that say it (Zorb) still hear it.");
    // Removing the only word leaves an empty file, or none, and the readAll helper treats both the
    // same.
    EXPECT_EQ(readAll(lexiconPath), QByteArray());
    EXPECT_EQ(dialog.listed(), 0);
}

/// A FIFO microphone the test speaks into from a thread of its own, so the engine's results keep arriving.
class FifoMicrophone {
public:
    // ok records whether mkfifo succeeded; the test asserts on it before using the FIFO.
    explicit FifoMicrophone(const QString& path)
    {
        ok = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        m_path = path;
    }
    // Joins the writer before closing the descriptor, so the thread never writes to a closed
    // descriptor.
    ~FifoMicrophone()
    {
        join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    /// After the engine opened the FIFO for reading.
    bool openForWriting()
    {
        // O_CLOEXEC keeps the descriptor from being inherited by processes started later.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
        return m_fd >= 0;
    }
    // Waits for the previous writer first, so sentences never interleave. The samples are moved
    // into the thread, so the caller's vector need not outlive it.
    void speak(std::vector<std::int16_t> samples)
    {
        join();
        m_writer = std::thread([this, samples = std::move(samples)] {
            const char* data = reinterpret_cast<const char*>(samples.data());
            size_t left = samples.size() * 2;
            while (left > 0) {
                // Partial writes are continued from where they stopped; an error or zero return
                // ends the thread quietly.
                const ssize_t n = ::write(m_fd, data, left);
                if (n <= 0)
                    return;
                data += n;
                left -= size_t(n);
            }
        });
    }
    void join()
    {
        if (m_writer.joinable())
            m_writer.join();
    }
    bool ok = false;

private:
    QString m_path;
    int m_fd = -1;
    std::thread m_writer;
};

TEST_F(CustomWords, AWordAddedThroughTheDialogIsDictatedAndCommandedAtOnceAndGoesAtOnce)
{
    FifoMicrophone mic(dir.filePath(QStringLiteral("mic.fifo")));
    ASSERT_TRUE(mic.ok);
    SphinxSpeechEngine engine(clock, trace, {dir.filePath(QStringLiteral("mic.fifo")), false, {}, dir.path()});
    ASSERT_TRUE(engine.available()) << engine.reason().toStdString();
    // Opening for writing comes after the engine, which is already reading the FIFO, so this open
    // does not block.
    ASSERT_TRUE(mic.openForWriting());

    auto context = engine.createSharedContext();
    std::vector<RecoResult> heard;
    std::vector<bool> accepted;
    // Builds a callback that records each result and whether it came through the accepted slot
    // (true) or the second slot (false).
    const auto take = [&](bool ok) {
        // ok is captured by value because the outer lambda's parameter no longer exists once take
        // returns.
        return [&, ok](const RecoResult& r) {
            heard.push_back(r);
            accepted.push_back(ok);
        };
    };
    // The first slot takes accepted results and the second takes the rest; the remaining events
    // are left empty.
    context->setEvents({take(true), take(false), {}, {}, {}});
    RecoGrammar* dictation = context->createGrammar(1);
    ASSERT_TRUE(dictation->dictationLoad());
    ASSERT_TRUE(dictation->dictationSetState(1));
    // Pumps the Qt event loop for up to 60 s, because results arrive as events; returns whether
    // count results were heard.
    const auto waitForResult = [&](size_t count) {
        const QDeadlineTimer deadline(60000);
        while (heard.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return heard.size() >= count;
    };
    const std::vector<std::int16_t> sentence
        = testsupport::fliteRecording({QStringLiteral("please send the zorblat today")});
    ASSERT_FALSE(sentence.empty());

    mic.speak(sentence);
    ASSERT_TRUE(waitForResult(1));
    // Before the word is added, dictation cannot produce it.
    EXPECT_FALSE(heard[0].text.toLower().contains(QStringLiteral("zorblat"))) << heard[0].text.toStdString();

    // Added with the dialog's own guess, while the engine listens: the next sentence has it.
    {
        // The dialog is opened with the word, so its phones field already holds the guess, which
        // add passes back unchanged. The block destroys the dialog before the next sentence.
        WordsDialog dialog(engine, QStringLiteral("zorblat"));
        ASSERT_TRUE(dialog.add(QStringLiteral("zorblat"), dialog.dialog->findChild<QLineEdit*>("phones")->text()))
            << dialog.status().toStdString();
    }
    mic.speak(sentence);
    ASSERT_TRUE(waitForResult(2));
    EXPECT_TRUE(heard[1].text.toLower().contains(QStringLiteral("zorblat"))) << heard[1].text.toStdString();

    // The same word in a command rule.
    ASSERT_TRUE(dictation->dictationSetState(0));
    const QString grammar = dir.filePath(QStringLiteral("g.xml"));
    ASSERT_TRUE(writeFile(grammar, R"(<GRAMMAR><RULE NAME="Zorb" TOPLEVEL="ACTIVE">open the zorblat</RULE>
<RULE NAME="Mail" TOPLEVEL="ACTIVE">read my mail</RULE><RULE NAME="Close" TOPLEVEL="ACTIVE">close the window</RULE>
</GRAMMAR>)"));
    ASSERT_TRUE(context->createGrammar(2)->loadCommandsFromFile(grammar, false).ok);
    mic.speak(testsupport::fliteRecording({QStringLiteral("open the zorblat")}));
    ASSERT_TRUE(waitForResult(3));
    EXPECT_EQ(heard[2].ruleName.toStdString(), "Zorb") << heard[2].text.toStdString();
    // The command must come through the accepted slot; on failure, the confidence is printed.
    EXPECT_TRUE(accepted[2]) << "confidence " << heard[2].confidence;

    // Removed with the dialog: dictation no longer hears it, at once.
    ASSERT_TRUE(context->createGrammar(2)->setRuleIdState(0, 0));
    {
        WordsDialog dialog(engine);
        dialog.remove(QStringLiteral("zorblat"));
        EXPECT_EQ(dialog.listed(), 0) << dialog.status().toStdString();
    }
    // Dictation is back on with the word removed, so the same sentence must come out without it.
    ASSERT_TRUE(dictation->dictationSetState(1));
    mic.speak(sentence);
    ASSERT_TRUE(waitForResult(4));
    EXPECT_FALSE(heard[3].text.toLower().contains(QStringLiteral("zorblat"))) << heard[3].text.toStdString();
    EXPECT_EQ(heard[2].text.toStdString(), "open the zorblat");
}

} // namespace
