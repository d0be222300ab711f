/*
 * Builds a crawl's source list by running the registered makers and then the extra ones over one
 * setup, and finds a source's place in it by row origin.
 */
#include "mining/core/sources/source_registry.h"

#include "mining/core/sources/results_page_source.h"
#include "mining/core/sources/suggestions_source.h"

namespace vantorel {

const std::vector<SourceMaker>& registered_sources() {
  // One line per source.
  static const std::vector<SourceMaker> makers{
      make_results_page_source,
      make_suggestions_source,
  };
  return makers;
}

KeywordSources make_sources(const SourceSetup& setup, const std::vector<SourceMaker>& extra) {
  KeywordSources sources;
  for (const std::vector<SourceMaker>* list : {&registered_sources(), &extra}) {
    for (const SourceMaker& make : *list) {
      // A maker that returns nullptr adds no entry, so indices count only the sources turned on.
      if (std::unique_ptr<KeywordSource> source = make(setup)) sources.push_back(std::move(source));
    }
  }
  return sources;
}

// With both registered sources on, suggestion rows give 1; under suggest_only they give 0.
std::size_t source_index(const KeywordSources& sources, RowSource origin) {
  std::size_t at = 0;
  while (at < sources.size() && sources[at]->origin() != origin) ++at;
  return at;
}

}  // namespace vantorel
