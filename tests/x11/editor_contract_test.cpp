// The editor key table held against real editors: mousepad (GTK) and
// featherpad (Qt), driven through the X11 desktop and SendKeySequence just as
// Sayo drives the user's editor.
//
// Each row types its text (no clipboard, so the row starts from a known
// clipboard-free state), places caret and anchor with the key notation,
// sends the row's keys, and reads the editor back through its accessibility
// interface: text, caret and selection, without sending it another key.

#include "dictation/SendKeys.h"
#include "platform/x11/X11Desktop.h"
#include "support/EditorKeyTable.h"
#include "support/TestDesktopApps.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// GLib names struct members "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace sayo::testsupport {

// Readable parameter names in failure reports.
void PrintTo(const EditorKeyCase& row, std::ostream* os)
{
    *os << Trace::quote(QString::fromUtf8(row.text)).toStdString() << " keys " << row.keys;
}

} // namespace sayo::testsupport

namespace sayo {
namespace {

using testsupport::EditorKeyCase;
using testsupport::EditorKeyTable;

/// What an editor shows: its text, the caret, and the selection.
struct EditorState {
    QString text;
    int caret = 0;
    int selectionStart = 0;
    int selectionLength = 0;
};

std::string describe(const EditorState& s)
{
    return QStringLiteral("text %1, caret %2, selection %3+%4")
        .arg(Trace::quote(s.text))
        .arg(s.caret)
        .arg(s.selectionStart)
        .arg(s.selectionLength)
        .toStdString();
}

/// The editing area of one application, read over AT-SPI.
class AccessibleText {
public:
    ~AccessibleText()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    AccessibleText(const AccessibleText&) = delete;
    AccessibleText& operator=(const AccessibleText&) = delete;

    /// The focused editable text of process pid, once the application has
    /// registered it (up to timeoutMs); null with *error when none appears.
    static std::unique_ptr<AccessibleText> find(qint64 pid, int timeoutMs, QString* error)
    {
        const int rc = atspi_init();
        if (rc != 0 && rc != 1) {
            *error = QStringLiteral("no accessibility bus");
            return nullptr;
        }
        AtspiAccessible* found = nullptr;
        testsupport::runEventsUntil([&] { return (found = focusedText(pid)) != nullptr; }, timeoutMs);
        if (!found) {
            *error = QStringLiteral("the editor shows no focused editable text on the accessibility bus");
            return nullptr;
        }
        return std::unique_ptr<AccessibleText>(new AccessibleText(found));
    }

    std::optional<EditorState> read() const
    {
        AtspiText* text = atspi_accessible_get_text_iface(m_object);
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        EditorState state;
        const int count = atspi_text_get_character_count(text, &error);
        gchar* chars = error ? nullptr : atspi_text_get_text(text, 0, count, &error);
        state.text = QString::fromUtf8(chars ? chars : "");
        g_free(chars);
        if (!error)
            state.caret = atspi_text_get_caret_offset(text, &error);
        const int selections = error ? 0 : atspi_text_get_n_selections(text, &error);
        if (selections > 0 && !error) {
            AtspiRange* range = atspi_text_get_selection(text, 0, &error);
            if (range) {
                state.selectionStart = std::min(range->start_offset, range->end_offset);
                state.selectionLength = std::abs(range->end_offset - range->start_offset);
                g_free(range);
            }
        }
        if (state.selectionLength == 0)
            state.selectionStart = state.caret;
        g_object_unref(text);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        return state;
    }

private:
    explicit AccessibleText(AtspiAccessible* object)
        : m_object(object)
    {
    }

    static AtspiAccessible* focusedText(qint64 pid)
    {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        AtspiAccessible* found = nullptr;
        const int apps = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
        for (int i = 0; i < apps && !found; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app)
                continue;
            if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
                int budget = 3000; // nodes: a broken tree must not hang the test
                found = search(app, 0, budget);
            }
            g_object_unref(app);
        }
        if (desktop)
            g_object_unref(desktop);
        return found;
    }

    /// Depth-first: the first object that is editable, focused and offers the text interface.
    static AtspiAccessible* search(AtspiAccessible* node, int depth, int& budget)
    {
        if (--budget < 0 || depth > 40)
            return nullptr;
        if (AtspiStateSet* states = atspi_accessible_get_state_set(node)) {
            const bool wanted = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)
                && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
            g_object_unref(states);
            AtspiText* text = wanted ? atspi_accessible_get_text_iface(node) : nullptr;
            if (text) {
                g_object_unref(text);
                return static_cast<AtspiAccessible*>(g_object_ref(node));
            }
        }
        const int children = atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < children; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child)
                continue;
            AtspiAccessible* found = search(child, depth + 1, budget);
            g_object_unref(child);
            if (found)
                return found;
        }
        return nullptr;
    }

    AtspiAccessible* m_object;
};

/// Ctrl+Home, then counted Right moves to the anchor and Shift moves to the caret.
QString placementKeys(int caret, int anchor)
{
    QString keys = QStringLiteral("^{HOME}");
    if (anchor > 0)
        keys += QStringLiteral("{RIGHT %1}").arg(anchor);
    if (caret > anchor)
        keys += QStringLiteral("+{RIGHT %1}").arg(caret - anchor);
    else if (caret < anchor)
        keys += QStringLiteral("+{LEFT %1}").arg(anchor - caret);
    return keys;
}

/// One running editor and the desktop that drives it.
class LiveEditor {
public:
    /// Starts program, brings it to the front and finds its editing area; null with *error on failure.
    static std::unique_ptr<LiveEditor> start(const QString& program, QString* error)
    {
        auto editor = std::unique_ptr<LiveEditor>(new LiveEditor);
        editor->m_desktop = X11Desktop::connect(editor->m_trace, error);
        if (!editor->m_desktop)
            return nullptr;
        editor->m_window = editor->m_app.start(program, {}, error);
        if (!editor->m_window)
            return nullptr;
        if (!editor->m_desktop->windows->setForeground(editor->m_window)) {
            *error = program + QStringLiteral(" did not take the focus");
            return nullptr;
        }
        editor->m_text = AccessibleText::find(editor->m_app.pid(), 20000, error);
        if (!editor->m_text)
            return nullptr;
        return editor;
    }

    /// Replaces the whole text by typing it, then places caret and anchor.
    bool load(const QString& text, int caret, int anchor)
    {
        if (m_desktop->windows->foreground() != m_window && !m_desktop->windows->setForeground(m_window))
            return false;
        return send(QStringLiteral("^a{DEL}") + testsupport::typedText(text)) && send(placementKeys(caret, anchor));
    }

    bool send(const QString& keys) { return SendKeySequence(*m_desktop->keys, m_trace, keys); }
    std::optional<EditorState> state() const { return m_text->read(); }

private:
    LiveEditor() = default;

    Trace m_trace;
    std::unique_ptr<X11Desktop> m_desktop;
    testsupport::DesktopApp m_app;
    WindowId m_window = 0;
    std::unique_ptr<AccessibleText> m_text;
};

/// A row this editor answers differently from the table on purpose.
struct KnownDifference {
    const char* text;
    int caret;
    const char* keys;
    const char* reason;
};

const KnownDifference* knownDifference(const EditorKeyCase& row, const std::vector<KnownDifference>& known)
{
    for (const KnownDifference& d : known)
        if (std::strcmp(d.text, row.text) == 0 && d.caret == row.caret && std::strcmp(d.keys, row.keys) == 0)
            return &d;
    return nullptr;
}

class EditorContract : public ::testing::TestWithParam<EditorKeyCase> {
protected:
    struct Slot {
        std::unique_ptr<LiveEditor> editor;
        QString error;
        bool missing = false;
    };

    static void startIn(Slot& slot, const QString& program)
    {
        if (!testsupport::insideTestDesktop())
            return;
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            slot.missing = true;
            return;
        }
        slot.editor = LiveEditor::start(program, &slot.error);
    }

    void runRow(Slot& slot, const std::vector<KnownDifference>& known)
    {
        if (!testsupport::insideTestDesktop())
            GTEST_SKIP() << "needs the private desktop: run through scripts/test-desktop";
        if (slot.missing)
            GTEST_SKIP() << "editor not installed";
        ASSERT_TRUE(slot.editor) << slot.error.toStdString();
        const EditorKeyCase& row = GetParam();
        if (const KnownDifference* d = knownDifference(row, known))
            GTEST_SKIP() << d->reason;

        LiveEditor& editor = *slot.editor;
        const EditorState start{
            QString::fromUtf8(row.text), row.caret, std::min(row.caret, row.anchor), std::abs(row.caret - row.anchor)};
        ASSERT_TRUE(editor.load(start.text, row.caret, row.anchor));
        const std::optional<EditorState> loaded = editor.state();
        ASSERT_TRUE(loaded) << "cannot read the editor";
        ASSERT_EQ(describe(*loaded), describe(start)) << "the row's start did not load";

        ASSERT_TRUE(editor.send(QString::fromUtf8(row.keys)));
        const std::optional<EditorState> seen = editor.state();
        ASSERT_TRUE(seen) << "cannot read the editor";
        const EditorState expected{QString::fromUtf8(row.expectedText), row.expectedCaret, row.expectedSelectionStart,
            row.expectedSelectionLength};
        EXPECT_EQ(describe(*seen), describe(expected)) << "keys " << row.keys;
    }
};

// GTK's word moves follow Pango's word boundaries: Ctrl+Right goes to the
// end of a word, Ctrl+Left to the start of one, and neither stops at every
// line break or blank run the way a standard edit control does.
constexpr const char* GtkWordMoves = "GTK word moves stop at word ends (right) and word starts (left)";

// clang-format off
const std::vector<KnownDifference> GtkDifferences = {
    {"foo, bar.baz", 0, "^{RIGHT 2}", GtkWordMoves},
    {"one two  three", 0, "^{RIGHT 2}", GtkWordMoves},
    {"one\ntwo\n\nthree", 0, "^{RIGHT 2}", GtkWordMoves},
    {"one\ntwo\n\nthree", 7, "^{RIGHT 2}", GtkWordMoves},
    {"one\ntwo\n\nthree", 9, "^{LEFT}", GtkWordMoves},
    {"one\ntwo\n\nthree", 4, "^{LEFT}", GtkWordMoves},
    {"end.  \n  next", 3, "^{RIGHT}", GtkWordMoves},
    {"end.  \n  next", 9, "^{LEFT}", GtkWordMoves},
    {"one two", 0, "+^{RIGHT}", GtkWordMoves},
    {"hello world", 2, "^{RIGHT}", GtkWordMoves},
    {"hello world", 0, "+^{RIGHT}^x", GtkWordMoves},
    {"hello world", 0, "+^{RIGHT}^x^{END}^v", GtkWordMoves},
    {"one two", 0, "+^{RIGHT}^c^{END}+{LEFT 3}^v", GtkWordMoves},
    {"hello world", 0, "+^{RIGHT}^x^z", GtkWordMoves},
    {"ab\ncd", 1, "^a", "GTK's Select All leaves the caret at the start"},
    {"abc", 0, "{DEL}^z", "GTK's undo leaves the caret before the text it brought back"},
};

const std::vector<KnownDifference> QtDifferences = {};
// clang-format on

class MousepadContract : public EditorContract {
public:
    static void SetUpTestSuite() { startIn(slot(), QStringLiteral("mousepad")); }
    static void TearDownTestSuite() { slot().editor.reset(); }
    static Slot& slot()
    {
        static Slot s;
        return s;
    }
};

class FeatherpadContract : public EditorContract {
public:
    static void SetUpTestSuite() { startIn(slot(), QStringLiteral("featherpad")); }
    static void TearDownTestSuite() { slot().editor.reset(); }
    static Slot& slot()
    {
        static Slot s;
        return s;
    }
};

TEST_P(MousepadContract, AnswersKeysLikeTheTable)
{
    runRow(slot(), GtkDifferences);
}

TEST_P(FeatherpadContract, AnswersKeysLikeTheTable)
{
    runRow(slot(), QtDifferences);
}

std::string rowName(const ::testing::TestParamInfo<EditorKeyCase>& info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Keys, MousepadContract, ::testing::ValuesIn(EditorKeyTable), rowName);
INSTANTIATE_TEST_SUITE_P(Keys, FeatherpadContract, ::testing::ValuesIn(EditorKeyTable), rowName);

} // namespace
} // namespace sayo
