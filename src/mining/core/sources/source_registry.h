// The keyword sources a crawl asks, in the order their answers for one keyword merge: the
// first is the keyword's primary source (its answer sets the count and is waited for first),
// the rest merge right after it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "mining/core/sources/keyword_source.h"

namespace vantorel {

// Makes a source for a crawl, or nullptr when the crawl's settings leave it off.
using SourceMaker = std::function<std::unique_ptr<KeywordSource>(const SourceSetup&)>;

// The sources every crawl may ask, in merge order.
const std::vector<SourceMaker>& registered_sources();

// The sources of a crawl with `setup`: each registered one its settings turn on, then `extra`
// (a test's own).
KeywordSources make_sources(const SourceSetup& setup, const std::vector<SourceMaker>& extra = {});

// The index of the first of `sources` that brings rows of `origin`, or sources.size().
std::size_t source_index(const KeywordSources& sources, RowSource origin);

}  // namespace vantorel
