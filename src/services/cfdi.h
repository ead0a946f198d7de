#pragma once
// Mexican electronic invoices (CFDI 4.0): the fiscal catalogues offered in forms, the request builder in
// the invoicing provider's JSON shape, and the provider's three calls. No GUI, no state between calls.
#include <QList>
#include <QPair>
#include <QString>

namespace cfdi {

// (code, name) pairs, shown in forms as "%s - %s" with the code kept as the value.
using Catalogo = QList<QPair<QString, QString>>;

inline const Catalogo REGIMENES_FISCALES = {
    {QStringLiteral("601"), QStringLiteral("General de Ley Personas Morales")},
    {QStringLiteral("603"), QStringLiteral("Personas Morales con Fines no Lucrativos")},
    {QStringLiteral("606"), QStringLiteral("Arrendamiento")},
    {QStringLiteral("608"), QStringLiteral("Demás ingresos")},
    {QStringLiteral("612"), QStringLiteral("Personas Físicas con Actividades Empresariales y Profesionales")},
    {QStringLiteral("616"), QStringLiteral("Sin obligaciones fiscales")},
    {QStringLiteral("621"), QStringLiteral("Incorporación Fiscal")},
    {QStringLiteral("625"),
     QStringLiteral("Régimen de las Actividades Empresariales con ingresos a través de Plataformas Tecnológicas")},
    {QStringLiteral("626"), QStringLiteral("Régimen Simplificado de Confianza (RESICO)")},
};

inline const Catalogo USOS_CFDI = {
    {QStringLiteral("G01"), QStringLiteral("Adquisición de mercancías")},
    {QStringLiteral("G03"), QStringLiteral("Gastos en general")},
    {QStringLiteral("D01"), QStringLiteral("Honorarios médicos, dentales y gastos hospitalarios")},
    {QStringLiteral("S01"), QStringLiteral("Sin efectos fiscales")},
    {QStringLiteral("CP01"), QStringLiteral("Pagos")},
};

// "601 - General de Ley Personas Morales"
inline QString texto_entrada(const QPair<QString, QString>& entrada) {
    return QStringLiteral("%1 - %2").arg(entrada.first, entrada.second);
}

inline const QString RFC_PUBLICO_GENERAL = QStringLiteral("XAXX010101000");
inline const QString CLAVE_PROD_SERV_GENERICA = QStringLiteral("01010101");
inline const QString CLAVE_UNIDAD_GENERICA = QStringLiteral("H87");
constexpr double IVA_TASA = 0.16;

}  // namespace cfdi
