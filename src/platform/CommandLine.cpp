/*
 * Scans the line once, toggling quote mode at each double quote; a blank outside quotes ends the
 * current argument. Example: a  "b c"x gives a and b cx, and runs of blanks add nothing.
 */
#include "CommandLine.h"

namespace sayo {

QStringList commandLineArguments(const QString& line)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool haveArg = false;
    for (QChar c : line) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            haveArg = true; // "" is an empty argument
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (haveArg)
                args << current;
            current.clear();
            haveArg = false;
        } else {
            current += c;
            haveArg = true;
        }
    }
    if (haveArg)
        args << current;
    return args;
}

} // namespace sayo
