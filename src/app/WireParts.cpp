/*
 * Binds each hook in App::parts to a Form1 method or a free function from the commands, dictation,
 * correction and speech-out code, so core can call them without naming those headers.
 */
#include "WireParts.h"

#include "commands/frmAlternates.h"
#include "commands/frmCommands.h"
#include "core/App.h"
#include "core/Form1.h"
#include "correction/frmCorrAsUSpeak.h"
#include "correction/mDoubleClick.h"
#include "dictation/IntelliSuggest.h"
#include "dictation/mDictation.h"
#include "speech_out/frmSpeakFile.h"

namespace sayo {

void wireParts(App& app)
{
    Parts& p = app.parts;
    // These lambdas receive the Form1 to act on at call time instead of capturing one, so they
    // keep no reference to any form.
    p.loadCommandsIntoEngine = [](Form1& form, bool dontendCC) { form.LoadCommandsIntoEngine(dontendCC); };
    p.loadCommandsIntoArray = [](Form1& form) { form.LoadCommandsIntoArray(); };
    p.loadGrammar2 = [](Form1& form) { form.LoadGrammar2(); };
    p.handleCommand = [](Form1& form, const QString& name) { form.HandleCommand(name); };
    p.showDidYouSay = [](App& a) { a.form<frmAlternates>(); };
    p.showCommandList = [](App& a) { a.form<frmCommands>().show(); };

    p.requestUI = [](App& a, const QString& uiType, Form1& owner) { mDictation::IntelliSuggest(a, uiType, &owner); };
    // Free functions whose signatures already fit the hook are stored directly, without a wrapping
    // lambda.
    p.settleDictation = mDictation::SettleDictationTool;

    p.startDoubleClickHook = StartDoubleClickHook;
    p.stopDoubleClickHook = StopDoubleClickHook;
    p.feedDicSubAlternates = FeedDicSubAlternates;
    p.showCorrAsYouSpeak = ShowCorrAsYouSpeak;
    p.populateCorrAsYouSpeak = PopulateCorrAsYouSpeak;
    p.unloadCorrAsYouSpeak = UnloadCorrAsYouSpeak;

    p.readSelection = [](Form1& form) { form.cmdReadThis_Click(); };
    p.announceDialog = [](Form1& form) { form.AnnounceDialog(); };
    p.openDocumentPlayer = OpenDocumentPlayer;
    p.playerWordDone = PlayerWordDone;
    p.playerStreamEnd = PlayerStreamEnd;
}

} // namespace sayo
