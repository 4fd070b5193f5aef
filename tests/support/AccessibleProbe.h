#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace sayo::testsupport {

/// What the voice tests look for in a program's accessibility tree.
enum class AccessibleKind {
    EditorText,  ///< an editable multi-line text (an editor's document, a correction box)
    Button,      ///< a push button
    Tab,         ///< one tab of a tab control
    CheckBox,    ///< a check box
    RadioButton, ///< an option button
};

/// Reads real programs through the accessibility bus, so a test can see their text and click their controls where
/// a user would. Only objects that are showing count; the first one found (depth first) wins.
///
/// GUI thread of the test only. Every call is a synchronous round trip to the program (bounded by libatspi's
/// time-out); every result is empty when the program or the object is not there. Qt programs take part only when
/// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 was in their environment at start.
namespace accessible {

/// The screen rectangle of the object of process pid of kind whose name is name ("" for any name).
std::optional<QRect> rect(qint64 pid, AccessibleKind kind, const QString& name = QString());
/// The whole text of the first editable text of process pid.
std::optional<QString> text(qint64 pid);
/// The selected text of the first editable text of process pid ("" when nothing is selected).
std::optional<QString> selection(qint64 pid);
/// The screen rectangle of character offset of the first editable text of process pid.
std::optional<QRect> characterRect(qint64 pid, int offset);
/// Selects characters start to end of the first editable text of process pid, as a double-click on a word does.
bool select(qint64 pid, int start, int end);

} // namespace accessible
} // namespace sayo::testsupport
