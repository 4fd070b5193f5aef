#pragma once

#include "platform/Types.h"

#include <QString>

#include <vector>

namespace sayo {

class Windows;

/// The sorted list of switchable windows behind "Next_Window" and
/// "Previous_Window", with the remembered position. GUI thread only.
///
/// Entries are sorted by title, case-insensitively; equal titles keep the
/// order in which the desktop listed the windows (topmost first).
class WindowSwitcher {
public:
    struct Entry {
        QString title;
        WindowId window = 0;
    };
    const std::vector<Entry>& entries() const { return m_entries; }
    /// The remembered position; -1 until the first switch.
    int position() const { return m_position; }

    /// "Next_Window": activates the window at the remembered position, then
    /// moves the position on. statusWindow (Sayo's status window) is never
    /// listed. False when no window is listed (the dispatcher's tail then
    /// does not run).
    bool NextWindow(Windows& windows, WindowId statusWindow);
    /// "Previous_Window": the same, moving the position back.
    bool PreviousWindow(Windows& windows, WindowId statusWindow);

    /// Empties the list, fills it again and selects entry 0 (nothing when
    /// the list is empty).
    void RefreshWindowList(Windows& windows, WindowId statusWindow);
    /// Clears the list and offers every top-level window to AddWindowToList;
    /// returns the number of entries.
    int FillWindowList(Windows& windows, WindowId statusWindow);
    /// Lists w (sorted in by title) when it is a switchable window. Always
    /// true, so that the walk over the windows visits every one.
    bool AddWindowToList(Windows& windows, WindowId w, WindowId statusWindow);
    /// Brings w forward: nothing at all when it is already the foreground
    /// window; otherwise activates it and restores it when it was minimized.
    static void ActivateWindow(Windows& windows, WindowId w);

private:
    /// Steps shared by both commands: refresh, keep the position (in kept),
    /// activate the entry there. False for an empty list.
    bool switchAt(Windows& windows, WindowId statusWindow, int& kept);

    std::vector<Entry> m_entries;
    int m_position = -1;
};

} // namespace sayo
