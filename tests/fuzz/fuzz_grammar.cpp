// The command-grammar reader on any bytes: it either refuses with a message or gives rules that can be walked.
#include "FuzzSupport.h"
#include "platform/grammar/GrammarXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sayo::grammar;
    const LoadResult result = parseGrammar(sayo::fuzz::bytes(data, size));
    if (!result.ok()) {
        FUZZ_CHECK(!result.error.isEmpty());
        return 0;
    }
    const Grammar& grammar = *result.grammar;
    // The walks are bounded per rule; a few dozen rules show what a thousand would.
    const std::size_t walked = std::min<std::size_t>(grammar.rules.size(), 40);
    for (std::size_t i = 0; i < walked; ++i) {
        const Rule& rule = grammar.rules[i];
        FUZZ_CHECK(grammar.find(rule.name) != nullptr);
        if (rule.id != 0)
            FUZZ_CHECK(grammar.findId(rule.id) != nullptr);
        ruleWords(grammar, rule);
        FUZZ_CHECK(expandPhrases(grammar, rule, 16).size() <= 16);
    }
    return 0;
}
