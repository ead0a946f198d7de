#pragma once
// Orders fetched rows as "ORDER BY <text column> [COLLATE NOCASE], id" would. On a full file the engine's
// sort of a long listing cost as much as finding its rows (its sorter re-reads every wide record), so
// the listings that return thousands of rows fetch them unordered and are sorted here.
// Texts compare as the engine's collations do on the UTF-8 it stores (code point order; NOCASE folds
// A-Z only, and stops at a NUL as the engine does).
#include "store/fila.h"

#include <QStringView>

namespace orden {

enum class Colacion { BINARIA, NOCASE };

int comparar(QStringView a, QStringView b, Colacion colacion);

// NULL first, then the text column in the collation's order, then the integer column `id`. Every other
// value of the column must be text (a TEXT column always gives text).
void por_texto_e_id(Filas& filas, const QString& columna, Colacion colacion);

}  // namespace orden
