#pragma once

#include "platform/Types.h"

#include <QString>

#include <vector>

namespace sayo {

class Desktop;

/// The sorted list of switchable windows behind "Next_Window" and
/// "Previous_Window", with the remembered position. GUI thread only.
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
    bool NextWindow(Desktop& desktop, WindowId statusWindow);
    /// "Previous_Window": the same, moving the position back.
    bool PreviousWindow(Desktop& desktop, WindowId statusWindow);

private:
    std::vector<Entry> m_entries;
    int m_position = -1;
};

} // namespace sayo
