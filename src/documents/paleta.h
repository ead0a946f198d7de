#pragma once
// The fixed colours of the report images and the rules that mix them. The colour a user picks for the
// screens never reaches a report: reports use only these values and the ones each report names.
#include <QString>

#include <array>

namespace paleta {

inline const QString COLOR_PRIMARIO = QStringLiteral("#1565c0");
inline const QString COLOR_PRIMARIO_OSCURO = QStringLiteral("#0d47a1");
inline const QString COLOR_EXITO = QStringLiteral("#2e7d32");
inline const QString COLOR_PELIGRO = QStringLiteral("#c62828");
inline const QString COLOR_FONDO = QStringLiteral("#f5f6fa");
inline const QString COLOR_FONDO_ALT = QStringLiteral("#eeeeee");
inline const QString COLOR_BORDE = QStringLiteral("#d0d3d9");
inline const QString COLOR_ENCABEZADO_TABLA = QStringLiteral("#e3e7ef");
inline const QString COLOR_VENTAS_FONDO = QStringLiteral("#ffb74d");
inline const QString COLOR_VENTAS_PESTANA = QStringLiteral("#fdd835");

// "#1565c0" or "1565c0" -> {21, 101, 192}. Anything else throws std::invalid_argument.
std::array<int, 3> _hex_a_rgb(const QString& color_hex);
// Each channel rounded (halves to even), clamped to 0-255, two lower-case hex digits.
QString _rgb_a_hex(const std::array<double, 3>& rgb);
// Each channel moved `factor` of the way to white.
QString _aclarar_color(const QString& color_hex, double factor);
// Each channel multiplied by `factor`.
QString _oscurecer_color(const QString& color_hex, double factor);
// The text colour for a background: `claro` (dark text) when its YIQ brightness is 128 or more.
QString _color_texto_contrastante(const QString& color_hex, const QString& claro = QStringLiteral("#1a1a1a"),
                                  const QString& oscuro = QStringLiteral("#ffffff"));

}  // namespace paleta
