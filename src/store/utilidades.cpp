/*
 * Turns stored numbers, dates and weights into display text, and checks form input and raw UTF-8
 * bytes. Dates pass through the strict _fecha_iso: the age functions hand it the first ten
 * characters of a stored text, while fecha_larga and falla_de_nacimiento need the whole text to be
 * a date. Weights and discounts share como_numero for reading and forma_corta for writing, so an
 * unusable value becomes a fixed text. The falla_de_ functions return a refusal sentence, or
 * nothing when the value may be stored.
 */
#include "store/utilidades.h"

#include "store/reloj.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace utilidades {

const QStringList ESPECIES = {
    QStringLiteral("Perro"),   QStringLiteral("Gato"),    QStringLiteral("Conejo"),    QStringLiteral("Hámster"),
    QStringLiteral("Cuyo"),    QStringLiteral("Hurón"),   QStringLiteral("Erizo"),     QStringLiteral("Rata"),
    QStringLiteral("Ratón"),   QStringLiteral("Ave"),     QStringLiteral("Tortuga"),   QStringLiteral("Iguana"),
    QStringLiteral("Serpiente"), QStringLiteral("Pez"),   QStringLiteral("Caballo"),   QStringLiteral("Asno"),
    QStringLiteral("Bovino"),  QStringLiteral("Porcino"), QStringLiteral("Caprino"),   QStringLiteral("Ovino"),
    QStringLiteral("Otros")};
const QStringList SEXOS = {QStringLiteral("Macho"), QStringLiteral("Hembra")};
const QStringList CATEGORIAS_SERVICIO = {QStringLiteral("Consulta"),    QStringLiteral("Vacunación"),
                                         QStringLiteral("Desparasitación"), QStringLiteral("Estética"),
                                         QStringLiteral("Cirugía"),     QStringLiteral("Laboratorio"),
                                         QStringLiteral("Hospitalización")};
const QStringList TIPOS_APLICACION = {QStringLiteral("vacuna"), QStringLiteral("desparasitacion"),
                                      QStringLiteral("otro")};
// Keyed by the same words as TIPOS_APLICACION, so a type added there needs its label here.
const QMap<QString, QString> ETIQUETA_APLICACION = {{QStringLiteral("vacuna"), QStringLiteral("Vacuna")},
                                                    {QStringLiteral("desparasitacion"), QStringLiteral("Desparasitación")},
                                                    {QStringLiteral("otro"), QStringLiteral("Otro")}};
// Monday must stay first: fecha_larga indexes this list with QDate's day of the week (1 is Monday)
// less one.
const QStringList DIAS_SEMANA = {QStringLiteral("lunes"),   QStringLiteral("martes"), QStringLiteral("miércoles"),
                                 QStringLiteral("jueves"),  QStringLiteral("viernes"), QStringLiteral("sábado"),
                                 QStringLiteral("domingo")};
const QStringList MESES_ANO = {QStringLiteral("enero"),      QStringLiteral("febrero"), QStringLiteral("marzo"),
                               QStringLiteral("abril"),      QStringLiteral("mayo"),    QStringLiteral("junio"),
                               QStringLiteral("julio"),      QStringLiteral("agosto"),  QStringLiteral("septiembre"),
                               QStringLiteral("octubre"),    QStringLiteral("noviembre"), QStringLiteral("diciembre")};

QString formato_numero(double valor, int decimales) {
    // Correctly rounded fixed-point text first, then the thousands separators on the integer part.
    QString t = QString::number(valor, 'f', decimales);
    const bool negativo = t.startsWith(QLatin1Char('-'));
    // The sign comes off before grouping, or it would count as a digit and -123 would read
    // "-,123".
    if (negativo) t.remove(0, 1);
    const auto punto = t.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? t : t.left(punto);
    const QString resto = punto < 0 ? QString() : t.mid(punto);
    // Working from the right keeps the positions still to visit valid: "1234567" gets a comma at
    // 4, then at 1, giving "1,234,567". The index is signed, so a part of three digits or fewer
    // ends the loop at once.
    for (auto i = entera.size() - 3; i > 0; i -= 3) entera.insert(i, QLatin1Char(','));
    // "-0.00" is shown as "0.00".
    const bool cero = (entera + resto).count(QLatin1Char('0')) + (entera + resto).count(QLatin1Char(',')) +
                          (entera + resto).count(QLatin1Char('.')) ==
                      (entera + resto).size();
    return (negativo && !cero ? QStringLiteral("-") : QString()) + entera + resto;
}

QString formatear_moneda(double monto) { return QLatin1Char('$') + formato_numero(monto); }

std::optional<QDate> _fecha_iso(QStringView t) {
    // The length is checked first because the indexing below relies on it.
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-') return std::nullopt;
    // toInt alone would also accept a sign or blanks, as in "+3", so each position must be a plain
    // ASCII digit.
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    // The calendar check is left to QDate: "2026-02-30" has the right shape but gives no date.
    const QDate d(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

bool es_numero(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A flag passes as an integer here, since es_numero accepts Bool.
bool es_entero(const QVariant& v) {
    return es_numero(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

namespace {

// Whatever follows the tenth character is ignored, so a date stored with a time still counts.
std::optional<QDate> fecha_de_nacimiento(const QString& texto) {
    if (texto.size() < 10) return std::nullopt;
    return _fecha_iso(QStringView(texto).left(10));
}

// A stored number, or a text holding one; nothing for anything else (a flag is no number here).
std::optional<double> como_numero(const QVariant& v) {
    // A null that carries a numeric type would otherwise convert to 0 and look like a real value.
    if (v.isNull()) return std::nullopt;
    double x = 0;
    if (es_numero(v) && v.typeId() != QMetaType::Bool) {
        x = v.toDouble();
    } else if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        x = v.toString().trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// printf's "%g": at most six significant digits, no trailing zeros or point.
QString forma_corta(double x) {
    char buf[64];
    // Adding 0.0 turns negative zero into plain zero, so "-0" is never written. Six significant
    // digits means 12345.67 comes out as "12345.7".
    const auto r = std::to_chars(buf, buf + sizeof buf, x + 0.0, std::chars_format::general, 6);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString plural(qint64 n, const char* unidad, const char* sufijo) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(unidad) +
           (n == 1 ? QString() : QString::fromLatin1(sufijo));
}

}  // namespace

// Chooses the unit by age: 13 days reads "13 días", 14 reads "2 semanas", 89 reads "12 semanas",
// and from 90 on calendar months are counted.
QString edad_en_palabras(const QString& fecha_nacimiento, std::optional<QDate> hoy) {
    const auto nacimiento = fecha_de_nacimiento(fecha_nacimiento);
    if (!nacimiento) return {};
    const QDate dia = hoy ? *hoy : reloj::hoy();
    if (*nacimiento > dia) return {};
    const qint64 dias = nacimiento->daysTo(dia);
    if (dias < 14) return plural(dias, "día", "s");
    if (dias < 90) return plural(dias / 7, "semana", "s");
    // A month counts only once its day is reached: from 2024-05-20 to 2026-08-03 the difference is
    // 27, less one because 3 is before 20, so 26 months or "2 años 2 meses".
    int meses = 12 * (dia.year() - nacimiento->year()) + (dia.month() - nacimiento->month());
    if (dia.day() < nacimiento->day()) --meses;
    if (meses < 12) return plural(meses, "mes", "es");
    QString texto = plural(meses / 12, "año", "s");
    if (meses % 12) texto += QLatin1Char(' ') + plural(meses % 12, "mes", "es");
    return texto;
}

QString formato_peso(const QVariant& kg) {
    const auto x = como_numero(kg);
    if (!x) return {};
    // Fixed notation with two decimals rounds the exact binary value, ties to even, like printf.
    char buf[400];
    // The buffer holds even the largest double, which has 309 digits before the point.
    const auto r = std::to_chars(buf, buf + sizeof buf, *x, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return {};
    double redondeado = 0;
    // Reading the rounded text back lets forma_corta drop the trailing zeros: 3.499 becomes
    // "3.50", then 3.5, then "3.5 kg".
    std::from_chars(buf, r.ptr, redondeado);
    return forma_corta(redondeado) + QStringLiteral(" kg");
}

QVariantList clave_orden_edad(const QString& fecha_nacimiento) {
    const auto nacimiento = fecha_de_nacimiento(fecha_nacimiento);
    if (!nacimiento) return {1, 0};
    // The day number is negated because a later birth has a larger one, and ascending order must
    // put the youngest first.
    return {0, -nacimiento->toJulianDay()};
}

QString fecha_larga(const QString& fecha_iso) {
    const auto d = _fecha_iso(fecha_iso);
    if (!d) return fecha_iso;
    return DIAS_SEMANA.at(d->dayOfWeek() - 1) + QLatin1Char(' ') + QString::number(d->day()) + QStringLiteral(" de ") +
           MESES_ANO.at(d->month() - 1) + QStringLiteral(" de ") + QString::number(d->year());
}

QString _formato_descuento(const QVariant& valor) {
    const auto x = como_numero(valor);
    // Zero is caught here together with unreadable values, so both show the same text.
    if (!x || *x == 0) return QStringLiteral("0%");
    return forma_corta(*x) + QLatin1Char('%');
}

// Counts the starts of words, so repeated, leading or trailing blanks add nothing.
bool _nombre_tiene_al_menos_3_palabras(const QString& nombre) {
    int palabras = 0;
    bool dentro = false;
    for (const QChar c : nombre) {
        if (c.isSpace()) {
            dentro = false;
        } else if (!dentro) {
            dentro = true;
            ++palabras;
        }
    }
    return palabras >= 3;
}

QString _normalizar_destino_atajo(const QString& destino) {
    if (destino.startsWith(QLatin1String("tab:")) || destino.startsWith(QLatin1String("accion:"))) return destino;
    return QStringLiteral("tab:") + destino;
}

// Decodes sequences of two to four bytes only; an ASCII byte gives 0, so utf8_tal_cual steps over
// those before calling. The value in c is meaningful only when the result is not 0.
int leer_utf8(std::string_view t, size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(t[i]);
    int n = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms. Example: C3 B1
    // gives 3, then 3 * 64 + 49 = 241, which is "ñ".
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads n - 1 bytes past the first without checking the end.
    if (i + static_cast<size_t>(n) > t.size()) return 0;
    for (int k = 1; k < n; ++k) {
        const auto s = static_cast<unsigned char>(t[i + static_cast<size_t>(k)]);
        if ((s & 0xC0) != 0x80) return 0;
        c = c << 6 | (s & 0x3F);
    }
    // Some bad forms show only in the decoded value: E0 80 80 gives 0, which is overlong, and F4
    // 90 80 80 gives 0x110000, past the last code point.
    if (n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) return 0;
    if (n == 4 && (c < 0x10000 || c > 0x10FFFF)) return 0;
    return n;
}

bool utf8_tal_cual(std::string_view t) {
    const auto* b = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    // Only a BOM at the very start is refused; the same character further on passes.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return false;
    size_t i = 0;
    while (i < n) {
        // Skips plain ASCII eight bytes at a time: a word with no high bit set holds nothing to
        // decode. memcpy makes the read valid at any alignment, and byte order does not affect the
        // test.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, b + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t u = 0;
        const int largo = leer_utf8(t, i, u);
        if (largo == 0) return false;
        // The mask catches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE,
        // just as for 0xFFFF.
        if ((u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE) return false;
        i += static_cast<size_t>(largo);
    }
    return true;
}

std::optional<QString> falla_de_correo(const QString& correo) {
    const QString c = correo.trimmed();
    if (c.isEmpty()) return std::nullopt;
    // The dot-atom form of an address: what every mail server accepts without quoting.
    static const QRegularExpression forma(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,}$"));
    if (c.size() <= 254 && forma.match(c).hasMatch()) return std::nullopt;
    return QStringLiteral("El correo «%1» no es válido: escríbelo como nombre@dominio.com, con una sola «@» y sin "
                          "espacios.")
        .arg(c);
}

std::optional<QString> falla_de_telefono(const QString& telefono) {
    const QString t = telefono.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int digitos = 0;
    bool solo_permitidos = true;
    for (const QChar ch : t) {
        // Compares with ASCII digits on purpose of the count: digits of other scripts fall to the
        // next test and are refused. "+52 (55) 1234-5678" counts 12 and passes.
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            ++digitos;
        else if (!QStringLiteral(" +-()").contains(ch))
            solo_permitidos = false;
    }
    if (solo_permitidos && digitos >= 7 && digitos <= 15) return std::nullopt;
    return QStringLiteral("El teléfono «%1» no es válido: lleva de 7 a 15 dígitos y, si acaso, espacios, «+», «-» o "
                          "paréntesis.")
        .arg(t);
}

std::optional<QString> falla_de_largo(const QString& texto, int maximo, const QString& campo) {
    // Measures the text without its outer blanks, in UTF-16 units, so an emoji outside the basic
    // plane counts as two. A text of exactly `maximo` passes.
    if (texto.trimmed().size() <= maximo) return std::nullopt;
    return QStringLiteral("El campo «%1» no puede pasar de %2 caracteres.").arg(campo).arg(maximo);
}

std::optional<QString> falla_de_nacimiento(const QString& fecha, const QDate& hoy) {
    const QString f = fecha.trimmed();
    if (f.isEmpty()) return std::nullopt;
    // The whole trimmed text must be the date; a time after it is refused here, though
    // edad_en_palabras would ignore it.
    const std::optional<QDate> d = _fecha_iso(f);
    if (!d) return QStringLiteral("La fecha de nacimiento «%1» no es una fecha válida.").arg(f);
    if (*d > hoy) return QStringLiteral("La fecha de nacimiento no puede ser posterior a hoy.");
    return std::nullopt;
}

}  // namespace utilidades
