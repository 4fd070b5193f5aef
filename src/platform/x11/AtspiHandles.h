#pragma once

// libatspi with Qt: owning handles for what it hands out. Any thread that makes the libatspi calls.

#include <QString>

#include <memory>

// GLib names struct members "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace sayo::atspi {

/// Drops a reference that libatspi handed out (null is allowed).
struct Unref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
using AccessiblePtr = std::unique_ptr<AtspiAccessible, Unref>;
using StateSetPtr = std::unique_ptr<AtspiStateSet, Unref>;
using TextPtr = std::unique_ptr<AtspiText, Unref>;
using ComponentPtr = std::unique_ptr<AtspiComponent, Unref>;

/// A string libatspi handed out, freed; "" for null.
inline QString takeUtf8(gchar* s)
{
    if (!s)
        return {};
    QString text = QString::fromUtf8(s);
    g_free(s);
    return text;
}

} // namespace sayo::atspi
