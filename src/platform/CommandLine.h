#pragma once

#include <QStringList>

namespace sayo {

/// Splits a command line into a program and its arguments without a shell:
/// blanks separate arguments and double quotes group (they are removed);
/// nothing else is special, so paths and "$" stay literal.
QStringList commandLineArguments(const QString& line);

} // namespace sayo
