// SAYO.ini with any content, read, written and read again: every setting reads the same after a rewrite (good
// lines kept, a damaged file set aside), and any text stored as a section, key and value reads back unchanged.
#include "FuzzSupport.h"
#include "platform/linux/IniSettingsStore.h"

#include <QStringList>

#include <map>

namespace {

const QString App = QStringLiteral("SAYO");
const QString MarkSection = QStringLiteral("Fuzz Round Trip");

// The section and key names the text seems to hold, as written (escaped names simply find nothing).
void guessNames(const QString& text, QStringList& sections, QStringList& keys)
{
    sections << QString();
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.contains(u']'))
            sections << line.mid(1, line.lastIndexOf(u']') - 1).trimmed();
        else if (line.indexOf(u'=') > 0)
            keys << line.left(line.indexOf(u'=')).trimmed();
        if (sections.size() > 12 || keys.size() > 24)
            break;
    }
}

std::map<std::pair<QString, QString>, std::optional<QString>> readAll(
    sayo::IniSettingsStore& store, const QStringList& sections, const QStringList& keys)
{
    std::map<std::pair<QString, QString>, std::optional<QString>> values;
    for (const QString& section : sections) {
        if (section.compare(MarkSection, Qt::CaseInsensitive) == 0)
            continue;
        for (const QString& key : keys)
            values[{section, key}] = store.value(App, section, key);
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sayo;
    const QByteArray input = fuzz::bytes(data, size);
    const QString dir = fuzz::emptyScratchDir();
    IniSettingsStore store(dir, dir + QStringLiteral("/autostart"));
    fuzz::writeFile(dir + QStringLiteral("/SAYO.ini"), input);

    QStringList sections;
    QStringList keys;
    guessNames(QString::fromUtf8(input), sections, keys);
    const auto before = readAll(store, sections, keys);
    FUZZ_CHECK(store.setValue(App, MarkSection, QStringLiteral("mark"), QStringLiteral("1")));
    FUZZ_CHECK(readAll(store, sections, keys) == before);
    FUZZ_CHECK(store.value(App, MarkSection, QStringLiteral("MARK")) == QStringLiteral("1"));

    // The input as names and a value of its own.
    const QString text = QString::fromUtf8(input);
    const QString section = text.left(24);
    const QString key = text.mid(24, 24).isEmpty() ? QStringLiteral("k") : text.mid(24, 24);
    FUZZ_CHECK(store.setValue(App, section, key, text));
    FUZZ_CHECK(store.value(App, section, key) == text);
    return 0;
}
