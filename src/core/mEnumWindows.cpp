#include "mEnumWindows.h"

#include "platform/Desktop.h"

#include <algorithm>

namespace sayo {

namespace {
// Titles are read into a buffer of 256 characters, terminator included.
constexpr int MaxTitleLength = 255;
} // namespace

bool WindowSwitcher::NextWindow(Desktop& desktop, WindowId statusWindow)
{
    int kept = -1;
    if (!switchAt(desktop, statusWindow, kept))
        return false;
    const int last = static_cast<int>(m_entries.size()) - 1;
    m_position = kept >= last ? 0 : kept + 1;
    return true;
}

bool WindowSwitcher::PreviousWindow(Desktop& desktop, WindowId statusWindow)
{
    int kept = -1;
    if (!switchAt(desktop, statusWindow, kept))
        return false;
    const int last = static_cast<int>(m_entries.size()) - 1;
    // A position left past the end of a list that shrank steps back onto its last entry.
    m_position = kept < 1 ? last : std::min(kept - 1, last);
    return true;
}

bool WindowSwitcher::switchAt(Desktop& desktop, WindowId statusWindow, int& kept)
{
    kept = m_position;
    RefreshWindowList(desktop, statusWindow);
    if (m_entries.empty())
        return false;
    // The kept index names whatever window is there now; past the end it names none.
    if (kept >= 0 && kept < static_cast<int>(m_entries.size()))
        ActivateWindow(desktop, m_entries[static_cast<size_t>(kept)].window);
    return true;
}

void WindowSwitcher::RefreshWindowList(Desktop& desktop, WindowId statusWindow)
{
    m_entries.clear();
    m_position = FillWindowList(desktop, statusWindow) > 0 ? 0 : -1;
}

int WindowSwitcher::FillWindowList(Desktop& desktop, WindowId statusWindow)
{
    m_entries.clear();
    for (WindowId w : desktop.topLevelWindows()) {
        if (!AddWindowToList(desktop, w, statusWindow))
            break;
    }
    return static_cast<int>(m_entries.size());
}

bool WindowSwitcher::AddWindowToList(Desktop& desktop, WindowId w, WindowId statusWindow)
{
    if (w == 0 || w == statusWindow || !desktop.isVisible(w) || desktop.parent(w) != 0)
        return true;
    const bool owned = desktop.owner(w) != 0;
    // Unowned windows unless they are tool windows; owned ones only when they ask for a task-bar button.
    const bool switchable = owned ? desktop.isAppWindow(w) : !desktop.isToolWindow(w);
    if (!switchable)
        return true;
    const QString title = desktop.title(w).left(MaxTitleLength);
    if (title.isEmpty())
        return true;
    // After every entry that does not sort behind it: equal titles keep their order.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), title,
        [](const QString& t, const Entry& e) { return QString::compare(t, e.title, Qt::CaseInsensitive) < 0; });
    m_entries.insert(at, Entry{title, w});
    return true;
}

void WindowSwitcher::ActivateWindow(Desktop& desktop, WindowId w)
{
    if (w == 0 || desktop.foreground() == w)
        return;
    // Read before activating: activation itself restores a minimized window on some desktops.
    const bool minimized = desktop.isMinimized(w);
    desktop.setForeground(w);
    desktop.showWindow(w, minimized ? ShowCommand::Restore : ShowCommand::Show);
}

} // namespace sayo
