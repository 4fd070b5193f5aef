#pragma once

#include "Types.h"

#include <QStringList>

#include <optional>

namespace sayo {

/// The texts of other applications' dialog boxes, for the dialog announcer.
///
/// Threading: GUI thread only; a call blocks for a bounded time, also when
/// the application is frozen. Nothing throws.
class DialogTexts {
public:
    virtual ~DialogTexts() = default;

    /// Whether w is a dialog box; if so, its label texts in reading order
    /// (empty when they cannot be read).
    virtual std::optional<QStringList> dialogTexts(WindowId w) = 0;
};

} // namespace sayo
