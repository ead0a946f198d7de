/*
 * Holds the fixed tables of appearance choices and turns a stored key into the colours or font
 * family it stands for. Each lookup walks its table in order and returns the first entry with that
 * key, so keys must stay unique within a table. A key that matches nothing still gets a usable
 * value, so callers have no failure to handle.
 */
#include "qt_ui/kit/opciones_apariencia_qt.h"

#include "qt_ui/kit/estilos_qt.h"

namespace apariencia_qt {

const QList<OpcionEncabezado> COLORES_ENCABEZADO{
    {"gris", "Gris azulado", "#e3e7ef", "#222222"},
    {"azul", "Azul institucional", "", "white"},
    {"marino", "Marino oscuro", "#2c3e50", "white"},
    {"verde", "Verde bosque", "#2e7d32", "white"},
    {"carbon", QStringLiteral("Gris carbón"), "#37474f", "white"},
    {"rosa", "Rosa pastel", "#f8d7e3", "#4a2733"},
    {"morado", "Morado", "#6a1b9a", "white"},
    {"violeta", "Violeta", "#7e57c2", "white"},
};

const QList<OpcionZebra> ESTILOS_ZEBRA{
    {"gris", "Gris claro", "#f2f4f8"},
    {"azul", QStringLiteral("Azul pálido"), "#eaf1fb"},
    {"verde", QStringLiteral("Verde pálido"), "#eafaf0"},
    {"amarillo", QStringLiteral("Amarillo pálido"), "#fff8e1"},
    {"rosa", QStringLiteral("Rosa pálido"), "#fdeef3"},
    {"violeta", QStringLiteral("Violeta pálido"), "#f3eefb"},
    {"plano", "Sin zebra (plano)", "#ffffff"},
};

const QList<OpcionFuente> FUENTES{
    {"segoe", "Segoe UI (predeterminada)", "Segoe UI"},
    {"calibri", "Calibri", "Calibri"},
    {"arial", "Arial", "Arial"},
    {"verdana", "Verdana", "Verdana"},
    {"tahoma", "Tahoma", "Tahoma"},
    {"trebuchet", "Trebuchet MS", "Trebuchet MS"},
    {"century_gothic", "Century Gothic", "Century Gothic"},
    {"corbel", "Corbel", "Corbel"},
    {"georgia", "Georgia (con serifa)", "Georgia"},
    {"consolas", "Consolas (monoespaciada)", "Consolas"},
};

std::pair<QString, QString> color_encabezado(const QString& clave) {
    // Answered before the table is searched, so the colour is read from estilos_qt on each call
    // and the table's own background for this key is not returned.
    if (clave == QStringLiteral("azul")) return {estilos_qt::PRIMARIO, QStringLiteral("white")};
    for (const auto& op : COLORES_ENCABEZADO)
        if (op.clave == clave) return {op.fondo, op.texto};
    // The same pair as the "gris" entry, written out again: a change to one needs the other. The
    // zebra and font fallbacks repeat their tables' first entries likewise.
    return {QStringLiteral("#e3e7ef"), QStringLiteral("#222222")};
}

QString color_zebra(const QString& clave) {
    for (const auto& op : ESTILOS_ZEBRA)
        if (op.clave == clave) return op.color;
    return QStringLiteral("#f2f4f8");
}

QString familia_de(const QString& clave) {
    // Returns the family, not the caption: "georgia" gives "Georgia", not "Georgia (con serifa)".
    for (const auto& op : FUENTES)
        if (op.clave == clave) return op.familia;
    return QStringLiteral("Segoe UI");
}

}  // namespace apariencia_qt
