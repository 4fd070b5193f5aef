/*
 * Translates the Windows program names control, calc, explorer and notepad into a program of this
 * desktop, and hands command-line splitting to the shared splitter. findMapped trims the name,
 * drops one ".exe" and matches it against a fixed table in any case. mapProgramName then prefers
 * the settings override. Otherwise it walks that entry's candidates, reordered so the running
 * desktops' programs come first, and returns the first one the finder locates, or the first
 * candidate when none is found. The table is built once, on first use, and lives until the program
 * ends.
 */
#include "ProgramNames.h"

#include "platform/CommandLine.h"

#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <vector>

namespace sayo {

namespace {

// One program to try. An empty desktop string ties it to no desktop, so it always ranks after the
// programs of any running desktop.
struct Candidate {
    const char* program;
    const char* desktop; // as listed in $XDG_CURRENT_DESKTOP
};

struct MappedProgram {
    const char* originalName; // without ".exe", lower case
    const char* overrideKey;
    std::vector<Candidate> candidates;
};

const std::array<MappedProgram, 4>& mappedPrograms()
{
    // A function-local static: it is built on the first call. Within one desktop rank, the order
    // of the entries here is the order in which they are tried.
    static const std::array<MappedProgram, 4> table{{
        {"control", "SETTINGS",
            {{"gnome-control-center", "GNOME"}, {"systemsettings", "KDE"}, {"xfce4-settings-manager", "XFCE"},
                {"mate-control-center", "MATE"}, {"lxqt-config", "LXQt"}, {"cinnamon-settings", "X-Cinnamon"}}},
        {"calc", "CALCULATOR",
            {{"gnome-calculator", "GNOME"}, {"kcalc", "KDE"}, {"mate-calc", "MATE"}, {"galculator", "XFCE"},
                {"qalculate-gtk", ""}, {"xcalc", ""}}},
        {"explorer", "FILEMANAGER",
            {{"nautilus", "GNOME"}, {"dolphin", "KDE"}, {"thunar", "XFCE"}, {"caja", "MATE"}, {"pcmanfm-qt", "LXQt"},
                {"nemo", "X-Cinnamon"}, {"pcmanfm", "LXDE"}}},
        {"notepad", "TEXTEDITOR",
            {{"gnome-text-editor", "GNOME"}, {"gedit", "GNOME"}, {"kate", "KDE"}, {"kwrite", "KDE"},
                {"mousepad", "XFCE"}, {"featherpad", "LXQt"}, {"pluma", "MATE"}, {"xed", "X-Cinnamon"}}},
    }};
    return table;
}

const MappedProgram* findMapped(const QString& program)
{
    QString name = program.trimmed();
    // " CALC.EXE " becomes "CALC" after trimming and chopping. Only one ".exe" is removed, so
    // "calc.exe.exe" matches no entry.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    for (const auto& entry : mappedPrograms()) {
        if (name.compare(QLatin1String(entry.originalName), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

// Programs of the running desktops first, in the order $XDG_CURRENT_DESKTOP
// lists them, then the rest in list order.
std::vector<QString> orderedCandidates(const MappedProgram& entry)
{
    // For example, "ubuntu:GNOME" gives ["ubuntu", "GNOME"]. Empty parts, as in "KDE::", are
    // skipped.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    auto rank = [&desktops](const Candidate& c) {
        for (qsizetype i = 0; i < desktops.size(); ++i) {
            // A candidate ranks at the index of the first desktop it matches. With ["ubuntu",
            // "GNOME"], gnome-calculator ranks 1, while kcalc and xcalc both rank 2, which is
            // desktops.size().
            if (*c.desktop != '\0' && desktops[i].compare(QLatin1String(c.desktop), Qt::CaseInsensitive) == 0)
                return i;
        }
        return desktops.size();
    };
    std::vector<Candidate> sorted = entry.candidates;
    // stable_sort keeps table order among equal ranks, so under GNOME gnome-text-editor is still
    // tried before gedit.
    std::stable_sort(
        sorted.begin(), sorted.end(), [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
    std::vector<QString> names;
    for (const auto& c : sorted)
        names.push_back(QString::fromLatin1(c.program));
    return names;
}

} // namespace

QString findInPath(const QString& name)
{
    if (name.isEmpty())
        return {};
    return QStandardPaths::findExecutable(name);
}

QStringList splitCommandLine(const QString& line)
{
    return commandLineArguments(line); // one splitter for every command line Sayo starts
}

QString programOverrideKey(const QString& program)
{
    const MappedProgram* entry = findMapped(program);
    return entry ? QString::fromLatin1(entry->overrideKey) : QString();
}

QString mapProgramName(const QString& program, const ProgramOverride& override, const ExecutableFinder& finder)
{
    const MappedProgram* entry = findMapped(program);
    if (!entry)
        return program;
    if (override) {
        // An override that is blank after trimming counts as unset, and the lookup falls through
        // to the candidates.
        const std::optional<QString> chosen = override(QString::fromLatin1(entry->overrideKey));
        if (chosen && !chosen->trimmed().isEmpty())
            return chosen->trimmed();
    }
    const std::vector<QString> candidates = orderedCandidates(*entry);
    for (const QString& candidate : candidates) {
        // Only whether a path was found matters. The bare candidate name is returned, not the
        // path.
        if (!(finder ? finder(candidate) : findInPath(candidate)).isEmpty())
            return candidate;
    }
    // Every table entry lists at least one candidate, so front() has an element.
    return candidates.front();
}

} // namespace sayo
