#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace sayo {

/// One dictated phrase and the engine's four alternates for it.
struct PhraseRecord {
    QString Phrase;
    QString Alt1;
    QString Alt2;
    QString Alt3;
    QString Alt4;

    bool operator==(const PhraseRecord&) const = default;
};

/// The marker stored in all five fields of a phrase deleted by a correction, so later line numbers stay valid.
inline constexpr const char* EmptyPhraseMarker = "empty2348910";

/// Replaces every double quote by "*/" and then every single quote by "*\".
QString EscapeForStore(const QString& text);
/// Replaces every "*/" by a double quote and then every "*\" by a single quote.
QString UnescapeFromStore(const QString& text);

/// One record as a line of the store: five escaped fields, each in double quotes, separated by commas, ending in
/// CR LF.
QString FormatStoreLine(const PhraseRecord& record);

/// Reads the records of a store text: line n is phrase n. Lenient: a field is what stands between its two double
/// quotes (line breaks inside quotes belong to the field), an unquoted field runs to the next comma or line end,
/// missing fields are "", extra fields are dropped, a line cut short still counts as a record. At most maxRecords
/// records are read. Fields stay escaped.
std::vector<PhraseRecord> ParseStoreText(const QString& text, int maxRecords);

/// The phrase store "alt.alt" of the current dictation in the program's folder, with its scratch files "tmpp.alt"
/// and "tmpapp.alt". Every operation opens and closes the files it needs, so a reader always starts at the first
/// record, and every operation is safe on a missing, truncated or garbage store (it then finds fewer records).
/// Rewrites go through the scratch file and then to a temporary file renamed over "alt.alt", so an interruption
/// never leaves a half-written store; the scratch file is removed when the rewrite ends, however it ends. Files are
/// UTF-8 with CR LF line ends, mode 0600 whatever the umask (an older, wider store is narrowed on its next write).
///
/// Reads are bounded by the read guard: at most 5 x `PhraseCount` - 1 records per operation, none while
/// `PhraseCount` is 0. GUI thread only; never throws.
class PhraseStore {
public:
    /// folder: the program's folder; it must exist for writes to succeed.
    explicit PhraseStore(QString folder);

    QString AltsFilePath() const;
    QString replaceScratchPath() const; ///< "tmpp.alt"
    QString appendScratchPath() const;  ///< "tmpapp.alt"

    /// The number of the last phrase; WrapPhrase advances it, dictation start and stop set it to 0.
    int PhraseCount = 0;
    /// Delete the store at the next access; set by StartDictation.
    bool AltsFileReset = false;

    /// Deletes "alt.alt" and clears `AltsFileReset`.
    void ResetAltsFile();

    /// Appends record (each field escaped) unless its `Phrase` has no visible text (only blanks, CR, LF).
    /// Returns false when nothing was written (invisible phrase or a write error).
    bool AppendPhraseRecord(const PhraseRecord& record);

    /// The unescaped `Phrase` of record n, or "" when there is no record n.
    QString GetStoredPhrase(int n);

    /// Record n, unescaped; nothing when there is no record n (n counts from 1).
    std::optional<PhraseRecord> readRecord(int n);

    /// All records within the read guard, fields as stored (escaped).
    std::vector<PhraseRecord> readStoredRecords();

    /// Rewrites the store with record n replaced by record (escaped; the other records unchanged). When the store
    /// has fewer than n records nothing is replaced. Returns false on a file error (the store is then unchanged).
    bool replaceRecord(int n, const PhraseRecord& record);

    /// Rewrites the store with text appended to all five fields of record target, each field first losing its
    /// trailing blanks. target 0 or beyond the last record changes no field. Returns false on a file error.
    bool appendToRecord(int target, const QString& text);

private:
    void prepareAccess();
    int readLimit() const;
    bool rewrite(const std::vector<PhraseRecord>& records, const QString& scratchPath);

    QString m_folder;
};

} // namespace sayo
