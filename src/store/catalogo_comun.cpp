/*
 * Holds the fixed option lists of the product catalogue and the rules that go with them. The stock
 * texts double as keys: banderas_de_stock recognises a choice by comparing it with the same
 * constants the list offers. Categories are gathered from the store on each call, and
 * categoria_equivalente matches a typed name against such a list.
 */
#include "store/catalogo_comun.h"

#include "store/acceso_conexion.h"
#include "store/database.h"

namespace catalogo_comun {

const QString TEXTO_OMITIR_ALERTAS = QStringLiteral("Omitir alertas");
const QString TEXTO_OMITIR_STOCK = QStringLiteral("Omitir stock");
// The two texts must stay defined above: the list copies them while the globals of this source are
// initialised in order.
const QStringList OPCIONES_STOCK_MINIMO = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                           QStringLiteral("7"), QStringLiteral("8"), TEXTO_OMITIR_ALERTAS,
                                           TEXTO_OMITIR_STOCK};
const QStringList OPCIONES_TIPO_PRODUCTO = {QStringLiteral("Patente"), QStringLiteral("Genéricos (GI)"),
                                            QStringLiteral("Similar"), QStringLiteral("Natural"),
                                            QStringLiteral("Alternativo")};
const QStringList OPCIONES_CATEGORIA = {};
const QString TEXTO_NUEVA_CATEGORIA = QStringLiteral("── Nueva categoría… ──");

std::pair<int, int> banderas_de_stock(const QString& opcion_elegida) {
    if (opcion_elegida == TEXTO_OMITIR_STOCK) return {0, 0};
    if (opcion_elegida == TEXTO_OMITIR_ALERTAS) return {1, 0};
    return {1, 1};
}

QStringList categorias_disponibles(Database& db) {
    QStringList lista;
    // Keeps the first appearance of each exact spelling, so the order of the sources decides the
    // order of the list.
    auto agregar = [&lista](const QString& nombre) {
        if (!lista.contains(nombre)) lista.append(nombre);
    };
    for (const QString& c : OPCIONES_CATEGORIA) agregar(c);
    for (const QString& c : db.listar_categorias_propias()) agregar(c);
    // DISTINCT and the tie-break are binary, so forms differing only in case stay apart.
    const Filas en_uso = conexion_de(db).consultar(QStringLiteral(
        "SELECT DISTINCT categoria COLLATE BINARY AS categoria FROM productos WHERE categoria IS NOT NULL "
        "ORDER BY categoria COLLATE NOCASE, categoria COLLATE BINARY"));
    for (const Fila& f : en_uso) {
        const QString c = f.texto(QStringLiteral("categoria"));
        // Blank names are tested trimmed but the rest are added untouched, matching what the
        // product row holds.
        if (!c.trimmed().isEmpty()) agregar(c);
    }
    return lista;
}

// Returns the list's spelling, not the typed one, so that a variant does not start a second
// category. With several candidates the first in the list wins.
std::optional<QString> categoria_equivalente(const QString& nombre, const QStringList& disponibles) {
    const QString buscada = database::_clave_comparacion(nombre.trimmed());
    if (buscada.isEmpty()) return std::nullopt;
    for (const QString& d : disponibles)
        if (database::_clave_comparacion(d) == buscada) return d;
    return std::nullopt;
}

}  // namespace catalogo_comun
