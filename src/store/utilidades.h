#pragma once
// Fixed vocabularies and the small helpers that turn stored values into the Spanish text users read.
// Depends on no other module of the program.
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <string_view>

namespace utilidades {

extern const QStringList ESPECIES;
extern const QStringList SEXOS;
extern const QStringList CATEGORIAS_SERVICIO;
extern const QStringList TIPOS_APLICACION;
extern const QMap<QString, QString> ETIQUETA_APLICACION;
extern const QStringList DIAS_SEMANA;
extern const QStringList MESES_ANO;

// "1,234.56": comma thousands, point decimals, a leading "-" for negatives.
QString formato_numero(double valor, int decimales = 2);
// "$1,234.56" (a negative amount reads "$-1,234.56", as the stored audit texts have it).
QString formatear_moneda(double monto);

// "0 días", "3 semanas", "5 meses", "2 años 3 meses"; the empty text without a valid birth date
// (first ten characters "yyyy-MM-dd") or for one after `hoy` (today when not given).
QString edad_en_palabras(const QString& fecha_nacimiento, std::optional<QDate> hoy = std::nullopt);
// "3.5 kg", "12 kg": rounded to two decimals, halves to even on the exact double, "%g" form. The empty
// text for a missing value, an empty text or anything that is not a number (a pet never weighed).
QString formato_peso(const QVariant& kg);
// Sort key for an age column, youngest first and undated last: (0, -day number) or (1, 0).
QVariantList clave_orden_edad(const QString& fecha_nacimiento);
// "2026-08-03" -> "lunes 3 de agosto de 2026"; any other text comes back unchanged (null gives "").
QString fecha_larga(const QString& fecha_iso);
// "15%", "12.5%"; a missing value, 0 or anything that is not a number gives "0%".
QString _formato_descuento(const QVariant& valor);
// A given name and two surnames: at least three words separated by white space.
bool _nombre_tiene_al_menos_3_palabras(const QString& nombre);
// A date written exactly "yyyy-MM-dd" and valid in the calendar; nothing otherwise.
std::optional<QDate> _fecha_iso(QStringView texto);
// A shortcut target as stored: "tab:..." and "accion:..." stay, anything else gets "tab:" in front.
QString _normalizar_destino_atajo(const QString& destino);

// Whether the value holds a number of C++ type (a flag counts as 0 or 1); text is never a number here.
bool es_numero(const QVariant& v);
// A number without a fraction part by type: es_numero and neither double nor float.
bool es_entero(const QVariant& v);

// The length of the well-formed UTF-8 sequence that starts at t[i] (i < size) and its code point; 0 when
// none does (a stray or truncated byte, an overlong form, a surrogate, past U+10FFFF).
int leer_utf8(std::string_view t, size_t i, char32_t& c);

// Well-formed UTF-8 with no leading BOM and no noncharacter: bytes that every reader here takes as they
// stand. QString::fromUtf8 (behind every Fila) changes only a leading BOM and invalid sequences; the
// engine's LIKE reads invalid sequences, U+FFFE and U+FFFF its own way.
bool utf8_tal_cual(std::string_view t);

// What a form may hold, so that screens, tickets and reports show it whole: names and one-line texts,
// longer one-line texts (addresses, contacts), and notes.
inline constexpr int LARGO_NOMBRE = 100;
inline constexpr int LARGO_TEXTO = 250;
inline constexpr int LARGO_NOTAS = 2000;
// A user name: the phone link cuts the one it sends at 80 characters, so a longer one would never match.
inline constexpr int LARGO_USUARIO = 80;
// A phone field: 15 digits with room for spaces, "+", "-" and parentheses.
inline constexpr int LARGO_TELEFONO = 30;
// A product's name: the phone link brings new products and sale lines with names of up to 150.
inline constexpr int LARGO_NOMBRE_PRODUCTO = 150;
// The refusal sentence for a value a form must not store, or nothing when it may. An empty value passes
// (the fields are optional). An e-mail address: one "@", a domain with a dot, and only the characters
// mail allows, no spaces. A phone: 7 to 15 digits, with spaces, "+", "-" and parentheses allowed.
std::optional<QString> falla_de_correo(const QString& correo);
std::optional<QString> falla_de_telefono(const QString& telefono);
// `campo` is the field's caption on the form: "Nombre".
std::optional<QString> falla_de_largo(const QString& texto, int maximo, const QString& campo);
// A birth date written "yyyy-MM-dd", not after `hoy`.
std::optional<QString> falla_de_nacimiento(const QString& fecha, const QDate& hoy);

}  // namespace utilidades
