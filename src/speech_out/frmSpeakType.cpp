#include "frmSpeakType.h"

#include "core/App.h"
#include "core/Form1.h"
#include "core/frmRec.h"
#include "frmSpeakTypeSupp.h"
#include "platform/Notifier.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sayo {

namespace {

const QString StartTip = QStringLiteral(
    "Click Start to have Sayo read whatever you type. Simply click start and type text into any word processor.");

struct OptionSpec {
    const char* caption;
    const char* balloon;
};
constexpr std::array<OptionSpec, 3> Options{{
    {"Full Sentences", "Sayo will wait until you type full sentences before reading the text."},
    {"Words", "Sayo will wait until you type words before reading the text."},
    {"Letters", "Sayo will wait until you type letters before reading the text."},
}};

struct Trigger {
    const char* key;
    const char* macro;
};
// Registered in this order; Letters has none (every key speaks itself).
constexpr std::array<Trigger, 5> SentenceTriggers{
    {{"!", "Macro1"}, {"{Enter}", "Macro2"}, {"?", "Macro3"}, {".", "Macro4"}, {"*", "Macro5"}}};
constexpr std::array<Trigger, 5> WordTriggers{
    {{"!", "Macro1"}, {"{Enter}", "Macro2"}, {"?", "Macro3"}, {".", "Macro4"}, {" ", "Macro5"}}};

/// The key bound to macro for option (Full Sentences or Words); "" when none is.
QString triggerKey(int option, const QString& macro)
{
    for (const Trigger& t : option == frmSpeakType::FullSentences ? SentenceTriggers : WordTriggers) {
        if (macro == QLatin1String(t.macro))
            return QString::fromLatin1(t.key);
    }
    return {};
}

/// The trigger's own key comes in just before its macro event, so a buffer holding nothing else (a second full
/// stop, a second space) has nothing to say.
bool onlyTrigger(const QString& buffer, const QString& key)
{
    const QString before = !key.isEmpty() && buffer.endsWith(key) ? buffer.chopped(key.size()) : buffer;
    return before.trimmed().isEmpty();
}

const QString Backspace = QStringLiteral("{Backspace}");
const QString LetterMacro = QStringLiteral("Macro2");
const QString IgnoredSentenceMacro = QStringLiteral("Macro5"); // "*" does not end a sentence

/// One character as the key monitor reports it (a character outside the BMP comes as a surrogate pair).
bool isOneCharacter(const QString& key)
{
    if (key.size() == 1)
        return !key[0].isSurrogate();
    return key.size() == 2 && key[0].isHighSurrogate() && key[1].isLowSurrogate();
}

/// text without its last character (a surrogate pair counts as one).
QString withoutLastCharacter(const QString& text)
{
    if (text.isEmpty())
        return text;
    const bool pair = text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate();
    return text.left(text.size() - (pair ? 2 : 1));
}

} // namespace

frmSpeakType::frmSpeakType(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Read as I Type"));
    buildControls();
}

frmSpeakType::~frmSpeakType() = default;

void frmSpeakType::buildControls()
{
    m_cmdStart = new QPushButton(QStringLiteral("Start"), this);
    m_cmdStart->setObjectName(QStringLiteral("cmdStart"));
    m_cmdStart->setProperty("Tag", StartTip);
    m_cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    m_cmdStop->setObjectName(QStringLiteral("cmdStop"));
    connect(m_cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(m_cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraReadOptions"));
    auto* options = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < int(Options.size()); ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(Options[i].caption), frame);
        option->setObjectName(QStringLiteral("optReadOptions(%1)").arg(i));
        option->setProperty("Tag", QString::fromLatin1(Options[i].balloon));
        group->addButton(option, i);
        options->addWidget(option);
        m_optReadOptions[i] = option;
        // Checking a button, by the user or by Load, is the option's Click.
        connect(option, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                optReadOptions_Click(i);
        });
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdStart);
    buttons->addWidget(m_cmdStop);
    auto* column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(frame);

    // The typing buffer: kept out of the layout and out of sight, as the user never edits it.
    m_txtLog = new QPlainTextEdit(this);
    m_txtLog->setObjectName(QStringLiteral("txtLog"));
    m_txtLog->setEnabled(false);
    m_txtLog->setGeometry(-2000, -2000, 100, 20);
}

void frmSpeakType::onLoad()
{
    App& a = app();
    a.flags.ReadAsITypeLoaded = true;
    theOptionsIndex = a.flags.LastReadOption;
    makeFloating();
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFixedSize(sizeHint());
    restoreTwips(a.settings.integer(keys::SpkPosW), a.settings.integer(keys::SpkPosH));
    m_cmdStop->setEnabled(false);
    m_initializing = true;
    optReadOptions_Click(theOptionsIndex);
    a.unloadForm(QStringLiteral("frmVMC"));
    if (a.flags.BalloonHelpOn)
        applyBalloonTips();
}

void frmSpeakType::onUnload()
{
    App& a = app();
    a.unloadForm(QString::fromLatin1(frmSpeakTypeSupp::FormName));
    a.settings.save(keys::SpkPosH, topTwips());
    a.settings.save(keys::SpkPosW, leftTwips());
    a.flags.ReadAsITypeLoaded = false;
    StopKeyMonitor();
    a.flags.ReadingAloud = false;
    a.flags.DictationActive = false;
}

void frmSpeakType::optReadOptions_Click(int index)
{
    App& a = app();
    if (m_initializing) {
        // Load: only bring back the option of the last time; checking its button runs this again.
        m_initializing = false;
        theOptionsIndex = a.flags.LastReadOption;
        m_optReadOptions[theOptionsIndex]->setChecked(true);
        return;
    }
    if (index < 0 || index >= int(m_optReadOptions.size()))
        return;
    a.flags.LastReadOption = index;
    theOptionsIndex = index;
    tospeakPunc = index == Letters;
    if (m_cmdStart->isEnabled())
        return;
    StopKeyMonitor();
    StartKeyMonitor();
}

void frmSpeakType::cmdStart_Click()
{
    m_cmdStop->setEnabled(true);
    m_cmdStart->setEnabled(false);
    StartKeyMonitor();
    app().flags.ReadingAloud = true;
    app().flags.DictationActive = true;
}

void frmSpeakType::cmdStop_Click()
{
    if (Form1* main = app().form1())
        main->StopReading();
    m_cmdStop->setEnabled(false);
    m_cmdStart->setEnabled(true);
    StopKeyMonitor();
    app().flags.ReadingAloud = false;
    app().flags.DictationActive = false;
}

void frmSpeakType::SelectionRead()
{
    if (!monitoring())
        return;
    m_cmdStart->setEnabled(true);
    m_cmdStop->setEnabled(false);
}

bool frmSpeakType::monitoring() const
{
    return !m_cmdStart->isEnabled();
}

void frmSpeakType::StartKeyMonitor()
{
    App& a = app();
    const QString supp = QString::fromLatin1(frmSpeakTypeSupp::FormName);
    a.unloadForm(supp);
    KeyMonitor& logger = a.form<frmSpeakTypeSupp>().SayoTextLogger();
    logger.Stop();
    logger.Reset();
    logger.KeyPressed = [this](QString& key) { SayoTextLogger_KeyPressed(key); };
    logger.MacroFired = [this](const QString& macro) { SayoTextLogger_MacroFired(macro); };
    if (theOptionsIndex == FullSentences || theOptionsIndex == Words) {
        for (const Trigger& t : theOptionsIndex == FullSentences ? SentenceTriggers : WordTriggers)
            logger.setMacro(QString::fromLatin1(t.key), QString::fromLatin1(t.macro));
    }
    logger.setActive(true);
    if (Form1* main = a.form1())
        main->SetAnnouncer(false);
}

void frmSpeakType::StopKeyMonitor()
{
    App& a = app();
    if (auto* supp = a.find<frmSpeakTypeSupp>()) {
        supp->SayoTextLogger().Stop();
        a.unloadForm(supp->formName());
    }
    if (a.settings.boolean(keys::StopAnnouncing))
        return;
    if (Form1* main = a.form1())
        main->SetAnnouncer(true);
}

void frmSpeakType::SayoTextLogger_KeyPressed(QString& key)
{
    // No shift table here: the monitor reports the character the user's keyboard layout types with Shift
    // ("!" for Shift+1 on a US layout, "/" for Shift+7 on a German one), which a US table would corrupt.
    if (key == Backspace) {
        m_txtLog->setPlainText(withoutLastCharacter(m_txtLog->toPlainText()));
        return;
    }
    if (!isOneCharacter(key))
        return; // named keys ({Enter}, arrows, {Tab}) leave the buffer alone
    m_txtLog->setPlainText(m_txtLog->toPlainText() + key);
    if (theOptionsIndex == Letters)
        SayoTextLogger_MacroFired(LetterMacro);
}

void frmSpeakType::SayoTextLogger_MacroFired(const QString& macro)
{
    if (theOptionsIndex == FullSentences && macro == IgnoredSentenceMacro)
        return;
    const QString buffer = m_txtLog->toPlainText();
    m_txtLog->clear();
    if (buffer.isEmpty() || (theOptionsIndex != Letters && onlyTrigger(buffer, triggerKey(theOptionsIndex, macro))))
        return;
    if (Form1* main = app().form1())
        main->SpeakType(buffer, tospeakPunc);
}

void ShowReadAsIType(App& app)
{
    if (app.settings.text(keys::ListeningMode).compare(listeningmode::AlwaysListening, Qt::CaseInsensitive) == 0) {
        app.notifier().messageBox(MsgIcon::Information, QStringLiteral("Sayo"),
            QStringLiteral("You need to turn off always listening\rto use this function"), MsgButtons::OK);
        return;
    }
    app.form<frmSpeakType>().show();
}

void ReadAsITypeSelectionRead(App& app)
{
    if (auto* window = app.find<frmSpeakType>())
        window->SelectionRead();
}

} // namespace sayo
