// The search box's suggestions of a keyword, asked beside its page when the crawl's settings
// say so, in the form the suggestion host speaks (see suggestion_source.h).
#pragma once

#include <memory>

#include "mining/core/sources/keyword_source.h"

namespace vantorel {

std::unique_ptr<KeywordSource> make_suggestions_source(const SourceSetup& setup);

}  // namespace vantorel
