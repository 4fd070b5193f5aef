#pragma once

#include <QString>
#include <QStringList>

namespace sayo {

/// The command line of `sayo`.
struct Options {
    enum class PlatformKind { X11, Sim } platform = PlatformKind::X11;
    enum class EngineKind { Real, Scripted } engine = EngineKind::Real;
    /// Speech input: empty for the microphone, else a WAV file or FIFO (--audio-in, $SAYO_AUDIO_IN).
    QString audioIn;
    /// Show the Dictation Tool once start-up has finished (--dictation-tool), e.g. from a desktop shortcut.
    bool dictationTool = false;
    /// A window to open once start-up has finished (--open=FORM), by its name; checked against what can be opened.
    QString openForm;
    bool help = false;
    bool version = false;
    QString error; // set when the command line is wrong
};

/// Reads the command line; openable lists the windows --open accepts (anything else sets error).
Options parseOptions(const QStringList& args, const QStringList& openable);
/// The --help text, listing the windows --open accepts.
QString usageText(const QStringList& openable);

} // namespace sayo
