#pragma once
// Automatic backups: a consistent copy of the open database into the backups folder beside the
// program, the newest copies kept, and the reminder to copy that folder elsewhere now and then.
// File names and pruning are a format on disk: copies of older versions (second prefix) count too.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

namespace respaldos {

inline constexpr int INTERVALO_RESPALDO_PERIODICO_MS = 1200000;
inline constexpr int MAXIMO_RESPALDOS = 20;
// The first is written; both are recognised.
extern const QStringList PREFIJOS;
inline constexpr int DIAS_ENTRE_AVISOS_EXTERNOS = 30;
extern const QString TEXTO_RESPALDO_EXTERNO;

// First prefix, "yyyyMMdd_HHmmss" and ".db"; `ahora` is now when not given.
QString nombre_de_respaldo(std::optional<QDateTime> ahora = std::nullopt);

// Writes one backup of `db` into rutas::RESPALDOS_DIR() and prunes to `maximo` copies; returns the new file's path. Throws
// ErrorOperacional (folder not creatable, disk full, file locked) and then leaves the folder as it was.
QString crear_respaldo(Database& db, int maximo = MAXIMO_RESPALDOS);

// Every automatic copy of either prefix, oldest first by the time stamp in the name.
QStringList respaldos_ordenados();

// Deletes all automatic copies but the newest `maximo`; a file that cannot be deleted is skipped.
void limpiar_respaldos_antiguos(int maximo = MAXIMO_RESPALDOS);

// True when the reminder is due, and then today is stored as the last reminder (which commits).
bool toca_avisar_del_respaldo_externo(Database& db, std::optional<QDateTime> ahora = std::nullopt);

// The whole open database copied to `destino` with SQLite's online backup, consistent while other
// connections write. Written under a temporary name and moved into place, so a failed copy leaves no
// half file; an existing `destino` is replaced. Throws ErrorOperacional.
void copiar_base_de_datos(Database& db, const QString& destino);

}  // namespace respaldos
