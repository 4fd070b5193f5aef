#include "Trace.h"

namespace sayo {

QString Trace::quote(const QString& text)
{
    QString out;
    // Reserves two extra units for the quotes.
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace sayo
