// What the status line says, after the mode's text, while a map is computed
// on worker threads: the share of rows done and the time left.
#pragma once

#include <optional>

#include <QString>

namespace vorlune::ui {

// A computation shorter than this says nothing: most deep maps of modest
// limits are done before anybody would read it.
inline constexpr double kProgressAfterSeconds = 2.0;

// Seconds as the status line gives a time: "45秒", "1分20秒", "2時間5分".
QString DurationText(long long seconds);

// Empty while `secondsRunning` is under kProgressAfterSeconds; then the share
// done, "42%" (rounded down: 100% only when all is done), and once rows have
// come ("secondsOfRows": since the first row began, which a deep map's
// reference orbit precedes), the time left at the pace so far: " 残り約
// 1分20秒". Integers only, so no locale can change a digit.
QString ScanProgressText(int done, int total, double secondsRunning, std::optional<double> secondsOfRows);

}  // namespace vorlune::ui
