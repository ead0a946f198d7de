#pragma once
// Fixed vocabularies and the small helpers that turn stored values into the Spanish text users read.
// Depends on no other module of the program.
#include <QMap>
#include <QString>
#include <QStringList>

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

}  // namespace utilidades
