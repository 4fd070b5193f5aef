// Loading the command grammars and the voice-shortcut table.
#include "VoiceShortcuts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "core/frmSplash.h"

namespace sayo {

namespace {

const QString GrammarErrorTitle = QStringLiteral("Sayo Grammar Compiler Error");

QString grammarErrorText()
{
    return QStringLiteral("Sayo experienced some trouble loading its grammar.\r"
                          "Some features may not function correctly\r"
                          "If you experience any problems,\r"
                          "Please Restart Sayo.");
}

void showGrammarError(App& app)
{
    app.notifier().messageBox(MsgIcon::Information, GrammarErrorTitle, grammarErrorText(), MsgButtons::OK);
}

// Loads file into grammar and traces `grammar-load NAME "FILE" ok|error`. Without a speech engine every file
// fails to load.
bool loadGrammarFile(App& app, RecoGrammar& grammar, const QString& grammarName, const QString& file)
{
    const bool ok = grammar.loadCommandsFromFile(file, true).ok;
    app.trace(QStringLiteral("grammar-load %1 %2 %3")
                  .arg(grammarName, Trace::quote(file), ok ? QStringLiteral("ok") : QStringLiteral("error")));
    return ok;
}

} // namespace

void Form1::LoadCommandsIntoEngine(bool dontendCC)
{
    App& a = app();
    // Command recognition goes off around each attempt; a failed attempt skips switching it on again, as the
    // next attempt (or the error path) does that.
    for (const char* name : {"total.xml", "default.xml"}) {
        if (dontendCC)
            EnDisCC(false);
        if (loadGrammarFile(a, *Grammar, QStringLiteral("Grammar"), a.programFile(QString::fromLatin1(name)))) {
            if (dontendCC)
                EnDisCC(true);
            return;
        }
    }
    showGrammarError(a);
    if (dontendCC)
        EnDisCC(true);
}

void Form1::LoadGrammar2()
{
    App& a = app();
    if (!loadGrammarFile(a, *Grammar2, QStringLiteral("Grammar2"), a.programFile(QStringLiteral("oncomputer.xml")))) {
        if (Form* splash = a.find<frmSplash>())
            splash->hide();
        showGrammarError(a);
    }
    setGrammarActive(Grammar2, true);
}

void Form1::LoadCommandsIntoArray()
{
    // A missing or unreadable file leaves the table as it was, without a message.
    if (const auto records = readShortcutFile(app().programFile(QStringLiteral("udc.cmd"))))
        applyShortcutRecords(VoiceShortcutTable, *records);
}

} // namespace sayo
