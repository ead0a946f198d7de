#pragma once
// Our thin layer over one SQLite connection. Statements are prepared once and cached, parameters are
// always bound (never spliced into SQL), and the first data-changing statement outside a transaction
// opens a deferred one, which commit() or rollback() ends.
#include "store/fila.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A result row as the engine holds it, valid only inside the call that receives it: for large listings
// written straight into another format, without a QVariant and a QString per value.
class FilaCruda {
public:
    enum class Tipo { Entero = 1, Real = 2, Texto = 3, Blob = 4, Nulo = 5 };
    // The column's position, -1 when the statement has none of that name.
    int posicion(const char* nombre) const;
    Tipo tipo(int i) const;  // a missing column (-1) is Nulo
    qint64 entero(int i) const;
    double real(int i) const;
    std::string_view texto(int i) const;  // the UTF-8 bytes of a text value, as stored
    // The value exactly as a Fila of consultar() holds it.
    QVariant valor(int i) const;

private:
    friend class Conexion;
    explicit FilaCruda(sqlite3_stmt* st) : st_(st) {}
    sqlite3_stmt* st_;
};

class Conexion {
public:
    Conexion() = default;
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    // Opens (creating when missing) the file; a failure is an ErrorOperacional.
    void abrir(const QString& ruta);
    void cerrar();
    bool abierta() const { return db_ != nullptr; }

    // Runs one statement and returns its rows (none for a write).
    Filas consultar(const QString& sql, const QVariantList& parametros = {});
    std::optional<Fila> consultar_uno(const QString& sql, const QVariantList& parametros = {});
    // Runs a read and hands each row to `cada`, in order, building no Fila.
    void recorrer(const QString& sql, const QVariantList& parametros, const std::function<void(const FilaCruda&)>& cada);
    // The first column of the first row, NULL when there is no row.
    QVariant escalar(const QString& sql, const QVariantList& parametros = {});
    // Runs a write and returns the number of rows it changed.
    qint64 ejecutar(const QString& sql, const QVariantList& parametros = {});
    // Several statements without parameters (schema, PRAGMA). Opens no transaction by itself.
    void ejecutar_script(const QString& sql);

    qint64 ultimo_id() const;
    bool en_transaccion() const;
    // Opens an IMMEDIATE transaction when none is open (nothing when one is): the write lock is taken
    // up front, waiting out the busy timeout, so the reads that decide a write see the latest commit and
    // a reader can never be refused its upgrade to writer without waiting.
    void comenzar_escritura();
    void commit();
    void rollback();
    // Called right after a commit by a writer that is about to take the lock again (a long batch): when
    // another connection of this process is waiting to write, lets it take the lock first, waiting at
    // most ESPERA_PARA_CEDER_MS for it to do so. Outside a transaction only; nothing when none waits.
    void ceder_escritura();
    static constexpr int ESPERA_PARA_CEDER_MS = 200;
    // How long a statement waits for another connection's lock before failing as busy.
    static constexpr int ESPERA_OCUPADA_MS = 5000;
    // Connections of this process now waiting for another's lock in order to write.
    static int escritores_en_espera();

    // The raw handle for what the layer does not wrap (the online backup API).
    sqlite3* handle() const;

    // Rows this connection has inserted, changed or deleted since it opened (rolled-back changes
    // included): what the connection's own writes may have moved.
    qint64 cambios_propios() const;
    // PRAGMA data_version: moves whenever another connection commits to the file.
    qint64 version_de_datos();

private:
    sqlite3_stmt* preparar(const QString& sql);
    // Binds the parameters (their count checked) and opens a write's transaction.
    void ligar_parametros(sqlite3_stmt* st, const QString& sql, const QVariantList& parametros);
    void vigilar() const;
    [[noreturn]] void fallar(int codigo) const;
    void abrir_transaccion_si_escribe(const QString& sql);

    // The busy handler: waits for the holder's commit (woken by it when it is in this process) up to
    // ESPERA_OCUPADA_MS, instead of sleeping blind between tries.
    static int al_estar_ocupada(void* conexion, int veces);
    // Steps a statement; a write is noted as wanting the lock, and its success as having taken it.
    int paso(sqlite3_stmt* st);

    sqlite3* db_ = nullptr;
    bool cerrada_ = false;
    bool quiere_escribir_ = false;
    std::chrono::steady_clock::time_point espera_desde_{};
    QHash<QString, sqlite3_stmt*> cache_;
};

// Maps an SQLite result code and message to the store's error kinds. The common storage failures get
// a Spanish sentence first, with the engine's text kept as the detail; `numero_del_sistema` is the errno
// behind an I/O error, when known.
[[noreturn]] void lanzar_error_sqlite(int codigo, const QString& mensaje, int numero_del_sistema = 0);
// Which file a failure is about: the store's own database, or a copy or a chosen file, whose advice differs.
enum class Archivo { base_de_datos, copia };
// The Spanish sentence that says what to do about a storage failure: by the system's error number (errno)
// when there is one, which tells a full disk, a missing permission, a read-only disk or a locked file apart,
// else by the engine's result code (extended or not); empty when the cause has none.
QString frase_de_error_sqlite(int codigo, int numero_del_sistema = 0, Archivo archivo = Archivo::base_de_datos);
// The sentence, then the raw text as its detail ("\n\nDetalle: …"); either alone when the other is empty.
QString texto_de_error(const QString& frase, const QString& detalle);
