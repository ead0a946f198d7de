#pragma once
// The one day-range condition of the store's listings (sales, cash, stock, reports, records).
#include "store/conexion.h"

#include <QString>
#include <QVariantList>

#include <optional>

// A piece of WHERE clause and the parameters it binds, in order.
struct CondicionSql {
    QString sql;
    QVariantList parametros;
};

namespace database {

// Conditions on a stored date or date-time column equal to "date(columna) between date(inicio) and
// date(fin)", both days whole, written as plain comparisons so the column's index serves them; "1"
// when neither bound is given. An empty bound counts as not given; one date() cannot read matches no row.
CondicionSql rango_de_dias(Conexion& conn, const QString& columna, const std::optional<QString>& inicio,
                           const std::optional<QString>& fin);

}  // namespace database
