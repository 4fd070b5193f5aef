#pragma once

#include <QString>
#include <QStringList>

namespace sayo {

// Pure rules of the dialog announcer, apart from the desktop so that they can be tested on their own.

/// The announcer's text of a dialog box: a blank and the text of each label, in order (" Text1 Text2"). The leading
/// blank is not heard.
QString CollectDialogText(const QStringList& labels);

/// Whether the labels are those of a file chooser: a label is, without its mnemonic marks ("&", "_") and blanks
/// around it and in any case, one of the folder captions "Look in:" (the classic Open dialog, Qt's own file
/// dialog), "Save in:" (the classic Save dialog) or "Save in folder:" (GTK's Save dialog). The announcer leaves
/// such dialogs alone: their labels are folder and file names, not a message.
bool IsFileChooserText(const QStringList& labels);

} // namespace sayo
