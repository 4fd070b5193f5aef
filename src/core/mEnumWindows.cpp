#include "mEnumWindows.h"

#include "platform/Windows.h"

#include <algorithm>

namespace sayo {

namespace {
// Titles are read into a buffer of 256 characters, terminator included.
constexpr int MaxTitleLength = 255;
} // namespace

bool WindowSwitcher::NextWindow(Windows& windows, WindowId statusWindow)
{
    int kept = -1;
    if (!switchAt(windows, statusWindow, kept))
        return false;
    const int last = static_cast<int>(m_entries.size()) - 1;
    m_position = kept >= last ? 0 : kept + 1;
    return true;
}

bool WindowSwitcher::PreviousWindow(Windows& windows, WindowId statusWindow)
{
    int kept = -1;
    if (!switchAt(windows, statusWindow, kept))
        return false;
    const int last = static_cast<int>(m_entries.size()) - 1;
    // A position left past the end of a list that shrank steps back onto its last entry.
    m_position = kept < 1 ? last : std::min(kept - 1, last);
    return true;
}

bool WindowSwitcher::switchAt(Windows& windows, WindowId statusWindow, int& kept)
{
    kept = m_position;
    RefreshWindowList(windows, statusWindow);
    if (m_entries.empty())
        return false;
    // The kept index names whatever window is there now; past the end it names none.
    if (kept >= 0 && kept < static_cast<int>(m_entries.size()))
        ActivateWindow(windows, m_entries[static_cast<size_t>(kept)].window);
    return true;
}

void WindowSwitcher::RefreshWindowList(Windows& windows, WindowId statusWindow)
{
    m_entries.clear();
    m_position = FillWindowList(windows, statusWindow) > 0 ? 0 : -1;
}

int WindowSwitcher::FillWindowList(Windows& windows, WindowId statusWindow)
{
    m_entries.clear();
    for (WindowId w : windows.topLevelWindows()) {
        if (!AddWindowToList(windows, w, statusWindow))
            break;
    }
    return static_cast<int>(m_entries.size());
}

bool WindowSwitcher::AddWindowToList(Windows& windows, WindowId w, WindowId statusWindow)
{
    if (w == 0 || w == statusWindow || !windows.isVisible(w) || windows.parent(w) != 0)
        return true;
    const bool owned = windows.owner(w) != 0;
    // Unowned windows unless they are tool windows; owned ones only when they ask for a task-bar button.
    const bool switchable = owned ? windows.isAppWindow(w) : !windows.isToolWindow(w);
    if (!switchable)
        return true;
    const QString title = windows.title(w).left(MaxTitleLength);
    if (title.isEmpty())
        return true;
    // After every entry that does not sort behind it: equal titles keep their order.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), title,
        [](const QString& t, const Entry& e) { return QString::compare(t, e.title, Qt::CaseInsensitive) < 0; });
    m_entries.insert(at, Entry{title, w});
    return true;
}

void WindowSwitcher::ActivateWindow(Windows& windows, WindowId w)
{
    if (w == 0 || windows.foreground() == w)
        return;
    // Read before activating: activation itself restores a minimized window on some desktops.
    const bool minimized = windows.isMinimized(w);
    windows.setForeground(w);
    windows.showWindow(w, minimized ? ShowCommand::Restore : ShowCommand::Show);
}

} // namespace sayo
