#pragma once

#include "text/DeliveryText.h"
#include "text/GhostDocument.h"
#include "text/PhraseStore.h"

#include <QString>

namespace sayo {

/// A mark taken from the end of the previous phrase (an opening bracket or quote), waiting to be put in front of
/// the next phrase.
struct PunctuationCarry {
    QString CarriedText;
    bool CarryPending = false;
};

/// How RewrapGhostPhrase changes a phrase's wrapped copy.
enum class RewrapMode {
    Append,  ///< marks added after the phrase's last word
    Replace, ///< the phrase corrected into other text
};

/// Which phrase leading marks go to: 0 for a newly delivered phrase (the last stored record), -1 for a corrected
/// phrase n (record n - 1).
inline constexpr int NewPhraseMode = 0;
inline constexpr int CorrectedPhraseMode = -1;

/// Records every delivered phrase in the ghost document and the phrase store, and keeps both in step with the
/// punctuation that crosses phrase boundaries: closing marks at the start of a phrase belong to the previous one,
/// and an opening bracket or quote that ended the previous phrase belongs to the next. Only the records change,
/// never the target editor. The session owns one instance next to the state it works on; GUI thread only; no
/// operation throws, and a missing or damaged store only means fewer records are found.
class PhraseRecorder {
public:
    PhraseRecorder(DeliveryState& delivery, GhostDocument& ghost, PhraseStore& store);

    /// 1 while the user may edit the target by hand: then nothing is written to the store.
    int ManualEditAllowed = 0;
    PunctuationCarry carry;

    /// Dictation start: fresh delivery state, empty ghost document, no carried mark, phrase count 0, and the store
    /// deleted at its next access.
    void startDictation();
    /// Dictation stop: `LastDeliveredChar` and the phrase count cleared, ghost emptied; the store is deleted unless
    /// manual editing is allowed.
    void stopDictation();

    /// After every delivery of text: takes a trailing opener from the previous phrase, wraps and numbers the phrase
    /// into the ghost document, and appends `CurPhrase` to the store (or, for a phrase without words, tidies the
    /// last record). Call before FinishDelivery.
    void RecordDeliveredPhrase(const QString& text);

    /// The wrapped form of a phrase. A new phrase (ReWrap false) first gives its leading marks to the previous
    /// phrase (unless a carried mark is pending), sets `CurPhrase.Phrase`, and gets the next phrase number; a
    /// rewrap uses newPNo. "" for a phrase without words, which gets no number.
    QString WrapPhrase(const QString& searchStr, bool ReWrap, int newPNo);

    /// Moves the closing marks (and closing quotes) at the start of text to the previous phrase; returns the rest.
    /// Nothing moves while no phrase was numbered or for phrase 1.
    QString SplitLeadingPunct(const QString& text, int mode, int phraseNo);

    /// Takes the last ghost token (the opener) away from the previous phrase, in the ghost document and the store,
    /// and returns it followed by text without leading blanks.
    QString TakeTrailingOpener(const QString& text);

    /// Cuts n characters from the end of the last stored phrase (after trailing blanks). An alternate loses the
    /// same characters only when it ends with them.
    void TrimLastStoredPhrase(int n);

    /// Replaces stored record n after moving its leading closing marks to record n - 1; an empty phrase becomes
    /// the deleted-phrase marker in all five fields. Unless noGhostUpdate, the ghost copy of originalPhrase (the
    /// text the correction window was filled with) is rewrapped too.
    void ReplacePhraseRecord(PhraseRecord record, int n, bool noGhostUpdate, const QString& originalPhrase = {});

    /// Append: text goes after the last word of phrase phraseNo's ghost copy. Replace: the ghost copy of
    /// originalPhrase becomes the wrapped text (nothing for the deleted-phrase marker).
    void RewrapGhostPhrase(const QString& text, int phraseNo, RewrapMode mode, const QString& originalPhrase = {});

    /// Appends text to all five fields of one record: mode -1 record n - 1; otherwise the last record, and mode 0
    /// also appends it to the ghost document (after removing its trailing blanks).
    void AppendToPhraseRecord(const QString& text, int mode, int n);

private:
    bool endsWithOpener() const;

    DeliveryState& m_delivery;
    GhostDocument& m_ghost;
    PhraseStore& m_store;
};

} // namespace sayo
