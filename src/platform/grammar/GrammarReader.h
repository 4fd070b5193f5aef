#pragma once

#include "GrammarXml.h"

/// Inside the grammar reader: the XML walk and the checks once every rule is known.
namespace sayo::grammar::detail {

/// Longest chain of RULEREFs accepted; keeps every walk over the rules shallow.
constexpr int MaxRefDepth = 32;

/// The error for a grammar with a DOCTYPE.
QString doctypeRefused();

/// Reads and checks xml, which has passed the byte checks of parseGrammar (size, NUL bytes, no DOCTYPE) and has its
/// tag names upper-cased. May throw std::bad_alloc.
LoadResult readGrammar(const QByteArray& xml);

} // namespace sayo::grammar::detail
