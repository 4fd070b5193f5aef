/*
 * Finds objects of a running program through libatspi and reads or sets their screen extents, text
 * and selection. Each public call goes through find(): it walks the AT-SPI desktop's applications
 * to the one whose process id matches, then searches its tree depth first, within node and depth
 * limits, for the first showing object of the wanted kind. It then queries that object's Component
 * or Text interface. Every GError passes through ok(), which frees it. Strings and structs
 * returned by libatspi are freed by takeUtf8 or g_free once their values are copied.
 */
#include "AccessibleProbe.h"
#include "platform/x11/AtspiHandles.h"

#include <functional>

namespace sayo::testsupport::accessible {

namespace {

// Passed as both the method-call time-out and the startup time-out of atspi_set_timeout.
constexpr int CallTimeoutMs = 2000;
// Limits against enormous trees (a menu bar holds hundreds of items, skipped whole).
constexpr int MaxDepth = 40;
// One budget is shared by the whole search of one application, counting every visited node,
// whether or not it matches.
constexpr int MaxNodes = 4000;

using ObjectPtr = atspi::AccessiblePtr;
using StatesPtr = atspi::StateSetPtr;
using atspi::ComponentPtr;
using atspi::takeUtf8;
using atspi::TextPtr;

bool ready()
{
    // A static local is initialised once, so atspi_init runs once per process and a failed start
    // is never retried; 1 means libatspi was already initialised, which also counts as ready.
    static const bool initialised = [] {
        atspi_set_timeout(CallTimeoutMs, CallTimeoutMs);
        const int rc = atspi_init();
        return rc == 0 || rc == 1;
    }();
    return initialised;
}

// True only when no error was set; a set error is freed here so that a failed call leaks nothing.
bool ok(GError* error)
{
    if (!error)
        return true;
    g_error_free(error);
    return false;
}

bool hasState(AtspiAccessible* obj, AtspiStateType state)
{
    StatesPtr states(atspi_accessible_get_state_set(obj));
    return states && atspi_state_set_contains(states.get(), state);
}

// A failed role query yields ATSPI_ROLE_INVALID, which matches no kind and no menu role.
AtspiRole roleOf(AtspiAccessible* obj)
{
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(obj, &error);
    return ok(error) ? role : ATSPI_ROLE_INVALID;
}

bool isTextRole(AtspiRole role)
{
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_DOCUMENT_TEXT;
}

// The object must have the kind's role and be showing; editor text must also be editable. An empty
// name accepts any name, and any other name must equal the object's own exactly, case included.
bool matches(AtspiAccessible* obj, AccessibleKind kind, const QString& name)
{
    const AtspiRole role = roleOf(obj);
    bool kindMatches = false;
    switch (kind) {
    case AccessibleKind::EditorText: kindMatches = isTextRole(role) && hasState(obj, ATSPI_STATE_EDITABLE); break;
    case AccessibleKind::Button: kindMatches = role == ATSPI_ROLE_PUSH_BUTTON; break;
    case AccessibleKind::Tab: kindMatches = role == ATSPI_ROLE_PAGE_TAB; break;
    case AccessibleKind::CheckBox: kindMatches = role == ATSPI_ROLE_CHECK_BOX; break;
    case AccessibleKind::RadioButton: kindMatches = role == ATSPI_ROLE_RADIO_BUTTON; break;
    }
    if (!kindMatches || !hasState(obj, ATSPI_STATE_SHOWING))
        return false;
    if (name.isEmpty())
        return true;
    GError* error = nullptr;
    const QString own = takeUtf8(atspi_accessible_get_name(obj, &error));
    return ok(error) && own == name;
}

/// Depth first from obj: the first object for which match holds, with a reference of its own.
ObjectPtr findBelow(AtspiAccessible* obj, const std::function<bool(AtspiAccessible*)>& match, int depth, int& budget)
{
    // The budget is decremented before anything else, so an object 41 levels down (depth 41 > 40)
    // or the 4001st visit ends the search of this branch.
    if (--budget < 0 || depth > MaxDepth)
        return nullptr;
    // obj is borrowed (the caller's ObjectPtr releases the child), so the result takes a reference
    // of its own to stay alive after the walk unwinds.
    if (match(obj))
        return ObjectPtr(static_cast<AtspiAccessible*>(g_object_ref(obj)));
    const AtspiRole role = roleOf(obj);
    // A menu object can still match above, but its items are never searched, which keeps large
    // menu bars out of the budget.
    if (role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU)
        return nullptr;
    GError* error = nullptr;
    const int n = atspi_accessible_get_child_count(obj, &error);
    if (!ok(error))
        return nullptr;
    // Once the budget is spent, the remaining siblings are not visited.
    for (int i = 0; i < n && budget > 0; ++i) {
        ObjectPtr child(atspi_accessible_get_child_at_index(obj, i, &error));
        if (!ok(error) || !child)
            continue;
        if (ObjectPtr found = findBelow(child.get(), match, depth + 1, budget))
            return found;
    }
    return nullptr;
}

// Only applications whose process id equals pid are searched, each with a fresh budget; the first
// match in desktop order wins, and null means not ready, not found or an error.
ObjectPtr find(qint64 pid, AccessibleKind kind, const QString& name)
{
    if (!ready())
        return nullptr;
    ObjectPtr desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop.get(), &error);
    if (!ok(error))
        return nullptr;
    for (int i = 0; i < apps; ++i) {
        ObjectPtr app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (!ok(error) || !app)
            continue;
        const guint owner = atspi_accessible_get_process_id(app.get(), &error);
        if (!ok(error) || static_cast<qint64>(owner) != pid)
            continue;
        int budget = MaxNodes;
        if (ObjectPtr found = findBelow(
                app.get(), [&](AtspiAccessible* obj) { return matches(obj, kind, name); }, 0, budget))
            return found;
    }
    return nullptr;
}

// The Text interface of the first showing editable text of the program, or null when there is
// none.
TextPtr editorText(qint64 pid)
{
    ObjectPtr obj = find(pid, AccessibleKind::EditorText, QString());
    return TextPtr(obj ? atspi_accessible_get_text_iface(obj.get()) : nullptr);
}

// Takes ownership of r and frees it. A null r gives an invalid QRect, and so does a zero width or
// height, so callers that check isValid treat empty extents as absent.
QRect toRect(AtspiRect* r)
{
    if (!r)
        return {};
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

} // namespace

std::optional<QRect> rect(qint64 pid, AccessibleKind kind, const QString& name)
{
    ObjectPtr obj = find(pid, kind, name);
    ComponentPtr component(obj ? atspi_accessible_get_component_iface(obj.get()) : nullptr);
    if (!component)
        return std::nullopt;
    GError* error = nullptr;
    const QRect r = toRect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error));
    // Extents are asked for in screen coordinates; an error or an empty rectangle gives nullopt.
    return ok(error) && r.isValid() ? std::optional<QRect>(r) : std::nullopt;
}

std::optional<QString> text(qint64 pid)
{
    TextPtr t = editorText(pid);
    if (!t)
        return std::nullopt;
    GError* error = nullptr;
    // The character count bounds the read, so offsets 0 to n return the whole text.
    const int n = atspi_text_get_character_count(t.get(), &error);
    if (!ok(error))
        return std::nullopt;
    QString content = takeUtf8(atspi_text_get_text(t.get(), 0, n, &error));
    return ok(error) ? std::optional<QString>(content) : std::nullopt;
}

std::optional<QString> selection(qint64 pid)
{
    TextPtr t = editorText(pid);
    if (!t)
        return std::nullopt;
    GError* error = nullptr;
    const int count = atspi_text_get_n_selections(t.get(), &error);
    if (!ok(error))
        return std::nullopt;
    // Having no selection is an answer, not a failure: an empty string, while nullopt stays for
    // errors.
    if (count <= 0)
        return QString();
    // Only the first selection is read; its end offset is exclusive, as atspi_text_get_text
    // expects.
    AtspiRange* range = atspi_text_get_selection(t.get(), 0, &error);
    if (!ok(error) || !range)
        return std::nullopt;
    const int start = range->start_offset;
    const int end = range->end_offset;
    g_free(range);
    QString selected = takeUtf8(atspi_text_get_text(t.get(), start, end, &error));
    return ok(error) ? std::optional<QString>(selected) : std::nullopt;
}

std::optional<QRect> characterRect(qint64 pid, int offset)
{
    TextPtr t = editorText(pid);
    if (!t)
        return std::nullopt;
    GError* error = nullptr;
    const QRect r = toRect(atspi_text_get_character_extents(t.get(), offset, ATSPI_COORD_TYPE_SCREEN, &error));
    return ok(error) && r.isValid() ? std::optional<QRect>(r) : std::nullopt;
}

bool select(qint64 pid, int start, int end)
{
    TextPtr t = editorText(pid);
    if (!t)
        return false;
    GError* error = nullptr;
    const int count = atspi_text_get_n_selections(t.get(), &error);
    if (!ok(error))
        return false;
    // An existing first selection is moved to start..end; with none, a new selection is added
    // instead.
    const bool selected = count > 0 ? atspi_text_set_selection(t.get(), 0, start, end, &error)
                                    : atspi_text_add_selection(t.get(), start, end, &error);
    return ok(error) && selected;
}

} // namespace sayo::testsupport::accessible
