#pragma once

#include "ScenarioParser.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

namespace sayo {

class App;
class ManualClock;
struct SimPlatform;

/// Runs a scenario: the whole program on the simulated platform with the
/// manual clock, a fresh program folder and fresh settings, driven line by
/// line, with every observable event collected as a transcript line.
/// The verbs and transcript lines are listed in tests/e2e/README.md.
class ScenarioRunner {
public:
    ScenarioRunner();
    ~ScenarioRunner();

    /// Prints transcript lines as they happen.
    void setEcho(bool echo) { m_echo = echo; }
    /// Runs every line; false at the first line that fails (failure() says which).
    bool runScript(const QString& text);
    bool runFile(const QString& path);
    /// "line N: reason" of the first failing line.
    const QString& failure() const { return m_failure; }
    const QStringList& transcript() const { return m_transcript; }

    // ---- For the verb files of each feature (ScenarioVerbs.h) ----
    using Args = std::vector<scenario::Token>;
    using Verb = std::function<bool(const Args&)>;
    void addVerb(const QString& name, Verb verb) { m_verbs[name] = std::move(verb); }
    void addCheck(const QString& name, Verb check) { m_checks[name] = std::move(check); }
    /// Runs one scenario line now, from inside another (the user acting while Sayo waits).
    bool runNestedLine(const QString& line) { return runLine(line); }
    /// The failure of the line that ran last.
    const QString& lastError() const { return m_error; }
    /// Records why the current line failed; returns false for `return fail(...)`.
    bool fail(const QString& reason);
    /// The running program, or null before `start` and after `exit`.
    App* app() { return m_app.get(); }
    SimPlatform& sim() { return *m_sim; }
    ManualClock& clock() { return *m_clock; }
    /// The scenario's program folder.
    QString folder() const { return m_folder.path(); }

private:
    bool runLine(const QString& line);
    void addVerbs();
    void addSetupVerbs();
    void addCheckVerbs();
    bool check(const Args& args);
    void record(const QString& line);
    void settle();

    bool startApp();
    bool startSecond();

    QTemporaryDir m_folder;
    std::unique_ptr<SimPlatform> m_sim;
    ManualClock* m_clock = nullptr;
    std::unique_ptr<App> m_app;
    std::map<QString, Verb> m_verbs;
    std::map<QString, Verb> m_checks;
    QStringList m_transcript;
    qsizetype m_expectFrom = 0;
    QString m_failure;
    QString m_error; // set by a verb that failed
    bool m_echo = false;
    /// Where `start` finds the shipped grammars; the source tree's data folder.
    QString m_shippedDir = QStringLiteral(SAYO_SOURCE_DATA_DIR);

public:
    /// Empty: the program starts without shipped grammars to copy.
    void setShippedDir(const QString& dir) { m_shippedDir = dir; }
};

} // namespace sayo
