#pragma once
// Recognises the two picture formats the support chat sends and shows.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace vamu::tunnel {

inline constexpr qsizetype kMaxImageBytes = 5 * 1024 * 1024;

// "image/jpeg", "image/png", or none (also for fewer than 8 or more than 5 MiB of bytes).
std::optional<std::string> imageType(const QByteArray& bytes);

// The picture as a data URL that QML's Image shows; empty when imageType does not know it.
QString imageDataUrl(const QByteArray& bytes);

}  // namespace vamu::tunnel
