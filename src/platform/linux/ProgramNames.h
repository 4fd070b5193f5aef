#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sayo {

/// Reads a program override from the settings (section "PROGRAMS"): the key
/// is "SETTINGS", "CALCULATOR", "FILEMANAGER" or "TEXTEDITOR".
using ProgramOverride = std::function<std::optional<QString>(const QString& key)>;

/// Finds an executable by name in PATH; returns its absolute path or "".
using ExecutableFinder = std::function<QString(const QString& name)>;

/// The real PATH lookup (QStandardPaths::findExecutable).
QString findInPath(const QString& name);

/// Splits a command line into a program and its arguments without a shell:
/// blanks (spaces and tabs) separate arguments, double quotes group text and
/// are removed, an unbalanced quote runs to the end of the line. Nothing else
/// is special, so "$HOME", "*" and backslashes stay literal. Pure function.
QStringList splitCommandLine(const QString& line);

/// Maps the Windows program names to this desktop's programs. "CONTROL",
/// "CALC", "EXPLORER" and "NOTEPAD" (any case, with or without ".exe") become
/// the user's override when one is set, else the first installed of a short
/// list, programs of the running desktop ($XDG_CURRENT_DESKTOP) first; when
/// none is installed, the first of the list. Any other name is returned
/// unchanged. An empty finder means findInPath. Pure apart from the lookups.
QString mapProgramName(const QString& program, const ProgramOverride& override, const ExecutableFinder& finder = {});

/// The settings key that overrides program ("CALCULATOR" for "calc.exe"),
/// or "" when program is not one of the mapped names.
QString programOverrideKey(const QString& program);

} // namespace sayo
