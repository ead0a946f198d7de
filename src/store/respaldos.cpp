#include "store/respaldos.h"

#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "store/utilidades.h"
#include "plataforma/archivos.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>

namespace respaldos {

const QStringList PREFIJOS = {QStringLiteral("veterinaria_respaldo_"), QStringLiteral("farmacia_respaldo_")};

const QString PREFIJO_DANADA = QStringLiteral("danada_");

const QString TEXTO_RESPALDO_EXTERNO = QStringLiteral(
    "El sistema hace copias de seguridad automáticas, pero todas quedan guardadas en esta misma computadora "
    "(carpeta 'respaldos').\n\n"
    "De vez en cuando copia esa carpeta a una memoria USB, disco externo o algún servicio en la nube — así no "
    "las pierdes si algo le llegara a pasar a este equipo.");

namespace {

const QString CLAVE_ULTIMO_AVISO = QStringLiteral("ultimo_aviso_respaldo_externo");
// Other connections may hold the file while committing; wait as long as the store's busy timeout.
constexpr int ESPERA_MAXIMA_MS = 5000;

// The time stamp and ".db": what orders copies of both prefixes together.
QString clave_de_orden(const QString& nombre) {
    return nombre.mid(nombre.lastIndexOf(QLatin1String("respaldo_")) + 9);
}

// The backup writes the target one page at a time; gathering consecutive pages into large writes
// makes the copy several times faster. A thin layer over the system's file layer, used only for
// the copies this module writes.
// 64 KiB: the system layer takes at most 128 KiB in one write (the largest page is 64 KiB).
constexpr int CAPACIDAD_ESCRITURA = 64 << 10;
// Our own file-control code: write out what is gathered and report how that went.
constexpr int FCNTL_VACIAR = 0x56455401;

struct ArchivoCopia {
    sqlite3_file base;
    sqlite3_file* real;
    bool reunir;
    char* datos;
    sqlite3_int64 inicio;
    int largo;
};

static_assert(sizeof(ArchivoCopia) % 8 == 0, "the system file that follows must stay aligned");

int vaciar(ArchivoCopia* a) {
    if (a->largo == 0) return SQLITE_OK;
    const int rc = a->real->pMethods->xWrite(a->real, a->datos, a->largo, a->inicio);
    a->largo = 0;
    return rc;
}

ArchivoCopia* de(sqlite3_file* f) { return reinterpret_cast<ArchivoCopia*>(f); }

int copia_close(sqlite3_file* f) {
    ArchivoCopia* a = de(f);
    int rc = vaciar(a);
    const int rc_cierre = a->real->pMethods ? a->real->pMethods->xClose(a->real) : SQLITE_OK;
    sqlite3_free(a->datos);
    a->datos = nullptr;
    return rc != SQLITE_OK ? rc : rc_cierre;
}
int copia_read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    ArchivoCopia* a = de(f);
    if (const int rc = vaciar(a); rc != SQLITE_OK) return rc;
    return a->real->pMethods->xRead(a->real, p, n, off);
}
int copia_write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    ArchivoCopia* a = de(f);
    if (!a->reunir) return a->real->pMethods->xWrite(a->real, p, n, off);
    if (a->largo > 0 && off == a->inicio + a->largo && a->largo + n <= CAPACIDAD_ESCRITURA) {
        std::memcpy(a->datos + a->largo, p, static_cast<std::size_t>(n));
        a->largo += n;
        return SQLITE_OK;
    }
    if (const int rc = vaciar(a); rc != SQLITE_OK) return rc;
    if (n >= CAPACIDAD_ESCRITURA) return a->real->pMethods->xWrite(a->real, p, n, off);
    if (!a->datos) {
        a->datos = static_cast<char*>(sqlite3_malloc(CAPACIDAD_ESCRITURA));
        if (!a->datos) return a->real->pMethods->xWrite(a->real, p, n, off);
    }
    std::memcpy(a->datos, p, static_cast<std::size_t>(n));
    a->inicio = off;
    a->largo = n;
    return SQLITE_OK;
}
int copia_truncate(sqlite3_file* f, sqlite3_int64 n) {
    ArchivoCopia* a = de(f);
    if (const int rc = vaciar(a); rc != SQLITE_OK) return rc;
    return a->real->pMethods->xTruncate(a->real, n);
}
int copia_sync(sqlite3_file* f, int flags) {
    ArchivoCopia* a = de(f);
    if (const int rc = vaciar(a); rc != SQLITE_OK) return rc;
    return a->real->pMethods->xSync(a->real, flags);
}
int copia_file_size(sqlite3_file* f, sqlite3_int64* n) {
    ArchivoCopia* a = de(f);
    if (const int rc = vaciar(a); rc != SQLITE_OK) return rc;
    return a->real->pMethods->xFileSize(a->real, n);
}
int copia_lock(sqlite3_file* f, int nivel) { return de(f)->real->pMethods->xLock(de(f)->real, nivel); }
int copia_unlock(sqlite3_file* f, int nivel) {
    ArchivoCopia* a = de(f);
    const int rc = vaciar(a);
    const int rc_unlock = a->real->pMethods->xUnlock(a->real, nivel);
    return rc != SQLITE_OK ? rc : rc_unlock;
}
int copia_check_reserved(sqlite3_file* f, int* r) {
    return de(f)->real->pMethods->xCheckReservedLock(de(f)->real, r);
}
int copia_file_control(sqlite3_file* f, int op, void* arg) {
    ArchivoCopia* a = de(f);
    const int rc = vaciar(a);
    if (op == FCNTL_VACIAR) return rc;
    if (rc != SQLITE_OK) return rc;
    return a->real->pMethods->xFileControl(a->real, op, arg);
}
int copia_sector_size(sqlite3_file* f) { return de(f)->real->pMethods->xSectorSize(de(f)->real); }
int copia_device_characteristics(sqlite3_file* f) {
    // No batch-atomic writes: their file controls would have to see the gathered writes first.
    return de(f)->real->pMethods->xDeviceCharacteristics(de(f)->real) & ~SQLITE_IOCAP_BATCH_ATOMIC;
}

// Version 1: no shared memory (no WAL) and no memory mapping, which a plain journal-less copy never needs.
const sqlite3_io_methods METODOS_COPIA = {
    1,
    copia_close,
    copia_read,
    copia_write,
    copia_truncate,
    copia_sync,
    copia_file_size,
    copia_lock,
    copia_unlock,
    copia_check_reserved,
    copia_file_control,
    copia_sector_size,
    copia_device_characteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

sqlite3_vfs* vfs_real(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

int copia_open(sqlite3_vfs* v, const char* nombre, sqlite3_file* f, int flags, int* flags_salida) {
    ArchivoCopia* a = de(f);
    a->real = reinterpret_cast<sqlite3_file*>(a + 1);
    a->reunir = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    a->datos = nullptr;
    a->inicio = 0;
    a->largo = 0;
    const int rc = vfs_real(v)->xOpen(vfs_real(v), nombre, a->real, flags, flags_salida);
    // With no methods set the engine does not call xClose.
    a->base.pMethods = rc == SQLITE_OK ? &METODOS_COPIA : nullptr;
    if (rc != SQLITE_OK && a->real->pMethods) a->real->pMethods->xClose(a->real);
    return rc;
}
int copia_delete(sqlite3_vfs* v, const char* n, int sync) { return vfs_real(v)->xDelete(vfs_real(v), n, sync); }
int copia_access(sqlite3_vfs* v, const char* n, int flags, int* r) {
    return vfs_real(v)->xAccess(vfs_real(v), n, flags, r);
}
int copia_full_pathname(sqlite3_vfs* v, const char* n, int largo, char* salida) {
    return vfs_real(v)->xFullPathname(vfs_real(v), n, largo, salida);
}
void* copia_dl_open(sqlite3_vfs* v, const char* n) { return vfs_real(v)->xDlOpen(vfs_real(v), n); }
void copia_dl_error(sqlite3_vfs* v, int n, char* m) { vfs_real(v)->xDlError(vfs_real(v), n, m); }
void (*copia_dl_sym(sqlite3_vfs* v, void* h, const char* s))(void) { return vfs_real(v)->xDlSym(vfs_real(v), h, s); }
void copia_dl_close(sqlite3_vfs* v, void* h) { vfs_real(v)->xDlClose(vfs_real(v), h); }
int copia_randomness(sqlite3_vfs* v, int n, char* s) { return vfs_real(v)->xRandomness(vfs_real(v), n, s); }
int copia_sleep(sqlite3_vfs* v, int us) { return vfs_real(v)->xSleep(vfs_real(v), us); }
int copia_current_time(sqlite3_vfs* v, double* t) { return vfs_real(v)->xCurrentTime(vfs_real(v), t); }
int copia_last_error(sqlite3_vfs* v, int n, char* s) { return vfs_real(v)->xGetLastError(vfs_real(v), n, s); }
int copia_current_time_int64(sqlite3_vfs* v, sqlite3_int64* t) {
    sqlite3_vfs* r = vfs_real(v);
    if (r->iVersion >= 2 && r->xCurrentTimeInt64) return r->xCurrentTimeInt64(r, t);
    double dia = 0;
    const int rc = r->xCurrentTime(r, &dia);
    *t = static_cast<sqlite3_int64>(dia * 86400000.0);
    return rc;
}

// Registered once, never as the default; nullptr (the default layer) when it cannot be.
const char* vfs_de_copia() {
    static sqlite3_vfs vfs{};
    static const char* nombre = [] () -> const char* {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real) return nullptr;
        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(ArchivoCopia)) + real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = "vet_copia_respaldo";
        vfs.pAppData = real;
        vfs.xOpen = copia_open;
        vfs.xDelete = copia_delete;
        vfs.xAccess = copia_access;
        vfs.xFullPathname = copia_full_pathname;
        vfs.xDlOpen = copia_dl_open;
        vfs.xDlError = copia_dl_error;
        vfs.xDlSym = copia_dl_sym;
        vfs.xDlClose = copia_dl_close;
        vfs.xRandomness = copia_randomness;
        vfs.xSleep = copia_sleep;
        vfs.xCurrentTime = copia_current_time;
        vfs.xGetLastError = copia_last_error;
        vfs.xCurrentTimeInt64 = copia_current_time_int64;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return nombre;
}

// For the copy's duration the store's connection reads its file through a memory map, which saves a
// system call per page; the previous setting is put back afterwards.
class LecturaMapeada {
public:
    explicit LecturaMapeada(sqlite3* db) : db_(db) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA mmap_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            antes_ = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (antes_ >= 0) sqlite3_exec(db_, "PRAGMA mmap_size = 1099511627776", nullptr, nullptr, nullptr);
    }
    ~LecturaMapeada() {
        if (antes_ < 0) return;
        const std::string sql = "PRAGMA mmap_size = " + std::to_string(antes_);
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    LecturaMapeada(const LecturaMapeada&) = delete;
    LecturaMapeada& operator=(const LecturaMapeada&) = delete;

private:
    sqlite3* db_;
    sqlite3_int64 antes_ = -1;
};

// Writes out what the layer has gathered; a no-op answer from the default layer means nothing was.
int vaciar_escrituras(sqlite3* copia) {
    int rc = sqlite3_file_control(copia, "main", FCNTL_VACIAR, nullptr);
    return rc == SQLITE_NOTFOUND ? SQLITE_OK : rc;
}

// The engine's own handle of the main file, as the system's descriptor (POSIX) or HANDLE (Windows).
// The engine does not publish it: its default file objects start with the methods, the file system
// layer and (POSIX) the lock record, then the handle. It is used only when it proves to be that file.
std::optional<std::intptr_t> manejador_del_archivo(sqlite3* db) {
    sqlite3_vfs* vfs = nullptr;
    sqlite3_file* archivo = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs) return std::nullopt;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &archivo) != SQLITE_OK || !archivo ||
        !archivo->pMethods)
        return std::nullopt;
    const char* ruta = sqlite3_db_filename(db, "main");
    if (!ruta || !*ruta) return std::nullopt;
#ifdef _WIN32
    if (std::strcmp(vfs->zName, "win32") != 0) return std::nullopt;
    struct Cabeza {
        const sqlite3_io_methods* metodos;
        sqlite3_vfs* vfs;
        void* h;
    };
    const auto h = reinterpret_cast<std::intptr_t>(reinterpret_cast<Cabeza*>(archivo)->h);
#else
    if (std::strncmp(vfs->zName, "unix", 4) != 0) return std::nullopt;
    struct Cabeza {
        const sqlite3_io_methods* metodos;
        sqlite3_vfs* vfs;
        void* inodo;
        int h;
    };
    const auto h = static_cast<std::intptr_t>(reinterpret_cast<Cabeza*>(archivo)->h);
#endif
    if (!plataforma::es_el_archivo(h, ruta)) return std::nullopt;
    return h;
}

// The store's file copied by the system as it stands, under a read transaction of the store's own
// connection: with a rollback journal no writer can change the file until the transaction ends. Not
// done (nothing, so the online copy serves instead) in WAL mode, inside an open transaction, or when
// the engine's handle cannot be had; otherwise how it went.
struct FallaDeCopia {
    int codigo = SQLITE_OK;  // the engine's
    int numero = 0;          // the system's errno
    QString texto{};         // empty on success
};
std::optional<FallaDeCopia> copiar_por_el_sistema(sqlite3* origen, const QString& temporal) {
    if (!sqlite3_get_autocommit(origen)) return std::nullopt;
    sqlite3_stmt* st = nullptr;
    QString modo;
    if (sqlite3_prepare_v2(origen, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        modo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower();
    sqlite3_finalize(st);
    if (modo.isEmpty() || modo == QLatin1String("wal") || modo == QLatin1String("memory")) return std::nullopt;
    if (sqlite3_exec(origen, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return std::nullopt;
    // Reading the schema takes the shared lock (after the busy timeout at worst), kept until COMMIT.
    int rc = sqlite3_exec(origen, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    std::optional<FallaDeCopia> resultado;
    if (rc == SQLITE_OK) {
        sqlite3_file* archivo = nullptr;
        sqlite3_int64 largo = -1;
        const auto h = manejador_del_archivo(origen);
        if (h && sqlite3_file_control(origen, "main", SQLITE_FCNTL_FILE_POINTER, &archivo) == SQLITE_OK &&
            archivo->pMethods->xFileSize(archivo, &largo) == SQLITE_OK && largo >= 0) {
            const plataforma::FallaDeArchivo f = plataforma::copiar_abierto(*h, largo, temporal.toStdString());
            resultado = FallaDeCopia{f.empty() ? SQLITE_OK : SQLITE_IOERR, f.numero, QString::fromStdString(f.texto)};
        }
    } else {
        resultado = FallaDeCopia{rc, 0, QString::fromUtf8(sqlite3_errmsg(origen))};
    }
    sqlite3_exec(origen, "COMMIT", nullptr, nullptr, nullptr);
    return resultado;
}

void asegurar_carpeta(const QString& carpeta) {
    QDir dir(carpeta);
    if (dir.exists()) return;
    const QString padre = QFileInfo(dir.absolutePath()).absolutePath();
    // The copies hold the whole database (password hashes too): only this user may read the folder.
    const bool creada = QDir().mkpath(padre) &&
                        QDir().mkdir(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!creada && !dir.exists())
        throw ErrorOperacional(QStringLiteral("No se pudo crear la carpeta de respaldos «%1».").arg(carpeta));
}

}  // namespace

QString nombre_de_respaldo(std::optional<QDateTime> ahora) {
    const QDateTime momento = ahora ? *ahora : reloj::ahora();
    return PREFIJOS.first() + momento.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db");
}

namespace {
// SQLite's online copy into `temporal`, for what the system's copy cannot take.
FallaDeCopia copia_en_linea(sqlite3* origen, const QString& temporal);

// The list of copies under way, read and rewritten under its own lock; `cambiar` edits the lines.
void con_la_lista(const std::function<void(QStringList&)>& cambiar) {
    const QString lista = lista_de_copias_a_medias();
    QDir().mkpath(QFileInfo(lista).absolutePath());
    const std::intptr_t cerrojo = plataforma::tomar_cerrojo(lista.toStdString(), true);
    if (cerrojo == -1) return;  // no list can be kept there: copies still work, only unlisted
    QFile f(lista);
    QStringList lineas;
    if (f.open(QIODevice::ReadOnly)) lineas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    const QStringList antes = lineas;
    cambiar(lineas);
    if (lineas != antes && f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write((lineas.join(QLatin1Char('\n')) + (lineas.isEmpty() ? QString() : QStringLiteral("\n"))).toUtf8());
    f.close();
    plataforma::soltar_cerrojo(cerrojo);
}

void quitar_muertas(QStringList& lineas) {
    QStringList vivas;
    for (const QString& ruta : lineas) {
        if (!QFileInfo::exists(ruta)) continue;
        const std::intptr_t c = plataforma::tomar_cerrojo(ruta.toStdString(), false);
        if (c == -1) {
            vivas.append(ruta);  // still being written
            continue;
        }
        QFile::remove(ruta);
        plataforma::soltar_cerrojo(c);
    }
    lineas = vivas;
}
}  // namespace

QString lista_de_copias_a_medias() { return QDir(rutas::BASE_DIR()).filePath(QStringLiteral("copias_a_medias.txt")); }

void limpiar_copias_a_medias() { con_la_lista(quitar_muertas); }

CopiaEnCurso::CopiaEnCurso(const QString& temporal) : temporal_(QFileInfo(temporal).absoluteFilePath()) {
    // Locked before it is listed, so that nobody ever finds it listed and unlocked while it is written.
    cerrojo_ = plataforma::tomar_cerrojo(temporal_.toStdString(), false);
    con_la_lista([&](QStringList& lineas) {
        quitar_muertas(lineas);
        if (cerrojo_ != -1 && !lineas.contains(temporal_)) lineas.append(temporal_);
    });
}

CopiaEnCurso::~CopiaEnCurso() {
    con_la_lista([&](QStringList& lineas) { lineas.removeAll(temporal_); });
    plataforma::soltar_cerrojo(cerrojo_);
}

void copiar_base_de_datos(Database& db, const QString& destino) {
    sqlite3* origen = conexion_de(db).handle();
    const QString temporal = destino + QStringLiteral(".parcial");
    QFile::remove(temporal);
    const CopiaEnCurso en_curso(temporal);

    FallaDeCopia falla = copiar_por_el_sistema(origen, temporal).value_or(FallaDeCopia{-1});
    if (falla.codigo == -1) falla = copia_en_linea(origen, temporal);
    if (falla.texto.isEmpty()) {
        plataforma::FallaDeArchivo f = plataforma::vaciar_a_disco(temporal.toStdString());
        if (f.empty()) f = plataforma::reemplazar_a_disco(temporal.toStdString(), destino.toStdString());
        if (f.empty()) return;
        falla = {SQLITE_IOERR, f.numero, QString::fromStdString(f.texto)};
    }
    QFile::remove(temporal);
    throw ErrorOperacional(
        QStringLiteral("No se pudo escribir la copia «%1».\n\n%2")
            .arg(QDir::toNativeSeparators(destino),
                 texto_de_error(frase_de_error_sqlite(falla.codigo, falla.numero, Archivo::copia), falla.texto)),
        falla.texto);
}

namespace {
FallaDeCopia copia_en_linea(sqlite3* origen, const QString& temporal) {
    QString error;
    int numero = 0;
    sqlite3* copia = nullptr;
    int rc = sqlite3_open_v2(temporal.toUtf8().constData(), &copia, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             vfs_de_copia());
    // No journal: the file only takes its final name once complete, so a half copy is never in place.
    // The engine does not sync it; the whole file is flushed once below, before its rename.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(copia, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    LecturaMapeada mapa(origen);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(copia, "main", origen, "main");
        if (!b) {
            rc = sqlite3_errcode(copia);
        } else {
            // One step for the whole file; retried while a writer briefly holds the lock.
            QElapsedTimer espera;
            espera.start();
            while (true) {
                rc = sqlite3_backup_step(b, -1);
                if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || espera.elapsed() >= ESPERA_MAXIMA_MS) break;
                sqlite3_sleep(20);
            }
            const int fin = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? fin : rc;
        }
    }
    if (rc == SQLITE_OK) rc = vaciar_escrituras(copia);
    if (rc != SQLITE_OK) {
        error = copia ? QString::fromUtf8(sqlite3_errmsg(copia)) : QString();
        if (error.isEmpty() || sqlite3_errcode(copia) == SQLITE_OK) error = QString::fromUtf8(sqlite3_errstr(rc));
        if (copia) numero = sqlite3_system_errno(copia);
    }
    // The target is closed whether or not the copy worked.
    const int cierre = sqlite3_close(copia);
    if (rc == SQLITE_OK && cierre != SQLITE_OK) {
        rc = cierre;
        error = QString::fromUtf8(sqlite3_errstr(cierre));
    }
    return {rc, numero, error};
}
}  // namespace

QString escribir_respaldo(Database& db) {
    const QString carpeta = rutas::RESPALDOS_DIR();
    asegurar_carpeta(carpeta);
    // Copies cut short by a kill or a power cut before their rename are never used: remove them.
    const QDir dir(carpeta);
    for (const QString& prefijo : PREFIJOS)
        for (const QString& e : dir.entryList({prefijo + QStringLiteral("*.db.parcial")}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(e));
    const QString destino = dir.filePath(nombre_de_respaldo());
    copiar_base_de_datos(db, destino);
    return destino;
}

QString crear_respaldo(Database& db, int maximo) { return crear_respaldo_revisado(db, maximo).copia; }

RevisionRespaldo crear_respaldo_revisado(Database& db, int maximo) {
    const RevisionRespaldo r = revisar_y_podar(escribir_respaldo(db), maximo, conservar_desde(db));
    if (!r.sana) throw ErrorOperacional(r.aviso, r.problema);
    return r;
}

std::optional<QString> conservar_desde(const Database& db) {
    if (const auto vacia = db.vacia_desde()) return nombre_de_respaldo(*vacia);
    return std::nullopt;
}

namespace {

// Opening a named pipe or a device blocks until something writes to it, and a folder is no copy: only a
// regular file (or a link to one) is ever opened as a database here.
bool es_archivo_comun(const QString& ruta) { return QFileInfo(ruta).isFile(); }
const QString NO_ES_COMUN = QStringLiteral("not a regular file");

// The engine's complaint about a file, with the codes that pick its sentence; the check's own complaint
// (the file opened but is damaged) has no code.
struct Revision {
    QString problema{};
    int codigo = SQLITE_OK;  // extended
    int numero = 0;          // errno
};

QString primera_linea(const QString& texto) { return texto.section(QLatin1Char('\n'), 0, 0).trimmed(); }

Revision revisar(const QString& ruta) {
    if (QFileInfo::exists(ruta) && !es_archivo_comun(ruta)) return {NO_ES_COMUN, SQLITE_CANTOPEN, EINVAL};
    sqlite3* c = nullptr;
    // Read-only, on its own connection, without creating anything.
    int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Revision r;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(c, ESPERA_MAXIMA_MS);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(c, "PRAGMA quick_check", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                const QString primera = t ? QString::fromUtf8(t) : QString();
                if (primera != QLatin1String("ok")) r.problema = primera;
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK) r = {QString::fromUtf8(sqlite3_errmsg(c)), sqlite3_extended_errcode(c), sqlite3_system_errno(c)};
        sqlite3_finalize(st);
    } else {
        r = {c ? QString::fromUtf8(sqlite3_errmsg(c)) : QString::fromUtf8(sqlite3_errstr(rc)),
             c ? sqlite3_extended_errcode(c) : rc, c ? sqlite3_system_errno(c) : 0};
    }
    sqlite3_close(c);
    return r;
}

}  // namespace

QString revisar_archivo(const QString& ruta) { return primera_linea(revisar(ruta).problema); }

QString problema_del_archivo(const QString& ruta) {
    const Revision r = revisar(ruta);
    if (r.problema.isEmpty()) return {};
    if (r.codigo == SQLITE_OK)  // it opened, and the check found damage
        return texto_de_error(frase_de_error_sqlite(SQLITE_CORRUPT, 0, Archivo::copia), primera_linea(r.problema));
    return texto_de_error(frase_de_error_sqlite(r.codigo, r.numero, Archivo::copia), primera_linea(r.problema));
}

QString explicar_falla(const plataforma::FallaDeArchivo& falla) {
    if (falla.empty()) return {};
    return texto_de_error(frase_de_error_sqlite(SQLITE_IOERR, falla.numero, Archivo::copia),
                          QString::fromStdString(falla.texto));
}

QStringList tablas_del_archivo(const QString& ruta) {
    if (QFileInfo::exists(ruta) && !es_archivo_comun(ruta))
        throw ErrorOperacional(texto_de_error(frase_de_error_sqlite(SQLITE_CANTOPEN, EINVAL, Archivo::copia), NO_ES_COMUN),
                               NO_ES_COMUN);
    sqlite3* c = nullptr;
    int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    QStringList tablas;
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(c, ESPERA_MAXIMA_MS);
        rc = sqlite3_prepare_v2(c, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            tablas.append(t ? QString::fromUtf8(t) : QString());
            rc = SQLITE_OK;
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    QString error;
    int codigo = rc, numero = 0;
    if (rc != SQLITE_OK) {
        error = c ? QString::fromUtf8(sqlite3_errmsg(c)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (c) {
            codigo = sqlite3_extended_errcode(c);
            numero = sqlite3_system_errno(c);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(c);
    if (rc != SQLITE_OK)
        throw ErrorOperacional(texto_de_error(frase_de_error_sqlite(codigo, numero, Archivo::copia), error), error);
    return tablas;
}

std::optional<QString> respaldo_sano_mas_reciente() {
    QStringList todos = respaldos_ordenados();
    for (auto it = todos.crbegin(); it != todos.crend(); ++it)
        if (revisar_archivo(*it).isEmpty()) return *it;
    return std::nullopt;
}

QString aviso_de_vaciado(const QString& buena) {
    return QStringLiteral("La base de datos tiene mucho menos que la copia de seguridad anterior: le faltan todas las "
                          "ventas, los clientes, los empleados o los productos que esa copia sí tiene. Si no lo "
                          "hiciste a propósito, cierra el sistema y restaura esa copia. Las copias buenas no se "
                          "van a borrar.\n\nLa copia de seguridad buena más reciente es:\n%1")
        .arg(QDir::toNativeSeparators(buena));
}

QString aviso_de_dano(const QString& que, const QString& problema, const std::optional<QString>& sana) {
    QString texto = QStringLiteral("%1 está dañada. El sistema sigue funcionando, pero conviene restaurar una copia "
                                   "buena cuanto antes.")
                        .arg(que);
    texto += sana ? QStringLiteral("\n\nLa copia de seguridad buena más reciente es:\n%1").arg(QDir::toNativeSeparators(*sana))
                  : QStringLiteral("\n\nNo hay en la carpeta 'respaldos' ninguna copia de seguridad que esté bien.");
    // The check's own words, which can run to many lines, only as the detail: their first line.
    return texto_de_error(texto, primera_linea(problema));
}

namespace {

// Tables no clinic's day empties. A copy without rows in one of them where an older copy has some holds
// less than a day of work can explain: the file was emptied or replaced. Sample rows do not count (their
// removal is a normal step), and sales emptied by a recorded history purge are explained.
const char* const TABLAS_QUE_NO_SE_VACIAN[] = {"ventas", "clientes", "empleados", "productos"};

// Which of those tables hold rows in the file at `ruta`, read on a read-only connection of its own;
// nothing when the file cannot be read that way.
std::optional<QStringList> tablas_con_filas(const QString& ruta) {
    if (!es_archivo_comun(ruta)) return std::nullopt;
    sqlite3* c = nullptr;
    if (sqlite3_open_v2(ruta.toUtf8().constData(), &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(c);
        return std::nullopt;
    }
    sqlite3_busy_timeout(c, ESPERA_MAXIMA_MS);
    // 1 when the statement gives a row with a true first column, 0 when false, -1 when it fails.
    auto hay = [c](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int r = -1;
        if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            r = sqlite3_column_int(st, 0) != 0 ? 1 : 0;
        sqlite3_finalize(st);
        return r;
    };
    std::optional<QStringList> con_filas = QStringList();
    for (const char* t : TABLAS_QUE_NO_SE_VACIAN) {
        const std::string tabla(t);
        int r = hay("SELECT EXISTS (SELECT 1 FROM " + tabla + " WHERE es_ejemplo = 0)");
        if (r < 0) r = hay("SELECT EXISTS (SELECT 1 FROM " + tabla + ")");  // no sample column (sales, older files)
        if (r < 0 && hay("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '" + tabla + "'") != 0) {
            con_filas.reset();  // the table is there but cannot be read
            break;
        }
        if (r == 0 && tabla == "ventas" &&
            hay("SELECT EXISTS (SELECT 1 FROM auditoria WHERE accion = 'BORRAR_HISTORIAL')") == 1)
            r = 1;
        if (r == 1) con_filas->append(QString::fromLatin1(t));
    }
    sqlite3_close(c);
    return con_filas;
}

}  // namespace

RevisionRespaldo revisar_y_podar(const QString& copia, int maximo, const std::optional<QString>& conservar) {
    RevisionRespaldo r;
    r.copia = copia;
    r.problema = revisar_archivo(copia);
    r.sana = r.problema.isEmpty();
    if (r.sana) {
        // A copy that holds less than an older one in a way no day explains never pushes that older copy
        // out: everything up to the newest such copy is spared, whatever was in memory (or not) at start.
        const auto nueva = tablas_con_filas(copia);
        std::optional<QString> conservar_hasta = conservar;
        if (nueva && nueva->size() < static_cast<qsizetype>(std::size(TABLAS_QUE_NO_SE_VACIAN))) {
            const QStringList todas = respaldos_ordenados();
            const qsizetype propia = todas.indexOf(copia);
            for (qsizetype i = (propia < 0 ? todas.size() : propia) - 1; i >= 0; --i) {
                const auto vieja = tablas_con_filas(todas.at(i));
                if (!vieja) continue;
                QStringList faltan;
                for (const QString& t : *vieja)
                    if (!nueva->contains(t)) faltan.append(t);
                if (faltan.isEmpty()) continue;
                r.vaciada = true;
                r.buena = todas.at(i);
                // Spared: the good copy and everything older. Told once: when no copy lies between them.
                conservar_hasta = i + 1 < todas.size() ? todas.at(i + 1) : copia;
                if (i + 1 == (propia < 0 ? todas.size() : propia)) r.aviso = aviso_de_vaciado(*r.buena);
                break;
            }
        }
        if (conservar_hasta && conservar && clave_de_orden(QFileInfo(*conservar).fileName()) >
                                                clave_de_orden(QFileInfo(*conservar_hasta).fileName()))
            conservar_hasta = conservar;
        limpiar_respaldos_antiguos(maximo, conservar_hasta);
        return r;
    }
    // A damaged copy never counts among the copies kept, so it can never push out a good one: it is set
    // aside under a name that matches neither prefix, only the newest such copy being kept.
    const QFileInfo info(copia);
    const QDir dir = info.dir();
    for (const QString& e : dir.entryList({PREFIJO_DANADA + QStringLiteral("*.db")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(e));
    const QString apartada = dir.filePath(PREFIJO_DANADA + info.fileName());
    r.copia = QFile::rename(copia, apartada) ? apartada : copia;
    r.aviso = aviso_de_dano(QStringLiteral("La base de datos"), r.problema, respaldo_sano_mas_reciente());
    return r;
}

QStringList respaldos_ordenados() {
    const QDir dir(rutas::RESPALDOS_DIR());
    const QStringList entradas = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList nombres;
    for (const QString& prefijo : PREFIJOS)
        for (const QString& e : entradas)
            if (e.startsWith(prefijo) && e.endsWith(QLatin1String(".db"))) nombres.append(e);
    // By the time stamp only: by the whole name every older-version copy would sort first whatever its date.
    std::stable_sort(nombres.begin(), nombres.end(),
                     [](const QString& a, const QString& b) { return clave_de_orden(a) < clave_de_orden(b); });
    QStringList rutas_;
    rutas_.reserve(nombres.size());
    for (const QString& n : nombres) rutas_.append(dir.filePath(n));
    return rutas_;
}

void limpiar_respaldos_antiguos(int maximo, const std::optional<QString>& conservar_antes_de) {
    const QStringList todos = respaldos_ordenados();
    const qsizetype sobran = todos.size() - std::max(maximo, 0);
    for (qsizetype i = 0; i < sobran; ++i) {
        const QString& ruta = todos.at(i);
        if (conservar_antes_de && clave_de_orden(QFileInfo(ruta).fileName()) < clave_de_orden(*conservar_antes_de))
            continue;
        QFile::remove(ruta);
    }
}

bool toca_avisar_del_respaldo_externo(Database& db, std::optional<QDateTime> ahora) {
    const QDateTime momento = ahora ? *ahora : reloj::ahora();
    if (const auto ultimo = utilidades::_fecha_iso(db.get_config(CLAVE_ULTIMO_AVISO))) {
        const qint64 segundos = QDateTime(*ultimo, QTime(0, 0)).secsTo(momento);
        // Whole days, rounded down; a date in the future gives a negative count and is not due.
        const qint64 dias = segundos >= 0 ? segundos / 86400 : -((-segundos + 86399) / 86400);
        if (dias < DIAS_ENTRE_AVISOS_EXTERNOS) return false;
    }
    db.set_config(CLAVE_ULTIMO_AVISO, reloj::texto_de(momento.date()));
    return true;
}

}  // namespace respaldos
