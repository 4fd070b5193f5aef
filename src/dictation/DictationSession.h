#pragma once

#include "DoubleClickState.h"
#include "PhraseRecorder.h"
#include "SendKeys.h"
#include "mVolControls.h"
#include "platform/Types.h"
#include "text/DeliveryText.h"
#include "text/GhostDocument.h"
#include "text/PhraseStore.h"

#include <QString>

namespace sayo {

class App;
class DictationTextBox;

/// Which dictation window is loaded.
enum class DictationWindowKind { None = -1, Tool = 0, Pad = 1 };

/// Kinds of target editor; double-click correction runs only for Other.
enum class TargetEditorKind { MicrosoftWord = 0, WordPerfect = 1, Other = 2 };

/// The state of one dictation session, shared by the Dictation Tool, the
/// Dictation Pad, delivery and double-click correction. App owns the one
/// instance (App::dictation()). GUI thread only.
struct DictationSession {
    explicit DictationSession(const QString& programFolder);

    DictationWindowKind DictationWindow = DictationWindowKind::None;
    bool DictationHalted = false;
    bool FirstHypothesis = true;
    /// The target editor; 0 when there is none (the Windows convention used -1).
    WindowId TargetWindow = 0;
    TargetEditorKind TargetEditorKind_ = TargetEditorKind::Other;
    // ManualEditAllowed and the carried punctuation live in recorder.
    bool CorrAsYouSpeakOn = false;
    /// Correct As You Speak: dictating the next phrase accepts the un-edited phrase shown. Off at every start.
    bool AutoAcceptOn = false;
    bool ShowDicTabTips = false;
    bool DicCorrectionOpen = false;
    bool SavedMute = false;

    DeliveryState delivery;
    GhostDocument ghost;
    PhraseStore store;
    PhraseRecorder recorder;
    /// Where the last double-clicked phrase was found.
    ClickedPhrasePosition clicked;
    /// The mixer module's open device and control table.
    MixerTable mixer;
    /// The Dictation Pad's text box while the pad is loaded; null otherwise.
    DictationTextBox* padTextBox = nullptr;
    /// Keeps each delivery's, probe's and correction's keys on the target (mDictation::TargetKeys).
    KeyGuard keyGuard;

    // ---- Double-click correction (correction/mDoubleClick, reached through App::parts) ----
    DoubleClickState doubleClick;
};

} // namespace sayo
