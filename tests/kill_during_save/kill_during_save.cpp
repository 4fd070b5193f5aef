// Kill -9 during saves: a child process rewrites SAYO.ini and the phrase store in a loop, announcing each version
// on a pipe before writing it, and is killed with SIGKILL after a random delay. Every file must then read as the
// version announced last or the one before it: never empty, never half written. 200 rounds, a few seconds.
// SAYO_KILL_SEED=N repeats a run (the seed is printed).
#include "platform/linux/IniSettingsStore.h"
#include "text/PhraseStore.h"

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace sayo;

constexpr int Rounds = 200;
constexpr int Records = 12;
const QString App = QStringLiteral("SAYO");
const QString Section = QStringLiteral("Kill Test");

// Content changes in size from version to version, so a torn write would show.
QString payload(int version)
{
    return QStringLiteral("version %1 ").arg(version) + QString((version * 7919) % 6000, QChar(u'a' + version % 26));
}

PhraseRecord record(int version, int slot)
{
    const QString text = QStringLiteral("phrase %1 in slot %2 ").arg(version).arg(slot);
    return {text + payload(version).left((version * 31) % 900), text + QStringLiteral("one"), QString(),
        text + QStringLiteral("three, with a comma"), text};
}

// Version v replaces slot (v - 1) % Records + 1; version 0 is the store as the parent wrote it.
std::vector<PhraseRecord> storeAt(int version)
{
    std::vector<PhraseRecord> records;
    for (int slot = 1; slot <= Records; ++slot) {
        int last = 0;
        for (int v = 1; v <= version; ++v) {
            if ((v - 1) % Records + 1 == slot)
                last = v;
        }
        records.push_back(record(last, slot));
    }
    return records;
}

std::vector<PhraseRecord> readStore(PhraseStore& store)
{
    std::vector<PhraseRecord> records;
    for (int n = 1;; ++n) {
        std::optional<PhraseRecord> r = store.readRecord(n);
        if (!r)
            return records;
        records.push_back(*r);
    }
}

[[noreturn]] void rewriteForever(const QString& dir, int announce)
{
    IniSettingsStore settings(dir, dir + QStringLiteral("/autostart"));
    PhraseStore store(dir);
    store.PhraseCount = Records;
    for (int version = 1;; ++version) {
        const std::string line = std::to_string(version) + '\n';
        if (::write(announce, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(3);
        if (!settings.setValue(App, Section, QStringLiteral("payload"), payload(version)))
            ::_exit(4);
        if (!store.replaceRecord((version - 1) % Records + 1, record(version, (version - 1) % Records + 1)))
            ::_exit(5);
    }
}

// The last version the child announced before it died; 0 when it announced none.
int lastAnnounced(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    int last = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        last = std::atoi(text.substr(start, end - start).c_str());
    return last;
}

// Empty when the files hold version last or last - 1, else what is wrong.
std::string checkFiles(const QString& dir, int last)
{
    IniSettingsStore settings(dir, dir + QStringLiteral("/autostart"));
    const std::optional<QString> value = settings.value(App, Section, QStringLiteral("payload"));
    const bool iniOk = value && (*value == payload(last) || (last > 0 && *value == payload(last - 1)));
    PhraseStore store(dir);
    store.PhraseCount = Records;
    const std::vector<PhraseRecord> records = readStore(store);
    const bool storeOk = records == storeAt(last) || (last > 0 && records == storeAt(last - 1));
    std::string fault;
    if (!iniOk)
        fault += " SAYO.ini holds " + (value ? "\"" + value->left(40).toStdString() + "...\"" : std::string("nothing"));
    if (!storeOk)
        fault += " alt.alt holds " + std::to_string(records.size()) + " records, not version "
            + std::to_string(last - 1) + " or " + std::to_string(last);
    return fault;
}

// Rounds in which the child had begun a rewrite when it died (the others only show the first version stays).
int roundsMidWrite = 0;

bool runRound(int round, std::mt19937& random)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::fprintf(stderr, "no temporary folder\n"), false;
    IniSettingsStore settings(dir.path(), dir.path() + QStringLiteral("/autostart"));
    PhraseStore store(dir.path());
    store.PhraseCount = Records;
    settings.setValue(App, Section, QStringLiteral("payload"), payload(0));
    for (int slot = 1; slot <= Records; ++slot)
        store.AppendPhraseRecord(record(0, slot));
    if (checkFiles(dir.path(), 0) != "")
        return std::fprintf(stderr, "round %d: the first version does not read back\n", round), false;

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::perror("pipe"), false;
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 8000)(random));
    const pid_t child = ::fork();
    if (child < 0)
        return std::perror("fork"), false;
    if (child == 0) {
        ::close(pipeFds[0]);
        rewriteForever(dir.path(), pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    const int last = lastAnnounced(pipeFds[0]);
    ::close(pipeFds[0]);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return std::fprintf(stderr, "round %d: the writer failed by itself (status %d)\n", round, status), false;
    roundsMidWrite += last > 0 ? 1 : 0;
    const std::string fault = checkFiles(dir.path(), last);
    if (!fault.empty()) {
        std::fprintf(stderr, "round %d (killed after %lld us, version %d announced):%s\n", round,
            static_cast<long long>(delay.count()), last, fault.c_str());
        return false;
    }
    return true;
}

} // namespace

int main()
{
    const char* fixed = std::getenv("SAYO_KILL_SEED");
    const unsigned seed = fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u (SAYO_KILL_SEED=%u repeats this run)\n", seed, seed);
    std::mt19937 random(seed);
    int failures = 0;
    for (int round = 0; round < Rounds; ++round)
        failures += runRound(round, random) ? 0 : 1;
    std::printf("%d of %d rounds (%d killed after the first rewrite began) left a file that is neither the old nor the "
                "new version\n",
        failures, Rounds, roundsMidWrite);
    return failures == 0 ? 0 : 1;
}
