// quarnel-cli --follow: one file watched while a logger writes it, with an
// output per update until the run's verdict is decided or the file rests.
#pragma once

#include "cli/options.h"
#include "engine/data_processor.h"
#include "engine/format_config.h"
#include "engine/limit_profile.h"
#include "engine/verdict.h"

#include <string>

// Whether the verdict can no longer change for the better or the worse as
// the run goes on: a limit failed, or every judged channel is steady.
bool followDecided(const ProcessingResult& result, const RunVerdict& verdict);

// Follows file and returns the exit status the last update would give
// without --follow. profile null: no limits.
int followRun(const CliOptions& options, const std::string& file, const LayoutChoice& layouts,
              const LimitProfile* profile, const AnalysisOptions& analysis);
