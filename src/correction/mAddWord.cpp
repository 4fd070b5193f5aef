#include "mAddWord.h"

#include "core/App.h"
#include "core/Form1.h"

#include <QPushButton>
#include <QTextEdit>

#include <algorithm>

namespace sayo {

namespace {

constexpr int CaptionFrameLength = 21; // "Add:" and " to the dictionary", less the word's two spaces

/// Whether the character at the 1-based index i of text delimits a word; the end of the text does.
bool delimiterAt(const QString& text, int i)
{
    if (i < 1 || i > text.size())
        return true;
    const QChar c = text.at(i - 1);
    return c == u' ' || c == u'\r' || c == u'\n';
}

QString trimSpaces(const QString& s)
{
    qsizetype first = 0;
    qsizetype end = s.size();
    while (first < end && s[first] == u' ')
        ++first;
    while (end > first && s[end - 1] == u' ')
        --end;
    return s.mid(first, end - first);
}

} // namespace

QString AddWordCaption(const QString& word)
{
    return QStringLiteral("Add: ") + word + QStringLiteral(" to the dictionary");
}

QString WordAtCaretForCaption(const QString& text, int caret)
{
    // 1-based indexes, as the caption has always been cut. The caret counts a line break as one position, as the
    // box's plain text (LF line breaks only) does, so the two agree on every line.
    const int c = std::clamp(caret, 0, static_cast<int>(text.size()));
    int p = c == 0 ? 1 : c;
    while (p > 1 && !delimiterAt(text, p))
        --p;
    if (delimiterAt(text, p))
        ++p;
    // The delimiter that ends the word is taken along: after a word followed by a space the caption shows two.
    int e = p;
    while (!delimiterAt(text, e))
        ++e;
    if (c == 0) {
        p = 1;
        --e;
    }
    QString word = text.mid(p - 1, std::max(0, e - p + 1));
    word.remove(u'\r');
    word.remove(u'\n');
    return word;
}

void UpdateAddWordCaption(QTextEdit& box, QPushButton& button)
{
    button.setText(AddWordCaption(WordAtCaretForCaption(box.toPlainText(), box.textCursor().selectionStart())));
}

QString CaptionWord(const QString& caption)
{
    return trimSpaces(caption.mid(4, std::max<qsizetype>(0, caption.size() - CaptionFrameLength)));
}

void AddCaptionWordToDictionary(App& app, QPushButton& button)
{
    const QString word = CaptionWord(button.text());
    if (Form1* main = app.form1())
        main->Addwords(word);
    button.setText(QString::fromLatin1(NeutralAddWordCaption));
}

} // namespace sayo
