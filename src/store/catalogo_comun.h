#pragma once
// Product-catalogue rules shared by the product form, the promotions screen and the phone link:
// the stock options and the flags they stand for, product types, and the list of categories offered.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class Database;

namespace catalogo_comun {

extern const QString TEXTO_OMITIR_ALERTAS;
extern const QString TEXTO_OMITIR_STOCK;
extern const QStringList OPCIONES_STOCK_MINIMO;
extern const QStringList OPCIONES_TIPO_PRODUCTO;
// The program has no built-in category.
extern const QStringList OPCIONES_CATEGORIA;
// Last entry of the product form's category list: opens the creation of a new category.
extern const QString TEXTO_NUEVA_CATEGORIA;

// (controla_stock, alerta_stock) for a chosen stock option: "Omitir stock" (0, 0), "Omitir alertas"
// (1, 0), anything else is a minimum (1, 1). Uncounted pieces can never raise an alert.
std::pair<int, int> banderas_de_stock(const QString& opcion_elegida);

// Built-in categories (none), then the own ones in creation order, then every non-blank category some
// product uses (active or not) in NOCASE order; exact repeats are left out, so forms that differ only
// in accents or case all appear and an old product keeps its category when edited.
QStringList categorias_disponibles(Database& db);

// The form already in `disponibles` of the same category as `nombre` (trimmed; accents and case
// ignored), or nothing; an empty name gives nothing.
std::optional<QString> categoria_equivalente(const QString& nombre, const QStringList& disponibles);

}  // namespace catalogo_comun
