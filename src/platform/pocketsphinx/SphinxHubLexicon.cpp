#include "SphinxHub.h"

// The hub's side of the user's words: the lexicon file, the grammars' pronunciations and dictation's vocabulary.
namespace sayo::sphinx {

void Hub::loadLexicon()
{
    lexicon = UserLexicon(dataDir);
    QString error;
    int skipped = 0;
    if (!lexicon.load(&error, &skipped))
        trace(QStringLiteral("engine lexicon not read: ") + error);
    if (skipped > 0)
        trace(QStringLiteral("engine lexicon: %1 malformed lines skipped").arg(skipped));
}

bool Hub::addWord(const QString& word, const QString& phones, QString* error)
{
    QString refusal = UserLexicon::wordProblem(word);
    if (refusal.isEmpty())
        refusal = UserLexicon::phonesProblem(phones);
    UserLexicon next = lexicon;
    if (refusal.isEmpty() && !next.set(word, phones))
        refusal = QStringLiteral("\"%1\" cannot be added.").arg(word);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    if (!next.save(error)) // the file and the words in use stay as they were
        return false;
    lexicon = std::move(next);
    const QString w = Pronunciations::normalizeWord(word);
    dictionary.addWord(w, UserLexicon::normalizePhones(phones));
    handLexiconToDictation();
    rebuildSearch(); // grammars that use the word now compile with its new pronunciation
    return true;
}

bool Hub::removeWord(const QString& word, QString* error, QString* note)
{
    UserLexicon next = lexicon;
    if (!next.remove(word)) {
        if (error)
            *error = QStringLiteral("\"%1\" is not one of your words.").arg(word);
        return false;
    }
    if (!next.save(error))
        return false;
    lexicon = std::move(next);
    handLexiconToDictation();
    // Command grammars keep the pronunciation they compiled with: every grammar word must stay pronounceable.
    const QStringList rules = rulesSaying(word);
    if (note && !rules.isEmpty())
        *note = QStringLiteral("Voice commands that say it (%1) still hear it.").arg(rules.join(QStringLiteral(", ")));
    return true;
}

QStringList Hub::rulesSaying(const QString& word) const
{
    QStringList rules;
    for (const Context* c : contexts)
        c->rulesSaying(Pronunciations::normalizeWord(word), rules);
    return rules;
}

void Hub::handLexiconToDictation()
{
    std::lock_guard<std::mutex> guard(pendingLock);
    if (dictation)
        pendingUserWords = lexicon.words();
}

} // namespace sayo::sphinx
