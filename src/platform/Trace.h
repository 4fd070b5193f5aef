#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace sayo {

/// One observable event per line ("key down 17", "show frmSplash" ...).
/// The scenario runner collects these lines as its transcript; a normal run
/// prints them to stderr only when SAYO_DEBUG is set. GUI thread only.
class Trace {
public:
    using Sink = std::function<void(const QString&)>;

    Trace() = default;
    explicit Trace(Sink sink)
        : m_sink(std::move(sink))
    {
    }

    void setSink(Sink sink) { m_sink = std::move(sink); }
    bool enabled() const { return static_cast<bool>(m_sink); }
    void operator()(const QString& line) const
    {
        if (m_sink)
            m_sink(line);
    }

    /// Quotes text the way the transcript and the scenario files do:
    /// surrounding double quotes, with \r \n \t \" \\ escaped.
    static QString quote(const QString& text);

private:
    Sink m_sink;
};

} // namespace sayo
