/*
 * Maps each built-in rule name to the action it runs. A constant table of rows (name, action,
 * target, second key string) is turned into a hash keyed by the exact name on first use, and
 * findBuiltInCommand looks names up in that hash. Two more fixed lists give the names a voice
 * shortcut may not take and the grammar's category markers. Neither list is built from the table,
 * so adding a name to one list leaves the other two unchanged.
 */
#include "CommandTable.h"

#include <QHash>

namespace sayo {

namespace {

using Action = BuiltInCommand::Action;

// One row of Table. All three strings are Latin-1 literals, and "" means the row has no target or
// no second key string.
struct Entry {
    const char* name;
    Action action;
    // Holds the key-sequence string for Keys rows, the letter held with Control for Chord rows,
    // the command line for RunProgram rows and the web address for OpenAddress rows. For
    // WindowState rows it is one of "maximize", "minimize" or "restore". Other actions ignore it.
    const char* target;
    // Sent as a second key sequence after target, and only when it is not empty. Only the menu
    // rows set it: Save_File sends "%F" and then "s".
    const char* secondKeys;
};

// The search sites open at their current home pages; AltaVista's address now lands on Yahoo's search page.
const Entry Table[] = {
    {"Never_Mind", Action::Nothing, "", ""},
    {"help", Action::Keys, "{F1}", ""},
    {"What_Can_I_Say", Action::ShowCommandList, "", ""},
    {"Close_What_Can_I_Say", Action::CloseCommandList, "", ""},
    {"Open_CD_Tray", Action::OpenCdTray, "", ""},
    {"Close_CD_Tray", Action::CloseCdTray, "", ""},
    {"Empty_Recycle_Bin", Action::EmptyRecycleBin, "", ""},
    {"Control_Panel", Action::RunProgram, "CONTROL.EXE", ""},
    {"Calculator", Action::RunProgram, "CALC.EXE", ""},
    {"Explorer", Action::RunProgram, "Explorer.exe", ""},
    {"Notepad", Action::RunProgram, "NOTEPAD.EXE", ""},
    {"My_Documents", Action::OpenDocuments, "", ""},
    {"My_Computer", Action::OpenComputer, "", ""},
    {"Floppy_Drive", Action::OpenFloppyDrive, "", ""},
    {"CD_Drive", Action::OpenCdDrive, "", ""},
    {"Find", Action::Keys, "{F3}", ""},
    // The Windows convention picks from the window's system menu with Alt+Space and a letter; window managers'
    // menus differ (and ignore Alt+letter), so these ask the window manager directly.
    {"Maximise_Window", Action::WindowState, "maximize", ""},
    {"Minimise_Window", Action::WindowState, "minimize", ""},
    {"Next_Window", Action::NextWindow, "", ""},
    {"Previous_Window", Action::PreviousWindow, "", ""},
    {"Restore_Window", Action::WindowState, "restore", ""},
    {"Close_Program", Action::Keys, "%{F4}", ""},
    {"Show_Desktop", Action::ShowDesktop, "", ""},
    {"Open_File", Action::Keys, "%F", "o"},
    {"Close_File", Action::Keys, "%F", "c"},
    {"Save_File", Action::Keys, "%F", "s"},
    {"Save_File_as", Action::Keys, "%F", "a"},
    {"Print", Action::Keys, "%F", "p"},
    {"Go_home", Action::Keys, "%{HOME}", ""},
    {"Go_Back", Action::Keys, "%{LEFT}", ""},
    {"Go_Forward", Action::Keys, "%{RIGHT}", ""},
    {"Refresh", Action::Keys, "^r", ""},
    {"New_Window", Action::Keys, "^n", ""},
    {"Search_Ask_Jeeves", Action::OpenAddress, "https://www.ask.com/", ""},
    {"Search_Yahoo", Action::OpenAddress, "https://www.yahoo.com/", ""},
    {"Search_Excite", Action::OpenAddress, "https://www.excite.com/", ""},
    {"Search_Lycos", Action::OpenAddress, "https://search.lycos.com/", ""},
    {"Search_Hotbot", Action::OpenAddress, "https://www.hotbot.com/", ""},
    {"Search_Go", Action::OpenAddress, "https://www.go.com/", ""},
    {"Search_Google", Action::OpenAddress, "https://www.google.com/", ""},
    {"Search_Altavista", Action::OpenAddress, "https://search.yahoo.com/", ""},
    {"Cut", Action::Chord, "x", ""},
    {"Copy", Action::Chord, "c", ""},
    {"Paste", Action::Chord, "v", ""},
    {"Undo", Action::Chord, "z", ""},
};

// The lambda runs once, on the first call. A function-local static is initialized thread-safely,
// and the map is never changed afterwards, so lookups may come from any thread.
const QHash<QString, BuiltInCommand>& commandsByName()
{
    static const QHash<QString, BuiltInCommand> byName = [] {
        QHash<QString, BuiltInCommand> map;
        // QHash::insert replaces an existing key, so if two rows had the same name the later row
        // would win.
        for (const Entry& e : Table) {
            map.insert(QString::fromLatin1(e.name),
                BuiltInCommand{e.action, QString::fromLatin1(e.target), QString::fromLatin1(e.secondKeys)});
        }
        return map;
    }();
    return byName;
}

} // namespace

// Matches by QString equality, so "Copy" finds the Chord command with target "c" and "copy" finds
// nothing. The result is a copy of the stored command, so callers can keep it.
std::optional<BuiltInCommand> findBuiltInCommand(const QString& ruleName)
{
    const auto& map = commandsByName();
    const auto it = map.constFind(ruleName);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

// A literal list in grammar order rather than one built from Table. A row added to Table is
// reserved only if its name is also added here.
const QStringList& reservedCommandNames()
{
    static const QStringList names{
        QStringLiteral("Sayo"),
        QStringLiteral("help"),
        QStringLiteral("What_Can_I_Say"),
        QStringLiteral("Close_What_Can_I_Say"),
        QStringLiteral("Never_Mind"),
        QStringLiteral("Open_CD_Tray"),
        QStringLiteral("Close_CD_Tray"),
        QStringLiteral("Empty_Recycle_Bin"),
        QStringLiteral("System_Commands"),
        QStringLiteral("Control_Panel"),
        QStringLiteral("Calculator"),
        QStringLiteral("Explorer"),
        QStringLiteral("Notepad"),
        QStringLiteral("My_Documents"),
        QStringLiteral("My_Computer"),
        QStringLiteral("Floppy_Drive"),
        QStringLiteral("CD_Drive"),
        QStringLiteral("Find"),
        QStringLiteral("Windows_Commands"),
        QStringLiteral("Maximise_Window"),
        QStringLiteral("Minimise_Window"),
        QStringLiteral("Restore_Window"),
        QStringLiteral("Close_Program"),
        QStringLiteral("Show_Desktop"),
        QStringLiteral("Menu_Commands"),
        QStringLiteral("Open_File"),
        QStringLiteral("Close_File"),
        QStringLiteral("Save_File"),
        QStringLiteral("Save_File_as"),
        QStringLiteral("Print"),
        QStringLiteral("Web_Browser"),
        QStringLiteral("Go_home"),
        QStringLiteral("Go_Back"),
        QStringLiteral("Go_Forward"),
        QStringLiteral("Refresh"),
        QStringLiteral("New_Window"),
        QStringLiteral("Internet_Services"),
        QStringLiteral("Search_Ask_Jeeves"),
        QStringLiteral("Search_Yahoo"),
        QStringLiteral("Search_Excite"),
        QStringLiteral("Search_Lycos"),
        QStringLiteral("Search_Hotbot"),
        QStringLiteral("Search_Go"),
        QStringLiteral("Search_Altavista"),
        QStringLiteral("Search_Google"),
        QStringLiteral("Text_Editing"),
        QStringLiteral("Cut"),
        QStringLiteral("Copy"),
        QStringLiteral("Paste"),
        QStringLiteral("Undo"),
        QStringLiteral("Voice_Shortcuts"),
    };
    return names;
}

// Each of these names also appears in reservedCommandNames, in the same relative order.
const QStringList& commandCategoryNames()
{
    static const QStringList names{QStringLiteral("Sayo"), QStringLiteral("System_Commands"),
        QStringLiteral("Windows_Commands"), QStringLiteral("Menu_Commands"), QStringLiteral("Web_Browser"),
        QStringLiteral("Internet_Services"), QStringLiteral("Text_Editing"), QStringLiteral("Voice_Shortcuts")};
    return names;
}

} // namespace sayo
