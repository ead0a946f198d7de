// Vocabularies and the helpers that turn stored values into the text users read.
#include "store/utilidades.h"

#include "store/reloj.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QVariant>

#include <algorithm>

namespace {

using namespace utilidades;

// Pins the order as well as the content, because these lists are read by position. Adding or
// removing a species, a service category or a month breaks the size checks here.
TEST(Utilidades, VocabulariosEnSuOrden) {
    EXPECT_EQ(ESPECIES.size(), 21);
    EXPECT_EQ(ESPECIES.first(), QStringLiteral("Perro"));
    EXPECT_EQ(ESPECIES.at(3), QStringLiteral("Hámster"));
    EXPECT_EQ(ESPECIES.last(), QStringLiteral("Otros"));
    EXPECT_EQ(SEXOS, QStringList({QStringLiteral("Macho"), QStringLiteral("Hembra")}));
    EXPECT_EQ(CATEGORIAS_SERVICIO.size(), 7);
    EXPECT_EQ(TIPOS_APLICACION, QStringList({QStringLiteral("vacuna"), QStringLiteral("desparasitacion"), QStringLiteral("otro")}));
    EXPECT_EQ(ETIQUETA_APLICACION.value(QStringLiteral("desparasitacion")), QStringLiteral("Desparasitación"));
    // Monday sits at index 0, while QDate::dayOfWeek numbers it 1, so a lookup from a QDate has to
    // subtract one. The months follow the same pattern: September is month 9 and sits at index 8.
    EXPECT_EQ(DIAS_SEMANA.at(0), QStringLiteral("lunes"));
    EXPECT_EQ(DIAS_SEMANA.at(6), QStringLiteral("domingo"));
    EXPECT_EQ(MESES_ANO.size(), 12);
    EXPECT_EQ(MESES_ANO.at(8), QStringLiteral("septiembre"));
}

// The unit grows with the age: days up to 13, whole weeks from 14 to 89 days, then calendar
// months, and years with any leftover months. Text that is not a valid date, or a birth after the
// given day, yields an empty string.
TEST(Utilidades, EdadEnPalabras) {
    const QDate nacio(2024, 1, 15);
    struct Caso {
        QString nacimiento;
        QDate hoy;
        QString esperada;
    };
    // The rows sit on both sides of each change of unit. Day 89 is 12 weeks, since 89 / 7 is 12
    // and a remainder of 5. Day 90 is 2024-04-14, one day short of three calendar months, so it
    // reads as 2 months. Likewise 2025-01-14 is still 11 months and the next day makes 1 year. The
    // month is left out when it is zero, and singular and plural forms differ.
    const Caso casos[] = {
        {QStringLiteral("2024-01-15"), nacio, QStringLiteral("0 días")},
        {QStringLiteral("2024-01-15"), nacio.addDays(1), QStringLiteral("1 día")},
        {QStringLiteral("2024-01-15"), nacio.addDays(13), QStringLiteral("13 días")},
        {QStringLiteral("2024-01-15"), nacio.addDays(14), QStringLiteral("2 semanas")},
        {QStringLiteral("2024-01-15"), nacio.addDays(20), QStringLiteral("2 semanas")},
        {QStringLiteral("2024-01-15"), nacio.addDays(89), QStringLiteral("12 semanas")},
        {QStringLiteral("2024-01-15"), nacio.addDays(90), QStringLiteral("2 meses")},
        {QStringLiteral("2024-01-15"), QDate(2024, 7, 14), QStringLiteral("5 meses")},
        {QStringLiteral("2024-01-15"), QDate(2024, 7, 15), QStringLiteral("6 meses")},
        {QStringLiteral("2024-01-15"), QDate(2025, 1, 14), QStringLiteral("11 meses")},
        {QStringLiteral("2024-01-15"), QDate(2025, 1, 15), QStringLiteral("1 año")},
        {QStringLiteral("2024-01-15"), QDate(2025, 2, 15), QStringLiteral("1 año 1 mes")},
        {QStringLiteral("2024-01-15"), QDate(2026, 1, 15), QStringLiteral("2 años")},
        {QStringLiteral("2023-05-14"), QDate(2025, 8, 20), QStringLiteral("2 años 3 meses")},
        // Only the first ten characters are read: a stored time after the date does not matter.
        {QStringLiteral("2023-05-14 08:00:00"), QDate(2025, 8, 20), QStringLiteral("2 años 3 meses")},
        {QStringLiteral("2024-01-16"), nacio, QString()},  // future birth date
        {QStringLiteral("ayer"), nacio, QString()},
        {QStringLiteral("2024-02-30"), QDate(2025, 1, 1), QString()},
        {QStringLiteral("2024-1-5"), QDate(2025, 1, 1), QString()},
        {QString(), nacio, QString()},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(edad_en_palabras(c.nacimiento, c.hoy), c.esperada)
            << c.nacimiento.toStdString() << " / " << c.hoy.toString(Qt::ISODate).toStdString();
}

// Without a second argument the age is counted up to the day given by reloj, so the test fixes
// that clock to get a repeatable answer. From 1 February to 1 March 2025 there are 28 days, hence
// 4 weeks, and a birth on 2 March is still in the future.
TEST(Utilidades, EdadEnPalabrasUsaElRelojDelPrograma) {
    reloj::fijar(QDateTime(QDate(2025, 3, 1), QTime(10, 0)));
    EXPECT_EQ(edad_en_palabras(QStringLiteral("2025-02-01")), QStringLiteral("4 semanas"));
    EXPECT_EQ(edad_en_palabras(QStringLiteral("2025-03-02")), QString());
    // The fixed clock would otherwise carry over into later tests in the same process. A failed
    // EXPECT_EQ does not leave the test, so this line is still reached after a mismatch.
    reloj::soltar();
}

// Weights are rounded to two decimals and lose their trailing zeros, so 4.004 becomes 4.00 and
// then 4. Zero is a real weight and is printed, whereas a null, an empty or non-numeric text and a
// list give an empty string.
TEST(Utilidades, FormatoPeso) {
    struct Caso {
        // A QVariant lets integers, doubles, text and null go through the same parameter.
        QVariant kg;
        QString esperado;
    };
    const Caso casos[] = {
        {3.5, QStringLiteral("3.5 kg")},
        {12, QStringLiteral("12 kg")},
        {0, QStringLiteral("0 kg")},
        {0.0, QStringLiteral("0 kg")},
        {200.0, QStringLiteral("200 kg")},
        {12.345, QStringLiteral("12.35 kg")},
        {2.675, QStringLiteral("2.67 kg")},   // the stored double lies just below the half
        {0.125, QStringLiteral("0.12 kg")},   // an exact tie goes to even
        {0.375, QStringLiteral("0.38 kg")},   // an exact tie goes to even, upwards
        {1.10, QStringLiteral("1.1 kg")},
        {4.004, QStringLiteral("4 kg")},
        {1234.567, QStringLiteral("1234.57 kg")},
        {12345.678, QStringLiteral("12345.7 kg")},  // six significant digits
        {QStringLiteral("7.25"), QStringLiteral("7.25 kg")},
        {QVariant(), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("pesado"), QString()},
        {QVariant(QVariantList{}), QString()},
    };
    for (const Caso& c : casos) EXPECT_EQ(formato_peso(c.kg), c.esperado) << c.kg.toString().toStdString();
}

// The key is a pair: 0 for a valid date or 1 for none, followed by the negated Julian day.
// Ascending order therefore puts the youngest first, and the leading 1 keeps undated entries last
// whatever the second number is.
TEST(Utilidades, ClaveOrdenEdadJovenesPrimeroSinFechaAlFinal) {
    EXPECT_EQ(clave_orden_edad(QStringLiteral("2025-01-01")), QVariantList({0, -QDate(2025, 1, 1).toJulianDay()}));
    EXPECT_EQ(clave_orden_edad(QString()), QVariantList({1, 0}));
    EXPECT_EQ(clave_orden_edad(QStringLiteral("no sé")), QVariantList({1, 0}));

    const QStringList fechas = {QStringLiteral(""), QStringLiteral("2024-06-01"), QStringLiteral("2025-06-09")};
    // Compares the flag first and the day only when the flags match. For instance, 2025-06-09
    // gives (0, -2460836) and 2024-06-01 gives (0, -2460463), so the later birth sorts first, and
    // (1, 0) follows both.
    auto menor = [](const QVariantList& a, const QVariantList& b) {
        return std::pair(a.at(0).toInt(), a.at(1).toLongLong()) < std::pair(b.at(0).toInt(), b.at(1).toLongLong());
    };
    QStringList ordenadas = fechas;
    std::sort(ordenadas.begin(), ordenadas.end(),
              [&](const QString& a, const QString& b) { return menor(clave_orden_edad(a), clave_orden_edad(b)); });
    // Born yesterday, then last year, then without a date.
    EXPECT_EQ(ordenadas, QStringList({QStringLiteral("2025-06-09"), QStringLiteral("2024-06-01"), QStringLiteral("")}));
}

// Only a real date written exactly as yyyy-MM-dd is spelled out, with no leading zero on the day.
// Anything else comes back unchanged, so the reader still sees what was stored.
TEST(Utilidades, FechaLarga) {
    struct Caso {
        QString entrada;
        QString esperada;
    };
    // Unlike edad_en_palabras, a time after the date is not cut off here: that text is returned
    // whole. 2024-02-29 is accepted because 2024 is a leap year, while 2025-02-29 does not exist
    // and is returned as it came.
    const Caso casos[] = {
        {QStringLiteral("2026-08-03"), QStringLiteral("lunes 3 de agosto de 2026")},
        {QStringLiteral("2025-03-16"), QStringLiteral("domingo 16 de marzo de 2025")},
        {QStringLiteral("2024-02-29"), QStringLiteral("jueves 29 de febrero de 2024")},
        {QStringLiteral("2025-12-31"), QStringLiteral("miércoles 31 de diciembre de 2025")},
        {QStringLiteral("2026-08-03 10:30:00"), QStringLiteral("2026-08-03 10:30:00")},
        {QStringLiteral("2026-8-3"), QStringLiteral("2026-8-3")},
        {QStringLiteral("2025-02-29"), QStringLiteral("2025-02-29")},
        {QStringLiteral("mañana"), QStringLiteral("mañana")},
        {QString(), QString()},
    };
    for (const Caso& c : casos) EXPECT_EQ(fecha_larga(c.entrada), c.esperada) << c.entrada.toStdString();
}

// A missing or unreadable discount reads as 0%, where formato_peso would give an empty string.
// Whole values show no decimals, even when they arrive as doubles.
TEST(Utilidades, FormatoDescuento) {
    struct Caso {
        QVariant valor;
        QString esperado;
    };
    const Caso casos[] = {
        {15, QStringLiteral("15%")},          {12.5, QStringLiteral("12.5%")}, {15.0, QStringLiteral("15%")},
        {0, QStringLiteral("0%")},            {0.0, QStringLiteral("0%")},     {QVariant(), QStringLiteral("0%")},
        {QStringLiteral("x"), QStringLiteral("0%")}, {100, QStringLiteral("100%")}, {7.25, QStringLiteral("7.25%")},
    };
    for (const Caso& c : casos) EXPECT_EQ(_formato_descuento(c.valor), c.esperado) << c.valor.toString().toStdString();
}

// Words are counted between runs of whitespace, so repeated, leading or trailing blanks add
// nothing, and tabs and line breaks separate words just as spaces do.
TEST(Utilidades, NombreConAlMenosTresPalabras) {
    struct Caso {
        QString nombre;
        bool esperado;
    };
    const Caso casos[] = {
        {QStringLiteral("Ana López"), false},
        {QStringLiteral("Ana      López"), false},
        {QStringLiteral("  Ana López  "), false},
        {QStringLiteral("Ana López Pérez"), true},
        {QStringLiteral("María\tJosé\nNúñez"), true},
        {QStringLiteral("Juan Carlos de la Peña"), true},
        {QString(), false},
        {QStringLiteral("   "), false},
    };
    for (const Caso& c : casos) EXPECT_EQ(_nombre_tiene_al_menos_3_palabras(c.nombre), c.esperado) << c.nombre.toStdString();
}

// A destination that already starts with tab: or accion: is kept, and any other text gets tab: in
// front. The prefix is matched by case, so TAB:caja is taken as a bare name and ends up as
// tab:TAB:caja. Empty text becomes the prefix alone.
TEST(Utilidades, NormalizarDestinoAtajo) {
    struct Caso {
        QString destino;
        QString esperado;
    };
    const Caso casos[] = {
        {QStringLiteral("tab:caja"), QStringLiteral("tab:caja")},
        {QStringLiteral("accion:nueva_venta"), QStringLiteral("accion:nueva_venta")},
        {QStringLiteral("caja"), QStringLiteral("tab:caja")},
        {QString(), QStringLiteral("tab:")},
        {QStringLiteral("TAB:caja"), QStringLiteral("tab:TAB:caja")},
    };
    for (const Caso& c : casos) EXPECT_EQ(_normalizar_destino_atajo(c.destino), c.esperado) << c.destino.toStdString();
}

TEST(Utilidades, FormatearMoneda) {
    EXPECT_EQ(formatear_moneda(1234.5), QStringLiteral("$1,234.50"));
    // Rounding to cents leaves zero here, and the result must not keep the minus sign.
    EXPECT_EQ(formatear_moneda(-0.001), QStringLiteral("$0.00"));
    EXPECT_EQ(formatear_moneda(1000000), QStringLiteral("$1,000,000.00"));
}

}  // namespace

// The type held by the QVariant decides, not whether its content could be converted. A bool counts
// as an integer, so a caller that needs to tell true from 1 must check for it first. The value 1
// shifted by 40 covers integers that do not fit in 32 bits.
TEST(Utilidades, EsNumeroSoloPorSuTipo) {
    const struct {
        QVariant valor;
        bool numero, entero;
    } casos[] = {
        {QVariant(3), true, true},
        {QVariant(qlonglong(1) << 40), true, true},
        {QVariant(2.5), true, false},
        {QVariant(2.5f), true, false},
        {QVariant(true), true, true},
        {QVariant(QStringLiteral("12")), false, false},  // text holding a number is still text
        {QVariant(QByteArray("12")), false, false},
        {QVariant(), false, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(utilidades::es_numero(c.valor), c.numero) << c.valor.typeName();
        EXPECT_EQ(utilidades::es_entero(c.valor), c.entero) << c.valor.typeName();
    }
}

// Each falla_de_ function returns a message when the value is refused and an empty result when it
// passes, hence the negation in the loops below. Empty addresses and phone numbers pass, so a
// caller that requires one must check for that separately.
TEST(Utilidades, CorreosYTelefonosQueSePuedenUsar) {
    const struct {
        const char* correo;
        bool pasa;
    } correos[] = {
        {"", true},
        {"rosa@correo.mx", true},
        {"rosa.diaz+citas@clinica-norte.com.mx", true},
        {"o'brien@x.co", true},
        {"carlos@@correo", false},
        {"no-es-correo", false},
        {"rosa@correo", false},          // no dot in the domain
        {"rosa diaz@correo.mx", false},  // a space
        {"rosa@correo.mx.", false},
        {".rosa@correo.mx", false},
        {"ro..sa@correo.mx", false},
        {"rosa@-correo.mx", false},
        {"rosa@correo.m", false},
        {"rosa(casa)@correo.mx", false},
        {"rosa@correo.mx<script>", false},
        {"rosa@correo_mx.com", false},
    };
    for (const auto& c : correos)
        EXPECT_EQ(!utilidades::falla_de_correo(QString::fromUtf8(c.correo)), c.pasa) << c.correo;
    // The message quotes the address as it was typed, so the exact wording is part of what is
    // checked.
    EXPECT_EQ(utilidades::falla_de_correo(QStringLiteral("carlos@@correo")),
              QStringLiteral("El correo «carlos@@correo» no es válido: escríbelo como nombre@dominio.com, con una sola "
                             "«@» y sin espacios."));

    // What counts is the number of digits, from 7 to 15, after setting aside spaces, hyphens,
    // parentheses and the plus sign. So +52 (55) 1234-5678 has 12 digits and passes, while 6 or 16
    // digits fail. Dots and letters are refused even when there are enough digits, and separators
    // with no digits at all are refused too.
    const struct {
        const char* telefono;
        bool pasa;
    } telefonos[] = {
        {"", true},           {"5512345678", true},         {"55 1234 5678", true},   {"+52 (55) 1234-5678", true},
        {"1234567", true},    {"123456789012345", true},    {"123456", false},        {"1234567890123456", false},
        {"12ab", false},      {"55.1234.5678", false},      {"55 1234 5678 ext", false}, {"+-() ", false},
    };
    for (const auto& t : telefonos)
        EXPECT_EQ(!utilidades::falla_de_telefono(QString::fromUtf8(t.telefono)), t.pasa) << t.telefono;

    // Today is passed in, so the result does not depend on the clock. A birth on that same day is
    // accepted and the following day is the first one refused.
    const QDate hoy(2026, 3, 4);
    EXPECT_FALSE(utilidades::falla_de_nacimiento(QStringLiteral("2026-03-04"), hoy));
    EXPECT_EQ(utilidades::falla_de_nacimiento(QStringLiteral("2026-03-05"), hoy),
              QStringLiteral("La fecha de nacimiento no puede ser posterior a hoy."));
    // A day that is not in the calendar is a failure too, whereas edad_en_palabras just gives
    // empty text for it.
    EXPECT_TRUE(utilidades::falla_de_nacimiento(QStringLiteral("2026-02-30"), hoy));
    // The limit is inclusive: 100 characters pass and 101 fail. The field name and the limit are
    // both written into the message.
    EXPECT_FALSE(utilidades::falla_de_largo(QString(100, QLatin1Char('a')), 100, QStringLiteral("Nombre")));
    EXPECT_EQ(utilidades::falla_de_largo(QString(101, QLatin1Char('a')), 100, QStringLiteral("Nombre")),
              QStringLiteral("El campo «Nombre» no puede pasar de 100 caracteres."));
}
