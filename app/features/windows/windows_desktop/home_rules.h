#pragma once
// The rules of the Home page: what it shows for a state of the controller.

#include <QString>
#include <optional>

#include "app/core/theme/hct.h"
#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

// The tunnel is up and its last check passed.
bool connected(const DesktopState& s);

QString volume(qint64 bytes);
// The colour bands of a latency: no value (or below 1), 1-100, 101-200, 201-500, above 500.
// Screens draw a band in the active theme's colour for it, so it fades with the theme.
enum class LatencyBand { None, Fast, Fair, Slow, Poor };
LatencyBand latencyBand(std::optional<int> ms);
theme::Argb bandColor(LatencyBand band, bool dark);
theme::Argb latencyColor(std::optional<int> ms, bool dark);
// The measured value and " ms", or "—".
QString latencyText(const QHash<QString, int>& latencyMs, const std::optional<QString>& id);
// Hours (not wrapped at 24), minutes and seconds, each at least two digits.
QString timerText(qint64 seconds);

QString headline(const DesktopState& s);

enum class HomeAction { None, Begin, Cancel };
HomeAction homeAction(const DesktopState& s);
QString homeActionLabel(const DesktopState& s);
// What a screen reader calls the mascot: "Disconnect" while the intent is on, else "Connect".
QString foxAccessibleName(const DesktopState& s);

// The row the server button shows, when there is one.
std::optional<ServerRow> selectedRow(const DesktopState& s);
QString trafficLine(const DesktopState& s);

// What a change of the mascot's state does to its hop animation.
enum class FoxMotion { Repeat, PlayOnce, Rest };
FoxMotion foxMotion(bool connected, bool connecting);
double foxAmplitude(bool connected);
// Within the circle of radius 95 around the centre of the mascot's box.
bool foxHit(double x, double y, double width, double height);

}  // namespace vamu::desktop
