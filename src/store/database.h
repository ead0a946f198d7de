#pragma once
// The store: one object per thread over one SQLite connection, carrying nearly every business rule.
// Methods are grouped by domain; each domain is defined in its own database_<domain>.cpp.
#include "store/conexion.h"
#include "store/errores.h"
#include "store/fila.h"
#include "store/utilidades.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <type_traits>

namespace database {

// Capitalised weekday names, index 0 = Monday (promotions' weekday text).
extern const QStringList DIAS_SEMANA;

QString _sin_acentos(const QString& texto);
// Accents stripped and Unicode lower-cased: the key for comparisons that ignore both.
QString _clave_comparacion(const QString& texto);
double redondear_moneda(double monto);
QString _hash_password(const QString& password, const std::optional<QString>& salt_hex = std::nullopt);
bool _verificar_password(const QString& password, const std::optional<QString>& hash_guardado);

// A LIKE pattern that finds `texto` as a substring, with %, _ and \ matching themselves.
// Use with "... LIKE ? ESCAPE '\'".
QString patron_like(const QString& texto);

}  // namespace database

// For methods whose only option is whether to commit.
struct OpcionesCommit {
    bool commit = true;
};

// ---- types: config ----
// The ticket settings record is an nlohmann::json object (include <nlohmann/json.hpp> to use it):
// ticket drawing reads fields with .value("campo", default) and the phone snapshot embeds it as is.
#include <nlohmann/json_fwd.hpp>
namespace database {
// Defaults of the ticket settings record; get_ticket_config lays the stored fields over a copy.
extern const nlohmann::json TICKET_CONFIG_DEFAULT;
// The stored text of a JSON value: ", " between items, ": " after keys; with `ascii` every non-ASCII
// character is written as a \u escape, otherwise as UTF-8.
QString _json_texto(const nlohmann::json& valor, bool ascii);
}  // namespace database
// ---- end types: config ----

// ---- types: auditoria ----
// Filters of listar_auditoria; every one is optional. Dates are any text SQLite's date() reads; an
// unreadable bound matches no row.
struct FiltroAuditoria {
    std::optional<QString> fecha_inicio = std::nullopt;
    std::optional<QString> fecha_fin = std::nullopt;
    std::optional<QString> texto = std::nullopt;
    int limite = 500;
};
// ---- end types: auditoria ----

// ---- types: mantenimiento ----
// ---- end types: mantenimiento ----

// ---- types: productos ----
// ---- end types: productos ----

// ---- types: ventas ----
// ---- end types: ventas ----

// ---- types: promociones ----
// ---- end types: promociones ----

// ---- types: caja ----
// ---- end types: caja ----

// ---- types: empleados ----
// ---- end types: empleados ----

// ---- types: inventario ----
// ---- end types: inventario ----

// ---- types: devoluciones ----
// ---- end types: devoluciones ----

// ---- types: reportes ----
// ---- end types: reportes ----

// ---- types: registros ----
// ---- end types: registros ----

// ---- types: clientes ----
// ---- end types: clientes ----

// ---- types: clinica ----
// ---- end types: clinica ----

// ---- types: citas ----
// ---- end types: citas ----

// ---- types: internamientos ----
// ---- end types: internamientos ----

// ---- types: catalogos ----
// ---- end types: catalogos ----

// ---- types: movil ----
// ---- end types: movil ----

// ---- types: ejemplo ----
// ---- end types: ejemplo ----

class Database {
public:
    // Opens (creating when missing) and brings the schema up to date. ErrorOperacional when it cannot.
    explicit Database(const QString& db_name = QStringLiteral("veterinaria.db"));
    ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path as given; the phone server opens its own objects on it.
    const QString db_name;
    // A few callers run statements directly (backup, maintenance, cash cut total, default printer).
    Conexion conn;

    // Closes the connection; an open transaction is discarded. Any later use raises ErrorBaseCerrada.
    void close();

    // Runs `trabajo` (store calls with commit false), commits once and returns its result; on any
    // failure rolls back everything since the last commit and rethrows the same error.
    template <typename F>
    auto en_una_transaccion(F&& trabajo) -> decltype(trabajo()) {
        try {
            if constexpr (std::is_void_v<decltype(trabajo())>) {
                trabajo();
                conn.commit();
            } else {
                auto resultado = trabajo();
                conn.commit();
                return resultado;
            }
        } catch (...) {
            _deshacer_silencioso();
            throw;
        }
    }

    // ---- methods: core ----
    // Rolls back, swallowing a failure of the rollback itself so the original error reaches the caller.
    void _deshacer_silencioso() noexcept;
    // Runs `trabajo` and commits when `commit`; on failure rolls back when `commit`, then rethrows.
    template <typename F>
    auto _escritura(bool commit, F&& trabajo) -> decltype(trabajo()) {
        if (!commit) return trabajo();
        return en_una_transaccion(std::forward<F>(trabajo));
    }
    // Class constants of the clinical vocabulary (same values as utilidades').
    static inline const QStringList& TIPOS_APLICACION = utilidades::TIPOS_APLICACION;
    static inline const QMap<QString, QString>& ETIQUETA_APLICACION = utilidades::ETIQUETA_APLICACION;
    // ---- end methods: core ----

    // ---- methods: esquema ----
    void _crear_esquema();
    void _migrar_esquema();
    // ---- end methods: esquema ----

    // ---- methods: config ----
    static inline const QString CLAVE_CONFIG_CATEGORIAS = QStringLiteral("categorias_producto_propias");
    // The stored text of `clave`, or `defecto` when no row exists.
    QString get_config(const QString& clave, const QString& defecto = QString());
    // Upsert on `clave`, committed at once (together with anything the connection had open).
    void set_config(const QString& clave, const QString& valor);
    // A JSON object: the defaults with every top-level stored field laid over them.
    nlohmann::json get_ticket_config();
    void set_ticket_config(const nlohmann::json& config);
    // Always exactly three texts.
    QStringList get_notas_personalizadas();
    void set_notas_personalizadas(const QStringList& notas);
    // Own product categories in creation order (text entries that are not blank, unchanged).
    QStringList listar_categorias_propias();
    // Adds a category and returns its trimmed name; ErrorValidacion when empty, too long or existing
    // (among `existentes` or the own list, ignoring accents and case).
    QString agregar_categoria_propia(const QString& nombre, const QStringList& existentes = {});
    // ---- end methods: config ----

    // ---- methods: auditoria ----
    // Writes one audit row stamped now on `conn`, without committing: it belongs to the caller's
    // transaction. Call it after the action's own writes and before its commit.
    void _registrar_auditoria(const std::optional<QString>& empleado_usuario, const QString& accion,
                              const QString& entidad, std::optional<qint64> entidad_id, const QString& detalle);
    // The same, committed (for an action that changes no row of its own).
    void registrar_auditoria(const std::optional<QString>& empleado_usuario, const QString& accion,
                             const QString& entidad, std::optional<qint64> entidad_id, const QString& detalle);
    // Every column, newest first (fecha, then id); both end days count whole.
    Filas listar_auditoria(const FiltroAuditoria& filtro = {});
    qint64 contar_auditoria();
    // Deletes rows older than `dias` days, records the purge and returns how many went (0: nothing written).
    qint64 eliminar_auditoria_antigua(int dias, const std::optional<QString>& empleado_usuario = std::nullopt);
    // ---- end methods: auditoria ----

    // ---- methods: mantenimiento ----
    // ---- end methods: mantenimiento ----

    // ---- methods: productos ----
    // ---- end methods: productos ----

    // ---- methods: ventas ----
    // ---- end methods: ventas ----

    // ---- methods: promociones ----
    // ---- end methods: promociones ----

    // ---- methods: caja ----
    // ---- end methods: caja ----

    // ---- methods: empleados ----
    // ---- end methods: empleados ----

    // ---- methods: inventario ----
    // ---- end methods: inventario ----

    // ---- methods: devoluciones ----
    // ---- end methods: devoluciones ----

    // ---- methods: reportes ----
    // ---- end methods: reportes ----

    // ---- methods: registros ----
    // ---- end methods: registros ----

    // ---- methods: clientes ----
    // ---- end methods: clientes ----

    // ---- methods: clinica ----
    // ---- end methods: clinica ----

    // ---- methods: citas ----
    // ---- end methods: citas ----

    // ---- methods: internamientos ----
    // ---- end methods: internamientos ----

    // ---- methods: catalogos ----
    // ---- end methods: catalogos ----

    // ---- methods: movil ----
    // ---- end methods: movil ----

    // ---- methods: ejemplo ----
    // ---- end methods: ejemplo ----
};
