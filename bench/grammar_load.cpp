// Loading large and hostile command grammars.
//
//   build/bench/sayo-bench-grammar [CASE]
//
// Each case runs in a child process of its own (so its peak memory is its own) and prints one line: the file's
// size, the wall and CPU time of reading it (and compiling it), the peak resident memory and the result. On a busy
// machine the CPU time is the fairer figure. The cases:
//   rules-40k      40,000 top-level rules, each with a word of its own the dictionary lacks and a reference to a
//                  shared rule: read the file, then compile every rule for the recognizer (the guesser answers
//                  at once, so only Sayo's own work is timed);
//   rules-100k     100,000 short rules, each with a new word (one top-level rule lists them all): read, compile;
//   shortcuts-100k 100,000 voice-shortcut rules as the shortcut splice writes them (about 10 MB): read;
//   entities       a 64 KB file whose DTD declares a 4,000-character entity referenced 20,000 times;
//   laughs         the classic "billion laughs" file (ten entities, each ten of the one before).
// Without CASE every case runs in turn. The target is 2 s at most for each (or a refusal with a message).
#include "platform/grammar/GrammarXml.h"
#include "platform/pocketsphinx/GrammarCompiler.h"
#include "platform/pocketsphinx/Pronunciations.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sayo;

namespace {

constexpr double TargetSeconds = 2.0;

QByteArray number(int i)
{
    return QByteArray::number(i);
}

QByteArray rules40k()
{
    QByteArray xml = "<GRAMMAR>\n<RULE NAME=\"tail\"><O>now</O> please</RULE>\n";
    for (int i = 0; i < 40000; ++i) {
        xml += "<RULE NAME=\"c" + number(i) + "\" ID=\"" + number(i + 1) + "\" TOPLEVEL=\"ACTIVE\">open w" + number(i)
            + " <RULEREF NAME=\"tail\"/></RULE>\n";
    }
    return xml + "</GRAMMAR>\r\n";
}

QByteArray rules100k()
{
    QByteArray xml = "<GRAMMAR>\n<RULE NAME=\"all\" TOPLEVEL=\"ACTIVE\">go <L>";
    for (int i = 0; i < 100000; i += 1000)
        xml += "<RULEREF NAME=\"g" + number(i / 1000) + "\"/>";
    xml += "</L></RULE>\n";
    // Lists of 1,000 rules each keep the file under the size limit while every rule is still its own.
    for (int g = 0; g < 100; ++g) {
        xml += "<RULE NAME=\"g" + number(g) + "\"><L>";
        for (int i = g * 1000; i < (g + 1) * 1000; ++i)
            xml += "<RULEREF NAME=\"" + number(i) + "\"/>";
        xml += "</L></RULE>\n";
    }
    for (int i = 0; i < 100000; ++i)
        xml += "<RULE NAME=\"" + number(i) + "\">w" + number(i) + "</RULE>\n";
    return xml + "</GRAMMAR>\r\n";
}

QByteArray shortcuts100k()
{
    QByteArray xml = "<GRAMMAR>\n";
    for (int i = 0; i < 100000; ++i) {
        xml += "<RULE NAME=\"open_my_file_" + number(i) + "\" TOPLEVEL=\"ACTIVE\"><O>please</O><p>open my file w"
            + number(i) + "</P><O>please</O></RULE>\n";
    }
    return xml + "</GRAMMAR>\r\n";
}

QByteArray entities()
{
    QByteArray words;
    while (words.size() < 4000)
        words += "lol ";
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE GRAMMAR [<!ENTITY a \"" + words + "\">]>\n<GRAMMAR>"
        + "<RULE NAME=\"x\" TOPLEVEL=\"ACTIVE\">";
    while (xml.size() < 64 * 1024 - 32)
        xml += "&a;";
    return xml + "</RULE></GRAMMAR>\r\n";
}

QByteArray laughs()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE GRAMMAR [\n<!ENTITY l0 \"lol \">\n";
    for (int i = 1; i <= 9; ++i)
        xml += "<!ENTITY l" + number(i) + " \"" + QByteArray("&l" + number(i - 1) + ";").repeated(10) + "\">\n";
    return xml + "]>\n<GRAMMAR><RULE NAME=\"x\" TOPLEVEL=\"ACTIVE\">&l9;</RULE></GRAMMAR>\r\n";
}

// Reads the grammar from a file (as Sayo does), then compiles its active rules when it loaded.
QString load(const QByteArray& xml, bool compile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("total.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return QStringLiteral("cannot write the test file");
    file.close();

    QElapsedTimer timer;
    timer.start();
    const grammar::LoadResult loaded = grammar::loadGrammarFile(path);
    if (!loaded.ok())
        return QStringLiteral("refused: ") + loaded.describe();
    const QString read = QStringLiteral("read %1 rules in %2 s")
                             .arg(loaded.grammar->rules.size())
                             .arg(timer.nsecsElapsed() / 1e9, 0, 'f', 3);
    if (!compile)
        return read;
    QStringList active;
    for (const grammar::Rule& r : loaded.grammar->rules) {
        if (r.topLevel)
            active << r.name;
    }
    sphinx::Pronunciations dictionary;
    dictionary.addDictionaryText(QStringLiteral("open OW P AH N\nnow N AW\nplease P L IY Z\ngo G OW\n"));
    dictionary.setGuesser([](const QStringList& words, QString*) {
        std::map<QString, QString> out;
        for (const QString& w : words)
            out[w] = QStringLiteral("W ER D");
        return out;
    });
    timer.restart();
    const sphinx::CompileResult compiled = sphinx::compileRules({{&*loaded.grammar, active}}, dictionary);
    const QString took = QStringLiteral("%1 s").arg(timer.nsecsElapsed() / 1e9, 0, 'f', 3);
    if (!compiled.ok())
        return read + QStringLiteral("; compile refused in %1: %2").arg(took, compiled.error);
    return read + QStringLiteral("; compiled %1 top-level rules in %2").arg(active.size()).arg(took);
}

struct Case {
    const char* name;
    QByteArray (*make)();
    bool compile;
};

const Case Cases[] = {
    {"rules-40k", rules40k, true},
    {"rules-100k", rules100k, true},
    {"shortcuts-100k", shortcuts100k, false},
    {"entities", entities, false},
    {"laughs", laughs, false},
};

// Runs one case in this process and prints its line.
int runCase(const Case& c)
{
    const QByteArray xml = c.make();
    rusage start{};
    getrusage(RUSAGE_SELF, &start);
    const double cpuBefore
        = start.ru_utime.tv_sec + start.ru_stime.tv_sec + (start.ru_utime.tv_usec + start.ru_stime.tv_usec) / 1e6;
    QElapsedTimer timer;
    timer.start();
    const QString result = load(xml, c.compile);
    const double seconds = timer.nsecsElapsed() / 1e9;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6 - cpuBefore;
    std::printf("%-15s %8.1f KB %8.3f s %8.3f s %6.0f MB  %-4s %s\n", c.name, xml.size() / 1024.0, seconds, cpu,
        usage.ru_maxrss / 1024.0, seconds <= TargetSeconds ? "PASS" : "FAIL", qPrintable(result));
    std::fflush(stdout);
    return seconds <= TargetSeconds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [CASE]\n", argv[0]);
        return 2;
    }
    std::printf("%-15s %11s %10s %10s %9s  %s\n", "case", "size", "wall", "cpu", "peak", "result (target: 2 s wall)");
    int failures = 0;
    bool found = false;
    for (const Case& c : Cases) {
        if (argc == 2 && std::strcmp(argv[1], c.name) != 0)
            continue;
        found = true;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0)
            _exit(runCase(c));
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (!WIFEXITED(status))
                std::printf("%-15s ended by signal %d\n", c.name, WTERMSIG(status));
            ++failures;
        }
    }
    if (!found) {
        std::fprintf(stderr, "no case %s\n", argv[1]);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
