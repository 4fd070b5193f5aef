// Scenario verbs of the command grammars and the built-in commands.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "core/Form1.h"

#include <QFile>
#include <QFileInfo>

namespace sayo {

namespace {

constexpr int MaxGeneratedRules = 100000;

// A valid grammar of count top-level rules "Rule_1" ... with a phrase each.
QByteArray generatedGrammar(int count)
{
    QByteArray xml = "<GRAMMAR>\r\n";
    for (int i = 1; i <= count; ++i)
        xml += QStringLiteral("<RULE NAME=\"Rule_%1\" TOPLEVEL=\"ACTIVE\"><O>please</O><P>rule %1</P></RULE>\r\n")
                   .arg(i)
                   .toUtf8();
    return xml + "</GRAMMAR>\r\n";
}

} // namespace

void addCommandVerbs(ScenarioRunner& r)
{
    // `shipped none`: the next start finds no shipped grammars to copy.
    r.addVerb(QStringLiteral("shipped"), [&r](const ScenarioRunner::Args& a) {
        if (a.size() != 1 || a[0].text != QLatin1String("none"))
            return r.fail(QStringLiteral("shipped none"));
        r.setShippedDir(QString());
        return true;
    });
    // `command RULE`: the dispatcher runs RULE, as when the command browser picks it.
    r.addVerb(QStringLiteral("command"), [&r](const ScenarioRunner::Args& a) {
        if (a.size() != 1)
            return r.fail(QStringLiteral("command RULE"));
        if (!r.app() || !r.app()->form1())
            return r.fail(QStringLiteral("Sayo is not running"));
        r.app()->form1()->HandleCommand(a[0].text);
        return true;
    });
    // `big-grammar NAME COUNT`: NAME in the program folder becomes a grammar of COUNT rules "Rule_1" ...
    r.addVerb(QStringLiteral("big-grammar"), [&r](const ScenarioRunner::Args& a) {
        bool ok = false;
        const int count = a.size() == 2 ? a[1].text.toInt(&ok) : 0;
        const QString& name = a.empty() ? QString() : a[0].text;
        if (!ok || count < 1 || count > MaxGeneratedRules || name.isEmpty() || name.contains(u'/'))
            return r.fail(QStringLiteral("big-grammar NAME COUNT"));
        QFile file(r.folder() + u'/' + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(generatedGrammar(count)) < 0)
            return r.fail(QStringLiteral("cannot write %1").arg(name));
        return true;
    });
}

} // namespace sayo
