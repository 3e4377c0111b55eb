// A poster into its PNG file: the poster's lines as they are computed, through
// the PNG line writer, so that the picture is never held whole.
#pragma once

#include <string>

#include "render/poster.h"

namespace vorlune {

enum class TPosterOutcome { Written, Interrupted, Failed };

// Computes the poster with RenderPosterLines and writes it to `path` through
// TAtomicFileStream: the file appears under its name, flushed to disk, only
// when complete. A refusal of `path` comes before any line is computed. On
// failure `message` says why; when interrupted (run.stop) or failed no file is
// left, neither `path` nor a temporary beside it.
TPosterOutcome WritePosterPng(const TPosterPlan& plan, const TPosterRun& run, const std::string& path,
                              std::string& message);

}  // namespace vorlune
