// "udc.cmd" with any content: records are the fields three at a time, the file reader agrees with the text
// parser, and applying the records leaves a table of exactly the records read.
#include "FuzzSupport.h"
#include "commands/VoiceShortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sayo;
    const QByteArray input = fuzz::bytes(data, size);
    QString text = QString::fromUtf8(input);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const std::vector<QString> fields = parseRecordFields(text);
    const std::vector<ShortcutRecord> records = parseShortcutRecords(text);
    FUZZ_CHECK(records.size() == (fields.size() + 2) / 3);

    const QString path = fuzz::emptyScratchDir() + QStringLiteral("/udc.cmd");
    fuzz::writeFile(path, input);
    const std::optional<std::vector<ShortcutRecord>> read = readShortcutFile(path);
    FUZZ_CHECK(read.has_value() && *read == records);

    std::vector<ShortcutRecord> table(2, ShortcutRecord{"rule", "target", "True"});
    applyShortcutRecords(table, records);
    FUZZ_CHECK(table.size() == (records.empty() ? 2 : records.size()));
    return 0;
}
