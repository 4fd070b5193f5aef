/*
 * Records delivered phrases in the ghost document and the phrase store, and moves punctuation
 * across phrase boundaries. RecordDeliveredPhrase is the entry point. When the ghost ends with an
 * opener, TakeTrailingOpener cuts it from the ghost and from the last stored record and leaves it
 * in carry. WrapPhrase then gives leading closing marks to the previous phrase through
 * SplitLeadingPunct, and numbers the phrase. The store's PhraseCount is shared state: 0 means no
 * phrase has been numbered yet, and SplitLeadingPunct then moves nothing.
 */
#include "dictation/PhraseRecorder.h"

#include "text/TextChars.h"

namespace sayo {
namespace {

// Marks that belong to the previous phrase when they start a phrase: closing marks and line breaks
// always, quote marks only for a new phrase.
bool isLeadingMark(QChar c, int mode)
{
    return isClosingMark(c) || isLineBreak(c) || (mode == NewPhraseMode && isQuoteMark(c));
}

// Cuts cut from the end of an escaped field when the field (unescaped, trailing blanks removed) ends with it.
QString trimStoredAlternate(const QString& stored, const QString& cut)
{
    const QString alt = trimTrailingBlanks(UnescapeFromStore(stored));
    // An alternate that does not end with cut is returned as stored, still escaped; "end (" with
    // cut "(" gives "end".
    if (cut.isEmpty() || !alt.endsWith(cut))
        return stored;
    return trimTrailingBlanks(alt.chopped(cut.size()));
}

} // namespace

PhraseRecorder::PhraseRecorder(DeliveryState& delivery, GhostDocument& ghost, PhraseStore& store)
    : m_delivery(delivery)
    , m_ghost(ghost)
    , m_store(store)
{
}

void PhraseRecorder::startDictation()
{
    m_delivery = DeliveryState{};
    m_ghost.clear();
    carry = PunctuationCarry{};
    // With the count at 0, SplitLeadingPunct leaves the first phrase's leading marks in place.
    m_store.PhraseCount = 0;
    m_store.AltsFileReset = true;
}

void PhraseRecorder::stopDictation()
{
    m_delivery.LastDeliveredChar.clear();
    m_ghost.clear();
    m_store.PhraseCount = 0;
    if (ManualEditAllowed != 1)
        m_store.ResetAltsFile();
}

bool PhraseRecorder::endsWithOpener() const
{
    const QString tail = lastChar(trimTrailingBlanks(m_ghost.text()));
    if (tail.isEmpty())
        return false;
    // A straight quote counts as an opener only while the previous quote of its kind is still
    // open.
    return isOpeningMark(tail[0]) || (tail == QStringLiteral("\"") && !m_delivery.PrevDoubleQuoteClosed)
        || (tail == QStringLiteral("'") && !m_delivery.PrevSingleQuoteClosed);
}

void PhraseRecorder::RecordDeliveredPhrase(const QString& text)
{
    QString t = text;
    if (endsWithOpener())
        t = TakeTrailingOpener(trimLeadingBlanks(t));
    const QString w = WrapPhrase(t, false, 0);
    if (!w.isEmpty()) {
        if (ManualEditAllowed != 1)
            m_store.AppendPhraseRecord(m_delivery.CurPhrase);
        m_ghost.append(w);
    } else {
        m_ghost.removeTrailingBlanks();
        AppendToPhraseRecord(w, NewPhraseMode, 0);
    }
}

QString PhraseRecorder::WrapPhrase(const QString& searchStr, bool ReWrap, int newPNo)
{
    QString s = searchStr;
    if (!ReWrap) {
        // With a carry pending, the text starts with the carried opener, and splitting it would
        // hand it back to the previous phrase.
        if (!carry.CarryPending)
            s = SplitLeadingPunct(s, NewPhraseMode, 0);
        PhraseRecord& cur = m_delivery.CurPhrase;
        cur.Phrase = trimBlanks(s);
        if (carry.CarryPending) {
            // Each non-empty alternate gets the carried opener too, so it matches the phrase; the
            // carry is then spent.
            for (QString* alt : {&cur.Alt1, &cur.Alt2, &cur.Alt3, &cur.Alt4}) {
                if (!alt->isEmpty())
                    alt->prepend(carry.CarriedText);
            }
            carry = PunctuationCarry{};
        }
    }
    const QString prepared = PrepareTheText(s);
    if (prepared.isEmpty() || prepared == QStringLiteral(" "))
        return {};
    // A rewrap keeps the number it is given; only a new phrase advances the count.
    const int p = ReWrap ? newPNo : ++m_store.PhraseCount;
    return WrapWords(s, p);
}

QString PhraseRecorder::SplitLeadingPunct(const QString& text, int mode, int phraseNo)
{
    if (m_store.PhraseCount == 0 || phraseNo == 1 || text.isEmpty() || !isLeadingMark(text[0], mode))
        return text;
    bool dq = m_delivery.PrevDoubleQuoteClosed;
    bool sq = m_delivery.PrevSingleQuoteClosed;
    qsizetype count = 0;
    // Each quote flips the local open/closed state. count is at least 1 here because text[0]
    // passed the check.
    while (count < text.size() && isLeadingMark(text[count], mode)) {
        if (text[count] == u'"')
            dq = !dq;
        else if (text[count] == u'\'')
            sq = !sq;
        ++count;
    }
    const QChar last = text[count - 1];
    // A quote that opens a quotation stays with the new phrase.
    const qsizetype split = ((last == u'"' && !dq) || (last == u'\'' && !sq)) ? count - 1 : count;
    const QString head = text.left(split);
    if (!head.isEmpty()) {
        // This runs before AppendToPhraseRecord because RewrapGhostPhrase finds the old ghost copy
        // from the stored phrase, which must not yet hold the marks.
        if (mode == CorrectedPhraseMode)
            RewrapGhostPhrase(head, phraseNo - 1, RewrapMode::Append);
        AppendToPhraseRecord(head, mode, phraseNo);
    }
    return text.mid(split);
}

QString PhraseRecorder::TakeTrailingOpener(const QString& text)
{
    const QString g = trimTrailingBlanks(m_ghost.text());
    if (g.isEmpty())
        return trimLeadingBlanks(text);
    // Starting at size - 2 keeps the last character in the token even when it is a separator; if
    // no separator is found, i ends at -1, the whole ghost is the token and the ghost is left
    // empty.
    qsizetype i = g.size() - 2;
    while (i >= 0 && !isSeparator(g[i]))
        --i;
    const QString token = g.mid(i + 1);
    // The carried text is the part after the last '*', or the whole token when there is none.
    carry.CarriedText = token.mid(token.lastIndexOf(u'*') + 1);
    carry.CarryPending = true;
    m_ghost.setText(g.left(i + 1));
    // The same number of characters is cut from the last stored record, so the store matches the
    // trimmed ghost.
    TrimLastStoredPhrase(static_cast<int>(carry.CarriedText.size()));
    return carry.CarriedText + trimLeadingBlanks(text);
}

void PhraseRecorder::TrimLastStoredPhrase(int n)
{
    const std::vector<PhraseRecord> records = m_store.readStoredRecords();
    if (records.empty() || n < 0)
        return;
    PhraseRecord r = records.back();
    const QString phrase = trimTrailingBlanks(UnescapeFromStore(r.Phrase));
    const QString cut = phrase.right(n);
    // n is capped at the phrase's length, so a longer n empties the phrase instead of failing.
    r.Phrase = trimTrailingBlanks(phrase.chopped(std::min<qsizetype>(n, phrase.size())));
    for (QString* alt : {&r.Alt1, &r.Alt2, &r.Alt3, &r.Alt4})
        *alt = trimStoredAlternate(*alt, cut);
    // The ghost was already trimmed by the caller, so only the store is updated.
    ReplacePhraseRecord(r, static_cast<int>(records.size()), true);
}

void PhraseRecorder::ReplacePhraseRecord(PhraseRecord record, int n, bool noGhostUpdate, const QString& originalPhrase)
{
    record.Phrase = trimBlanks(SplitLeadingPunct(record.Phrase, CorrectedPhraseMode, n));
    if (record.Phrase.isEmpty()) {
        const QString marker = QString::fromLatin1(EmptyPhraseMarker);
        record = PhraseRecord{marker, marker, marker, marker, marker};
    }
    if (!noGhostUpdate)
        RewrapGhostPhrase(record.Phrase, n, RewrapMode::Replace, originalPhrase);
    m_store.replaceRecord(n, record);
}

void PhraseRecorder::RewrapGhostPhrase(
    const QString& text, int phraseNo, RewrapMode mode, const QString& originalPhrase)
{
    if (mode == RewrapMode::Append) {
        // The old ghost copy is rebuilt from the stored phrase and replaced by itself followed by
        // the marks.
        const QString old = WrapWords(m_store.GetStoredPhrase(phraseNo), phraseNo);
        m_ghost.replaceWrapped(old, old + text);
        return;
    }
    const QString old = WrapWords(originalPhrase, phraseNo);
    const bool deleted = text == QLatin1String(EmptyPhraseMarker);
    m_ghost.replaceWrapped(old, deleted ? QString() : WrapWords(text, phraseNo));
}

void PhraseRecorder::AppendToPhraseRecord(const QString& text, int mode, int n)
{
    if (mode == NewPhraseMode)
        m_ghost.setText(trimTrailingBlanks(m_ghost.text()) + text);
    // A corrected phrase n appends to record n - 1; otherwise the target is the last record,
    // numbered by the record count.
    const int target = mode == CorrectedPhraseMode ? n - 1 : static_cast<int>(m_store.readStoredRecords().size());
    m_store.appendToRecord(target, text);
}

} // namespace sayo
