/*
 * Answers shell requests from a table that tests fill with setProgram(). Programs are matched by
 * the lower-cased file name part of their path, so "C:/Tools/App.EXE" and "app.exe" find the same
 * entry. Each request except claimSingleInstance writes a line to the trace. A program absent from
 * the table counts as neither startable nor existing.
 */
#include "MemoryShell.h"

#include <QFileInfo>

namespace sayo {

namespace {
QString programKey(const QString& program)
{
    // QFileInfo::fileName() drops the directory part, so only the final path component is used as
    // the key.
    return QFileInfo(program).fileName().toLower();
}
} // namespace

void MemoryShell::setProgram(const QString& name, bool startable)
{
    m_programs[programKey(name)] = startable;
}

std::optional<bool> MemoryShell::lookup(const QString& program) const
{
    const auto it = m_programs.find(programKey(program));
    if (it == m_programs.end())
        return std::nullopt;
    return it->second;
}

bool MemoryShell::open(const QString& target, const QString&)
{
    m_trace(QStringLiteral("shell open ") + Trace::quote(target));
    // The table is not consulted here: any target that is not blank succeeds.
    return !target.trimmed().isEmpty();
}

bool MemoryShell::startProgram(const QString& program, const QStringList& args)
{
    QString line = QStringLiteral("shell start ") + Trace::quote(program);
    for (const auto& a : args)
        line += u' ' + Trace::quote(a);
    const bool ok = lookup(program).value_or(false);
    m_trace(line + (ok ? QStringLiteral(" -> ok") : QStringLiteral(" -> failed")));
    return ok;
}

int MemoryShell::shellExecute(const QString& file, const QString& parameters)
{
    // A startable program returns 42; an unknown or unstartable one returns 2.
    const int result = lookup(file).value_or(false) ? 42 : 2;
    m_trace(QStringLiteral("shell execute %1 %2 -> %3").arg(Trace::quote(file), Trace::quote(parameters)).arg(result));
    return result;
}

bool MemoryShell::programExists(const QString& program)
{
    // A program declared with startable false still exists; only undeclared programs do not.
    return lookup(program).has_value();
}

bool MemoryShell::emptyTrash()
{
    m_trace(QStringLiteral("trash-empty"));
    return true;
}

bool MemoryShell::ejectCdTray(bool open)
{
    m_trace(open ? QStringLiteral("eject open") : QStringLiteral("eject close"));
    return true;
}

bool MemoryShell::claimSingleInstance()
{
    // A second claim fails until releaseSingleInstance() clears the flag.
    if (m_claimed)
        return false;
    m_claimed = true;
    return true;
}

} // namespace sayo
