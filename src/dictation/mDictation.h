#pragma once

#include "SendKeys.h"
#include "platform/Types.h"

#include <QString>

#include <functional>

namespace sayo {

class App;

/// The session operations shared by the Dictation Tool and the Dictation Pad: start and stop, the speakers' mute,
/// and what happens to the target editor on the first hypothesis (probe, trailing space, title mark, detection of
/// the word processors that double-click correction cannot follow). The state lives in App::dictation().
///
/// GUI thread only. Operations that send keys wait for the target to process them, so other events (a hypothesis,
/// a timer) may run inside them. Keys are sent only while the target window is in front: a target that has
/// vanished or lost the front gets nothing, and nothing goes to any other window. Every operation that borrows the
/// clipboard puts the user's text back. Failures of the desktop are skipped; nothing throws.
namespace mDictation {

/// The prefix put in front of the target's title while dictating.
inline const QString TitleMark = QStringLiteral("Sayo Dictation - ");

/// Set-up of a session (after the window set FirstHypothesis and before dictation listens): mutes the speakers,
/// resets the session and delivery state, reads the settings, installs the keyboard lock and the double-click hook
/// (manual editing not allowed) and shows the hypothesis window when "HYP" is 1.
void StartDictation(App& app);
/// Tear-down: restores the speakers, forgets the target, removes the lock and hooks, deletes the phrase store
/// (manual editing not allowed) and unloads the correction and hypothesis windows.
void StopDictation(App& app);

/// Remembers the speakers' mute state and mutes them (mixer device 0, slot 7).
void MuteSpeakers(App& app);
/// Writes the remembered mute state back and closes the mixer.
void RestoreSpeakers(App& app);

/// Whether the target accepts typed text: types "." into it, selects and cuts it, and compares. Leaves the document
/// and the clipboard's text as they were. False at once (nothing typed) when the target is not in front.
bool ProbeTextEditor(App& app);
/// Types one blank at the end of the target document unless it is empty or already ends in a blank or line break
/// (for the pad: appends the blank to its text box).
void EnsureTrailingSpace(App& app);

/// The target window's title ("" when there is none).
QString GetTargetTitle(App& app);
/// Puts TitleMark in front of the target's title.
void MarkTargetTitle(App& app);
/// Removes every TitleMark from the target's title; nothing when there is no target.
void UnmarkTargetTitle(App& app);
/// Marks the title again when the target application replaced it meanwhile (editors set their own title when the
/// document changes). Called by the lock watcher.
void KeepTargetTitleMarked(App& app);
/// Word or WordPerfect in the target's title: shows the notice (unless "CORELWORD" is set), allows manual editing
/// and switches double-click correction off for the rest of the session.
void DetectTargetEditor(App& app);
/// Keyboard lock released and unhooked, double-click hook stopped.
void DisableDoubleClickCorrection(App& app);

/// After a listening-mode change: whether the Dictation Tool still dictates. Unloads the tool when it does not;
/// false without the tool.
bool SettleDictationTool(App& app);

/// Sets the hypothesis window's text, loading the window hidden when it is not loaded. An empty text on an unloaded
/// window loads nothing.
void SetHypothesisText(App& app, const QString& text);
/// The hypothesis window's text; "" while it is not loaded.
QString HypothesisText(App& app);
/// Enables or disables the main window's dialog announcer (a running announcer keeps its countdown).
void SetDialogAnnouncer(App& app, bool on);

/// Brings the target to the front; true when it is the foreground window afterwards.
bool BringTargetForward(App& app);
/// Whether the target is the foreground window now.
bool TargetInFront(App& app);
/// One operation's keys for the target (a delivery, the probe, a correction): while it lives, every sequence sent
/// through the session's key guard (SendKeysToTarget, the correction's key procedures) goes out only while the
/// user holds no modifier and inFront holds right before its first key (by default TargetInFront); the first that
/// finds otherwise aborts the rest of the operation (KeyGuard). Nested operations share the outermost one's abort.
class TargetKeys {
public:
    explicit TargetKeys(App& app);
    TargetKeys(App& app, std::function<bool()> inFront);
    /// The operation was aborted: the rest of it sent nothing.
    bool aborted() const;

private:
    App& m_app;
    KeyGuard::Operation m_operation;
};
/// Sends keys to the target as part of a TargetKeys operation (one of its own when none is open); false, nothing
/// sent, when there is no target, or when the operation is or gets aborted (the target left the front, a modifier
/// is held).
bool SendKeysToTarget(App& app, const QString& keys);

} // namespace mDictation
} // namespace sayo
