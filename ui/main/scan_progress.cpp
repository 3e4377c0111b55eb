/*
 * Turns row counts and elapsed seconds into the status line's progress text, keeping no state:
 * ScanProgressText computes the share and time left, and DurationText words the latter.
 */
#include "ui/main/scan_progress.h"

#include <cmath>

namespace vorlune::ui {

QString DurationText(long long seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds < 60) return QString::number(seconds) + QStringLiteral("秒");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分") + QString::number(seconds % 60) + QStringLiteral("秒");
    // past an hour the seconds say nothing
    const long long minutes = seconds / 60;
    return QString::number(minutes / 60) + QStringLiteral("時間") + QString::number(minutes % 60) + QStringLiteral("分");
}

QString ScanProgressText(int done, int total, double secondsRunning, std::optional<double> secondsOfRows) {
    // The negated comparison also catches a NaN time, which gives an empty text.
    if (total <= 0 || !(secondsRunning >= kProgressAfterSeconds)) return {};
    // Widened before multiplying, so that a large row count cannot overflow int.
    const int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
    QString text = QString::number(percent) + QStringLiteral("%");
    if (done > 0 && done < total && secondsOfRows && *secondsOfRows >= 0) {
        // With 30 of 120 rows done in 10 seconds, 10 * 90 / 30 leaves 30 seconds.
        const double left = *secondsOfRows * (total - done) / done;
        // up to the next second: "0秒" only at the very end
        text += QStringLiteral(" 残り約 ") + DurationText(static_cast<long long>(std::ceil(left)));
    }
    return text;
}

}  // namespace vorlune::ui
