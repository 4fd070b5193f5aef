/*
 * Turns the argument list into Options and builds the help text. Both take the list of windows
 * --open accepts, so the parser's error and the usage line name the same forms.
 */
#include "Options.h"

namespace sayo {

Options parseOptions(const QStringList& args, const QStringList& openable)
{
    Options o;
    // Read before the loop, so a later --audio-in on the command line overrides the environment
    // variable.
    o.audioIn = qEnvironmentVariable("SAYO_AUDIO_IN");
    // Starts at 1 to skip the program name in args[0].
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Checks run in order and the first match wins. Only the first error is kept, since each
        // error branch first tests that error is still empty: with sayo --open=frmX --bogus, only
        // frmX is reported. A trailing --audio-in with no value falls through to the
        // unknown-option branch. The 11 and 7 passed to mid are the lengths of --audio-in= and
        // --open=.
        if (arg.startsWith(QLatin1String("--audio-in=")))
            o.audioIn = arg.mid(11);
        else if (arg == QLatin1String("--audio-in") && i + 1 < args.size())
            o.audioIn = args[++i];
        else if (arg == QLatin1String("--dictation-tool"))
            o.dictationTool = true;
        else if (arg.startsWith(QLatin1String("--open=")) && openable.contains(arg.mid(7)))
            o.openForm = arg.mid(7);
        else if (arg.startsWith(QLatin1String("--open=")) && o.error.isEmpty())
            o.error = QStringLiteral("cannot open '%1': --open takes %2")
                          .arg(arg.mid(7), openable.join(QLatin1String(", ")));
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            o.help = true;
        else if (arg == QLatin1String("--version"))
            o.version = true;
        else if (arg == QLatin1String("--platform=x11"))
            o.platform = Options::PlatformKind::X11;
        else if (arg == QLatin1String("--platform=sim"))
            o.platform = Options::PlatformKind::Sim;
        else if (arg == QLatin1String("--engine=real"))
            o.engine = Options::EngineKind::Real;
        else if (arg == QLatin1String("--engine=scripted"))
            o.engine = Options::EngineKind::Scripted;
        else if (o.error.isEmpty())
            o.error = QStringLiteral("unknown option '%1' (see sayo --help)").arg(arg);
    }
    // Returned even when error is set, so the caller must check error before trusting the other
    // fields.
    return o;
}

QString usageText(const QStringList& openable)
{
    // %1 becomes the openable names joined with commas, the same list the --open error message
    // shows.
    return QStringLiteral("Usage: sayo [options]\n"
                          "Sayo, a desktop speech assistant: voice commands, dictation and reading aloud.\n"
                          "\n"
                          "Options:\n"
                          "  --platform=x11      drive the X11 desktop (the default)\n"
                          "  --platform=sim      run on the simulated desktop, with settings kept in memory and a\n"
                          "                      temporary program folder (for trying Sayo out and for tests)\n"
                          "  --engine=real       use the speech engine (the default)\n"
                          "  --engine=scripted   use the scripted engine of the tests (no microphone, no sound)\n"
                          "  --audio-in PATH     listen to a WAV file or a FIFO of 16 kHz 16-bit mono audio\n"
                          "                      instead of the microphone\n"
                          "  --dictation-tool    open the Dictation Tool once Sayo has started (for a desktop\n"
                          "                      shortcut that starts dictating into another application)\n"
                          "  --open=FORM         open one of Sayo's windows once Sayo has started: %1\n"
                          "  --version           print the version and exit\n"
                          "  -h, --help          print this help and exit\n"
                          "\n"
                          "Environment:\n"
                          "  SAYO_HOME           the program folder (default: $XDG_DATA_HOME/sayo)\n"
                          "  SAYO_CONFIG_HOME    the settings folder (default: $XDG_CONFIG_HOME/sayo)\n"
                          "  SAYO_AUDIO_IN       the same as --audio-in\n"
                          "  SAYO_DEBUG          print every event Sayo sees and causes to standard error\n")
        .arg(openable.join(QLatin1String(", ")));
}

} // namespace sayo
