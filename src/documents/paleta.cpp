/*
 * Turns hex colour text into channel numbers, mixes them as doubles and writes them back as hex.
 * The mixers and the contrast choice start with _hex_a_rgb, so malformed text throws before any
 * arithmetic. The mixers end in _rgb_a_hex, which is where rounding and clamping happen.
 */
#include "documents/paleta.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace paleta {

std::array<int, 3> _hex_a_rgb(const QString& color_hex) {
    QString h = color_hex.trimmed();
    if (h.startsWith(QLatin1Char('#'))) h.remove(0, 1);
    bool ok = h.size() == 6;
    const uint valor = ok ? h.toUInt(&ok, 16) : 0;
    if (!ok) throw std::invalid_argument("color no válido: " + color_hex.toStdString());
    return {static_cast<int>((valor >> 16) & 0xff), static_cast<int>((valor >> 8) & 0xff),
            static_cast<int>(valor & 0xff)};
}

QString _rgb_a_hex(const std::array<double, 3>& rgb) {
    QString texto = QStringLiteral("#");
    for (double c : rgb) {
        // nearbyint in the default rounding mode sends halves to the even neighbour.
        const int v = std::clamp(static_cast<int>(std::nearbyint(c)), 0, 255);
        texto += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    }
    return texto;
}

QString _aclarar_color(const QString& color_hex, double factor) {
    const auto c = _hex_a_rgb(color_hex);
    return _rgb_a_hex({c[0] + (255 - c[0]) * factor, c[1] + (255 - c[1]) * factor, c[2] + (255 - c[2]) * factor});
}

QString _oscurecer_color(const QString& color_hex, double factor) {
    const auto c = _hex_a_rgb(color_hex);
    return _rgb_a_hex({c[0] * factor, c[1] * factor, c[2] * factor});
}

QString _color_texto_contrastante(const QString& color_hex, const QString& claro, const QString& oscuro) {
    const auto c = _hex_a_rgb(color_hex);
    // The weights add up to 1000, so the result stays within 0-255. For #1565c0: (6279 + 59287 +
    // 21888) / 1000 = 87.45, below 128, which picks `oscuro`.
    const double brillo = (299.0 * c[0] + 587.0 * c[1] + 114.0 * c[2]) / 1000.0;
    return brillo >= 128.0 ? claro : oscuro;
}

}  // namespace paleta
