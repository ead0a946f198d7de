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
struct StockRestaurado {
    QString producto{};
    QString codigo{};
    qint64 antes = 0;
    qint64 despues = 0;
};

struct ResultadoBorrarHistorial {
    // Table name -> rows before the purge, in the order of TABLAS_HISTORIAL.
    QList<QPair<QString, qint64>> conteo{};
    qint64 borradas = 0;
    QList<StockRestaurado> stock_restaurado{};
    qint64 controlados_conservados = 0;
    QString detalle{};
};

struct OpcionesBorrarHistorial {
    bool restaurar_stock = true;
    std::optional<QString> empleado_usuario{};
};
// ---- end types: mantenimiento ----

// ---- types: productos ----
// ---- end types: productos ----

// ---- types: ventas ----
// ---- end types: ventas ----

// ---- types: promociones ----
// ---- end types: promociones ----

// ---- types: caja ----
namespace database {
// A shortfall no larger than this counts as an exact count.
constexpr double TOLERANCIA_DESCUADRE_CAJA = 0.005;
// SQL condition " AND <columna> >= date(?) AND <columna> < date(?, '+1 day')" for the bounds given
// (blank bounds are ignored), appending their values to `parametros`. Same rows as comparing
// date(<columna>) with date() of each bound, but the column's index serves it.
QString _condicion_dias(const QString& columna, const std::optional<QString>& fecha_inicio,
                        const std::optional<QString>& fecha_fin, QVariantList& parametros);
}  // namespace database

struct EfectivoTelefono {
    QString usuario{};
    QString nombre{};
    double total = 0.0;
};

// The cash cut; closing fills the last two fields.
struct CorteCaja {
    qint64 turno_id = 0;
    QString empleado_usuario{};
    QString fecha_apertura{};
    QString fecha_hasta{};
    double monto_apertura = 0.0;
    double ventas_efectivo = 0.0;
    double entradas_caja = 0.0;
    double salidas_caja = 0.0;
    double monto_esperado = 0.0;
    QList<EfectivoTelefono> efectivo_telefono{};
    std::optional<double> monto_contado{};
    std::optional<double> diferencia{};
};

struct SaldoMovimientosCaja {
    double entradas = 0.0;
    double salidas = 0.0;
    double saldo = 0.0;
};

struct ResumenFaltantesCaja {
    double faltantes_monto = 0.0;
    qint64 faltantes_num = 0;
};
// ---- end types: caja ----

// ---- types: empleados ----
// ---- end types: empleados ----

// ---- types: inventario ----
struct RenglonCompra {
    std::optional<qint64> producto_id{};
    QString nombre{};
    qint64 cantidad = 0;
    double costo_unitario = 0.0;
};

struct OpcionesCompra {
    QString notas{};
    bool actualizar_costo = true;
};

struct RenglonListaCompra {
    std::optional<qint64> producto_id{};
    QString nombre_producto{};
    std::optional<double> cantidad{};
    std::optional<double> costo_estimado{};
    // Filled by sugerencia_lista_compra for display only.
    std::optional<qint64> stock{};
    std::optional<qint64> stock_minimo{};
};

struct OpcionesListaCompra {
    std::optional<qint64> proveedor_id{};
    QString notas{};
    std::optional<QString> empleado_usuario{};
    // Given: rewrite that list instead of creating one.
    std::optional<qint64> lista_id{};
};
// ---- end types: inventario ----

// ---- types: devoluciones ----
struct RenglonDevolucion {
    std::optional<qint64> producto_id{};
    QString nombre_producto{};
    qint64 cantidad = 0;
    double precio_unitario = 0.0;
};
// ---- end types: devoluciones ----

// ---- types: reportes ----
struct GananciaDia {
    QString dia{};
    double ingresos = 0.0;
    double costos = 0.0;
    double ganancia = 0.0;
    qint64 num_ventas = 0;
};

struct ResumenPeriodo {
    double ingresos = 0.0;
    double costos = 0.0;
    double ganancia_operativa = 0.0;
    double ganancia = 0.0;
    qint64 num_ventas = 0;
    double devoluciones_monto = 0.0;
    double faltantes_monto = 0.0;
    qint64 faltantes_num = 0;
};

struct ResumenMovimientosServicios {
    qint64 entradas_num = 0;
    qint64 entradas_cantidad = 0;
    qint64 salidas_num = 0;
    qint64 salidas_cantidad = 0;
    qint64 servicios_num = 0;
    double servicios_total = 0.0;
};

struct ResumenCajaServicios {
    double caja_entradas = 0.0;
    double caja_salidas = 0.0;
};

struct ValorInventario {
    double costo = 0.0;
    double venta = 0.0;
};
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
    // The tables of business movement, each child before the table it references (purge order).
    static inline const QStringList TABLAS_HISTORIAL = {
        QStringLiteral("devolucion_detalle"), QStringLiteral("devoluciones"),   QStringLiteral("cfdis"),
        QStringLiteral("cobros_terminal"),    QStringLiteral("venta_detalle"),  QStringLiteral("ventas"),
        QStringLiteral("movimientos_caja"),   QStringLiteral("turnos_caja"),    QStringLiteral("movimientos_inventario"),
        QStringLiteral("auditoria")};
    void optimizar_bd(const std::optional<QString>& empleado_usuario);
    QList<QPair<QString, qint64>> contar_historial();
    void respaldar_a(const QString& ruta);
    ResultadoBorrarHistorial borrar_historial(const OpcionesBorrarHistorial& opciones = {});
// ---- end methods: mantenimiento ----

    // ---- methods: productos ----
    // ---- end methods: productos ----

    // ---- methods: ventas ----
    // ---- end methods: ventas ----

    // ---- methods: promociones ----
    // ---- end methods: promociones ----

    // ---- methods: caja ----
    qint64 _insertar_movimiento_caja(const QString& tipo, std::optional<double> monto, const QString& concepto,
                                     const std::optional<QString>& empleado_usuario);
    qint64 registrar_movimiento_caja(const QString& tipo, std::optional<double> monto, const QString& concepto,
                                     const std::optional<QString>& empleado_usuario = std::nullopt);
    Filas listar_movimientos_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                  const std::optional<QString>& fecha_fin = std::nullopt);
    SaldoMovimientosCaja saldo_movimientos_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                const std::optional<QString>& fecha_fin = std::nullopt);
    std::optional<Fila> turno_abierto();
    qint64 abrir_turno(const QString& empleado_usuario, std::optional<double> monto_apertura);
    CorteCaja calcular_corte_caja(qint64 turno_id);
    QList<EfectivoTelefono> efectivo_del_telefono(const QString& fecha_desde, const QString& fecha_hasta);
    CorteCaja cerrar_turno(qint64 turno_id, std::optional<double> monto_contado, const QString& notas_cierre = {});
    ResumenFaltantesCaja resumen_faltantes_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                const std::optional<QString>& fecha_fin = std::nullopt);
    Filas listar_faltantes_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                const std::optional<QString>& fecha_fin = std::nullopt);
    Filas listar_turnos_caja(int limite = 50);
// ---- end methods: caja ----

    // ---- methods: empleados ----
    // ---- end methods: empleados ----

    // ---- methods: inventario ----
    qint64 _insertar_movimiento_inventario(qint64 producto_id, const QString& nombre_producto, const QString& tipo,
                                           qint64 cantidad, const QString& motivo,
                                           const std::optional<QString>& empleado_usuario);
    qint64 registrar_movimiento_inventario(qint64 producto_id, const QString& tipo, std::optional<qint64> cantidad,
                                           const QString& motivo,
                                           const std::optional<QString>& empleado_usuario = std::nullopt,
                                           OpcionesCommit opciones = {});
    Filas listar_movimientos_inventario(const std::optional<QString>& fecha_inicio = std::nullopt,
                                        const std::optional<QString>& fecha_fin = std::nullopt);
    qint64 registrar_compra(qint64 proveedor_id, const QList<RenglonCompra>& items,
                            const std::optional<QString>& empleado_usuario, const OpcionesCompra& opciones = {});
    std::pair<std::optional<Fila>, Filas> obtener_compra(qint64 compra_id);
    Filas listar_compras(const std::optional<QString>& fecha_inicio = std::nullopt,
                         const std::optional<QString>& fecha_fin = std::nullopt,
                         std::optional<qint64> proveedor_id = std::nullopt);
    qint64 guardar_lista_compra(const QString& nombre, const QList<RenglonListaCompra>& items,
                                const OpcionesListaCompra& opciones = {});
    Filas listar_listas_compra(bool incluir_compradas = true);
    std::pair<std::optional<Fila>, Filas> obtener_lista_compra(qint64 lista_id);
    void eliminar_lista_compra(qint64 lista_id, const std::optional<QString>& empleado_usuario);
    void marcar_lista_comprada(qint64 lista_id, bool comprada = true);
    QList<RenglonListaCompra> sugerencia_lista_compra();
// ---- end methods: inventario ----

    // ---- methods: devoluciones ----
    // Product id (nothing for the pool of lines without product) -> units already returned.
    QMap<std::optional<qint64>, qint64> cantidades_devueltas(qint64 venta_id);
    qint64 registrar_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items, const QString& motivo,
                                const std::optional<QString>& empleado_usuario = std::nullopt);
// ---- end methods: devoluciones ----

    // ---- methods: reportes ----
    QList<GananciaDia> ganancia_por_dia(const std::optional<QString>& fecha_inicio = std::nullopt,
                                        const std::optional<QString>& fecha_fin = std::nullopt);
    static std::optional<QString> _solo_fecha(const std::optional<QString>& valor);
    ResumenPeriodo resumen_periodo(const std::optional<QString>& fecha_inicio = std::nullopt,
                                   const std::optional<QString>& fecha_fin = std::nullopt);
    ResumenMovimientosServicios resumen_movimientos_servicios_periodo(
        const std::optional<QString>& fecha_inicio = std::nullopt, const std::optional<QString>& fecha_fin = std::nullopt);
    ResumenCajaServicios resumen_caja_servicios_periodo(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                        const std::optional<QString>& fecha_fin = std::nullopt);
    // Rows {nombre_producto, cantidad_total, total_vendido}.
    Filas productos_mas_vendidos(const std::optional<QString>& fecha_inicio = std::nullopt,
                                 const std::optional<QString>& fecha_fin = std::nullopt, int limite = 10);
    Filas productos_menos_vendidos(const std::optional<QString>& fecha_inicio = std::nullopt,
                                   const std::optional<QString>& fecha_fin = std::nullopt, int limite = 10);
    ValorInventario valor_inventario();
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
