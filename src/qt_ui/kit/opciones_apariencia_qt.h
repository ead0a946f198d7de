#pragma once
// The appearance options (table header colours, zebra, font family) and their lookups: the theme reads
// them when it loads the saved appearance, and the appearance window offers them. They keep the
// appearance's namespace, which the window shares.
#include <QList>
#include <QString>

#include <utility>

namespace apariencia_qt {

struct OpcionEncabezado {
    QString clave, nombre, fondo, texto;
};
struct OpcionZebra {
    QString clave, nombre, color;
};
struct OpcionFuente {
    QString clave, nombre, familia;
};

// "azul" follows the primary colour in force, so its background here is only a placeholder.
extern const QList<OpcionEncabezado> COLORES_ENCABEZADO;
extern const QList<OpcionZebra> ESTILOS_ZEBRA;
extern const QList<OpcionFuente> FUENTES;
inline const QString COLOR_CAJA_DE_FABRICA = QStringLiteral("#ffb74d");

// (background, text) of a header option; unknown keys give the factory pair.
std::pair<QString, QString> color_encabezado(const QString& clave);
QString color_zebra(const QString& clave);
QString familia_de(const QString& clave);

}  // namespace apariencia_qt
