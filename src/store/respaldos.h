#pragma once
// Automatic backups: a consistent copy of the open database into the backups folder beside the
// program, the newest copies kept, and the reminder to copy that folder elsewhere now and then.
// File names and pruning are a format on disk: copies of older versions (second prefix) count too.
#include "plataforma/archivos.h"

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

// Writes one backup of `db` into rutas::RESPALDOS_DIR(), checks it and prunes to `maximo` copies;
// returns the new file's path. Throws ErrorOperacional (folder not creatable, disk full, file locked)
// and then leaves the folder as it was; a copy that fails its check is set aside (see revisar_y_podar),
// nothing is pruned, and the error's text says what is wrong and names the newest good copy.
QString crear_respaldo(Database& db, int maximo = MAXIMO_RESPALDOS);

// crear_respaldo, giving back what the check found: a sound copy may carry a notice (`vaciada`).
struct RevisionRespaldo;
RevisionRespaldo crear_respaldo_revisado(Database& db, int maximo = MAXIMO_RESPALDOS);

// crear_respaldo in two halves, so that the check runs off the GUI thread. The first writes the copy
// on `db`'s thread (stale partial copies of earlier runs are removed first) and returns its path.
QString escribir_respaldo(Database& db);

// What checking a new copy found. `aviso` is the Spanish text for the user when the copy is damaged.
struct RevisionRespaldo {
    QString copia{};     // where the copy is now
    bool sana = true;
    QString problema{};  // the engine's first complaint; empty when sound
    // A sound copy that lacks all the rows of a table an older copy has (see revisar_y_podar).
    bool vaciada = false;
    std::optional<QString> buena{};  // then the newest copy that has them
    // For the user: why the copy is damaged, or (told once, at the first such copy) that it was emptied.
    QString aviso{};
};
// The second half, on any thread (files only): checks `copia` on its own connection. A sound copy counts,
// and the folder is pruned to `maximo` sparing copies older than `conservar_antes_de` (a backup name)
// when given. A sound copy without a single row of sales, clients, employees or products (samples aside)
// where an older copy has some is `vaciada`: that older copy and every copy before it are spared, so
// restarts on an emptied file never prune the good copies. A damaged copy is renamed with PREFIJO_DANADA (only the newest such copy is kept), so it is
// never counted, and nothing is pruned.
RevisionRespaldo revisar_y_podar(const QString& copia, int maximo = MAXIMO_RESPALDOS,
                                 const std::optional<QString>& conservar_antes_de = std::nullopt);
// When `db`'s file was empty or new at opening, the name of a copy made at that moment: pruning spares
// what was made before it, so a first run on an emptied file never removes the clinic's older copies.
std::optional<QString> conservar_desde(const Database& db);

// Prefix given to an automatic copy that failed its check.
extern const QString PREFIJO_DANADA;

// PRAGMA quick_check of the file on a read-only connection of its own: empty when it is sound, else the
// first line of the engine's first complaint (or why it could not be read). Only a regular file is opened.
// Safe on any thread.
QString revisar_archivo(const QString& ruta);
// The same check told for the user: empty when sound, else the Spanish sentence for its cause (damaged,
// not a database, half written, not a regular file, no permission...) with the engine's text as its detail.
QString problema_del_archivo(const QString& ruta);
// The names of the tables of the file at `ruta`, read on a read-only connection of its own (a hot journal
// beside it is never rolled back into it). Throws ErrorOperacional with the Spanish sentence for the cause
// (and the engine's text as its detail) when the file cannot be read that way, is not a database or is
// not a regular file. Safe on any thread.
QStringList tablas_del_archivo(const QString& ruta);
// What the user reads about a failed file step: the sentence for its cause, the system's text as its
// detail; empty when nothing failed.
QString explicar_falla(const plataforma::FallaDeArchivo& falla);
// The newest automatic copy that passes revisar_archivo, checking from the newest down.
std::optional<QString> respaldo_sano_mas_reciente();
// The user's text for a damaged file: `que` ("La base de datos"), the complaint, and the newest good copy.
// The user's text for an emptied file, naming the newest good copy.
QString aviso_de_vaciado(const QString& buena);
QString aviso_de_dano(const QString& que, const QString& problema, const std::optional<QString>& sana);

// Every automatic copy of either prefix, oldest first by the time stamp in the name.
QStringList respaldos_ordenados();

// Deletes all automatic copies but the newest `maximo`, sparing those older than `conservar_antes_de`
// (a backup name) when given; a file that cannot be deleted is skipped.
void limpiar_respaldos_antiguos(int maximo = MAXIMO_RESPALDOS,
                                const std::optional<QString>& conservar_antes_de = std::nullopt);

// True when the reminder is due, and then today is stored as the last reminder (which commits).
bool toca_avisar_del_respaldo_externo(Database& db, std::optional<QDateTime> ahora = std::nullopt);

// A copy being written under a temporary name (a backup's ".parcial", an import's ".importando"), listed
// beside the program and locked while it is written. Should the program die before the copy is put in
// place (a kill, a power cut), the next copy of any kind and the next start (limpiar_copias_a_medias)
// find it on the list, see that nobody holds its lock, and remove it. Stale ones are removed first.
class CopiaEnCurso {
public:
    explicit CopiaEnCurso(const QString& temporal);
    ~CopiaEnCurso();  // off the list; the file itself is the caller's (renamed into place or removed)
    CopiaEnCurso(const CopiaEnCurso&) = delete;
    CopiaEnCurso& operator=(const CopiaEnCurso&) = delete;

private:
    QString temporal_;
    std::intptr_t cerrojo_ = -1;
};
// Removes the listed copies that nobody is writing any more; called at start-up and by every copy.
void limpiar_copias_a_medias();
// Where the list is kept: beside the program.
QString lista_de_copias_a_medias();

// The whole open database copied to `destino` with SQLite's online backup, consistent while other
// connections write. Written under a temporary name and moved into place, so a failed copy leaves no
// half file; an existing `destino` is replaced. Throws ErrorOperacional.
void copiar_base_de_datos(Database& db, const QString& destino);

}  // namespace respaldos
