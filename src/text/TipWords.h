#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sayo {

// The comparison the correction tips balloon shows: which words of the most probable phrase an alternate shares
// with it, and which it lacks. Pure text function; positions count UTF-16 units of the alternate.

/// A run of the alternate to mark as shared: 0-based start and length.
struct TipSpan {
    int start = 0;
    int length = 0;
    bool operator==(const TipSpan&) const = default;
};

struct TipWords {
    /// The runs of the alternate to mark, in the order the words of the most probable phrase found them (a
    /// repeated word may mark the same run again).
    QList<TipSpan> shared;
    /// The words of the most probable phrase not found, in order.
    QStringList missing;
    bool operator==(const TipWords&) const = default;
};

/// Compares alternate with mostProbable. The words of mostProbable (runs of characters other than space, CR and
/// LF) are looked for in turn as case-sensitive substrings of alternate, each from where the previous word was
/// found (not after it), so a word that occurs only before the previous match counts as missing.
TipWords CompareTipWords(const QString& alternate, const QString& mostProbable);

} // namespace sayo
