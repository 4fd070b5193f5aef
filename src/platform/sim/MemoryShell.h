#pragma once

#include "platform/Shell.h"
#include "platform/Trace.h"

#include <map>

namespace sayo {

/// A shell that starts nothing: it answers from a table of programs that a
/// test declares startable or not, and traces what the program asked for
/// (`shell start "PROGRAM" "ARG"...`, `shell execute "FILE" "PARAMS" -> N`,
/// `shell open "TARGET"`, `trash-empty`, `eject open|close`).
class MemoryShell : public Shell {
public:
    explicit MemoryShell(Trace& trace)
        : m_trace(trace)
    {
    }

    /// Whether starting program (matched by its file name, any case) works.
    void setProgram(const QString& name, bool startable);
    /// Lets a later claimSingleInstance succeed again (the first instance ended).
    void releaseSingleInstance() { m_claimed = false; }

    bool open(const QString& target, const QString& workDir) override;
    bool startProgram(const QString& program, const QStringList& args) override;
    int shellExecute(const QString& file, const QString& parameters) override;
    bool programExists(const QString& program) override;
    bool emptyTrash() override;
    bool ejectCdTray(bool open) override;
    bool claimSingleInstance() override;

private:
    std::optional<bool> lookup(const QString& program) const;

    Trace& m_trace;
    std::map<QString, bool> m_programs; // keyed by lower-case file name
    bool m_claimed = false;
};

} // namespace sayo
