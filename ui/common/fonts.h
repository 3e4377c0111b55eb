#pragma once

namespace vorlune::ui {

// The windows name the Japanese Windows fonts "ＭＳ ゴシック" (fixed pitch) and
// "ＭＳ Ｐゴシック" (proportional); they are drawn with IPAGothic and IPAPGothic,
// which have the same metrics style. The names stay as they are in the
// settings file.
void InstallFontSubstitutes();

}  // namespace vorlune::ui
