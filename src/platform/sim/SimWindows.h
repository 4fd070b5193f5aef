#pragma once

#include "platform/DialogTexts.h"
#include "platform/Windows.h"
#include "platform/sim/SimState.h"

namespace sayo {

/// The Windows role of the simulated desktop: the windows the test added,
/// in a z-order of their own. Sayo's changes write one trace line each.
class SimWindows : public Windows {
public:
    explicit SimWindows(SimState& state)
        : m_s(state)
    {
    }

    std::vector<WindowId> topLevelWindows() override { return m_s.zOrder; }
    bool isWindow(WindowId w) override { return m_s.find(w) != nullptr; }
    bool isVisible(WindowId w) override;
    WindowId parent(WindowId w) override;
    WindowId owner(WindowId w) override;
    bool isToolWindow(WindowId w) override;
    bool isAppWindow(WindowId w) override;
    QString windowClass(WindowId w) override;
    QString title(WindowId w) override;
    bool setTitle(WindowId w, const QString& title) override;
    bool isMinimized(WindowId w) override;
    bool showWindow(WindowId w, ShowCommand how) override;
    qint64 windowThread(WindowId w) override;
    WindowId foreground() override { return m_s.foreground; }
    bool setForeground(WindowId w) override;
    /// Sayo's own windows are not windows of the simulated desktop.
    WindowId windowIdOf(const QWidget&) override { return 0; }
    bool minimizeAllWindows() override;
    void setForegroundHandler(std::function<void(WindowId)> handler) override;

    Point cursorPosition() override { return m_s.cursor; }
    Rect screenRect() override { return m_s.screen; }
    Rect workArea() override { return m_s.workArea; }
    int doubleClickTime() override { return m_s.doubleClickTime; }
    bool lockWindowUpdate(WindowId w) override { return w == 0 || m_s.find(w) != nullptr; }

private:
    void traceWindowState(WindowId w, ShowCommand how);

    SimState& m_s;
};

/// The dialog texts that the test gave its dialog windows.
class SimDialogs : public DialogTexts {
public:
    explicit SimDialogs(SimState& state)
        : m_s(state)
    {
    }
    std::optional<QStringList> dialogTexts(WindowId w) override;

private:
    SimState& m_s;
};

} // namespace sayo
