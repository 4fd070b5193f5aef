#pragma once

#include <QString>

namespace sayo {

// Word and position arithmetic on delivered text and on the ghost document. A "blank" is the space character.

/// Every CR LF, CR and LF becomes a blank, trailing blanks go, and every run of blanks becomes one blank (a
/// leading run stays as one blank).
QString PrepareTheText(const QString& searchStr);

/// The number of characters in front of word WordNo of searchStr, plus 1, counted in " " + searchStr with line
/// breaks made blanks and leading blanks removed. WordNo 0 or beyond the last word: the length of that text.
int ReturnWordPosInChrs(const QString& searchStr, int WordNo);

/// The number of blank-separated words of text ("" gives 0; a run of blanks separates once).
int WordCount(const QString& text);

/// The wrapped form of a phrase numbered p: for each word k of PrepareTheText(searchStr), one blank, p, "*", k,
/// "*", the word. "" when the phrase has no word (only blanks or line breaks).
QString WrapWords(const QString& searchStr, int p);

/// The n-th blank-separated token of a ghost text counted from its end (1 = the last), or "" when there is none.
/// Trailing blanks are ignored.
QString NthTokenFromEnd(const QString& ghostText, int n);

/// The phrase number of a token (the digits before its first "*"); 0 when there are none.
int PhraseNoOf(const QString& token);
/// The word number of a token (the digits between its first and second "*"); 0 when there are none.
int WordNoOf(const QString& token);

/// The number of characters in front of the last word of text, with CR LF counted as one character and trailing
/// blanks ignored; 0 when text is a single word.
int OffsetOfLastWord(const QString& text);

/// Every CR LF becomes one blank.
QString CrLfToSpace(const QString& text);
/// Every CR becomes LF (a CR LF pair becomes two LF).
QString NormalizeLineBreaks(const QString& text);
/// The number of characters before the first line break (CR LF counted as LF), or the whole length.
int CountInLine(const QString& text);
/// The number of characters after the last CR or LF, or the whole length.
int CountTrailingFromBreak(const QString& text);

/// Line-break context of a phrase shown for correction (the text of its first box).
struct PhraseBoundaryFlags {
    bool PhraseStartsWithBreak = false;
    bool PhraseEndsWithBreak = false;
    bool PhraseOnlyBreaks = false; ///< only LFs, or empty; the other two are then false
};
PhraseBoundaryFlags SetPhraseBoundaryFlags(const QString& text);

/// Start (0-based) and length of word wordNo of text, words separated by blanks, CR and LF; used to mark the
/// clicked word in the correction window. Beyond the last word: the end of the text with length 0.
struct TextSpan {
    int start = 0;
    int length = 0;
    bool operator==(const TextSpan&) const = default;
};
TextSpan WordSpanInPhrase(const QString& text, int wordNo);

/// The characters in front of word wordNo of a phrase, leading line breaks included, CR LF counted as one
/// character; separators are blanks, CR and LF. Beyond the last word: the phrase's length.
int WordStartInPhrase(const QString& phrase, int wordNo);

/// Where a double-clicked phrase stands in the editor, measured from the document's end. Set when the phrase is
/// located and replayed when it is selected again for replacement.
struct ClickedPhrasePosition {
    int ClickedPhraseNo = 0;
    int ClickedWordNo = 0;
    QString ClickedPhraseText; ///< the phrase as stored
    int ClickedTailLen = 0;    ///< editor text from the clicked word's start to the end (CR LF = 1)
    int WordOffset = 0;        ///< characters from the phrase's first character to the clicked word's start
    int PhraseLen = 0;         ///< the phrase's length (CR LF = 1)
    int StartShift = 0;        ///< how far left of the computed start the copied text holds the phrase
    QString EditorText;        ///< the editor's text as copied when the phrase was located (CaretText form)
    int PhraseStart = 0;       ///< where the phrase starts in EditorText
};

/// Finds the ghost token of the clicked word from the editor text after it (tailText: from the clicked word's
/// start to the document's end). False when that text holds more words than the ghost document (the word was not
/// dictated in this session) or no numbered token matches.
bool FindClickedToken(const QString& ghostText, const QString& tailText, int& phraseNo, int& wordNo);

/// Fills ClickedTailLen, WordOffset and PhraseLen from the stored phrase, the clicked word number and tailText.
/// With a line break as one caret step, "^{END}", "{LEFT ClickedTailLen}" and "{LEFT WordOffset}" put the caret on
/// the phrase's first character (a leading line break included), and "+{RIGHT PhraseLen}" then selects exactly
/// the phrase.
void MeasureClickedPhrase(ClickedPhrasePosition& position, const QString& tailText);

/// The hidden copy of everything delivered in the current dictation: each word wrapped as " p*k*word". The
/// session owns one instance; a new dictation starts with clear(). GUI thread only.
class GhostDocument {
public:
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void append(const QString& text);
    void removeTrailingBlanks();
    /// Empties the document and clears GhostDocChanged (a fresh dictation).
    void clear();

    /// Something was written since clear(): locating a clicked word is worth trying.
    bool GhostDocChanged() const { return m_changed; }

    /// Replaces every whole occurrence of oldWrapped (one that ends at the text's end or before a blank or line break)
    /// by newWrapped; returns the number replaced. An empty oldWrapped replaces nothing.
    int replaceWrapped(const QString& oldWrapped, const QString& newWrapped);

    QString NthTokenFromEnd(int n) const { return sayo::NthTokenFromEnd(m_text, n); }
    int wordCount() const { return WordCount(m_text); }

    /// Scratch: the editor text from the clicked word to the end of the document.
    QString txtDictatedStr;

private:
    QString m_text;
    bool m_changed = false;
};

} // namespace sayo
