/*
 * Brings a SQLite file to the table layout the store expects, whether it is empty, old or current.
 * The script creates what is absent, and the migration then adds columns to tables that already
 * existed, since CREATE TABLE IF NOT EXISTS does not alter one. The script has to run first: the
 * migration alters tables and reads marks that the script creates. Indexes on columns that older
 * files may lack are left to the migration, after the column is added. A new column therefore
 * belongs in both places, and its index in the migration.
 */
#include "store/database.h"

#include <QSet>

#include <tuple>

namespace {

// The file format: each statement is a no-op on a current file. Foreign keys may name tables created
// later; SQLite resolves them when rows are written.
const char* const ESQUEMA = R"SQL(
CREATE TABLE IF NOT EXISTS productos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo TEXT UNIQUE,
    nombre TEXT NOT NULL,
    descripcion TEXT,
    categoria TEXT,
    tipo_producto TEXT,
    precio_costo REAL NOT NULL DEFAULT 0,
    precio_venta REAL NOT NULL DEFAULT 0,
    stock INTEGER NOT NULL DEFAULT 0,
    stock_minimo INTEGER NOT NULL DEFAULT 5,
    controla_stock INTEGER NOT NULL DEFAULT 1,
    alerta_stock INTEGER NOT NULL DEFAULT 1,
    fecha_vencimiento TEXT,
    proveedor TEXT,
    proveedor_id INTEGER,
    lote TEXT,
    activo INTEGER NOT NULL DEFAULT 1,
    es_controlado INTEGER NOT NULL DEFAULT 0,
    es_ejemplo INTEGER NOT NULL DEFAULT 0,
    clave_prod_serv TEXT,
    clave_unidad TEXT,
    FOREIGN KEY (proveedor_id) REFERENCES proveedores(id)
);
CREATE TABLE IF NOT EXISTS ventas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    total REAL NOT NULL,
    costo_total REAL NOT NULL,
    metodo_pago TEXT,
    cliente TEXT,
    cliente_id INTEGER,
    recibido REAL,
    cambio REAL,
    descuento_porcentaje INTEGER NOT NULL DEFAULT 0,
    descuento_monto REAL NOT NULL DEFAULT 0,
    tipo_venta TEXT,
    doctor_nombre TEXT,
    doctor_cedula TEXT,
    mascota_id INTEGER,
    mascota_nombre TEXT,
    FOREIGN KEY (cliente_id) REFERENCES clientes(id),
    FOREIGN KEY (mascota_id) REFERENCES mascotas(id)
);
CREATE TABLE IF NOT EXISTS venta_detalle (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER NOT NULL,
    producto_id INTEGER,
    nombre_producto TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    precio_unitario REAL NOT NULL,
    costo_unitario REAL NOT NULL,
    subtotal REAL NOT NULL,
    servicio_id INTEGER,
    empleado_atendio TEXT,
    FOREIGN KEY (venta_id) REFERENCES ventas(id),
    FOREIGN KEY (producto_id) REFERENCES productos(id),
    FOREIGN KEY (servicio_id) REFERENCES servicios(id)
);
CREATE TABLE IF NOT EXISTS cobros_terminal (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER,
    fecha TEXT NOT NULL,
    estado TEXT NOT NULL,
    proveedor TEXT NOT NULL,
    order_id TEXT,
    terminal_id TEXT,
    monto REAL NOT NULL,
    respuesta_raw TEXT,
    error TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (venta_id) REFERENCES ventas(id)
);
CREATE INDEX IF NOT EXISTS idx_cobros_terminal_venta_id ON cobros_terminal(venta_id);
CREATE TABLE IF NOT EXISTS cfdis (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER NOT NULL,
    fecha TEXT NOT NULL,
    estado TEXT NOT NULL,
    uuid TEXT,
    serie TEXT,
    folio TEXT,
    receptor_rfc TEXT NOT NULL,
    receptor_nombre TEXT NOT NULL,
    total REAL NOT NULL,
    xml TEXT,
    pdf_base64 TEXT,
    error TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (venta_id) REFERENCES ventas(id)
);
CREATE INDEX IF NOT EXISTS idx_cfdis_venta_id ON cfdis(venta_id);
CREATE TABLE IF NOT EXISTS config (
    clave TEXT PRIMARY KEY,
    valor TEXT
);
CREATE TABLE IF NOT EXISTS empleados (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    usuario TEXT UNIQUE NOT NULL,
    password_hash TEXT NOT NULL,
    nombre_completo TEXT NOT NULL,
    es_admin INTEGER NOT NULL DEFAULT 0,
    activo INTEGER NOT NULL DEFAULT 1,
    permisos_json TEXT
);
CREATE TABLE IF NOT EXISTS impresoras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    alias TEXT NOT NULL,
    nombre_sistema TEXT NOT NULL,
    predeterminada INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS clientes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    telefono TEXT NOT NULL,
    correo TEXT,
    direccion TEXT,
    descuento INTEGER NOT NULL DEFAULT 0,
    activo INTEGER NOT NULL DEFAULT 1,
    tiene_tarjeta INTEGER NOT NULL DEFAULT 0,
    numero_tarjeta TEXT,
    es_ejemplo INTEGER NOT NULL DEFAULT 0,
    rfc TEXT,
    uso_cfdi TEXT,
    regimen_fiscal TEXT,
    codigo_postal_fiscal TEXT
);
CREATE TABLE IF NOT EXISTS mascotas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cliente_id INTEGER NOT NULL,
    nombre TEXT NOT NULL,
    especie TEXT NOT NULL,
    raza TEXT,
    sexo TEXT,
    fecha_nacimiento TEXT,
    color_senas TEXT,
    peso_kg REAL,
    esterilizado INTEGER NOT NULL DEFAULT 0,
    microchip TEXT,
    alergias TEXT,
    notas TEXT,
    activo INTEGER NOT NULL DEFAULT 1,
    es_ejemplo INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (cliente_id) REFERENCES clientes(id)
);
CREATE TABLE IF NOT EXISTS consultas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mascota_id INTEGER NOT NULL,
    doctor_id INTEGER,
    fecha TEXT NOT NULL,
    motivo TEXT,
    peso_kg REAL,
    temperatura REAL,
    exploracion TEXT,
    diagnostico TEXT,
    tratamiento TEXT,
    indicaciones TEXT,
    proxima_revision TEXT,
    venta_id INTEGER,
    empleado_usuario TEXT,
    FOREIGN KEY (mascota_id) REFERENCES mascotas(id),
    FOREIGN KEY (doctor_id) REFERENCES doctores(id),
    FOREIGN KEY (venta_id) REFERENCES ventas(id)
);
CREATE TABLE IF NOT EXISTS aplicaciones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mascota_id INTEGER NOT NULL,
    tipo TEXT NOT NULL,
    nombre TEXT NOT NULL,
    lote TEXT,
    fecha_aplicacion TEXT NOT NULL,
    fecha_refuerzo TEXT,
    doctor_id INTEGER,
    venta_id INTEGER,
    notas TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (mascota_id) REFERENCES mascotas(id),
    FOREIGN KEY (doctor_id) REFERENCES doctores(id),
    FOREIGN KEY (venta_id) REFERENCES ventas(id)
);
CREATE TABLE IF NOT EXISTS citas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cliente_id INTEGER,
    nombre_cliente TEXT NOT NULL,
    telefono TEXT,
    mascota_id INTEGER,
    servicio_id INTEGER NOT NULL,
    empleado_atendio TEXT,
    fecha TEXT NOT NULL,
    hora TEXT NOT NULL,
    duracion_minutos INTEGER NOT NULL,
    estado TEXT NOT NULL DEFAULT 'Programada',
    notas TEXT,
    venta_id INTEGER,
    creada TEXT,
    empleado_creo TEXT,
    es_ejemplo INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (cliente_id) REFERENCES clientes(id),
    FOREIGN KEY (mascota_id) REFERENCES mascotas(id),
    FOREIGN KEY (servicio_id) REFERENCES servicios(id)
);
CREATE TABLE IF NOT EXISTS internamientos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mascota_id INTEGER NOT NULL,
    fecha_ingreso TEXT NOT NULL,
    fecha_alta TEXT,
    motivo TEXT,
    area TEXT,
    estado TEXT NOT NULL DEFAULT 'Internado',
    costo_dia REAL NOT NULL DEFAULT 0,
    doctor_id INTEGER,
    venta_id INTEGER,
    empleado_usuario TEXT,
    FOREIGN KEY (mascota_id) REFERENCES mascotas(id),
    FOREIGN KEY (doctor_id) REFERENCES doctores(id),
    FOREIGN KEY (venta_id) REFERENCES ventas(id)
);
CREATE TABLE IF NOT EXISTS internamiento_notas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    internamiento_id INTEGER NOT NULL,
    fecha TEXT NOT NULL,
    nota TEXT NOT NULL,
    empleado_usuario TEXT,
    FOREIGN KEY (internamiento_id) REFERENCES internamientos(id)
);
CREATE TABLE IF NOT EXISTS doctores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre_completo TEXT NOT NULL,
    especialidad TEXT,
    telefono TEXT NOT NULL,
    cedula TEXT NOT NULL,
    activo INTEGER NOT NULL DEFAULT 1,
    es_ejemplo INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS proveedores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    contacto TEXT,
    telefono TEXT,
    correo TEXT,
    direccion TEXT,
    notas TEXT,
    activo INTEGER NOT NULL DEFAULT 1,
    es_ejemplo INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS servicios (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    costo REAL NOT NULL,
    categoria TEXT,
    duracion_minutos INTEGER NOT NULL DEFAULT 0,
    comision_porcentaje REAL NOT NULL DEFAULT 0,
    costo_estimado REAL NOT NULL DEFAULT 0,
    activo INTEGER NOT NULL DEFAULT 1,
    es_ejemplo INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS promociones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo TEXT NOT NULL,
    producto_id INTEGER,
    nombre_producto TEXT,
    porcentaje REAL,
    precio_especial REAL,
    dia_semana INTEGER,
    dias_semana TEXT,
    alcance TEXT NOT NULL DEFAULT 'TODOS',
    alcance_categoria TEXT,
    fecha_inicio TEXT,
    fecha_fin TEXT,
    activo INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (producto_id) REFERENCES productos(id)
);
CREATE TABLE IF NOT EXISTS movimientos_caja (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    tipo TEXT NOT NULL,
    monto REAL NOT NULL,
    concepto TEXT,
    empleado_usuario TEXT
);
CREATE TABLE IF NOT EXISTS movimientos_inventario (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    producto_id INTEGER NOT NULL,
    nombre_producto TEXT NOT NULL,
    tipo TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    motivo TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (producto_id) REFERENCES productos(id)
);
CREATE TABLE IF NOT EXISTS devoluciones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER NOT NULL,
    fecha TEXT NOT NULL,
    motivo TEXT,
    monto_total REAL NOT NULL,
    empleado_usuario TEXT,
    FOREIGN KEY (venta_id) REFERENCES ventas(id)
);
CREATE TABLE IF NOT EXISTS devolucion_detalle (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    devolucion_id INTEGER NOT NULL,
    producto_id INTEGER,
    nombre_producto TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    precio_unitario REAL NOT NULL,
    subtotal REAL NOT NULL,
    FOREIGN KEY (devolucion_id) REFERENCES devoluciones(id),
    FOREIGN KEY (producto_id) REFERENCES productos(id)
);
CREATE TABLE IF NOT EXISTS compras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    proveedor_id INTEGER NOT NULL,
    nombre_proveedor TEXT NOT NULL,
    total REAL NOT NULL,
    notas TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (proveedor_id) REFERENCES proveedores(id)
);
CREATE TABLE IF NOT EXISTS compra_detalle (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    compra_id INTEGER NOT NULL,
    producto_id INTEGER,
    nombre_producto TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    costo_unitario REAL NOT NULL,
    subtotal REAL NOT NULL,
    FOREIGN KEY (compra_id) REFERENCES compras(id),
    FOREIGN KEY (producto_id) REFERENCES productos(id)
);
CREATE TABLE IF NOT EXISTS listas_compra (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    fecha TEXT NOT NULL,
    proveedor_id INTEGER,
    nombre_proveedor TEXT,
    notas TEXT,
    comprada INTEGER NOT NULL DEFAULT 0,
    fecha_comprada TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (proveedor_id) REFERENCES proveedores(id)
);
CREATE TABLE IF NOT EXISTS lista_compra_detalle (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lista_id INTEGER NOT NULL,
    producto_id INTEGER,
    nombre_producto TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    costo_estimado REAL,
    FOREIGN KEY (lista_id) REFERENCES listas_compra(id),
    FOREIGN KEY (producto_id) REFERENCES productos(id)
);
CREATE TABLE IF NOT EXISTS turnos_caja (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    empleado_usuario TEXT NOT NULL,
    fecha_apertura TEXT NOT NULL,
    monto_apertura REAL NOT NULL,
    fecha_cierre TEXT,
    monto_esperado REAL,
    monto_contado REAL,
    diferencia REAL,
    notas_cierre TEXT
);
CREATE TABLE IF NOT EXISTS auditoria (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    empleado_usuario TEXT,
    accion TEXT NOT NULL,
    entidad TEXT,
    entidad_id INTEGER,
    detalle TEXT
);
CREATE TABLE IF NOT EXISTS registro_controlados (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    venta_id INTEGER,
    producto_id INTEGER,
    nombre_producto TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    folio_receta TEXT,
    paciente_nombre TEXT,
    doctor_nombre TEXT,
    doctor_cedula TEXT,
    empleado_usuario TEXT,
    FOREIGN KEY (venta_id) REFERENCES ventas(id),
    FOREIGN KEY (producto_id) REFERENCES productos(id)
);
CREATE TABLE IF NOT EXISTS movil_operaciones (
    uuid TEXT PRIMARY KEY,
    tipo TEXT NOT NULL,
    resultado TEXT NOT NULL,
    entidad_id INTEGER,
    mensaje TEXT,
    telefono TEXT,
    procesada TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_ventas_fecha ON ventas(fecha);
CREATE INDEX IF NOT EXISTS idx_mascotas_cliente_id ON mascotas(cliente_id);
CREATE INDEX IF NOT EXISTS idx_consultas_mascota_id ON consultas(mascota_id);
CREATE INDEX IF NOT EXISTS idx_aplicaciones_mascota_id ON aplicaciones(mascota_id);
CREATE INDEX IF NOT EXISTS idx_aplicaciones_refuerzo ON aplicaciones(fecha_refuerzo);
CREATE INDEX IF NOT EXISTS idx_citas_fecha ON citas(fecha);
CREATE INDEX IF NOT EXISTS idx_internamientos_estado ON internamientos(estado);
CREATE INDEX IF NOT EXISTS idx_internamiento_notas_id ON internamiento_notas(internamiento_id);
CREATE INDEX IF NOT EXISTS idx_venta_detalle_venta_id ON venta_detalle(venta_id);
CREATE INDEX IF NOT EXISTS idx_venta_detalle_producto_id ON venta_detalle(producto_id);
CREATE INDEX IF NOT EXISTS idx_movimientos_caja_fecha ON movimientos_caja(fecha);
CREATE INDEX IF NOT EXISTS idx_movimientos_inventario_fecha ON movimientos_inventario(fecha);
CREATE INDEX IF NOT EXISTS idx_movimientos_inventario_producto_id ON movimientos_inventario(producto_id);
CREATE INDEX IF NOT EXISTS idx_promociones_producto_id ON promociones(producto_id);
CREATE INDEX IF NOT EXISTS idx_devoluciones_venta_id ON devoluciones(venta_id);
CREATE INDEX IF NOT EXISTS idx_devolucion_detalle_producto_id ON devolucion_detalle(producto_id);
CREATE INDEX IF NOT EXISTS idx_turnos_caja_fecha_apertura ON turnos_caja(fecha_apertura);
CREATE INDEX IF NOT EXISTS idx_registro_controlados_fecha ON registro_controlados(fecha);
CREATE INDEX IF NOT EXISTS idx_registro_controlados_producto_id ON registro_controlados(producto_id);
CREATE INDEX IF NOT EXISTS idx_registro_controlados_paciente ON registro_controlados(paciente_nombre);
CREATE INDEX IF NOT EXISTS idx_auditoria_fecha ON auditoria(fecha);
CREATE INDEX IF NOT EXISTS idx_compras_fecha ON compras(fecha);
CREATE INDEX IF NOT EXISTS idx_compras_proveedor_id ON compras(proveedor_id);
CREATE INDEX IF NOT EXISTS idx_compra_detalle_compra_id ON compra_detalle(compra_id);
CREATE INDEX IF NOT EXISTS idx_compra_detalle_producto_id ON compra_detalle(producto_id);
-- The call lists walk applications and consultations pet by pet: "was this booster given / did the pet
-- come back" is answered from these indexes alone, without reading the tables at random.
CREATE INDEX IF NOT EXISTS idx_aplicaciones_mascota_nombre_fecha ON aplicaciones(mascota_id, nombre, fecha_aplicacion, fecha_refuerzo, tipo);
CREATE INDEX IF NOT EXISTS idx_consultas_mascota_fecha ON consultas(mascota_id, fecha, proxima_revision);
-- The consultations with a check-up day, pet by pet, with the diagnosis the list shows: the call list
-- reads these few entries in pet order instead of fetching each due consultation from the table.
-- The columns the client and pet searches test: every row is tested, and these are a fraction of
-- the tables, which with the rest of a search's reads overflow the page cache. The searches name them;
-- the active flag comes last so that no other statement takes them for a lookup by that flag. Names
-- are in the listings' order (NOCASE, then id), so a search with a row limit stops early. Pet names
-- repeat by the thousand, so the pets' index holds the id right after the name: without it the engine
-- sorted every pet of a name by id before it could stop.
CREATE INDEX IF NOT EXISTS idx_clientes_busqueda ON clientes(nombre COLLATE NOCASE, telefono, correo, activo);
CREATE INDEX IF NOT EXISTS idx_mascotas_busqueda ON mascotas(nombre COLLATE NOCASE, id, especie, raza, microchip,
    cliente_id, activo);
CREATE INDEX IF NOT EXISTS idx_consultas_revision_pendiente ON consultas(mascota_id, proxima_revision, diagnostico)
    WHERE proxima_revision IS NOT NULL AND proxima_revision <> '';
-- A mark per table the phone's kept lists read, given a new random value by every row written to it,
-- so that a list is rebuilt only when one of its tables moved. Random rather than counted: a copy of
-- the file put back, or two copies written apart, must not show the mark of another state.
CREATE TABLE IF NOT EXISTS marcas_de_tabla (tabla TEXT PRIMARY KEY, marca INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS marca_clientes_alta AFTER INSERT ON clientes
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'clientes'; END;
CREATE TRIGGER IF NOT EXISTS marca_clientes_cambio AFTER UPDATE ON clientes
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'clientes'; END;
CREATE TRIGGER IF NOT EXISTS marca_clientes_baja AFTER DELETE ON clientes
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'clientes'; END;
CREATE TRIGGER IF NOT EXISTS marca_mascotas_alta AFTER INSERT ON mascotas
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'mascotas'; END;
CREATE TRIGGER IF NOT EXISTS marca_mascotas_cambio AFTER UPDATE ON mascotas
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'mascotas'; END;
CREATE TRIGGER IF NOT EXISTS marca_mascotas_baja AFTER DELETE ON mascotas
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'mascotas'; END;
CREATE TRIGGER IF NOT EXISTS marca_productos_alta AFTER INSERT ON productos
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'productos'; END;
CREATE TRIGGER IF NOT EXISTS marca_productos_cambio AFTER UPDATE ON productos
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'productos'; END;
CREATE TRIGGER IF NOT EXISTS marca_productos_baja AFTER DELETE ON productos
    BEGIN UPDATE marcas_de_tabla SET marca = random() WHERE tabla = 'productos'; END;
)SQL";

}  // namespace

// Tables and indexes: every statement is IF NOT EXISTS, so a current file is left as it is.
void Database::_crear_esquema() { conn.ejecutar_script(QString::fromUtf8(ESQUEMA)); }

namespace {

// One column that an older table may lack. Both strings are pasted into SQL text, because SQLite
// binds values but not identifiers or types, so they must be literals from this source and not
// data.
struct ColumnaNueva {
    const char* nombre;
    // SQLite refuses to add a NOT NULL column without a non-null default, because rows already
    // stored need a value, so an entry such as INTEGER NOT NULL DEFAULT 0 carries one. A bare type
    // such as TEXT leaves NULL in the older rows.
    const char* definicion;  // type and default, as ALTER TABLE ... ADD COLUMN takes them
};

// Adds the columns that `tabla` lacks, after one look at its column list; returns the columns it has
// afterwards. Added columns carry no foreign key: SQLite cannot add one with a non-null default, and
// older files never had them.
QSet<QString> agregar_faltantes(Conexion& conn, const char* tabla, std::initializer_list<ColumnaNueva> columnas) {
    QSet<QString> presentes;
    for (const Fila& f : conn.consultar(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(tabla))))
        presentes.insert(f.texto(QStringLiteral("name")));
    // Columns are added in the order listed, each appended at the end of the table. An upgraded
    // file may thus hold its columns in another order than a new one, so rows should be read by
    // column name, not by position.
    for (const ColumnaNueva& c : columnas) {
        const QString nombre = QLatin1String(c.nombre);
        // This test is what makes the step repeatable: ADD COLUMN has no IF NOT EXISTS form, and
        // adding an existing column is an error. The set compares case-sensitively while SQLite
        // does not, so spell a name here exactly as the CREATE TABLE does.
        if (presentes.contains(nombre)) continue;
        // For ventas and tipo_venta the text becomes ALTER TABLE ventas ADD COLUMN tipo_venta
        // TEXT. SQLite does this by changing the stored schema without rewriting the rows; older
        // rows simply read back the default.
        conn.ejecutar_script(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                 .arg(QLatin1String(tabla), nombre, QLatin1String(c.definicion)));
        // Recorded at once, so a name listed twice is added once and the returned set includes the
        // columns just added.
        presentes.insert(nombre);
    }
    // The second promotions step uses this set to ask about dia_semana, a column it does not add
    // itself; the other callers ignore the result.
    return presentes;
}

}  // namespace

// Brings older files to the current shape, one look at a table's columns per step. It only adds;
// the file itself tells what it lacks, so no version is stored and every step is safe to repeat.
void Database::_migrar_esquema() {
    agregar_faltantes(conn, "promociones", {{"precio_especial", "REAL"}});
    // empleado_usuario is not among the columns the script gives ventas, so even a brand-new file
    // gets it here: this migration is needed on new files as well as old ones. Sales stored before
    // a column was added have NULL in it. mascota_id must be in place before its index is created
    // a few steps down.
    agregar_faltantes(conn, "ventas",
                      {{"empleado_usuario", "TEXT"}, {"mascota_id", "INTEGER"}, {"mascota_nombre", "TEXT"}});
    // Older sale lines get NULL in the columns added here. In the script servicio_id refers to
    // servicios, but on an upgraded file it is a plain integer, so there SQLite does not check
    // that the service exists.
    agregar_faltantes(conn, "venta_detalle", {{"servicio_id", "INTEGER"}, {"empleado_atendio", "TEXT"}});
    // Zero defaults let services saved earlier take part in arithmetic without a NULL check. The
    // category has no default and stays NULL. The defaults repeat those in the CREATE TABLE, and
    // the two should be changed together, or new and upgraded files would treat omitted values
    // differently.
    agregar_faltantes(conn, "servicios",
                      {{"categoria", "TEXT"},
                       {"duracion_minutos", "INTEGER NOT NULL DEFAULT 0"},
                       {"comision_porcentaje", "REAL NOT NULL DEFAULT 0"},
                       {"costo_estimado", "REAL NOT NULL DEFAULT 0"}});
    // Runs only once servicio_id and mascota_id are sure to exist: CREATE INDEX on a missing
    // column is an error and would stop the migration. For the same reason these two cannot go in
    // the script, which has to work on an old file before its columns are added. New files get
    // them here too.
    conn.ejecutar_script(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_venta_detalle_servicio_id ON venta_detalle(servicio_id);"
        "CREATE INDEX IF NOT EXISTS idx_ventas_mascota_id ON ventas(mascota_id);"));
    // Products from an older file come out with both stock flags switched on, whereas
    // es_controlado and es_ejemplo default to 0, so upgrading turns none of them into controlled
    // or sample stock. proveedor_id starts as NULL; nothing here derives it from the proveedor
    // text. alerta_stock and proveedor_id are named by indexes created later, so this step must
    // stay ahead of them.
    agregar_faltantes(conn, "productos",
                      {{"controla_stock", "INTEGER NOT NULL DEFAULT 1"},
                       {"alerta_stock", "INTEGER NOT NULL DEFAULT 1"},
                       {"tipo_producto", "TEXT"},
                       {"es_controlado", "INTEGER NOT NULL DEFAULT 0"},
                       {"proveedor_id", "INTEGER"},
                       {"es_ejemplo", "INTEGER NOT NULL DEFAULT 0"},
                       {"clave_prod_serv", "TEXT"},
                       {"clave_unidad", "TEXT"}});
    // On an older file proveedor_id exists only from the call above onwards. SQLite does not
    // create an index for a foreign key column by itself, so new files need this statement as
    // well.
    conn.ejecutar_script(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_productos_proveedor_id ON productos(proveedor_id);"));
    // The default of 0 marks the rows already in an older file as real data. A default of 1 would
    // make the user's own suppliers look like sample rows, which the removal of the sample
    // catalogue works on.
    agregar_faltantes(conn, "proveedores", {{"es_ejemplo", "INTEGER NOT NULL DEFAULT 0"}});
    agregar_faltantes(conn, "doctores", {{"es_ejemplo", "INTEGER NOT NULL DEFAULT 0"}});
    agregar_faltantes(conn, "servicios", {{"es_ejemplo", "INTEGER NOT NULL DEFAULT 0"}});
    // NULL means the employee has no permissions of their own: get_permisos_empleado then returns
    // the shared cashier settings over the built-in defaults.
    agregar_faltantes(conn, "empleados", {{"permisos_json", "TEXT"}});
    // Earlier clients get a discount of 0, no card and no sample mark, the same values a new row
    // has when its insert leaves these columns out. The card number and the four tax columns stay
    // NULL until filled in, so a reader has to allow for NULL as well as for an empty text.
    agregar_faltantes(conn, "clientes",
                      {{"descuento", "INTEGER NOT NULL DEFAULT 0"},
                       {"tiene_tarjeta", "INTEGER NOT NULL DEFAULT 0"},
                       {"numero_tarjeta", "TEXT"},
                       {"es_ejemplo", "INTEGER NOT NULL DEFAULT 0"},
                       {"rfc", "TEXT"},
                       {"uso_cfdi", "TEXT"},
                       {"regimen_fiscal", "TEXT"},
                       {"codigo_postal_fiscal", "TEXT"}});
    const QSet<QString> promociones = agregar_faltantes(conn, "promociones",
                                                        {{"alcance", "TEXT NOT NULL DEFAULT 'TODOS'"},
                                                         {"alcance_categoria", "TEXT"},
                                                         {"fecha_fin", "TEXT"},
                                                         {"fecha_inicio", "TEXT"},
                                                         {"dias_semana", "TEXT"}});
    // A one-weekday promotion keeps running on its day under the list rule. Guarded by the column list
    // just read, so a file that never had the legacy column still opens.
    // Only when a row needs it: even an UPDATE that changes nothing takes the write lock, and a
    // read-only file could then not be opened at all.
    if (promociones.contains(QStringLiteral("dia_semana")) &&
        conn.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM promociones WHERE dia_semana IS NOT NULL AND "
                                    "dias_semana IS NULL)"))
            .toBool())
        conn.ejecutar(QStringLiteral("UPDATE promociones SET dias_semana = CAST(dia_semana AS TEXT) "
                                     "WHERE dia_semana IS NOT NULL AND dias_semana IS NULL"));
    // A second visit to ventas. Sales from before discounts read as 0 percent and 0 off, so sums
    // over descuento_monto need no special case, while the kind of sale, the doctor and the client
    // stay NULL. cliente_id has to exist before the index that follows.
    agregar_faltantes(conn, "ventas",
                      {{"descuento_porcentaje", "INTEGER NOT NULL DEFAULT 0"},
                       {"descuento_monto", "REAL NOT NULL DEFAULT 0"},
                       {"tipo_venta", "TEXT"},
                       {"doctor_nombre", "TEXT"},
                       {"doctor_cedula", "TEXT"},
                       {"cliente_id", "INTEGER"}});
    // Kept out of the script like the other late indexes: an old ventas table may have no
    // cliente_id until the call above. It lets the sales of one client be found without reading
    // the whole table.
    conn.ejecutar_script(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ventas_cliente_id ON ventas(cliente_id);"));
    // Our own indexes for the two alert lists, which the top bar recomputes every 30 seconds: without
    // them each list scans the whole catalogue. Last, because older files gain alerta_stock above.
    conn.ejecutar_script(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_productos_alerta_stock ON productos(stock, stock_minimo) "
        "WHERE activo = 1 AND alerta_stock = 1;"
        "CREATE INDEX IF NOT EXISTS idx_productos_fecha_vencimiento ON productos(fecha_vencimiento) "
        "WHERE activo = 1;"
        // The columns a product search tests, so the search reads a third of what the table holds (the
        // whole catalogue overflows the page cache); it has proveedor_id, which older files gain above.
        // The active flag comes last so that the alert lists above keep their own indexes.
        "CREATE INDEX IF NOT EXISTS idx_productos_busqueda ON productos(nombre COLLATE NOCASE, codigo, categoria, "
        "proveedor_id, activo);"
        // The products low on stock only: counting them after each sale then reads those, not every
        // product with an alert.
        "CREATE INDEX IF NOT EXISTS idx_productos_stock_bajo ON productos(id) "
        "WHERE activo = 1 AND alerta_stock = 1 AND stock <= stock_minimo;"));
    // Files of earlier versions kept these three in binary order, or the pets' one without its id; they
    // are rebuilt, under the same names, only when still so (a current file is not touched).
    for (const auto& [nombre, tabla, columnas] :
         {std::tuple{"idx_clientes_busqueda", "clientes", "nombre COLLATE NOCASE, telefono, correo, activo"},
          std::tuple{"idx_mascotas_busqueda", "mascotas",
                     "nombre COLLATE NOCASE, id, especie, raza, microchip, cliente_id, activo"},
          std::tuple{"idx_productos_busqueda", "productos",
                     "nombre COLLATE NOCASE, codigo, categoria, proveedor_id, activo"}}) {
        // sqlite_master keeps the CREATE INDEX text as it was written, which shows the columns and
        // their collation in one read. The IF NOT EXISTS statements that ran before compare only
        // the name, so an index with the right name and an old definition gets past them; this
        // loop is what replaces it.
        const QString sql = conn.escalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"),
                                         {QString::fromLatin1(nombre)})
                                .toString();
        // simplified() turns line breaks and runs of spaces into single spaces, which the pets'
        // index needs, as the script writes its columns over two lines. The brackets make the
        // whole list count: an old (nombre, telefono, correo, activo) does not contain (nombre
        // COLLATE NOCASE, telefono, correo, activo), so it is rebuilt. Spacing and case must agree
        // with the statements that create these indexes, or a new file's index would be dropped
        // and built again at its first opening.
        if (sql.simplified().contains(QStringLiteral("(%1)").arg(QLatin1String(columnas)))) continue;
        // The drop comes first because a name can be held by one index only; arg() fills both
        // places where %1 stands. The new definition is stored in the form the test above looks
        // for, so the rebuild, which has to read the whole table, is not repeated. To change one
        // of these indexes, change its list here too, since this list decides what the file ends
        // up with.
        conn.ejecutar_script(QStringLiteral("DROP INDEX IF EXISTS %1; CREATE INDEX %1 ON %2(%3);")
                                 .arg(QLatin1String(nombre), QLatin1String(tabla), QLatin1String(columnas)));
    }
    // A file from before the marks (or a new one) gains one per table; a current file is not written.
    if (conn.escalar(QStringLiteral("SELECT count(*) FROM marcas_de_tabla")).toInt() < 3)
        conn.ejecutar(QStringLiteral("INSERT OR IGNORE INTO marcas_de_tabla (tabla, marca) SELECT column1, random() "
                                     "FROM (VALUES ('clientes'), ('mascotas'), ('productos'))"));
    // The marks just inserted matter to the triggers, which only UPDATE: without a row for its
    // table, a change would leave no trace. OR IGNORE keeps the marks already there, so with two
    // rows present only the third gets a new value. The commit comes after the last write and
    // makes what ejecutar wrote lasting. Each step looks at the file afresh, so a run cut short is
    // completed by the next one.
    conn.commit();
}
