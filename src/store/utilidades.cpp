#include "store/utilidades.h"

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
const QMap<QString, QString> ETIQUETA_APLICACION = {{QStringLiteral("vacuna"), QStringLiteral("Vacuna")},
                                                    {QStringLiteral("desparasitacion"), QStringLiteral("Desparasitación")},
                                                    {QStringLiteral("otro"), QStringLiteral("Otro")}};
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
    if (negativo) t.remove(0, 1);
    const auto punto = t.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? t : t.left(punto);
    const QString resto = punto < 0 ? QString() : t.mid(punto);
    for (auto i = entera.size() - 3; i > 0; i -= 3) entera.insert(i, QLatin1Char(','));
    // "-0.00" is shown as "0.00".
    const bool cero = (entera + resto).count(QLatin1Char('0')) + (entera + resto).count(QLatin1Char(',')) +
                          (entera + resto).count(QLatin1Char('.')) ==
                      (entera + resto).size();
    return (negativo && !cero ? QStringLiteral("-") : QString()) + entera + resto;
}

QString formatear_moneda(double monto) { return QLatin1Char('$') + formato_numero(monto); }

}  // namespace utilidades
