#pragma once
// The store: one object per thread over one SQLite connection, carrying nearly every business rule.
// Methods are grouped by domain; each domain is defined in its own database_<domain>.cpp.
#include "store/conexion.h"
#include "store/database_config.h"
#include "store/database_auditoria.h"
#include "store/database_mantenimiento.h"
#include "store/database_productos.h"
#include "store/database_ventas.h"
#include "store/database_promociones.h"
#include "store/database_caja.h"
#include "store/database_empleados.h"
#include "store/database_inventario.h"
#include "store/database_devoluciones.h"
#include "store/database_devuelto.h"
#include "store/database_reportes.h"
#include "store/database_registros.h"
#include "store/database_clientes.h"
#include "store/database_clinica.h"
#include "store/database_citas.h"
#include "store/database_internamientos.h"
#include "store/database_catalogos.h"
#include "store/database_movil.h"
#include "store/database_ejemplo.h"
#include "store/errores.h"
#include "store/rango_dias.h"
#include "store/fila.h"
#include "store/nombres_en_memoria.h"
#include "store/utilidades.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace database {

// Capitalised weekday names, index 0 = Monday (promotions' weekday text).
extern const QStringList DIAS_SEMANA;

QString _sin_acentos(const QString& texto);
// The key for comparisons that ignore case and accents, the searches' own rule (store/plegado.h).
QString _clave_comparacion(const QString& texto);
double redondear_moneda(double monto);
// To the cent, halves away from zero: every amount the store writes but a sale total.
double redondear_centavos(double monto);
// The largest amount of money the store keeps, far above any clinic's price or total: rounding to
// cents and adding many lines stay exact below it, and a value such as 1e307 never turns into infinity.
inline constexpr double MONTO_MAXIMO = 1e10;
// Refuses an amount that is not a finite number within MONTO_MAXIMO either way, with "%1 debe ser un monto
// de hasta $10,000,000,000.00." (`que`, capitalised, such as "el precio de venta").
void validar_monto(double monto, const QString& que);
QString _hash_password(const QString& password, const std::optional<QString>& salt_hex = std::nullopt);
bool _verificar_password(const QString& password, const std::optional<QString>& hash_guardado);

}  // namespace database

// For methods whose only option is whether to commit.
struct OpcionesCommit {
    bool commit = true;
};

class Database {
public:
    // Opens (creating when missing) and brings the schema up to date. ErrorOperacional when it cannot.
    explicit Database(const QString& db_name = QStringLiteral("veterinaria.db"));
    ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path as given; the phone server opens its own objects on it.
    const QString db_name;

    // Closes the connection; an open transaction is discarded. Any later use raises ErrorBaseCerrada.
    void close();
    // False once closed (after close(), or an import that closed the file).
    bool abierta() const { return conn.abierta(); }
    // When the file was missing or empty at opening (a new install, or a file emptied by accident),
    // the moment it was opened; nothing otherwise.
    std::optional<QDateTime> vacia_desde() const { return vacia_desde_; }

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
    // Class constants of the clinical vocabulary (same values as utilidades').
    static inline const QStringList& TIPOS_APLICACION = utilidades::TIPOS_APLICACION;
    static inline const QMap<QString, QString>& ETIQUETA_APLICACION = utilidades::ETIQUETA_APLICACION;
    // ---- end methods: core ----

    // ---- methods: config ----
    static inline const QString CLAVE_CONFIG_CATEGORIAS = QStringLiteral("categorias_producto_propias");
    // The stored text of `clave`, or `defecto` when no row exists.
    QString get_config(const QString& clave, const QString& defecto = QString());
    // Upsert on `clave`, committed at once (together with anything the connection had open).
    void set_config(const QString& clave, const QString& valor);
    // The one consultation price in pesos; 0 when unset or unreadable (the cash register then refuses a
    // consultation, the phones get 0), so a strange setting never breaks either.
    double costo_consulta();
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
    // A missing entity is stored as NULL.
    void _registrar_auditoria(const std::optional<QString>& empleado_usuario, const QString& accion,
                              const std::optional<QString>& entidad, std::optional<qint64> entidad_id,
                              const QString& detalle);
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
    // The file the connection has open (PRAGMA database_list, entry "main"); nothing for a database in memory.
    std::optional<QString> archivo_abierto();
    // Active sample rows of productos, proveedores, clientes, doctores and servicios, in that order
    // (sample pets are not counted: their removal goes with their owners).
    QList<QPair<QString, qint64>> contar_datos_ejemplo();
    // Every row of the controlled-drug book.
    qint64 contar_registro_controlados();
// ---- end methods: mantenimiento ----

    // ---- methods: productos ----
    qint64 agregar_producto(const QString& codigo, const QString& nombre, const QString& descripcion,
                            const QString& categoria, double precio_costo, double precio_venta, qint64 stock,
                            qint64 stock_minimo, const QString& fecha_vencimiento, const QString& proveedor,
                            const QString& lote, const OpcionesAgregarProducto& opciones = {});
    void editar_producto(qint64 producto_id, const QString& codigo, const QString& nombre, const QString& descripcion,
                         const QString& categoria, double precio_costo, double precio_venta, qint64 stock,
                         qint64 stock_minimo, const QString& fecha_vencimiento, const QString& proveedor,
                         const QString& lote, const OpcionesEditarProducto& opciones = {});
    // Deleted for good when nothing refers to it, else deactivated; audited alike.
    void eliminar_producto(qint64 producto_id, const std::optional<QString>& empleado_usuario = std::nullopt);
    std::optional<Fila> obtener_producto(qint64 producto_id);
    Filas buscar_productos(const QString& texto = QString(), const OpcionesBuscarProductos& opciones = {});
    std::optional<Fila> producto_por_codigo(const QString& codigo);
    std::optional<Fila> producto_por_codigo_cualquiera(const QString& codigo);
    Filas productos_stock_bajo();
    qint64 contar_productos_stock_bajo();  // the length of productos_stock_bajo
    Filas productos_por_vencer(int dias = 60);
    // ---- end methods: productos ----

    // ---- methods: ventas ----
    
    // Records a sale with its lines, stock decrement and controlled-drug book in one transaction;
    // returns the new sale's id. `recibido` nothing: no change is computed and no amount tested.
    qint64 registrar_venta(const Carrito& carrito, const QString& metodo_pago, const QString& cliente,
                           std::optional<double> recibido, const OpcionesVenta& opciones = {});
    // Prices one line: list or special price, the product's promotion, the running scoped promotions
    // and the client's percentage, never combined; the lowest wins, a tie keeps the earlier one.
    PrecioLinea calcular_subtotal_linea(std::optional<qint64> producto_id, const std::optional<QString>& categoria,
                                        int cantidad, double precio_unitario,
                                        double descuento_cliente_porcentaje = 0, bool es_controlado = false);
    static PrecioLinea _subtotal_de_promocion(const Fila& promo, int cantidad, double precio_unitario,
                                              const QString& etiqueta_porcentaje);
    VentaConDetalle obtener_venta(qint64 venta_id);
    // The listing's columns only (id, fecha, total, costo_total, metodo_pago, cliente, empleado_usuario,
    // tipo_venta); a sale's every field comes from obtener_venta.
    Filas historial_ventas(const std::optional<QString>& fecha_inicio = std::nullopt,
                           const std::optional<QString>& fecha_fin = std::nullopt);
    HistorialComprasCliente historial_compras_cliente(qint64 cliente_id, int limite = 100);
    Filas listar_registro_controlados(const FiltroControlados& filtro = {});
    Filas resumen_surtido_controlados(const std::optional<QString>& fecha_inicio = std::nullopt,
                                      const std::optional<QString>& fecha_fin = std::nullopt);
// ---- end methods: ventas ----

    // ---- methods: promociones ----
    
    static inline const QList<int> PORCENTAJES_DESCUENTO = {10, 15, 20, 25, 30, 40, 50, 60};
    static inline const QList<int> DURACIONES_PROMOCION_DIAS = {3, 7, 15, 30};
    static inline const QStringList ALCANCES_PROMOCION_DIA = {
        QStringLiteral("TODOS"), QStringLiteral("CONTROLADOS"), QStringLiteral("NO_CONTROLADOS"),
        QStringLiteral("CATEGORIA"), QStringLiteral("PRODUCTO")};
    static inline const QMap<QString, QStringList> TIPOS_POR_ALCANCE = {
        {QStringLiteral("TODOS"), {QStringLiteral("PORCENTAJE_DIA")}},
        {QStringLiteral("CONTROLADOS"), {QStringLiteral("PORCENTAJE_DIA")}},
        {QStringLiteral("NO_CONTROLADOS"), {QStringLiteral("PORCENTAJE_DIA")}},
        {QStringLiteral("CATEGORIA"), {QStringLiteral("PORCENTAJE_DIA"), QStringLiteral("2X1"), QStringLiteral("3X2")}},
        {QStringLiteral("PRODUCTO"), {QStringLiteral("PORCENTAJE_DIA")}}};

    // Stored weekday text ("0,2,4"); nothing for an empty list (every day).
    static std::optional<QString> dias_a_texto(const QList<int>& dias);
    static QList<int> dias_de_texto(const std::optional<QString>& texto);
    static QString texto_de_dias(const std::optional<QString>& texto_dias);
    // Whether the promotion runs on the local day of `ahora` (default now). Ignores `activo`.
    static bool _corre_hoy(const Fila& promo, const std::optional<QDateTime>& ahora = std::nullopt);
    static bool _corre_hoy(const QVariantMap& promo, const std::optional<QDateTime>& ahora = std::nullopt);
    void desactivar_promociones_vencidas();
    Filas listar_promociones();
    Filas promociones_activas_hoy();
    qint64 agregar_promocion_producto(qint64 producto_id, const QString& tipo,
                                      const OpcionesPromocionProducto& opciones = {});
    qint64 agregar_promocion_dia(const OpcionesPromocionDia& opciones = {});
    static QString texto_alcance_promocion_dia(const QString& alcance, const std::optional<QString>& alcance_categoria,
                                               const std::optional<QString>& nombre_producto = std::nullopt);
    static bool _promocion_dia_aplica(const Fila& promo_dia, const std::optional<QString>& categoria, bool es_controlado,
                                      std::optional<qint64> producto_id);
    void eliminar_promocion(qint64 promocion_id, const std::optional<QString>& empleado_usuario = std::nullopt);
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
    // Sales of every payment method over the cut's own window (opening to fecha_hasta), never the day.
    double ventas_totales_corte(const CorteCaja& corte);
    QList<EfectivoTelefono> efectivo_del_telefono(const QString& fecha_desde, const QString& fecha_hasta);
    CorteCaja cerrar_turno(qint64 turno_id, std::optional<double> monto_contado, const QString& notas_cierre = {});
    ResumenFaltantesCaja resumen_faltantes_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                                const std::optional<QString>& fecha_fin = std::nullopt);
    Filas listar_faltantes_caja(const std::optional<QString>& fecha_inicio = std::nullopt,
                                const std::optional<QString>& fecha_fin = std::nullopt);
    Filas listar_turnos_caja(int limite = 50);
// ---- end methods: caja ----

    // ---- methods: empleados ----
    bool hay_empleados();
    qint64 crear_empleado(const QString& usuario, const QString& password, const QString& nombre_completo,
                          bool es_admin);
    void editar_empleado(qint64 empleado_id, const QString& nombre_completo, bool es_admin, bool activo,
                         const OpcionesEditarEmpleado& opciones = {});
    // Deactivates; the account is never deleted here.
    void eliminar_empleado(qint64 empleado_id, const std::optional<QString>& empleado_usuario = std::nullopt);
    void eliminar_empleado_permanente(qint64 empleado_id,
                                      const std::optional<QString>& empleado_usuario = std::nullopt);
    Filas listar_empleados();
    Filas listar_empleados_activos();
    std::optional<Fila> obtener_empleado(qint64 empleado_id);
    std::optional<Fila> autenticar(const QString& usuario, const QString& password);
    PermisosCajero _permisos_globales_heredados();
    PermisosCajero get_permisos_empleado(qint64 empleado_id);
    void set_permisos_empleado(qint64 empleado_id, const QVariantMap& permisos,
                               const std::optional<QString>& empleado_usuario = std::nullopt);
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
    // The same per sold line: a product by its id, a line without product by its name.
    QMap<ClaveDevolucion, qint64> devueltas_por_renglon(qint64 venta_id);
    // Prices the items exactly as registrar_devolucion would record them, writing nothing: the lower of
    // each item's price and what the sale charged per unit. Refuses what registrar_devolucion refuses
    // about the sale and the quantities; an empty list prices to 0.
    ReembolsoDevolucion vista_previa_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items);
    qint64 registrar_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items, const QString& motivo,
                                const std::optional<QString>& empleado_usuario = std::nullopt);
    std::optional<Fila> obtener_devolucion(qint64 devolucion_id);
// ---- end methods: devoluciones ----

    // ---- methods: lo devuelto de una venta ----
    // (product id, or nothing and the line's name for lines without product) -> units returned and the
    // money refunded for them, over every return of the sale.
    QMap<ClaveDevuelto, DevueltoDeVenta> devuelto_de_venta(qint64 venta_id);
// ---- end methods: lo devuelto de una venta ----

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
    
    qint64 agregar_impresora(const QString& alias, const QString& nombre_sistema, bool predeterminada = false);
    Filas listar_impresoras();
    std::optional<Fila> obtener_impresora_predeterminada();
    void establecer_impresora_predeterminada(qint64 impresora_id);
    void eliminar_impresora(qint64 impresora_id);

    // Provider answers are stored without any "client_secret" field, at any depth.
    qint64 registrar_cobro_terminal(const QString& estado, const QString& proveedor, double monto,
                                    const DatosCobroTerminal& datos = {});
    // Sets the state and replaces answer and error with what is given (nothing when not given), except
    // that linking a sale without a new answer keeps the stored answer: it is the payment's evidence.
    // A sale once linked is never taken away.
    void actualizar_cobro_terminal(qint64 cobro_id, const QString& estado, const CambioCobroTerminal& cambio = {});
    std::optional<Fila> obtener_cobro_terminal(qint64 cobro_id);
    Filas cobros_terminal_por_venta(qint64 venta_id);
    Filas listar_cobros_terminal(const PeriodoListado& periodo = {});

    qint64 registrar_cfdi(qint64 venta_id, const QString& estado, const QString& receptor_rfc,
                          const QString& receptor_nombre, double total, const DatosCfdi& datos = {});
    Filas cfdis_por_venta(qint64 venta_id);
    std::optional<Fila> obtener_cfdi(qint64 cfdi_id);
    void marcar_cfdi_cancelado(qint64 cfdi_id);
    Filas listar_cfdis(const PeriodoListado& periodo = {});
// ---- end methods: registros ----

    // ---- methods: clientes ----
    Filas listar_clientes();
    // The active clients as listar_clientes orders them, with only id, nombre, telefono and descuento
    // (a picker over every client reads thousands of them).
    Filas clientes_para_elegir();
    // With `limite`, only the first rows of the listing's order (name, then id); none: every hit.
    Filas buscar_clientes(const QString& texto = QString(), std::optional<int> limite = std::nullopt);
    std::optional<Fila> obtener_cliente(qint64 cliente_id);
    // An active client with this phone whose name is the same but for case, accents and outer spaces.
    std::optional<Fila> cliente_activo_igual(const QString& nombre, const QString& telefono);
    // Mail and address are stored as given; nothing is stored as none.
    qint64 agregar_cliente(const QString& nombre, const QString& telefono, const std::optional<QString>& correo,
                           const std::optional<QString>& direccion, const OpcionesCliente& op = {});
    void editar_cliente(qint64 cliente_id, const QString& nombre, const QString& telefono,
                        const std::optional<QString>& correo, const std::optional<QString>& direccion,
                        const OpcionesEditarCliente& op = {});
    // Deactivates (never deletes) and audits in one transaction.
    void eliminar_cliente(qint64 cliente_id, const std::optional<QString>& empleado_usuario = std::nullopt);

    Filas listar_mascotas();
    // The active pets as listar_mascotas orders them, with only id, nombre, especie and the owner's duenio.
    Filas mascotas_para_elegir();
    Filas buscar_mascotas(const QString& texto = QString(), std::optional<int> limite = std::nullopt);
    std::optional<Fila> obtener_mascota(qint64 mascota_id);
    Filas mascotas_de_cliente(qint64 cliente_id, bool incluir_inactivas = false);
    qint64 agregar_mascota(std::optional<qint64> cliente_id, const QString& nombre, const QString& especie,
                           const OpcionesMascota& op = {});
    void editar_mascota(qint64 mascota_id, std::optional<qint64> cliente_id, const QString& nombre,
                        const QString& especie, const OpcionesEditarMascota& op = {});
    void eliminar_mascota(qint64 mascota_id, const std::optional<QString>& empleado_usuario = std::nullopt);
    void actualizar_peso_mascota(qint64 mascota_id, const QVariant& peso_kg);
    Filas historial_de_mascota(qint64 mascota_id);
    // ---- end methods: clientes ----

    // ---- methods: clinica ----
    qint64 registrar_consulta(qint64 mascota_id, const OpcionesConsulta& op = {});
    // The weight rule (0 to 200 kg) and the temperature rule (30 to 45 degrees); nothing for null or blank.
    static std::optional<double> _peso_valido(const QVariant& peso_kg);
    static std::optional<double> _temperatura_valida(const QVariant& temperatura);
    Filas consultas_de_mascota(qint64 mascota_id);
    std::optional<Fila> obtener_consulta(qint64 consulta_id);
    Filas curva_de_peso(qint64 mascota_id);
    // Due check-ups up to `hasta` (today when not given), the most overdue first.
    Filas revisiones_pendientes(const std::optional<QString>& hasta = std::nullopt);
    qint64 registrar_aplicacion(qint64 mascota_id, const QString& tipo, const QString& nombre,
                                const OpcionesAplicacion& op = {});
    Filas aplicaciones_de_mascota(qint64 mascota_id, const std::optional<QString>& tipo = std::nullopt);
    // Boosters due up to `hoy` (today when not given) plus `dias` days, overdue ones included.
    Filas refuerzos_pendientes(int dias = 15, const std::optional<QString>& hoy = std::nullopt);
    // The lengths of the two lists, counted without listing.
    qint64 contar_refuerzos_pendientes(int dias = 15, const std::optional<QString>& hoy = std::nullopt);
    qint64 contar_revisiones_pendientes(const std::optional<QString>& hasta = std::nullopt);
    // The three counts behind the top bar (boosters `dias_refuerzos` ahead, check-ups up to today). They
    // are redone only when another connection committed, the day changed, or this connection wrote;
    // otherwise the last ones are given back without reading a table.
    CuentasBarra cuentas_de_la_barra(int dias_refuerzos = 15);
    Filas animales_del_lote(const QString& lote);
    // ---- end methods: clinica ----

    // ---- methods: citas ----
    qint64 agendar_cita(const QString& nombre_cliente, qint64 servicio_id, const QString& fecha, const QString& hora,
                        const OpcionesAgendarCita& op = {});
    void mover_cita(qint64 cita_id, const QString& fecha, const QString& hora, const OpcionesMoverCita& op = {});
    void cambiar_estado_cita(qint64 cita_id, const QString& nuevo_estado, const OpcionesEstadoCita& op = {});
    // The first scheduled appointment of that employee and day that the range would overlap.
    std::optional<Fila> cita_empalmada(const std::optional<QString>& empleado_atendio, const QString& fecha,
                                       const QString& hora, qint64 duracion_minutos,
                                       std::optional<qint64> excepto_cita_id = std::nullopt);
    std::optional<Fila> obtener_cita(qint64 cita_id);
    Filas listar_citas_dia(const QString& fecha, const OpcionesCitasDia& op = {});
    Filas citas_para_movil(const QString& desde);
    // The same rows, each handed to `cada` as the engine holds it (see the snapshot's listings below).
    void citas_para_movil(const QString& desde, const std::function<void(const FilaCruda&)>& cada);
    void anotar_en_cita(qint64 cita_id, const QString& texto, const OpcionesCommit& op = {});
    Filas citas_de_cliente(const OpcionesCitasCliente& op = {});
    qint64 contar_citas_de_hoy();
    // "HH:MM" (blanks and one-digit parts allowed) to minutes of the day, and back ("%02d:%02d", modulo 24 h).
    static int _a_minutos(const QVariant& hora);
    static QString _a_hora(qint64 minutos);
    // ---- end methods: citas ----

    // ---- methods: internamientos ----
    static inline const QStringList ESTADOS_INTERNAMIENTO = {QStringLiteral("Internado"), QStringLiteral("Alta"),
                                                             QStringLiteral("Fallecido")};
    qint64 internar(qint64 mascota_id, const OpcionesInternar& op = {});
    std::optional<Fila> internamiento_abierto(qint64 mascota_id);
    // The ids of every pet with an open stay, read at once (a picker over every pet asks this).
    QSet<qint64> mascotas_internadas();
    Filas listar_internados();
    std::optional<Fila> obtener_internamiento(qint64 internamiento_id);
    Filas internamientos_de_mascota(qint64 mascota_id);
    // Nights to charge, counted by calendar day; needs no database.
    static qint64 dias_de_estancia(const Fila& internamiento, const std::optional<QString>& hasta = std::nullopt);
    qint64 anotar_evolucion(qint64 internamiento_id, const QString& nota, const OpcionesEvolucion& op = {});
    Filas bitacora_de_internamiento(qint64 internamiento_id);
    void cerrar_internamiento(qint64 internamiento_id, const OpcionesCierreInternamiento& op = {});
    qint64 contar_internados();
    // ---- end methods: internamientos ----

    // ---- methods: catalogos ----
    Filas listar_doctores();
    Filas buscar_doctores(const QString& texto = QString());
    std::optional<Fila> obtener_doctor(qint64 doctor_id);
    qint64 agregar_doctor(const QString& nombre_completo, const QString& especialidad, const QString& telefono,
                          const QString& cedula, bool es_ejemplo = false);
    void editar_doctor(qint64 doctor_id, const QString& nombre_completo, const QString& especialidad,
                       const QString& telefono, const QString& cedula);
    void eliminar_doctor(qint64 doctor_id);

    Filas listar_proveedores();
    Filas buscar_proveedores(const QString& texto = QString());
    std::optional<Fila> obtener_proveedor(qint64 proveedor_id);
    qint64 agregar_proveedor(const QString& nombre, const OpcionesAgregarProveedor& opciones = {});
    void editar_proveedor(qint64 proveedor_id, const QString& nombre, const OpcionesEditarProveedor& opciones = {});
    void eliminar_proveedor(qint64 proveedor_id, const std::optional<QString>& empleado_usuario = std::nullopt);
    HistorialComprasProveedor historial_compras_proveedor(qint64 proveedor_id, int limite = 100);

    Filas listar_servicios();
    Filas buscar_servicios(const QString& texto = QString());
    std::optional<Fila> obtener_servicio(qint64 servicio_id);
    qint64 agregar_servicio(const QString& nombre, std::optional<double> costo,
                            const OpcionesAgregarServicio& opciones = {});
    void editar_servicio(qint64 servicio_id, const QString& nombre, std::optional<double> costo,
                         const OpcionesEditarServicio& opciones = {});
    void eliminar_servicio(qint64 servicio_id);
    Filas servicios_vendidos(const PeriodoVentas& periodo = {});
    Filas comisiones_por_empleado(const PeriodoVentas& periodo = {});
    // ---- end methods: catalogos ----

    // ---- methods: movil ----
    // Takes the file's write lock now (nothing when a transaction is already open): what the phone link
    // reads next cannot change before its commit, and a busy file is waited out here, up front.
    void reservar_escritura();
    std::optional<Fila> movil_operacion(const QString& uuid);
    void anotar_movil_operacion(const QString& uuid, const QString& tipo, const QString& resultado,
                                const OpcionesMovilOperacion& opciones = {});
    // One phone operation inside the inbox's write transaction (opened by reservar_escritura): a
    // savepoint, released when the operation went through or undone alone when it did not. Undoing is a
    // no-op when the engine itself already ended the transaction (a full disk, an I/O error).
    void abrir_punto_movil();
    void soltar_punto_movil();
    void deshacer_punto_movil() noexcept;
    bool escritura_abierta() const { return conn.en_transaccion(); }
    void confirmar_escritura() { conn.commit(); }
    // After confirmar_escritura, before taking the lock again: a writer of another connection that is
    // waiting (a sale at the counter) goes first.
    void ceder_escritura() { conn.ceder_escritura(); }
    // The snapshot's own listings: the rows and order of listar_clientes, listar_mascotas and
    // buscar_productos(), with only the columns the phone gets.
    Filas clientes_para_movil();
    Filas mascotas_para_movil();
    Filas productos_para_movil();
    // The same rows, each handed to `cada` as the engine holds it: the snapshot writes tens of thousands
    // of them straight into its text, without a Fila.
    void clientes_para_movil(const std::function<void(const FilaCruda&)>& cada);
    void mascotas_para_movil(const std::function<void(const FilaCruda&)>& cada);
    void productos_para_movil(const std::function<void(const FilaCruda&)>& cada);
    // The fingerprint of the phone's snapshot for `clave` (what the snapshot holds besides the file:
    // its day, its logo): the one `calcular` gave last time while nothing in the file can have moved
    // since, else what `calcular` gives now. `calcular` reads the whole snapshot.
    std::string huella_movil(const QVariantList& clave, const std::function<std::string()>& calcular);
    // The mark of `tabla` (clientes, mascotas, productos), which every row written to it changes; nothing
    // inside a transaction, where what was written may still be rolled back.
    std::optional<qint64> marca_de_tabla(const QString& tabla);
    // A listed member of the phone's snapshot as this connection last built it, with the marks its
    // tables had just before it was read; the snapshot fills and reads it.
    struct ListaMovilGuardada {
        std::vector<qint64> marcas{};
        std::string canonico{};
        std::shared_ptr<const nlohmann::json> lista{};  // only when it was built as JSON too
    };
    ListaMovilGuardada& lista_movil_guardada(const std::string& clave) { return listas_movil_[clave]; }
// ---- end methods: movil ----

    // ---- methods: ejemplo ----
    // Loads the sample catalogue in one transaction, every row marked es_ejemplo = 1.
    void cargar_bd_ejemplo();
    // What a removal would do now, kind by kind in the order of removal: a sample row still as it was
    // loaded and referred to by nothing that stays is removed; an edited or used one is kept.
    QList<PlanEjemplo> plan_bd_ejemplo();
    // Removes what plan_bd_ejemplo names through the ordinary deletes; counts by kind ("productos",
    // "proveedores", "clientes", "doctores", "servicios", "mascotas").
    QMap<QString, int> eliminar_bd_ejemplo(const std::optional<QString>& empleado_usuario = std::nullopt);
    // ---- end methods: ejemplo ----

private:
    // The store's own modules and tests reach the connection through AccesoConexion
    // (store/acceso_conexion.h); screens never do.
    friend struct AccesoConexion;
    Conexion conn;
    std::optional<QDateTime> vacia_desde_{};
    // What cuentas_de_la_barra last saw and counted.
    struct CuentasVistas {
        bool valida = false;
        qint64 version = 0;
        QString hoy{};
        int dias = 0;
        quint64 productos = 0;
        quint64 clinica = 0;
        CuentasBarra valor{};
        // Each pet's pending boosters and check-ups (pets with none left out): after writes known to touch
        // only some pets' records, only those pets are counted again.
        QHash<qint64, std::pair<qint64, qint64>> por_mascota{};
    } cuentas_;
    // The pets whose consultations or applications this connection wrote since the counts were last taken,
    // and the rows those writes changed: when they are every clinic row changed, the counts of the other
    // pets still hold.
    QSet<qint64> mascotas_escritas_;
    qint64 cambios_de_mascotas_ = 0;
    void _anotar_escritura_de_mascota(qint64 mascota_id, qint64 cambios);
    // Pending boosters and check-ups by pet, of one pet or of all.
    QHash<qint64, std::pair<qint64, qint64>> _pendientes_por_mascota(int dias_refuerzos,
                                                                     std::optional<qint64> mascota_id);
    // Rows this connection changed through sales, which touch no table the clinic counts read: taken
    // out of the connection's change count, they leave those counts standing.
    qint64 cambios_de_ventas_ = 0;
    // What the file and this connection had done when a kept read was taken. Taken outside a
    // transaction only: what one writes may still be rolled back, which the change count does not see.
    struct SelloDeLectura {
        bool valido = false;
        qint64 version = 0;  // data_version: another connection's commits
        qint64 propios = 0;  // this connection's changed rows (a rollback never lowers it)
        bool operator==(const SelloDeLectura&) const = default;
    };
    // The seal of a read taken now; `sin_ventas` leaves out the rows sales changed, for reads of tables
    // no sale writes. Taken before the read, so a commit landing during it is seen next time.
    SelloDeLectura _sello_de_lectura(bool sin_ventas = false);
    // The distinct species, breeds and microchips of every pet and the owners' names, kept while nothing
    // can have changed them (no other connection committed, this one wrote nothing but sales): a limited
    // pet search need not test a column on every pet it walks when none of its values matches. Nothing:
    // too many to keep.
    struct ValoresDeMascotas {
        SelloDeLectura sello{};
        std::optional<QVariantList> especies{};
        std::optional<QVariantList> razas{};
        std::optional<QVariantList> microchips{};
        // The owners' names, matched here: scanning the 15,000 clients of five years took about 1 ms of
        // every search. Nothing when read inside a transaction: they would serve one search only.
        std::optional<NombresEnMemoria> duenios{};
    } valores_de_mascotas_;
    const ValoresDeMascotas& _valores_de_mascotas();
    // Whether one of `valores` contains `texto`, as the engine's contiene_plegado decides.
    bool _alguno_coincide(const QVariantList& valores, const QString& texto);
    // What a read gave as last taken, with its arguments.
    template <class T>
    struct Guardado {
        SelloDeLectura sello{};
        QVariantList clave{};
        T valor{};
    };
    Guardado<Filas> historial_visto_, productos_vistos_;
    // The unlimited client and pet searches (their lists' every refresh and repaint) and the pick lists
    // of every client and pet (each checkout, booking and admission opened). No sale writes either table.
    Guardado<Filas> clientes_vistos_, mascotas_vistas_, clientes_a_elegir_, mascotas_a_elegir_;
    // The balance's product reads, each over the whole catalogue, at its every refresh and repaint.
    Guardado<Filas> stock_bajo_visto_, por_vencer_visto_, menos_vendidos_vistos_;
    Guardado<ValorInventario> valor_inventario_visto_;
    Guardado<std::string> huella_movil_vista_;
    std::map<std::string, ListaMovilGuardada> listas_movil_;
    // What `leer` gives for `clave`, or what is kept in `guardada` when nothing can have moved it.
    // While nothing has moved since the kept read, the file holds what was read then. Inside a
    // transaction the file is read afresh and nothing is kept. `sin_ventas`: for reads of tables no
    // sale writes (see _sello_de_lectura).
    template <class T, class Leer>
    T _releer(Guardado<T>& guardada, const QVariantList& clave, Leer&& leer, bool sin_ventas = false) {
        const SelloDeLectura sello = _sello_de_lectura(sin_ventas);
        if (sello.valido && guardada.sello == sello && guardada.clave == clave) return guardada.valor;
        T valor = leer();
        guardada = {.sello = sello, .clave = clave, .valor = sello.valido ? valor : T{}};
        return valor;
    }
    Filas _leer_productos(const QString& texto, const OpcionesBuscarProductos& o);
    Filas _leer_clientes(const QString& texto, std::optional<int> limite);

    // Rolls back, swallowing a failure of the rollback itself so the original error reaches the caller.
    void _deshacer_silencioso() noexcept;
    // Runs `trabajo` and commits when `commit`; on failure rolls back when `commit`, then rethrows.
    template <typename F>
    auto _escritura(bool commit, F&& trabajo) -> decltype(trabajo()) {
        if (!commit) return trabajo();
        return en_una_transaccion(std::forward<F>(trabajo));
    }
    void _crear_esquema();
    // ErrorIntegridad when a row outside the history still names one of its emptied tables.
    void _sin_referencias_al_historial();
    void _migrar_esquema();
    // Takes the file's write lock at once, so what is read next cannot change before the commit.
    void _reservar_escritura();
    // The day-range condition of the listings on this connection (store/rango_dias.h).
    CondicionSql _rango_de_dias(const QString& columna, const std::optional<QString>& inicio,
                                const std::optional<QString>& fin) {
        return database::rango_de_dias(conn, columna, inicio, fin);
    }
    // The pricing and quantity checks shared by vista_previa_devolucion and registrar_devolucion.
    ReembolsoDevolucion _tasar_devolucion(qint64 venta_id, const QList<RenglonDevolucion>& items);
    // Inside registrar_venta's transaction: the charge exists, pays no other sale, and equals the total.
    void _comprobar_cobro_de_la_venta(qint64 cobro_id, double total);
    // The pet check shared by adding, editing and the weight update; returns the weight that passed.
    std::optional<double> _validar_mascota(const QString& nombre, const QString& especie,
                                           std::optional<qint64> cliente_id, const QVariant& peso_kg);
};
