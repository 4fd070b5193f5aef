#pragma once

#include "text/PhraseStore.h"

#include <QString>

namespace sayo {

/// What carries from one delivered phrase to the next during one dictation. The session owns one instance and
/// resets it (assign a fresh value) at every dictation start; StopDictation clears `LastDeliveredChar`. The quote
/// flags change while a phrase is prepared and are copied to the `Prev` flags only once it was delivered
/// (FinishDelivery), so during a delivery the `Prev` flags describe the text before the phrase. GUI thread only.
struct DeliveryState {
    PhraseRecord CurPhrase;        ///< the last recognized phrase and its alternates
    QString LastDeliveredChar;     ///< last character of the last text delivered to the editor ("" or 1 char)
    bool CapitalizeNext = true;    ///< the next phrase starts a sentence
    bool AfterOpenBracket = true;  ///< the last delivered text ended with "(", "{", "[" or "<"
    bool DoubleQuoteClosed = true; ///< no double quotation is open
    bool SingleQuoteClosed = true; ///< no single quotation is open
    bool PrevDoubleQuoteClosed = true;
    bool PrevSingleQuoteClosed = true;
};

/// Mode -1 of StartsWithClosingMark: closing marks, CR and LF.
inline constexpr int ClosingMarksAndBreaks = -1;
/// Mode 0: closing marks, quote marks, CR and LF.
inline constexpr int ClosingMarksQuotesAndBreaks = 0;

/// Tests the first character of text with blanks trimmed at both ends: strict accepts closing marks only;
/// otherwise mode -1 also accepts CR and LF, and mode 0 also quote marks, CR and LF. Empty text: false.
bool StartsWithClosingMark(const QString& text, int mode, bool strict = false);

/// The last character of text with trailing blanks removed is CR or LF.
bool EndsWithLineBreak(const QString& text);

/// -1 if text holds anything other than LF characters, otherwise the number of LFs (0 for "").
int LineBreakCount(const QString& text);

/// `AfterOpenBracket` := the last character of text is "(", "{", "[" or "<".
void NoteOpenBracket(DeliveryState& state, const QString& text);

/// A quote mark whose neighbours (next, previous: one character each, "" when absent) are both present and are
/// neither blanks nor line breaks is an apostrophe inside a word.
bool IsApostropheInWord(const QString& next, const QString& previous);

/// Flips DoubleQuoteClosed at each double quote: an opening quote gets one blank before it and no separator
/// after it; a closing one no separator before it and one blank after it. Leading blanks are removed.
QString SpaceDoubleQuotes(const QString& text, bool& DoubleQuoteClosed);

/// The same walk for single quotes, skipping apostrophes inside words (they do not flip the flag).
QString SpaceSingleQuotes(const QString& text, bool& SingleQuoteClosed);

/// Joins a double and a single quote that stand together at a quotation's edge; trims the result.
QString JoinQuotePairs(const QString& text);

/// Quotation spacing of a dictated phrase: SpaceDoubleQuotes, CleanPhraseText (double line breaks kept),
/// SpaceSingleQuotes, CleanPhraseText again, JoinQuotePairs. Updates the two quote flags of state.
QString PrepareDictatedText(const QString& text, DeliveryState& state);

/// Steps 1 to 6 of delivery into the target editor: prepares text, decides its capital and its leading blank
/// from state, and records its last character. Returns the text to paste (before PasteIntoEditor's own changes).
/// Call FinishDelivery with the result once it was pasted. GUI thread.
QString DecideEditorText(DeliveryState& state, const QString& text);

/// After a delivery (editor or pad): notes an open bracket at the end of delivered and copies the quote flags to
/// the `Prev` flags.
void FinishDelivery(DeliveryState& state, const QString& delivered);

/// The clipboard text PasteIntoEditor puts on the clipboard: every line break (CR LF, lone LF, lone CR) made
/// CR LF, then "." appended (the paste is followed by a Backspace that removes it again).
QString ClipboardTextForPaste(const QString& text);

/// How one phrase joins the dictation pad's text.
struct PadInsertion {
    bool trimPadEnd = false; ///< remove trailing blanks from the pad's text first
    QString insert;          ///< then insert this at the end of the pad's text (LFs only, or text and its blank)
    QString delivered;       ///< the prepared phrase, for RecordDeliveredPhrase and FinishDelivery
};

/// The decisions of delivery into the pad for text, given the pad's current plain text. Updates state like
/// DecideEditorText (capital flag, quote flags); call FinishDelivery with `delivered` afterwards. GUI thread.
PadInsertion DecidePadText(DeliveryState& state, const QString& padText, const QString& text);

/// The pad's plain text after insertion: for callers that keep the pad as plain text, and for tests.
QString ApplyPadInsertion(const QString& padText, const PadInsertion& insertion);

} // namespace sayo
