// The text --help shows.
#pragma once

namespace vorlune::render_tool {

extern const char* const kUsage;

}  // namespace vorlune::render_tool
