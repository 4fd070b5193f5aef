#pragma once

#include "platform/Types.h"

#include <QString>

#include <functional>

namespace sayo {

class App;
class Form1;
struct PhraseRecord;

/// The work that core and dictation hand to the folders above them (commands, dictation, correction), which they
/// must not name: their libraries link below those. wireParts (src/app) fills every member right after the App is
/// made and before App::start. Called on the GUI thread only. An unset member is a wiring fault: calling it throws
/// std::bad_function_call, which the event loop's guard catches and traces like any other failure.
struct Parts {
    // ---- Command grammars and built-in commands (commands) ----
    std::function<void(Form1&, bool dontendCC)> loadCommandsIntoEngine;
    std::function<void(Form1&)> loadCommandsIntoArray;
    std::function<void(Form1&)> loadGrammar2;
    std::function<void(Form1&, const QString& name)> handleCommand;
    /// Loads the did-you-say window, which shows the low-confidence guess.
    std::function<void(App&)> showDidYouSay;
    /// The tray menu's "What Can I Say?".
    std::function<void(App&)> showCommandList;

    // ---- Dictation ----
    /// The engine's request for its user interface (uiType), owned by the main controller's window.
    std::function<void(App&, const QString& uiType, Form1& owner)> requestUI;
    /// Whether dictation goes on after a listening-mode change: the Dictation Tool still dictating. Unloads the
    /// tool when it does not.
    std::function<bool(App&)> settleDictation;

    // ---- Double-click correction, driven by dictation (correction) ----
    std::function<void(App&)> startDoubleClickHook;
    std::function<void(App&)> stopDoubleClickHook;
    /// A recognition while a correction is open goes to the correction window.
    std::function<void(App&, const PhraseRecord&)> feedDicSubAlternates;

    // ---- Correct As You Speak (correction) ----
    /// The first recognition event of a session with the feature on shows the window.
    std::function<void(App&)> showCorrAsYouSpeak;
    /// A final recognition goes to the window instead of the editor; it delivers what the user accepts.
    std::function<void(App&, PhraseRecord&)> populateCorrAsYouSpeak;
    /// The session's end unloads the window.
    std::function<void(App&)> unloadCorrAsYouSpeak;

    // ---- Speech output (speech_out) ----
    /// Control+1: reads the selection of the program in front aloud (Form1::cmdReadThis_Click).
    std::function<void(Form1&)> readSelection;
    /// The announcer timer's tick (Form1::AnnounceDialog).
    std::function<void(Form1&)> announceDialog;
    /// Control+3: the document player takes the text of the window in front (target: that window).
    std::function<void(App&, WindowId target)> openDocumentPlayer;
    /// A Word event of the voice while ReadingAloud: the player selects the word (0-based, in the spoken text).
    std::function<void(App&, int charPos, int length)> playerWordDone;
    /// The end of a voice stream while ReadingAloud: the player's reading is over when it is its stream.
    std::function<void(App&, int stream)> playerStreamEnd;
};

} // namespace sayo
