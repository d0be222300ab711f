// The results page: its related searches, read by the page readers, and its count.
#pragma once

#include <memory>

#include "mining/core/sources/keyword_source.h"

namespace vantorel {

std::unique_ptr<KeywordSource> make_results_page_source(const SourceSetup& setup);

}  // namespace vantorel
