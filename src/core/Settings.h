#pragma once

#include "platform/SettingsStore.h"
#include "platform/Trace.h"

#include <QString>

namespace sayo {

/// The application name under which every setting is stored.
inline const QString SettingsApp = QStringLiteral("SAYO");

/// A key with the default that every reader of it uses.
struct TextKey {
    const char* section;
    const char* key;
    const char* def;
};
struct IntKey {
    const char* section;
    const char* key;
    int def;
};
struct BoolKey {
    const char* section;
    const char* key;
    bool def;
};

namespace keys {
inline constexpr TextKey ListeningMode{"STARTUP", "LISTENINGMODE", "onf12"};
inline constexpr IntKey ShowDidYouSay{"STARTUP", "SHOWDIDYOUSAY", 1};
inline constexpr BoolKey StartupOnBoot{"STARTUP", "STARTUPONBOOT", false};
inline constexpr BoolKey StopAnnouncing{"STARTUP", "STOPANNOUNCING", false};
inline constexpr BoolKey StopRepeat{"STARTUP", "STOPREPEAT", false};
inline constexpr BoolKey BalloonHelp{"STARTUP", "BALLOONHELP", true};
inline constexpr IntKey Voice{"STARTUP", "VOICE", 200};
inline constexpr IntKey Volume{"STARTUP", "VOLUME", 100};
inline constexpr IntKey Rate{"STARTUP", "RATE", 1};
inline constexpr IntKey Cays{"STARTUP", "CAYS", 0};
inline constexpr IntKey Hyp{"STARTUP", "HYP", 0};
inline constexpr IntKey AllowManualEdit{"STARTUP", "ALLOWMANUALEDIT", 0};
inline constexpr IntKey IntelliSuggest{"STARTUP", "INTELLISUGGEST", 1};
inline constexpr BoolKey ShowDicTabTips{"STARTUP", "SHOWDICTABTIPS", false};
inline constexpr IntKey CorelWord{"STARTUP", "CORELWORD", 0};
inline constexpr IntKey CmdPosH{"STARTUP", "CMDPOSH", 0};
inline constexpr IntKey CmdPosW{"STARTUP", "CMDPOSW", 0};
inline constexpr IntKey CmdPosT{"STARTUP", "CMDPOST", 0};
inline constexpr IntKey SpkPosH{"STARTUP", "SPKPOSH", 0};
inline constexpr IntKey SpkPosW{"STARTUP", "SPKPOSW", 0};
inline constexpr IntKey FrdPosH{"STARTUP", "FRDPOSH", 0};
inline constexpr IntKey FrdPosW{"STARTUP", "FRDPOSW", 0};
inline constexpr IntKey DicPosH{"STARTUP", "DICPOSH", 0};
inline constexpr IntKey DicPosW{"STARTUP", "DICPOSW", 0};
inline constexpr TextKey DicFontName{"DIC", "FN", "nothing"};
inline constexpr IntKey DicFontSize{"DIC", "FS", 14};
inline constexpr IntKey DicAlts{"DIC", "DICALTS", 3};
inline constexpr IntKey CausSlider{"DIC", "CAUS", 3};
inline constexpr IntKey DcaTop{"DCA", "TOP", 0};
inline constexpr IntKey DcaLeft{"DCA", "LEFT", 0};
inline constexpr IntKey HypTop{"HYP", "TOP", 0};
inline constexpr IntKey HypLeft{"HYP", "LEFT", 0};
// The document player's sliders; readers default to the voice's current rate and volume.
inline constexpr IntKey PlayDocRate{"PLAYDOC", "RATE", 0};
inline constexpr IntKey PlayDocVol{"PLAYDOC", "VOL", 100};
// The tray menu's pages; empty opens the README shipped with Sayo.
inline constexpr TextKey FeedbackLink{"LINKS", "FEEDBACK", ""};
inline constexpr TextKey RecommendLink{"LINKS", "RECOMMEND", ""};
// Its default depends on the screen, so readers pass it in.
inline constexpr const char* CmdPosLSection = "STARTUP";
inline constexpr const char* CmdPosLKey = "CMDPOSL";
} // namespace keys

/// Text-to-value conversions of stored strings. A value that does not
/// convert gives the zero value (0 or False); no message is ever shown.
/// "True"/"False" (any case) and numbers both read as booleans and integers:
/// "-1" and "1" are True, "True" is -1.
bool settingToBool(const QString& text);
int settingToInt(const QString& text);
QString boolToSetting(bool value);

/// The settings of application "SAYO". Reads give the key's default when the
/// key was never saved (defaults are never written); each write is traced as
/// `setting SECTION KEY "VALUE"`. GUI thread only.
class Settings {
public:
    Settings(SettingsStore& store, Trace& trace)
        : m_store(store)
        , m_trace(trace)
    {
    }

    QString GetSetting(const QString& section, const QString& key, const QString& def) const;
    void SaveSetting(const QString& section, const QString& key, const QString& value);

    QString text(const TextKey& k) const;
    int integer(const IntKey& k) const;
    bool boolean(const BoolKey& k) const;
    int integer(const QString& section, const QString& key, int def) const;
    bool boolean(const QString& section, const QString& key, bool def) const;

    void save(const IntKey& k, int value);
    void save(const BoolKey& k, bool value);
    void save(const TextKey& k, const QString& value);

    SettingsStore& store() { return m_store; }

private:
    SettingsStore& m_store;
    Trace& m_trace;
};

} // namespace sayo
