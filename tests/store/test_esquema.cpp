#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "comun/mensajes.h"

#include <string>




namespace {

// Lists compare as one text, one entry a line, so that a mismatch prints readably.
std::string lineas(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

// One column as "name TYPE [NOT NULL] [DEFAULT x] [PK]", built from PRAGMA table_info, so that a whole
// table compares as one list and a mismatch prints readably.
QStringList columnas_de(Conexion& c, const QString& tabla) {
    QStringList r;
    for (const Fila& f : c.consultar(QStringLiteral("PRAGMA table_info(%1)").arg(tabla))) {
        QString t = f.texto("name") + QLatin1Char(' ') + f.texto("type");
        // SQLite reports an INTEGER PRIMARY KEY as nullable unless NOT NULL is written out, which
        // is why the expected id reads "id INTEGER PK".
        if (f.entero("notnull")) t += QStringLiteral(" NOT NULL");
        // SQLite gives the default as SQL text, so a text default keeps its quotes: citas.estado
        // is expected with DEFAULT 'Programada'. A column without a default gives NULL here.
        if (!f.valor("dflt_value").isNull()) t += QStringLiteral(" DEFAULT ") + f.texto("dflt_value");
        // pk is the position of the column within the key, not a flag, so a nonzero value marks a
        // key column.
        if (f.entero("pk")) t += QStringLiteral(" PK");
        r << t;
    }
    return r;
}

// Foreign keys as "column>table.column".
QStringList claves_foraneas_de(Conexion& c, const QString& tabla) {
    QStringList r;
    for (const Fila& f : c.consultar(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(tabla))) {
        r << f.texto("from") + QLatin1Char('>') + f.texto("table") + QLatin1Char('.') + f.texto("to");
        // Checked inside the helper, so whoever lists the keys of a table also confirms that
        // deleting or changing a parent row never cascades.
        EXPECT_EQ(f.texto("on_delete"), QStringLiteral("NO ACTION")) << tabla.toStdString();
        EXPECT_EQ(f.texto("on_update"), QStringLiteral("NO ACTION")) << tabla.toStdString();
    }
    // Sorted because SQLite does not list the keys in the order they were declared; the expected
    // lists must be sorted too.
    r.sort();
    return r;
}

// Reads the first column of each row. A NULL would become an empty text, so queries that need to
// tell them apart use ifnull.
QStringList nombres(Conexion& c, const QString& sql) {
    QStringList r;
    for (const Fila& f : c.consultar(sql)) r << f.en(0).toString();
    return r;
}

// Column order is part of the comparison, since columnas_de returns the columns as the table holds
// them; the foreign keys are compared in alphabetical order.
struct TablaEsperada {
    QString nombre;
    QStringList columnas;
    QStringList foraneas;  // sorted
};

// Each type starts with the blank that separates it from the column name, so col only has to join
// its parts.
const QString I = QStringLiteral(" INTEGER"), T = QStringLiteral(" TEXT"), R = QStringLiteral(" REAL");

// The suffix brings its own leading blank: col("stock", I, " NOT NULL DEFAULT 0") gives "stock
// INTEGER NOT NULL DEFAULT 0", the same form that columnas_de builds.
QString col(const char* n, const QString& tipo, const char* resto = "") {
    return QLatin1String(n) + tipo + QLatin1String(resto);
}

const QString PK = QStringLiteral("id INTEGER PK");

// The current shape of a new file, in creation order.
const QList<TablaEsperada>& tablas_esperadas() {
    // Built once, on the first call. The order matters in two ways: it is compared with the
    // creation order of a new file, and the upgrade tests take cobros_terminal by its position,
    // at(3). A table inserted before it moves that position.
    static const QList<TablaEsperada> t = {
        {"productos",
         {PK, col("codigo", T), col("nombre", T, " NOT NULL"), col("descripcion", T), col("categoria", T),
          col("tipo_producto", T), col("precio_costo", R, " NOT NULL DEFAULT 0"),
          col("precio_venta", R, " NOT NULL DEFAULT 0"), col("stock", I, " NOT NULL DEFAULT 0"),
          col("stock_minimo", I, " NOT NULL DEFAULT 5"), col("controla_stock", I, " NOT NULL DEFAULT 1"),
          col("alerta_stock", I, " NOT NULL DEFAULT 1"), col("fecha_vencimiento", T), col("proveedor", T),
          col("proveedor_id", I), col("lote", T), col("activo", I, " NOT NULL DEFAULT 1"),
          col("es_controlado", I, " NOT NULL DEFAULT 0"), col("es_ejemplo", I, " NOT NULL DEFAULT 0"),
          col("clave_prod_serv", T), col("clave_unidad", T)},
         {"proveedor_id>proveedores.id"}},
        {"ventas",
         {PK, col("fecha", T, " NOT NULL"), col("total", R, " NOT NULL"), col("costo_total", R, " NOT NULL"),
          col("metodo_pago", T), col("cliente", T), col("cliente_id", I), col("recibido", R), col("cambio", R),
          col("descuento_porcentaje", I, " NOT NULL DEFAULT 0"), col("descuento_monto", R, " NOT NULL DEFAULT 0"),
          col("tipo_venta", T), col("doctor_nombre", T), col("doctor_cedula", T), col("mascota_id", I),
          col("mascota_nombre", T), col("empleado_usuario", T)},
         {"cliente_id>clientes.id", "mascota_id>mascotas.id"}},
        {"venta_detalle",
         {PK, col("venta_id", I, " NOT NULL"), col("producto_id", I), col("nombre_producto", T, " NOT NULL"),
          col("cantidad", I, " NOT NULL"), col("precio_unitario", R, " NOT NULL"),
          col("costo_unitario", R, " NOT NULL"), col("subtotal", R, " NOT NULL"), col("servicio_id", I),
          col("empleado_atendio", T)},
         {"producto_id>productos.id", "servicio_id>servicios.id", "venta_id>ventas.id"}},
        {"cobros_terminal",
         {PK, col("venta_id", I), col("fecha", T, " NOT NULL"), col("estado", T, " NOT NULL"),
          col("proveedor", T, " NOT NULL"), col("order_id", T), col("terminal_id", T), col("monto", R, " NOT NULL"),
          col("respuesta_raw", T), col("error", T), col("empleado_usuario", T)},
         {"venta_id>ventas.id"}},
        {"cfdis",
         {PK, col("venta_id", I, " NOT NULL"), col("fecha", T, " NOT NULL"), col("estado", T, " NOT NULL"),
          col("uuid", T), col("serie", T), col("folio", T), col("receptor_rfc", T, " NOT NULL"),
          col("receptor_nombre", T, " NOT NULL"), col("total", R, " NOT NULL"), col("xml", T), col("pdf_base64", T),
          col("error", T), col("empleado_usuario", T)},
         {"venta_id>ventas.id"}},
        {"config", {col("clave", T, " PK"), col("valor", T)}, {}},
        {"empleados",
         {PK, col("usuario", T, " NOT NULL"), col("password_hash", T, " NOT NULL"),
          col("nombre_completo", T, " NOT NULL"), col("es_admin", I, " NOT NULL DEFAULT 0"),
          col("activo", I, " NOT NULL DEFAULT 1"), col("permisos_json", T)},
         {}},
        {"impresoras",
         {PK, col("alias", T, " NOT NULL"), col("nombre_sistema", T, " NOT NULL"),
          col("predeterminada", I, " NOT NULL DEFAULT 0")},
         {}},
        {"clientes",
         {PK, col("nombre", T, " NOT NULL"), col("telefono", T, " NOT NULL"), col("correo", T), col("direccion", T),
          col("descuento", I, " NOT NULL DEFAULT 0"), col("activo", I, " NOT NULL DEFAULT 1"),
          col("tiene_tarjeta", I, " NOT NULL DEFAULT 0"), col("numero_tarjeta", T),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0"), col("rfc", T), col("uso_cfdi", T), col("regimen_fiscal", T),
          col("codigo_postal_fiscal", T)},
         {}},
        {"mascotas",
         {PK, col("cliente_id", I, " NOT NULL"), col("nombre", T, " NOT NULL"), col("especie", T, " NOT NULL"),
          col("raza", T), col("sexo", T), col("fecha_nacimiento", T), col("color_senas", T), col("peso_kg", R),
          col("esterilizado", I, " NOT NULL DEFAULT 0"), col("microchip", T), col("alergias", T), col("notas", T),
          col("activo", I, " NOT NULL DEFAULT 1"), col("es_ejemplo", I, " NOT NULL DEFAULT 0")},
         {"cliente_id>clientes.id"}},
        {"consultas",
         {PK, col("mascota_id", I, " NOT NULL"), col("doctor_id", I), col("fecha", T, " NOT NULL"), col("motivo", T),
          col("peso_kg", R), col("temperatura", R), col("exploracion", T), col("diagnostico", T),
          col("tratamiento", T), col("indicaciones", T), col("proxima_revision", T), col("venta_id", I),
          col("empleado_usuario", T)},
         {"doctor_id>doctores.id", "mascota_id>mascotas.id", "venta_id>ventas.id"}},
        {"aplicaciones",
         {PK, col("mascota_id", I, " NOT NULL"), col("tipo", T, " NOT NULL"), col("nombre", T, " NOT NULL"),
          col("lote", T), col("fecha_aplicacion", T, " NOT NULL"), col("fecha_refuerzo", T), col("doctor_id", I),
          col("venta_id", I), col("notas", T), col("empleado_usuario", T)},
         {"doctor_id>doctores.id", "mascota_id>mascotas.id", "venta_id>ventas.id"}},
        {"citas",
         {PK, col("cliente_id", I), col("nombre_cliente", T, " NOT NULL"), col("telefono", T), col("mascota_id", I),
          col("servicio_id", I, " NOT NULL"), col("empleado_atendio", T), col("fecha", T, " NOT NULL"),
          col("hora", T, " NOT NULL"), col("duracion_minutos", I, " NOT NULL"),
          col("estado", T, " NOT NULL DEFAULT 'Programada'"), col("notas", T), col("venta_id", I), col("creada", T),
          col("empleado_creo", T), col("es_ejemplo", I, " NOT NULL DEFAULT 0")},
         {"cliente_id>clientes.id", "mascota_id>mascotas.id", "servicio_id>servicios.id"}},
        {"internamientos",
         {PK, col("mascota_id", I, " NOT NULL"), col("fecha_ingreso", T, " NOT NULL"), col("fecha_alta", T),
          col("motivo", T), col("area", T), col("estado", T, " NOT NULL DEFAULT 'Internado'"),
          col("costo_dia", R, " NOT NULL DEFAULT 0"), col("doctor_id", I), col("venta_id", I),
          col("empleado_usuario", T)},
         {"doctor_id>doctores.id", "mascota_id>mascotas.id", "venta_id>ventas.id"}},
        {"internamiento_notas",
         {PK, col("internamiento_id", I, " NOT NULL"), col("fecha", T, " NOT NULL"), col("nota", T, " NOT NULL"),
          col("empleado_usuario", T)},
         {"internamiento_id>internamientos.id"}},
        {"doctores",
         {PK, col("nombre_completo", T, " NOT NULL"), col("especialidad", T), col("telefono", T, " NOT NULL"),
          col("cedula", T, " NOT NULL"), col("activo", I, " NOT NULL DEFAULT 1"),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0")},
         {}},
        {"proveedores",
         {PK, col("nombre", T, " NOT NULL"), col("contacto", T), col("telefono", T), col("correo", T),
          col("direccion", T), col("notas", T), col("activo", I, " NOT NULL DEFAULT 1"),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0")},
         {}},
        {"servicios",
         {PK, col("nombre", T, " NOT NULL"), col("costo", R, " NOT NULL"), col("categoria", T),
          col("duracion_minutos", I, " NOT NULL DEFAULT 0"), col("comision_porcentaje", R, " NOT NULL DEFAULT 0"),
          col("costo_estimado", R, " NOT NULL DEFAULT 0"), col("activo", I, " NOT NULL DEFAULT 1"),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0")},
         {}},
        {"promociones",
         {PK, col("tipo", T, " NOT NULL"), col("producto_id", I), col("nombre_producto", T), col("porcentaje", R),
          col("precio_especial", R), col("dia_semana", I), col("dias_semana", T),
          col("alcance", T, " NOT NULL DEFAULT 'TODOS'"), col("alcance_categoria", T), col("fecha_inicio", T),
          col("fecha_fin", T), col("activo", I, " NOT NULL DEFAULT 1")},
         {"producto_id>productos.id"}},
        {"movimientos_caja",
         {PK, col("fecha", T, " NOT NULL"), col("tipo", T, " NOT NULL"), col("monto", R, " NOT NULL"),
          col("concepto", T), col("empleado_usuario", T)},
         {}},
        {"movimientos_inventario",
         {PK, col("fecha", T, " NOT NULL"), col("producto_id", I, " NOT NULL"), col("nombre_producto", T, " NOT NULL"),
          col("tipo", T, " NOT NULL"), col("cantidad", I, " NOT NULL"), col("motivo", T), col("empleado_usuario", T)},
         {"producto_id>productos.id"}},
        {"devoluciones",
         {PK, col("venta_id", I, " NOT NULL"), col("fecha", T, " NOT NULL"), col("motivo", T),
          col("monto_total", R, " NOT NULL"), col("empleado_usuario", T)},
         {"venta_id>ventas.id"}},
        {"devolucion_detalle",
         {PK, col("devolucion_id", I, " NOT NULL"), col("producto_id", I), col("nombre_producto", T, " NOT NULL"),
          col("cantidad", I, " NOT NULL"), col("precio_unitario", R, " NOT NULL"), col("subtotal", R, " NOT NULL")},
         {"devolucion_id>devoluciones.id", "producto_id>productos.id"}},
        {"compras",
         {PK, col("fecha", T, " NOT NULL"), col("proveedor_id", I, " NOT NULL"), col("nombre_proveedor", T, " NOT NULL"),
          col("total", R, " NOT NULL"), col("notas", T), col("empleado_usuario", T)},
         {"proveedor_id>proveedores.id"}},
        {"compra_detalle",
         {PK, col("compra_id", I, " NOT NULL"), col("producto_id", I), col("nombre_producto", T, " NOT NULL"),
          col("cantidad", I, " NOT NULL"), col("costo_unitario", R, " NOT NULL"), col("subtotal", R, " NOT NULL")},
         {"compra_id>compras.id", "producto_id>productos.id"}},
        {"listas_compra",
         {PK, col("nombre", T, " NOT NULL"), col("fecha", T, " NOT NULL"), col("proveedor_id", I),
          col("nombre_proveedor", T), col("notas", T), col("comprada", I, " NOT NULL DEFAULT 0"),
          col("fecha_comprada", T), col("empleado_usuario", T)},
         {"proveedor_id>proveedores.id"}},
        {"lista_compra_detalle",
         {PK, col("lista_id", I, " NOT NULL"), col("producto_id", I), col("nombre_producto", T, " NOT NULL"),
          col("cantidad", I, " NOT NULL"), col("costo_estimado", R)},
         {"lista_id>listas_compra.id", "producto_id>productos.id"}},
        {"turnos_caja",
         {PK, col("empleado_usuario", T, " NOT NULL"), col("fecha_apertura", T, " NOT NULL"),
          col("monto_apertura", R, " NOT NULL"), col("fecha_cierre", T), col("monto_esperado", R),
          col("monto_contado", R), col("diferencia", R), col("notas_cierre", T)},
         {}},
        {"auditoria",
         {PK, col("fecha", T, " NOT NULL"), col("empleado_usuario", T), col("accion", T, " NOT NULL"),
          col("entidad", T), col("entidad_id", I), col("detalle", T)},
         {}},
        {"registro_controlados",
         {PK, col("fecha", T, " NOT NULL"), col("venta_id", I), col("producto_id", I),
          col("nombre_producto", T, " NOT NULL"), col("cantidad", I, " NOT NULL"), col("folio_receta", T),
          col("paciente_nombre", T), col("doctor_nombre", T), col("doctor_cedula", T), col("empleado_usuario", T)},
         {"producto_id>productos.id", "venta_id>ventas.id"}},
        {"movil_operaciones",
         {col("uuid", T, " PK"), col("tipo", T, " NOT NULL"), col("resultado", T, " NOT NULL"), col("entidad_id", I),
          col("mensaje", T), col("telefono", T), col("procesada", T, " NOT NULL")},
         {}},
        {"marcas_de_tabla", {col("tabla", T, " PK"), col("marca", I, " NOT NULL")}, {}},
    };
    return t;
}

// Named indexes as "name table(column)", in creation order; four come from the upgrade, and the last
// two are ours, created after it.
const QStringList INDICES_ESPERADOS = {
    "idx_cobros_terminal_venta_id cobros_terminal(venta_id)",
    "idx_cfdis_venta_id cfdis(venta_id)",
    "idx_ventas_fecha ventas(fecha)",
    "idx_mascotas_cliente_id mascotas(cliente_id)",
    "idx_consultas_mascota_id consultas(mascota_id)",
    "idx_aplicaciones_mascota_id aplicaciones(mascota_id)",
    "idx_aplicaciones_refuerzo aplicaciones(fecha_refuerzo)",
    "idx_citas_fecha citas(fecha)",
    "idx_internamientos_estado internamientos(estado)",
    "idx_internamiento_notas_id internamiento_notas(internamiento_id)",
    "idx_venta_detalle_venta_id venta_detalle(venta_id)",
    "idx_venta_detalle_producto_id venta_detalle(producto_id)",
    "idx_movimientos_caja_fecha movimientos_caja(fecha)",
    "idx_movimientos_inventario_fecha movimientos_inventario(fecha)",
    "idx_movimientos_inventario_producto_id movimientos_inventario(producto_id)",
    "idx_promociones_producto_id promociones(producto_id)",
    "idx_devoluciones_venta_id devoluciones(venta_id)",
    "idx_devolucion_detalle_producto_id devolucion_detalle(producto_id)",
    "idx_turnos_caja_fecha_apertura turnos_caja(fecha_apertura)",
    "idx_registro_controlados_fecha registro_controlados(fecha)",
    "idx_registro_controlados_producto_id registro_controlados(producto_id)",
    "idx_registro_controlados_paciente registro_controlados(paciente_nombre)",
    "idx_auditoria_fecha auditoria(fecha)",
    "idx_compras_fecha compras(fecha)",
    "idx_compras_proveedor_id compras(proveedor_id)",
    "idx_compra_detalle_compra_id compra_detalle(compra_id)",
    "idx_compra_detalle_producto_id compra_detalle(producto_id)",
    "idx_aplicaciones_mascota_nombre_fecha aplicaciones(mascota_id,nombre,fecha_aplicacion,fecha_refuerzo,tipo)",
    "idx_consultas_mascota_fecha consultas(mascota_id,fecha,proxima_revision)",
    "idx_clientes_busqueda clientes(nombre,telefono,correo,activo)",
    "idx_mascotas_busqueda mascotas(nombre,id,especie,raza,microchip,cliente_id,activo)",
    "idx_consultas_revision_pendiente consultas(mascota_id,proxima_revision,diagnostico)",
    "idx_venta_detalle_servicio_id venta_detalle(servicio_id)",
    "idx_ventas_mascota_id ventas(mascota_id)",
    "idx_productos_proveedor_id productos(proveedor_id)",
    "idx_ventas_cliente_id ventas(cliente_id)",
    // Added for the speed of the stock and expiry alerts, after every upgrade step.
    "idx_productos_alerta_stock productos(stock,stock_minimo)",
    "idx_productos_fecha_vencimiento productos(fecha_vencimiento)",
    "idx_productos_busqueda productos(nombre,codigo,categoria,proveedor_id,activo)",
    "idx_productos_stock_bajo productos(id)",
};

QStringList indices_de(Conexion& c) {
    QStringList r;
    // The filter on sql leaves out the indexes that SQLite makes by itself for UNIQUE columns and
    // text primary keys, which have no SQL text. Ordering by rowid gives the order of creation.
    for (const Fila& f : c.consultar(QStringLiteral(
             "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"))) {
        // This yields just the column names in key order. Collation and the condition of a partial
        // index do not show in the result, so two indexes that differ in those alone compare as
        // equal; the collation has its own test below.
        const QStringList cols =
            nombres(c, QStringLiteral("SELECT name FROM pragma_index_info('%1')").arg(f.texto("name")));
        r << f.texto("name") + QLatin1Char(' ') + f.texto("tbl_name") + QLatin1Char('(') + cols.join(',') +
                 QLatin1Char(')');
    }
    return r;
}

// Everything the schema is made of, to tell whether an opening changed it.
QStringList esquema_completo(Conexion& c) {
    // Includes the automatic indexes, whose missing SQL becomes an empty text. The rowid order
    // makes an object that was dropped and created again move in the list even if its text is the
    // same.
    QStringList r;
    for (const Fila& f : c.consultar(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid")))
        r << f.texto("type") + '|' + f.texto("name") + '|' + f.texto("tbl_name") + '|' + f.texto("sql");
    return r;
}

// Expects `sql` to be refused by the engine as an integrity error whose text names `palabra`.
void espera_integridad(Conexion& c, const QString& sql, const char* palabra) {
    // The error type is part of the check: the text is taken from an ErrorIntegridad, and the word
    // then tells which kind of constraint refused the statement.
    const QString m = mensaje_de<ErrorIntegridad>([&] { c.ejecutar(sql); });
    EXPECT_TRUE(m.contains(QLatin1String(palabra))) << sql.toStdString() << " → " << m.toStdString();
    // Ends whatever transaction the refused statement was part of, so the next case starts outside
    // one. It would also discard the caller's pending rows, so callers commit their setup first.
    c.rollback();
}

}  // namespace

class Esquema : public BdTemporal {};

// Compares names and creation order at once, so a missing table, an extra one or one created out
// of turn fails here.
TEST_F(Esquema, ArchivoNuevoTieneExactamenteLasTablasEnOrden) {
    QStringList esperadas;
    for (const auto& t : tablas_esperadas()) esperadas << t.nombre;
    // Guards the handwritten list itself, so an entry lost from it is noticed.
    EXPECT_EQ(esperadas.size(), 32);
    // sqlite_sequence is left out because SQLite creates it on its own for the first AUTOINCREMENT
    // table. The check after this one confirms that it exists.
    const QStringList reales = nombres(conexion_de(*db), QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"));
    EXPECT_EQ(lineas(reales), lineas(esperadas));
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")).toInt(), 1);
    EXPECT_TRUE(nombres(conexion_de(*db), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'")).isEmpty());
    // Only the marks' triggers: one per kind of write on each table the phone's kept lists read.
    QStringList disparadores;
    // The nested loops follow the order of creation: the three events of clientes first, from
    // marca_clientes_alta to marca_clientes_baja, then those of mascotas and productos, nine in
    // total.
    for (const char* tabla : {"clientes", "mascotas", "productos"})
        for (const char* evento : {"alta", "cambio", "baja"}) disparadores << QStringLiteral("marca_%1_%2").arg(tabla, evento);
    EXPECT_EQ(lineas(nombres(conexion_de(*db), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid"))),
              lineas(disparadores));
}

TEST_F(Esquema, ColumnasTiposRestriccionesYForaneas) {
    for (const auto& t : tablas_esperadas()) {
        // Names the table in the failure message, since the same checks run for all of them.
        SCOPED_TRACE(t.nombre.toStdString());
        EXPECT_EQ(lineas(columnas_de(conexion_de(*db), t.nombre)), lineas(t.columnas));
        EXPECT_EQ(lineas(claves_foraneas_de(conexion_de(*db), t.nombre)), lineas(t.foraneas));
        // AUTOINCREMENT, CHECK and DEFERRABLE do not appear in the results of table_info or
        // foreign_key_list, so they are looked for in the CREATE statement that SQLite keeps.
        const QString sql = conexion_de(*db).escalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {t.nombre}).toString();
        // These three tables are keyed by a text column and have no numeric id to protect from
        // reuse.
        const bool con_id = t.nombre != "config" && t.nombre != "movil_operaciones" && t.nombre != "marcas_de_tabla";
        EXPECT_EQ(sql.contains(QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")), con_id);
        EXPECT_FALSE(sql.contains(QStringLiteral("CHECK"), Qt::CaseInsensitive));
        EXPECT_FALSE(sql.contains(QStringLiteral("DEFERRABLE"), Qt::CaseInsensitive));
    }
}

// Looks at the origin of each index: "u" comes from a UNIQUE constraint, while primary keys give
// "pk" and CREATE INDEX gives "c". The text keys of config, movil_operaciones and marcas_de_tabla
// therefore stay out of the result.
TEST_F(Esquema, ValoresUnicos) {
    // Unique columns besides the primary keys: the product code and the user name.
    QStringList unicos;
    for (const auto& t : tablas_esperadas())
        for (const Fila& idx : conexion_de(*db).consultar(QStringLiteral("PRAGMA index_list(%1)").arg(t.nombre)))
            if (idx.texto("origin") == QLatin1String("u"))
                unicos << t.nombre + '.' +
                              nombres(conexion_de(*db), QStringLiteral("SELECT name FROM pragma_index_info('%1')")
                                                    .arg(idx.texto("name"))).join(',');
    // The order follows the list of tables, with productos before empleados.
    EXPECT_EQ(lineas(unicos), "productos.codigo\nempleados.usuario");
}

TEST_F(Esquema, LosIndicesNombrados) {
    // 33, plus three for the clinic's call lists, three for the product, client and pet searches and one
    // for the count of products low on stock.
    EXPECT_EQ(INDICES_ESPERADOS.size(), 33 + 7);
    // Compared without sorting, because in a new file the order of creation is fixed as well.
    EXPECT_EQ(lineas(indices_de(conexion_de(*db))), lineas(INDICES_ESPERADOS));
}

// Covers two older states of the same indexes: one with the wrong collation and one with the right
// collation but a column missing. Opening has to detect both, so looking at the name or the
// collation alone would not be enough.
TEST_F(Esquema, LasBusquedasOrdenanSusIndicesComoSusListados) {
    // A file of an earlier version kept the search indexes in binary order: opening rebuilds them.
    auto& c = conexion_de(*db);
    c.ejecutar_script(QStringLiteral("DROP INDEX idx_clientes_busqueda; DROP INDEX idx_mascotas_busqueda; "
                                     "DROP INDEX idx_productos_busqueda; "
                                     "CREATE INDEX idx_clientes_busqueda ON clientes(nombre, telefono, correo, activo); "
                                     "CREATE INDEX idx_mascotas_busqueda ON mascotas(nombre, especie, raza, microchip, "
                                     "cliente_id, activo); "
                                     "CREATE INDEX idx_productos_busqueda ON productos(nombre, codigo, categoria, "
                                     "proveedor_id, activo);"));
    // The new Database is built before the assignment destroys the old one, so both connections
    // are open for a moment. The reference c belongs to the old one and must not be used after
    // this line, hence d.
    db = std::make_unique<Database>(ruta);
    auto& d = conexion_de(*db);
    // index_xinfo also lists the rowid that SQLite appends to an index, with cid -1, and the
    // filter on cid skips it. seqno = 0 picks the leading column, the name by which the listings
    // are ordered.
    for (const char* indice : {"idx_clientes_busqueda", "idx_mascotas_busqueda", "idx_productos_busqueda"})
        EXPECT_EQ(d.escalar(QStringLiteral("SELECT coll FROM pragma_index_xinfo(?) WHERE cid >= 0 AND seqno = 0"),
                            {QLatin1String(indice)})
                      .toString(),
                  QStringLiteral("NOCASE"))
            << indice;
    // The same indexes as a new file's; the rebuilt ones come last.
    QStringList obtenidos = indices_de(d), esperados = INDICES_ESPERADOS;
    // Both lists are sorted because a rebuilt index gets a new place in sqlite_master, after the
    // ones that were left alone.
    obtenidos.sort();
    esperados.sort();
    EXPECT_EQ(lineas(obtenidos), lineas(esperados));
    // A later version had the pets' index in NOCASE order without the id after the name.
    d.ejecutar_script(QStringLiteral("DROP INDEX idx_mascotas_busqueda; CREATE INDEX idx_mascotas_busqueda ON "
                                     "mascotas(nombre COLLATE NOCASE, especie, raza, microchip, cliente_id, activo);"));
    // Destroys the Database that d refers to, so the connection is asked for again in the next
    // line.
    db = std::make_unique<Database>(ruta);
    // The collation was already right in this state, so what shows the rebuild is the id back in
    // second place among the columns.
    obtenidos = indices_de(conexion_de(*db));
    obtenidos.sort();
    EXPECT_EQ(lineas(obtenidos), lineas(esperados));
}

// Opening runs the upgrade steps over a file that already has everything, so each step has to
// recognise that it has nothing to do.
TEST_F(Esquema, ReabrirNoCambiaNada) {
    auto& c = conexion_de(*db);
    // The two day columns disagree on purpose: a step that copied dia_semana again would turn
    // '1,5' into '3' and be noticed.
    c.ejecutar("INSERT INTO promociones (tipo, dia_semana, dias_semana) VALUES ('PORCENTAJE_DIA', 3, '1,5')");
    // Has neither day column filled, so both must still be NULL after reopening.
    c.ejecutar("INSERT INTO promociones (tipo) VALUES ('2X1')");
    c.commit();
    const QStringList antes = esquema_completo(c);
    // SQLite raises this number with each change to the schema, so it reveals a drop and a new
    // creation that end in identical text.
    const int version = c.escalar("PRAGMA schema_version").toInt();
    // Joining a NULL with || makes the whole result NULL, so ifnull puts a dash in its place.
    const QString filas = "SELECT id || ':' || ifnull(dia_semana, '-') || ':' || ifnull(dias_semana, '-') || ':' || alcance "
                          "FROM promociones ORDER BY id";
    const QStringList promos = nombres(c, filas);
    // Closes the file, so the openings in the loop are real ones. The reference c is invalid from
    // here on.
    db.reset();
    // The second pass shows that the first reopening left nothing for a later one to do.
    for (int i = 0; i < 2; ++i) {
        db = std::make_unique<Database>(ruta);
        // A transaction left open by the upgrade would hold its lock and delay the other
        // connections to the file.
        EXPECT_FALSE(conexion_de(*db).en_transaccion());
        EXPECT_EQ(lineas(esquema_completo(conexion_de(*db))), lineas(antes));
        EXPECT_EQ(conexion_de(*db).escalar("PRAGMA schema_version").toInt(), version);
        EXPECT_EQ(lineas(nombres(conexion_de(*db), filas)), lineas(promos));
        db.reset();
    }
    // States the rows literally, so the comparison in the loop cannot pass on a list that was
    // already wrong before closing.
    EXPECT_EQ(lineas(promos), "1:3:1,5:TODOS\n2:-:-:TODOS");
}

// The rules are tested with plain SQL, without the store's own validation in between, so what is
// checked is that the engine enforces them on this connection. SQLite does so for foreign keys
// only when the connection asks for it.
TEST_F(Esquema, ErroresDeIntegridadDelMotor) {
    auto& c = conexion_de(*db);
    c.ejecutar("INSERT INTO productos (nombre) VALUES ('A')");
    c.ejecutar("INSERT INTO productos (nombre) VALUES ('B')");
    c.ejecutar("INSERT INTO productos (nombre, codigo) VALUES ('C', '750')");
    c.commit();
    // UNIQUE treats NULLs as different from one another, so many products may lack a code while a
    // written one cannot be repeated.
    EXPECT_EQ(c.escalar("SELECT count(*) FROM productos WHERE codigo IS NULL").toInt(), 2);
    espera_integridad(c, "INSERT INTO productos (nombre, codigo) VALUES ('D', '750')", "UNIQUE");

    c.ejecutar("INSERT INTO empleados (usuario, password_hash, nombre_completo) VALUES ('ana', 'x', 'Ana')");
    c.ejecutar("INSERT INTO clientes (nombre, telefono) VALUES ('Luis', '5512345678')");
    c.ejecutar("INSERT INTO servicios (nombre, costo) VALUES ('Baño', 150)");
    c.ejecutar("INSERT INTO movil_operaciones (uuid, tipo, resultado, procesada) VALUES ('u1', 'venta', 'ok', 'x')");
    // The rows above must be committed, since each refusal below ends with a rollback that would
    // take them away.
    c.commit();
    espera_integridad(c, "INSERT INTO empleados (usuario, password_hash, nombre_completo) VALUES ('ana', 'y', 'Otra')", "UNIQUE");
    // The uuid is a primary key and not a UNIQUE column, but SQLite reports a repeated text key
    // with the same word.
    espera_integridad(c, "INSERT INTO movil_operaciones (uuid, tipo, resultado, procesada) VALUES ('u1', 'x', 'y', 'z')", "UNIQUE");
    espera_integridad(c, "INSERT INTO mascotas (cliente_id, nombre, especie) VALUES (999, 'Fido', 'Perro')", "FOREIGN KEY");
    espera_integridad(c, "INSERT INTO productos (nombre, proveedor_id) VALUES ('E', 999)", "FOREIGN KEY");
    // The name is the column left out; it is required and has no default.
    espera_integridad(c, "INSERT INTO productos (precio_venta) VALUES (1)", "NOT NULL");
    // An appointment's sale link is declared without a foreign key.
    EXPECT_NO_THROW(c.ejecutar("INSERT INTO citas (nombre_cliente, servicio_id, fecha, hora, duracion_minutos, venta_id) "
                               "VALUES ('Luis', 1, '2024-05-01', '10:00', 30, 999)"));
    c.commit();
    // The insert did not mention estado, so this value comes from the column's default.
    EXPECT_EQ(c.escalar("SELECT estado FROM citas").toString(), QStringLiteral("Programada"));
}

// Runs one case for each of five tables that point to a sale. With the keys on NO ACTION, the
// engine refuses to delete a sale while a row refers to it.
TEST_F(Esquema, NoSeBorraUnaVentaReferida) {
    auto& c = conexion_de(*db);
    const QStringList referencias = {
        "INSERT INTO venta_detalle (venta_id, nombre_producto, cantidad, precio_unitario, costo_unitario, subtotal) "
        "VALUES (1, 'X', 1, 1, 1, 1)",
        "INSERT INTO devoluciones (venta_id, fecha, monto_total) VALUES (1, '2024-01-01 10:00:00', 1)",
        "INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, monto) "
        "VALUES (1, '2024-01-01 10:00:00', 'aprobado', 'stripe', 1)",
        "INSERT INTO cfdis (venta_id, fecha, estado, receptor_rfc, receptor_nombre, total) "
        "VALUES (1, '2024-01-01 10:00:00', 'timbrada', 'XAXX010101000', 'Público', 1)",
        "INSERT INTO registro_controlados (fecha, venta_id, nombre_producto, cantidad) "
        "VALUES ('2024-01-01 10:00:00', 1, 'X', 1)",
    };
    for (const QString& ref : referencias) {
        SCOPED_TRACE(ref.toStdString());
        // The id is given explicitly because AUTOINCREMENT would not hand out 1 again after the
        // first pass, and the referring rows name sale 1.
        c.ejecutar("INSERT INTO ventas (id, fecha, total, costo_total) VALUES (1, '2024-01-01 10:00:00', 10, 5)");
        c.ejecutar(ref);
        // Has to come before the refused delete, whose helper rolls back; otherwise the sale would
        // vanish and the count below would be 0.
        c.commit();
        espera_integridad(c, "DELETE FROM ventas WHERE id = 1", "FOREIGN KEY");
        EXPECT_EQ(c.escalar("SELECT count(*) FROM ventas").toInt(), 1);
        // Clear the way for the next case: the referring row first, then the sale.
        c.ejecutar_script("DELETE FROM venta_detalle; DELETE FROM devoluciones; DELETE FROM cobros_terminal; "
                          "DELETE FROM cfdis; DELETE FROM registro_controlados; DELETE FROM ventas;");
    }
}

// AUTOINCREMENT keeps the highest id ever given, so a number kept elsewhere cannot come to mean
// another sale.
TEST_F(Esquema, LosIdsNoSeReutilizan) {
    auto& c = conexion_de(*db);
    for (int i = 0; i < 3; ++i) c.ejecutar("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2024-01-01 10:00:00', 1, 0)");
    // Removes sales 2 and 3, the newest ones. Without AUTOINCREMENT the next insert would take 2,
    // one above the highest id present; here it has to be 4.
    c.ejecutar("DELETE FROM ventas WHERE id >= 2");
    c.commit();
    c.ejecutar("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2024-01-02 10:00:00', 1, 0)");
    EXPECT_EQ(c.ultimo_id(), 4);
    // Emptying the table and reopening the file is the harder case: no row is left to count from,
    // so the 5 expected below can only come from the number stored in the file.
    c.ejecutar("DELETE FROM ventas");
    c.commit();
    db.reset();
    db = std::make_unique<Database>(ruta);
    conexion_de(*db).ejecutar("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2024-01-03 10:00:00', 1, 0)");
    EXPECT_EQ(conexion_de(*db).ultimo_id(), 5);
    conexion_de(*db).commit();
}

namespace {

// The nine tables that the upgrade touches, as an older version wrote them: no later columns, no foreign
// key on the columns added since. `ventas` already holds one later column (tipo_venta), as a file left
// part-way would.
const char* const ESQUEMA_VIEJO = R"SQL(
CREATE TABLE productos (
    id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT UNIQUE, nombre TEXT NOT NULL, descripcion TEXT,
    categoria TEXT, precio_costo REAL NOT NULL DEFAULT 0, precio_venta REAL NOT NULL DEFAULT 0,
    stock INTEGER NOT NULL DEFAULT 0, stock_minimo INTEGER NOT NULL DEFAULT 5, fecha_vencimiento TEXT,
    proveedor TEXT, lote TEXT, activo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE ventas (
    id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT NOT NULL, total REAL NOT NULL, costo_total REAL NOT NULL,
    metodo_pago TEXT, cliente TEXT, recibido REAL, cambio REAL, tipo_venta TEXT);
CREATE TABLE venta_detalle (
    id INTEGER PRIMARY KEY AUTOINCREMENT, venta_id INTEGER NOT NULL, producto_id INTEGER,
    nombre_producto TEXT NOT NULL, cantidad INTEGER NOT NULL, precio_unitario REAL NOT NULL,
    costo_unitario REAL NOT NULL, subtotal REAL NOT NULL,
    FOREIGN KEY (venta_id) REFERENCES ventas(id), FOREIGN KEY (producto_id) REFERENCES productos(id));
CREATE TABLE servicios (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, costo REAL NOT NULL,
    activo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE proveedores (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, contacto TEXT,
    telefono TEXT, correo TEXT, direccion TEXT, notas TEXT, activo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE doctores (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_completo TEXT NOT NULL, especialidad TEXT,
    telefono TEXT NOT NULL, cedula TEXT NOT NULL, activo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE empleados (id INTEGER PRIMARY KEY AUTOINCREMENT, usuario TEXT UNIQUE NOT NULL,
    password_hash TEXT NOT NULL, nombre_completo TEXT NOT NULL, es_admin INTEGER NOT NULL DEFAULT 0,
    activo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE clientes (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL, telefono TEXT NOT NULL,
    correo TEXT, direccion TEXT, activo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE promociones (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo TEXT NOT NULL, producto_id INTEGER,
    nombre_producto TEXT, porcentaje REAL, dia_semana INTEGER, activo INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (producto_id) REFERENCES productos(id));
INSERT INTO productos (nombre, precio_venta, stock) VALUES ('Croquetas', 100, 7);
INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, tipo_venta)
    VALUES ('2023-03-01 10:00:00', 100, 60, 'Efectivo', 'Cliente Mostrador', 'SIN_RECETA');
INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, precio_unitario, costo_unitario, subtotal)
    VALUES (1, 1, 'Croquetas', 1, 100, 60, 100);
INSERT INTO servicios (nombre, costo) VALUES ('Baño', 150);
INSERT INTO proveedores (nombre) VALUES ('Distribuidora');
INSERT INTO doctores (nombre_completo, telefono, cedula) VALUES ('Ana Pérez', '5511111111', '123');
INSERT INTO empleados (usuario, password_hash, nombre_completo) VALUES ('admin', 'x', 'Admin');
INSERT INTO clientes (nombre, telefono) VALUES ('Luis', '5512345678');
INSERT INTO promociones (tipo, producto_id, porcentaje, dia_semana) VALUES ('PORCENTAJE_DIA', NULL, 10, 4);
INSERT INTO promociones (tipo, producto_id, porcentaje) VALUES ('2X1', 1, NULL);
)SQL";

}  // namespace

// Leaves two files ready for each test: the new one that BdTemporal opens as db, and an old one
// that is closed and has not been upgraded. A test starts the upgrade when it builds a Database on
// vieja.
class Actualizacion : public BdTemporal {
protected:
    void SetUp() override {
        // The base has to run first, because the path below is taken from its folder.
        BdTemporal::SetUp();
        vieja = carpeta.filePath(QStringLiteral("vieja.db"));
        // A bare Conexion is used because opening the file with Database would upgrade it at once.
        Conexion c;
        c.abrir(vieja);
        // The script holds accented names such as 'Baño', so it is decoded explicitly as UTF-8.
        c.ejecutar_script(QString::fromUtf8(ESQUEMA_VIEJO));
        // Closed here so that no other connection holds the file when a test opens it.
        c.cerrar();
    }
    QString vieja;
};

// SQLite can add a column only at the end of a table, so an upgraded table holds the same columns
// as a new one in another order. In productos, controla_stock comes after activo and not after
// stock_minimo. Code that reads rows by position would therefore get different values from the two
// kinds of file.
TEST_F(Actualizacion, ColumnasAgregadasAlFinalEnOrdenDePasos) {
    Database v(vieja);
    // In ventas, tipo_venta stays before empleado_usuario because the old file already had it: the
    // upgrade must skip a column that exists and still add the ones after it. Within each table
    // the added columns follow the order of the upgrade steps, so moving a step changes these
    // lists.
    const struct {
        const char* tabla;
        QStringList columnas;
    } casos[] = {
        {"productos",
         {PK, col("codigo", T), col("nombre", T, " NOT NULL"), col("descripcion", T), col("categoria", T),
          col("precio_costo", R, " NOT NULL DEFAULT 0"), col("precio_venta", R, " NOT NULL DEFAULT 0"),
          col("stock", I, " NOT NULL DEFAULT 0"), col("stock_minimo", I, " NOT NULL DEFAULT 5"),
          col("fecha_vencimiento", T), col("proveedor", T), col("lote", T), col("activo", I, " NOT NULL DEFAULT 1"),
          col("controla_stock", I, " NOT NULL DEFAULT 1"), col("alerta_stock", I, " NOT NULL DEFAULT 1"),
          col("tipo_producto", T), col("es_controlado", I, " NOT NULL DEFAULT 0"), col("proveedor_id", I),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0"), col("clave_prod_serv", T), col("clave_unidad", T)}},
        {"ventas",
         {PK, col("fecha", T, " NOT NULL"), col("total", R, " NOT NULL"), col("costo_total", R, " NOT NULL"),
          col("metodo_pago", T), col("cliente", T), col("recibido", R), col("cambio", R), col("tipo_venta", T),
          col("empleado_usuario", T), col("mascota_id", I), col("mascota_nombre", T),
          col("descuento_porcentaje", I, " NOT NULL DEFAULT 0"), col("descuento_monto", R, " NOT NULL DEFAULT 0"),
          col("doctor_nombre", T), col("doctor_cedula", T), col("cliente_id", I)}},
        {"venta_detalle",
         {PK, col("venta_id", I, " NOT NULL"), col("producto_id", I), col("nombre_producto", T, " NOT NULL"),
          col("cantidad", I, " NOT NULL"), col("precio_unitario", R, " NOT NULL"),
          col("costo_unitario", R, " NOT NULL"), col("subtotal", R, " NOT NULL"), col("servicio_id", I),
          col("empleado_atendio", T)}},
        {"servicios",
         {PK, col("nombre", T, " NOT NULL"), col("costo", R, " NOT NULL"), col("activo", I, " NOT NULL DEFAULT 1"),
          col("categoria", T), col("duracion_minutos", I, " NOT NULL DEFAULT 0"),
          col("comision_porcentaje", R, " NOT NULL DEFAULT 0"), col("costo_estimado", R, " NOT NULL DEFAULT 0"),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0")}},
        {"proveedores",
         {PK, col("nombre", T, " NOT NULL"), col("contacto", T), col("telefono", T), col("correo", T),
          col("direccion", T), col("notas", T), col("activo", I, " NOT NULL DEFAULT 1"),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0")}},
        {"doctores",
         {PK, col("nombre_completo", T, " NOT NULL"), col("especialidad", T), col("telefono", T, " NOT NULL"),
          col("cedula", T, " NOT NULL"), col("activo", I, " NOT NULL DEFAULT 1"),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0")}},
        {"empleados",
         {PK, col("usuario", T, " NOT NULL"), col("password_hash", T, " NOT NULL"),
          col("nombre_completo", T, " NOT NULL"), col("es_admin", I, " NOT NULL DEFAULT 0"),
          col("activo", I, " NOT NULL DEFAULT 1"), col("permisos_json", T)}},
        {"clientes",
         {PK, col("nombre", T, " NOT NULL"), col("telefono", T, " NOT NULL"), col("correo", T), col("direccion", T),
          col("activo", I, " NOT NULL DEFAULT 1"), col("descuento", I, " NOT NULL DEFAULT 0"),
          col("tiene_tarjeta", I, " NOT NULL DEFAULT 0"), col("numero_tarjeta", T),
          col("es_ejemplo", I, " NOT NULL DEFAULT 0"), col("rfc", T), col("uso_cfdi", T), col("regimen_fiscal", T),
          col("codigo_postal_fiscal", T)}},
        {"promociones",
         {PK, col("tipo", T, " NOT NULL"), col("producto_id", I), col("nombre_producto", T), col("porcentaje", R),
          col("dia_semana", I), col("activo", I, " NOT NULL DEFAULT 1"), col("precio_especial", R),
          col("alcance", T, " NOT NULL DEFAULT 'TODOS'"), col("alcance_categoria", T), col("fecha_fin", T),
          col("fecha_inicio", T), col("dias_semana", T)}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabla);
        EXPECT_EQ(lineas(columnas_de(conexion_de(v), c.tabla)), lineas(c.columnas));
    }
    // Tables the old file lacked are created whole.
    EXPECT_EQ(lineas(columnas_de(conexion_de(v), "cobros_terminal")), lineas(tablas_esperadas().at(3).columnas));
}

// Added columns reach existing rows in one of two ways: those declared NOT NULL take their
// default, which SQLite requires when adding them, and the others read as NULL.
TEST_F(Actualizacion, FilasViejasTomanDefectosYNulos) {
    Database v(vieja);
    auto& c = conexion_de(v);
    // Dereferenced without a check because the old file is written with one row of id 1 in this
    // table; the same holds for the single rows read below.
    const Fila venta = *c.consultar_uno("SELECT * FROM ventas WHERE id = 1");
    for (const char* nulo : {"empleado_usuario", "mascota_id", "mascota_nombre", "cliente_id", "doctor_nombre"})
        EXPECT_TRUE(venta.valor(nulo).isNull()) << nulo;
    // 0 and not NULL, so an old sale counts as having no discount and sums over the column need no
    // special case.
    EXPECT_EQ(venta.entero("descuento_porcentaje"), 0);
    EXPECT_EQ(venta.real("descuento_monto"), 0.0);
    EXPECT_EQ(venta.texto("tipo_venta"), QStringLiteral("SIN_RECETA"));  // an existing column keeps its data

    const Fila producto = *c.consultar_uno("SELECT * FROM productos WHERE id = 1");
    // An old product goes on controlling its stock and raising its alerts, since both flags start
    // at 1.
    EXPECT_EQ(producto.entero("controla_stock"), 1);
    EXPECT_EQ(producto.entero("alerta_stock"), 1);
    EXPECT_EQ(producto.entero("es_controlado"), 0);
    // Data that was already there is untouched by the added columns.
    EXPECT_EQ(producto.entero("stock"), 7);
    EXPECT_TRUE(producto.valor("proveedor_id").isNull());

    const Fila servicio = *c.consultar_uno("SELECT * FROM servicios WHERE id = 1");
    EXPECT_EQ(servicio.entero("duracion_minutos"), 0);
    EXPECT_EQ(servicio.real("comision_porcentaje"), 0.0);
    EXPECT_EQ(servicio.real("costo_estimado"), 0.0);
    EXPECT_EQ(servicio.entero("es_ejemplo"), 0);
    EXPECT_TRUE(servicio.valor("categoria").isNull());

    const Fila cliente = *c.consultar_uno("SELECT * FROM clientes WHERE id = 1");
    EXPECT_EQ(cliente.entero("descuento"), 0);
    EXPECT_EQ(cliente.entero("tiene_tarjeta"), 0);
    EXPECT_TRUE(cliente.valor("rfc").isNull());
    // A NULL here leaves the old account on the inherited permissions.
    EXPECT_TRUE(c.escalar("SELECT permisos_json FROM empleados").isNull());
    EXPECT_EQ(c.escalar("SELECT es_ejemplo FROM proveedores").toInt(), 0);
    EXPECT_EQ(c.escalar("SELECT es_ejemplo FROM doctores").toInt(), 0);
    // This promotion was written before alcance existed, and the default makes it apply to
    // everything, as a new one without a scope does.
    EXPECT_EQ(c.escalar("SELECT alcance FROM promociones WHERE id = 2").toString(), QStringLiteral("TODOS"));
}

// Opening fills dias_semana from the single day of dia_semana where the list is missing. Since
// this runs at each opening, it must not touch a list that someone has already written.
TEST_F(Actualizacion, CopiaDelDiaDeLaSemana) {
    {
        // The inner block closes this Database before the second one opens the same file.
        Database v(vieja);
        const QStringList promos = nombres(conexion_de(v), "SELECT id || ':' || ifnull(dias_semana, '-') FROM promociones ORDER BY id");
        // Day 4 becomes the list "4", while the 2X1 promotion has no day to copy and stays NULL.
        EXPECT_EQ(lineas(promos), "1:4\n2:-");
        // The column holds lists such as '1,5', so a single day must be stored as text too and not
        // as a number.
        EXPECT_EQ(conexion_de(v).escalar("SELECT typeof(dias_semana) FROM promociones WHERE id = 1").toString(), QStringLiteral("text"));
        // Rows written later: one with its own list, one still lacking it.
        conexion_de(v).ejecutar("INSERT INTO promociones (tipo, dia_semana, dias_semana) VALUES ('PORCENTAJE_DIA', 2, '0,1')");
        // Day 0 is a real value and has to be copied; a test for truth instead of NULL would skip
        // it.
        conexion_de(v).ejecutar("INSERT INTO promociones (tipo, dia_semana) VALUES ('PORCENTAJE_DIA', 0)");
        conexion_de(v).commit();
    }
    Database v(vieja);
    EXPECT_FALSE(conexion_de(v).en_transaccion());
    const QStringList promos = nombres(conexion_de(v), "SELECT id || ':' || ifnull(dias_semana, '-') FROM promociones ORDER BY id");
    // The first two rows are as the first opening left them, the third keeps its list and the
    // fourth gains its day.
    EXPECT_EQ(lineas(promos), "1:4\n2:-\n3:0,1\n4:0");
}

TEST_F(Actualizacion, IndicesAgregados) {
    Database v(vieja);
    // Sorted before comparing: what matters is that an old file ends with the same indexes as a
    // new one, whatever the order in which the upgrade creates them.
    QStringList reales = indices_de(conexion_de(v)), esperados = INDICES_ESPERADOS;
    reales.sort();
    esperados.sort();
    EXPECT_EQ(lineas(reales), lineas(esperados));
}

// The added reference columns carry no foreign key, so the engine does not check them in an
// upgraded file. Code that writes them cannot rely on an error to detect a missing supplier,
// client, pet or service.
TEST_F(Actualizacion, ColumnasAgregadasSinClaveForanea) {
    Database v(vieja);
    auto& c = conexion_de(v);
    EXPECT_EQ(lineas(claves_foraneas_de(c, "productos")), "");
    EXPECT_EQ(lineas(claves_foraneas_de(c, "ventas")), "");
    // These two keys were declared by the old file itself; servicio_id, added later, has none.
    EXPECT_EQ(lineas(claves_foraneas_de(c, "venta_detalle")), "producto_id>productos.id\nventa_id>ventas.id");
    // Not enforced here, while a new file refuses the same writes.
    const QStringList escrituras = {
        "UPDATE productos SET proveedor_id = 999 WHERE id = 1",
        "UPDATE ventas SET cliente_id = 999, mascota_id = 999 WHERE id = 1",
        "UPDATE venta_detalle SET servicio_id = 999 WHERE id = 1",
    };
    // The ids 999 exist nowhere, and the writes succeed on row 1 of each table.
    for (const QString& sql : escrituras) EXPECT_NO_THROW(c.ejecutar(sql)) << sql.toStdString();
    c.commit();
    EXPECT_EQ(c.escalar("SELECT proveedor_id FROM productos WHERE id = 1").toInt(), 999);

    // The new file beside the old one, where the same columns were created together with their
    // keys.
    auto& n = conexion_de(*db);
    // One row of id 1 is needed in each of the three tables: an UPDATE that matches no row breaks
    // no constraint, and the checks below would find no error.
    n.ejecutar("INSERT INTO productos (nombre) VALUES ('A')");
    n.ejecutar("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2024-01-01 10:00:00', 1, 0)");
    n.ejecutar("INSERT INTO venta_detalle (venta_id, nombre_producto, cantidad, precio_unitario, costo_unitario, subtotal) "
               "VALUES (1, 'A', 1, 1, 1, 1)");
    n.commit();
    for (const QString& sql : escrituras) espera_integridad(n, sql, "FOREIGN KEY");
}

// The same guarantee as for a new file, for one whose columns came from the upgrade: once
// upgraded, a second opening finds nothing left to add.
TEST_F(Actualizacion, ReabrirUnArchivoActualizadoNoCambiaNada) {
    QStringList antes;
    int version = 0;
    {
        // Upgrades the old file, records its schema and closes it at the end of the block, so the
        // opening below starts from a file already upgraded.
        Database v(vieja);
        antes = esquema_completo(conexion_de(v));
        version = conexion_de(v).escalar("PRAGMA schema_version").toInt();
    }
    Database v(vieja);
    EXPECT_EQ(lineas(esquema_completo(conexion_de(v))), lineas(antes));
    // Equal text is not enough, since an index dropped and created again might read the same; the
    // version counter would still have moved.
    EXPECT_EQ(conexion_de(v).escalar("PRAGMA schema_version").toInt(), version);
}

// An older file gains the marks of the phone's kept lists: each of its tables has one, which a write to
// that table from any connection moves, and which reopening leaves as it is.
TEST_F(Actualizacion, LasMarcasDeTablaLasMueveCadaEscritura) {
    auto v = std::make_unique<Database>(vieja);
    // Captures the pointer by reference, so after a reopening it reads through the new Database.
    // The results keep the order clientes, mascotas, productos, on which the positions 0 to 2
    // below rely.
    const auto marcas = [&] {
        std::vector<std::optional<qint64>> r;
        for (const char* t : {"clientes", "mascotas", "productos"}) r.push_back(v->marca_de_tabla(QLatin1String(t)));
        return r;
    };
    const auto antes = marcas();
    // A mark must exist right after the upgrade, before anything is written to these tables.
    for (const auto& m : antes) EXPECT_TRUE(m.has_value());
    v = std::make_unique<Database>(vieja);
    EXPECT_EQ(marcas(), antes);
    {
        // Writes without going through the store. The mark still moves because the triggers are
        // stored in the file and run for whichever connection makes the change.
        Conexion otra;
        otra.abrir(vieja);
        otra.ejecutar("UPDATE clientes SET telefono = '5500000000'");
        // Until this commit the change and its mark are invisible to the other connection.
        otra.commit();
        otra.cerrar();
    }
    const auto despues = marcas();
    // Only the table that was written has a new mark, so a change of one client does not make the
    // lists of pets and products look out of date.
    EXPECT_NE(despues[0], antes[0]);
    EXPECT_EQ(despues[1], antes[1]);
    EXPECT_EQ(despues[2], antes[2]);
    // Inside a transaction there is no mark: what it wrote may still be rolled back.
    conexion_de(*v).ejecutar("UPDATE productos SET stock = 1");
    EXPECT_FALSE(v->marca_de_tabla(QStringLiteral("productos")).has_value());
    conexion_de(*v).rollback();
    // The mark is written in the same transaction as the row, so the rollback undoes both and the
    // earlier value is valid again.
    EXPECT_EQ(marcas(), despues);
}

// Replaces the promotions table with one that has neither day column. The step that copies the day
// cannot assume that dia_semana exists, or its query would fail and the file could not be opened.
TEST_F(Actualizacion, SinLaColumnaDeDiaLegadaTambienAbre) {
    Conexion c;
    c.abrir(vieja);
    c.ejecutar_script("DROP TABLE promociones; CREATE TABLE promociones (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "tipo TEXT NOT NULL, producto_id INTEGER, activo INTEGER NOT NULL DEFAULT 1);");
    c.cerrar();
    Database v(vieja);
    // The new column is added even though there is no day to copy into it.
    EXPECT_TRUE(columnas_de(conexion_de(v), "promociones").contains(col("dias_semana", T)));
}

// A failed opening must not leave the file in a state that the next one takes for finished. The
// first attempt meets a lock, and the second has to complete the whole upgrade.
TEST_F(Actualizacion, ArchivoBloqueadoFallaYLaSiguienteAperturaCompleta) {
    Conexion otra;
    otra.abrir(vieja);
    // Takes the write lock at once and keeps it, so the upgrade cannot write from its own
    // connection.
    otra.ejecutar_script("BEGIN IMMEDIATE");
    EXPECT_THROW(Database v(vieja), ErrorOperacional);  // after the busy timeout
    // Releases the lock without having changed anything, so the work found after the next opening
    // was done by the upgrade.
    otra.rollback();
    otra.cerrar();
    Database v(vieja);
    EXPECT_EQ(lineas(columnas_de(conexion_de(v), "cobros_terminal")), lineas(tablas_esperadas().at(3).columnas));
    // Besides the missing table, the copy of the weekday must have been made: this promotion had
    // dia_semana 4 in the old file.
    EXPECT_EQ(conexion_de(v).escalar("SELECT dias_semana FROM promociones WHERE id = 1").toString(), QStringLiteral("4"));
}
