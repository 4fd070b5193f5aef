#pragma once

#include "platform/DialogTexts.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sayo {

class X11Windows;

/// Reads the label texts of another application's dialog box through the
/// accessibility bus (AT-SPI), for the dialog announcer.
///
/// The accessibility connection is made on the first dialogTexts() call, not
/// in the constructor; while there is no accessibility bus (no AT_SPI_BUS
/// root property, no AT_SPI_BUS_ADDRESS, no session bus that knows one) each
/// call answers nullopt at once, and the connection is tried again a few
/// seconds later. libatspi keeps one connection per process: the rest of the
/// program must leave atspi_init() to this class. Its method-call time-out is
/// set for the whole process (see kCallTimeoutMs in the source).
///
/// Threading: GUI thread only (libatspi is not thread-safe). Every call blocks
/// for at most about one and a half seconds, also when the application is
/// frozen; after an application failed to answer in time it is not asked again
/// for a few seconds, so a hung dialog does not stall the caller every tick.
/// Nothing throws.
class AtspiDialogReader : public DialogTexts {
public:
    /// windows (which must outlive the reader) tells dialogs from other
    /// windows for dialogTexts(WindowId); without it that call answers nullopt.
    explicit AtspiDialogReader(X11Windows* windows = nullptr);
    ~AtspiDialogReader() override;
    AtspiDialogReader(const AtspiDialogReader&) = delete;
    AtspiDialogReader& operator=(const AtspiDialogReader&) = delete;

    /// Label texts in reading order of the dialog shown by process pid with that title (the active dialog or alert of
    /// that process when title is empty); nullopt when no such accessible dialog is found. Bounded in time (never hangs
    /// on a frozen application: use AT-SPI's timeout setting).
    ///
    /// A window of the process whose accessible name equals title is taken
    /// first; when none has that name (toolkits may decorate the window title),
    /// the process's active dialog or alert is taken. The texts are the showing
    /// labels and read-only text fields of that window in document order, each
    /// as the application reports it; blank texts and the captions inside
    /// buttons, lists, menus, file choosers and other controls are left out; a
    /// file chooser dialog (the desktop's Open and Save dialogs) gives no texts,
    /// so the announcer passes it over. Sayo's own
    /// process gives nullopt (it cannot answer accessibility calls while it
    /// waits here).
    std::optional<QStringList> dialogTexts(qint64 pid, const QString& title);

    /// For a dialog window (dialog type, or a modal transient): the texts of
    /// its process's dialog of that title, empty when they cannot be read.
    /// Sayo's own dialog boxes (message boxes) are read from their widgets:
    /// the showing labels that are no picture, in creation order.
    std::optional<QStringList> dialogTexts(WindowId w) override;

private:
    X11Windows* m_windows = nullptr;
    /// Processes that did not answer in time, and when to ask them again.
    QHash<qint64, QDeadlineTimer> m_quietUntil;
};

} // namespace sayo
