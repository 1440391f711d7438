// The primary screen through Qt. Only a real display counts: without a GUI application, or on
// the offscreen and minimal platforms (whose sizes are invented), there is no screen.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "sysinfo/screen.h"

namespace kadmar {

std::optional<ScreenFacts> read_screen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    // Device pixels, as the display has them, whatever the scaling.
    const QSize size = screen->geometry().size();
    const qreal ratio = screen->devicePixelRatio();
    const auto w = qRound(size.width() * ratio), h = qRound(size.height() * ratio);
    if (w <= 0 || h <= 0) return std::nullopt;
    return ScreenFacts{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace kadmar
