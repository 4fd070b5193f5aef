#pragma once

#include "Form.h"
#include "platform/Types.h"

#include <memory>
#include <optional>

class QLabel;

namespace sayo {

class Timer;

/// The listening modes as "LISTENINGMODE" stores them.
namespace listeningmode {
inline const QString OnF12 = QStringLiteral("onf12");
inline const QString OnComputer = QStringLiteral("oncomputer");
inline const QString AlwaysListening = QStringLiteral("alwayslistening");
} // namespace listeningmode

/// The texts the status window shows.
namespace statustext {
inline const QString Listening = QStringLiteral("Sayo is listening...");
inline const QString OnComputer = QStringLiteral("Sayo: On \"Computer\"");
inline const QString DictationOn = QStringLiteral("Sayo: Dictation Mode Is On");
inline const QString LowConfidence = QStringLiteral("...low confidence");
inline const QString HeardPrefix = QStringLiteral("Heard: ");
/// Shown while the sound server is gone; it stays up until the server is back.
inline const QString NoSoundServer = QStringLiteral("Sayo: no sound server, retrying...");
} // namespace statustext

/// The listening status window: a small rounded window beside the mouse
/// pointer. Other code only sets its label text; the window decides from
/// the text whether to show or hide, follows the pointer while shown, turns
/// a "Heard: " text back into the mode's resting text (Timer1) and hides a
/// text left unchanged after 10 to 20 seconds; the no-sound-server notice
/// stays until the main controller takes it back (a resting text due
/// meanwhile goes to the main controller instead). Loaded at start (hidden),
/// unloaded at exit. GUI thread only.
class frmRec : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmRec";
    static constexpr int WidthTwips = 1890;
    static constexpr int HeightTwips = 630;
    /// The gap between the pointer and the window.
    static constexpr int PointerGapTwips = 100;

    explicit frmRec(App& app);
    ~frmRec() override;
    /// Sizes the window and reads the listening mode that the show rule uses.
    void onLoad() override;

    /// Sets the label (traced as `status "TEXT"`, also when unchanged) and
    /// applies the show/hide rule.
    void setLabel1(const QString& text);
    QString label1() const;
    /// The 2-second turn-back of a "Heard: " text; enabled by the main controller.
    Timer& Timer1();
    Timer& tmrHide();
    Timer& tmrPos();
    /// Hides the window and stops its hide countdown (a recognition arrived).
    void hideNow();

    /// Where the window goes (twips) for a pointer at pointer (twips) on a
    /// screen whose right edge is at screenRight (twips).
    static Point placement(Point pointer, int screenRight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hidesText(const QString& text) const;
    void hideWindow();
    void placeNearPointer();
    void tmrPos_Timer();
    void tmrHide_Timer();
    void Timer1_Timer();

    QLabel* m_label1 = nullptr;
    std::unique_ptr<Timer> m_tmrPos;
    std::unique_ptr<Timer> m_tmrHide;
    std::unique_ptr<Timer> m_timer1;
    /// The mode read at load; the show rule never reads it again.
    QString m_loadMode = listeningmode::OnF12;
    bool m_hideArmed = false;
    /// Where the window was last placed, in twips (pixels lose the remainder).
    std::optional<Point> m_placed;
};

} // namespace sayo
