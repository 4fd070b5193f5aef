// A phrase store with any content: reading finds at most the guarded number of records, the text a rewrite writes
// reads back as the same records (escaped as a rewrite stores them), and a real rewrite of the file keeps every
// other record.
#include "FuzzSupport.h"
#include "text/PhraseStore.h"

#include <QHash>

namespace {

using namespace sayo;

constexpr int Guard = 39; // the read guard with PhraseCount 8

PhraseRecord escaped(PhraseRecord r)
{
    for (QString* field : {&r.Phrase, &r.Alt1, &r.Alt2, &r.Alt3, &r.Alt4})
        *field = EscapeForStore(*field);
    return r;
}

// Through the files: each read allocates the store's size cap, which is slow under AddressSanitizer, so only one
// input in 16 (chosen by its hash, so a failure replays) takes this path.
void checkStoreFile(const QByteArray& input, const std::vector<PhraseRecord>& before)
{
    PhraseStore store(fuzz::emptyScratchDir());
    fuzz::writeFile(store.AltsFilePath(), input);
    store.PhraseCount = 8;
    FUZZ_CHECK(store.readStoredRecords() == before);
    const int count = static_cast<int>(before.size());
    FUZZ_CHECK(!store.readRecord(count + 1).has_value());
    if (before.empty())
        return;
    const PhraseRecord mark{"say \"it\"", "it's", "", "a, b", "c\r\nd"};
    FUZZ_CHECK(store.replaceRecord(1, mark));
    const std::vector<PhraseRecord> after = store.readStoredRecords();
    FUZZ_CHECK(after.size() == before.size());
    FUZZ_CHECK(after[0] == escaped(mark));
    for (int k = 1; k < count; ++k)
        FUZZ_CHECK(after[k] == escaped(before[k]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const std::vector<PhraseRecord> before = ParseStoreText(QString::fromUtf8(input), Guard);
    FUZZ_CHECK(before.size() <= static_cast<std::size_t>(Guard));

    QString written;
    std::vector<PhraseRecord> expected;
    for (const PhraseRecord& r : before) {
        written += FormatStoreLine(r);
        expected.push_back(escaped(r));
    }
    FUZZ_CHECK(ParseStoreText(written, Guard) == expected);

    if (qHash(input) % 16 == 0)
        checkStoreFile(input, before);
    return 0;
}
