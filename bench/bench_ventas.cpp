// Sales benchmarks on the five-year file:
//  - registrar_venta of a five-line cart (one controlled line) against the same INSERT and UPDATE
//    statements on a bare sqlite3 connection in one transaction, target ratio at most 1.3;
//  - calcular_subtotal_linea over a 30-line cart with ten running promotions, target under 5 ms;
//  - historial_ventas of one month, target under 20 ms;
//  - with --muertes=N, N kills of a process recording sales (the crash check of the store tests).
#include "../tests/comun/choque_ventas.h"
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Working copy that the benchmarks open by its path. main() creates it before preparar() and
// resets it once the results are printed. Its destructor deletes the file, so no benchmark may run
// outside that span.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
QList<qint64> productos;  // four counted products, then one controlled
Carrito carrito_venta;
Carrito carrito_30;

// Changes the copy and fills both carts, so it has to run once, after copia exists and before the
// first benchmark. The clock is set to noon of the file's last day, which puts the new sales right
// after the generated ones, whatever day the program is run.
void preparar() {
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    Database db(copia->ruta());
    for (const Fila& f : conexion_de(db).consultar(QStringLiteral(
             "SELECT id FROM productos WHERE activo = 1 AND es_controlado = 0 ORDER BY id LIMIT 34")))
        productos << f.entero(QStringLiteral("id"));
    auto controlado = conexion_de(db).escalar(QStringLiteral("SELECT id FROM productos WHERE es_controlado = 1 ORDER BY id LIMIT 1"));
    // When the file has no controlled product, the last ordinary one is marked and taken out of
    // the list, so it cannot appear there twice. From 34 rows that leaves 33 ordinary products
    // plus this one, still enough for the 30-line cart.
    if (controlado.isNull()) {
        conexion_de(db).ejecutar(QStringLiteral("UPDATE productos SET es_controlado = 1 WHERE id = ?"), {productos.last()});
        controlado = productos.takeLast();
    }
    // Position 4 matters: carrito_venta takes positions 0 to 4, and BM_VentaSqliteDirecta writes
    // the controlled-drug row when i == 4. The insertion moves later products up by one, so the
    // promotions on positions 5 to 8 fall on ordinary products.
    productos.insert(4, controlado.toLongLong());
    // Enough stock for every iteration, and counted, so each line really lowers it.
    for (qint64 id : productos)
        conexion_de(db).ejecutar(QStringLiteral("UPDATE productos SET stock = 1000000000, controla_stock = 1 WHERE id = ?"), {id});
    // Ten running promotions: three of cart products, seven scoped ones.
    conexion_de(db).ejecutar(QStringLiteral("UPDATE promociones SET activo = 0"));
    // A missing product or category is stored as NULL through an empty QVariant, not as 0 or an
    // empty text.
    auto promo = [&](const char* tipo, std::optional<qint64> producto, double porcentaje, const char* alcance,
                     const char* categoria) {
        conexion_de(db).ejecutar(QStringLiteral("INSERT INTO promociones (tipo, producto_id, porcentaje, alcance, "
                                        "alcance_categoria, activo) VALUES (?, ?, ?, ?, ?, 1)"),
                         {QString::fromLatin1(tipo), producto ? QVariant(*producto) : QVariant(), porcentaje,
                          QString::fromLatin1(alcance), categoria ? QVariant(QString::fromLatin1(categoria)) : QVariant()});
    };
    // Positions 5 to 8 belong to carrito_30 but not to carrito_venta, so the promotions tied to a
    // product weigh on the pricing benchmark and not on the five-line sale.
    promo("2X1", productos.at(5), 0, "TODOS", nullptr);
    promo("PORCENTAJE_PRODUCTO", productos.at(6), 15, "TODOS", nullptr);
    promo("3X2", productos.at(7), 0, "TODOS", nullptr);
    promo("PORCENTAJE_DIA", std::nullopt, 10, "TODOS", nullptr);
    promo("PORCENTAJE_DIA", std::nullopt, 20, "CONTROLADOS", nullptr);
    promo("PORCENTAJE_DIA", std::nullopt, 15, "NO_CONTROLADOS", nullptr);
    promo("PORCENTAJE_DIA", std::nullopt, 25, "CATEGORIA", "Alimento");
    promo("2X1", std::nullopt, 0, "CATEGORIA", "Higiene");
    promo("3X2", std::nullopt, 0, "CATEGORIA", "Accesorios");
    promo("PORCENTAJE_DIA", productos.at(8), 30, "PRODUCTO", nullptr);
    // The benchmarks open connections of their own, which see these rows only once they are
    // committed.
    conexion_de(db).commit();

    // Builds line i from the product at position i. The id was read from the same table, so the
    // row exists and the result is dereferenced without a check. Prices are read here once and
    // then stay fixed in the carts.
    auto linea = [&](int i) {
        const Fila p = *conexion_de(db).consultar_uno(
            QStringLiteral("SELECT id, nombre, precio_venta, precio_costo, categoria FROM productos WHERE id = ?"),
            {productos.at(i)});
        Renglon r;
        r.producto_id = p.entero(QStringLiteral("id"));
        r.nombre = p.texto(QStringLiteral("nombre"));
        // Quantities cycle through 1, 2 and 3: the five-line cart sells 1+2+3+1+2 = 9 units and
        // the 30-line cart 60.
        r.cantidad = 1 + i % 3;
        r.precio_unitario = p.real(QStringLiteral("precio_venta"));
        r.costo_unitario = p.real(QStringLiteral("precio_costo"));
        r.categoria = p.texto_opt(QStringLiteral("categoria"));
        return r;
    };
    for (int i = 0; i < 5; ++i) carrito_venta << linea(i);
    for (int i = 0; i < 30; ++i) carrito_30 << linea(i);
}

// The store is opened before the loop, so opening it is not timed. The prescription data goes with
// the controlled fifth line, and the same texts are bound by hand in BM_VentaSqliteDirecta; change
// them in both places.
void BM_RegistrarVenta(benchmark::State& state) {
    Database db(copia->ruta());
    for (auto _ : state)
        db.registrar_venta(carrito_venta, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 100000.0,
                           {.empleado_usuario = QStringLiteral("cajero1"), .tipo_venta = QStringLiteral("CON_RECETA"),
                            .doctor_nombre = QStringLiteral("Laura Gómez Díaz"), .doctor_cedula = QStringLiteral("1234567"),
                            .folio_receta = QStringLiteral("RX-1"), .paciente_nombre = QStringLiteral("Firulais")});
}
// Minimum time and repetitions match those of BM_VentaSqliteDirecta, because main() divides one
// result by the other.
BENCHMARK(BM_RegistrarVenta)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(12);

// Owns one prepared statement, compiled once and run many times, so the loop measures execution
// and not SQL parsing.
struct Sentencia {
    sqlite3_stmt* st = nullptr;
    Sentencia(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr); }
    ~Sentencia() { sqlite3_finalize(st); }
    // For statements that return no rows, hence SQLITE_DONE as the expected result. An error is
    // printed and the run goes on. The reset makes the statement runnable again but keeps its
    // bindings, so each run must rebind whatever changes.
    void correr() {
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
        sqlite3_reset(st);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the callers pass temporaries from
    // toUtf8() that are gone before the statement runs.
    void texto(int i, const QByteArray& t) { sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT); }
};

// The same writes as registrar_venta, with nothing read and nothing priced.
void BM_VentaSqliteDirecta(benchmark::State& state) {
    sqlite3* db = nullptr;
    // Opened without the create flag, so a wrong path is an error and does not leave a new empty
    // database behind.
    sqlite3_open_v2(copia->ruta().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;", nullptr, nullptr, nullptr);
    {
        // The statements live in an inner block so that they are finalized before the connection
        // is closed.
        Sentencia begin(db, "BEGIN"), commit(db, "COMMIT");
        Sentencia venta(db, "INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id, recibido, "
                            "cambio, empleado_usuario, descuento_porcentaje, descuento_monto, tipo_venta, doctor_nombre, "
                            "doctor_cedula, mascota_id, mascota_nombre) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Sentencia detalle(db, "INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                              "precio_unitario, costo_unitario, subtotal, servicio_id, empleado_atendio) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Sentencia stock(db, "UPDATE productos SET stock = MAX(stock - ?, 0) WHERE id = ? AND controla_stock = 1");
        Sentencia libro(db, "INSERT INTO registro_controlados (fecha, venta_id, producto_id, nombre_producto, cantidad, "
                            "folio_receta, paciente_nombre, doctor_nombre, doctor_cedula, empleado_usuario) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // One iteration is one transaction of 14 executions: BEGIN, the sale, five lines, five
        // stock updates, one controlled-drug row and COMMIT.
        for (auto _ : state) {
            const QByteArray fecha = reloj::ahora_texto().toUtf8();
            begin.correr();
            venta.texto(1, fecha);
            // The amounts are fixed and need not match the cart; they only agree among themselves,
            // 100000 received less 500 leaving 99500 in change.
            sqlite3_bind_double(venta.st, 2, 500);
            sqlite3_bind_double(venta.st, 3, 300);
            venta.texto(4, "Efectivo");
            venta.texto(5, "Cliente Mostrador");
            sqlite3_bind_null(venta.st, 6);
            sqlite3_bind_double(venta.st, 7, 100000);
            sqlite3_bind_double(venta.st, 8, 99500);
            venta.texto(9, "cajero1");
            sqlite3_bind_double(venta.st, 10, 0);
            sqlite3_bind_double(venta.st, 11, 0);
            venta.texto(12, "CON_RECETA");
            venta.texto(13, "Laura Gómez Díaz");
            venta.texto(14, "1234567");
            sqlite3_bind_null(venta.st, 15);
            sqlite3_bind_null(venta.st, 16);
            venta.correr();
            // Read before the lines are inserted, because each later insert on this connection
            // replaces the last row id.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int i = 0; i < carrito_venta.size(); ++i) {
                const Renglon& r = carrito_venta.at(i);
                sqlite3_bind_int64(detalle.st, 1, id);
                sqlite3_bind_int64(detalle.st, 2, *r.producto_id);
                detalle.texto(3, r.nombre.toUtf8());
                sqlite3_bind_int64(detalle.st, 4, r.cantidad);
                sqlite3_bind_double(detalle.st, 5, r.precio_unitario);
                sqlite3_bind_double(detalle.st, 6, r.costo_unitario);
                // Plain quantity times price: promotions are left out, since this side measures
                // writing alone.
                sqlite3_bind_double(detalle.st, 7, r.cantidad * r.precio_unitario);
                sqlite3_bind_null(detalle.st, 8);
                sqlite3_bind_null(detalle.st, 9);
                detalle.correr();
                sqlite3_bind_int64(stock.st, 1, r.cantidad);
                sqlite3_bind_int64(stock.st, 2, *r.producto_id);
                stock.correr();
                // The fifth line is the controlled product placed there by preparar(), so each
                // sale adds one row to the book.
                if (i == 4) {
                    libro.texto(1, fecha);
                    sqlite3_bind_int64(libro.st, 2, id);
                    sqlite3_bind_int64(libro.st, 3, *r.producto_id);
                    libro.texto(4, r.nombre.toUtf8());
                    sqlite3_bind_int64(libro.st, 5, r.cantidad);
                    libro.texto(6, "RX-1");
                    libro.texto(7, "Firulais");
                    libro.texto(8, "Laura Gómez Díaz");
                    libro.texto(9, "1234567");
                    libro.texto(10, "cajero1");
                    libro.correr();
                }
            }
            // The commit is inside the timed loop because its disk work is part of what a sale
            // costs.
            commit.correr();
        }
    }
    sqlite3_close_v2(db);
}
BENCHMARK(BM_VentaSqliteDirecta)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(12);

void BM_PreciosCarrito30(benchmark::State& state) {
    Database db(copia->ruta());
    for (auto _ : state) {
        double suma = 0;
        for (const Renglon& r : carrito_30)
            suma += db.calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario, 10, false).subtotal;
        // Keeps the sum in use, so the compiler cannot drop the additions as dead work.
        benchmark::DoNotOptimize(suma);
    }
}
BENCHMARK(BM_PreciosCarrito30)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_HistorialMes(benchmark::State& state) {
    Database db(copia->ruta());
    // The month before the last: the write benchmarks add their sales to today.
    const QDate fin = cinco_anios::ultimo_dia().addMonths(-1);
    // For a last day of 2024-06-15, fin is 2024-05-15 and the range starts on 2024-04-16.
    // addMonths() falls back to the month's last day when the day number does not exist.
    const QString desde = reloj::texto_de(fin.addMonths(-1).addDays(1));
    const QString hasta = reloj::texto_de(fin);
    qint64 filas = 0;
    for (auto _ : state) filas = db.historial_ventas(desde, hasta).size();
    // Reports how many rows the query returned, so a time can be read against the amount of data
    // behind it.
    state.counters["ventas"] = static_cast<double>(filas);
}
BENCHMARK(BM_HistorialMes)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int muertes = 0;
    std::vector<char*> argumentos;
    for (int i = 0; i < argc; ++i) {
        // The option is this program's own and is kept out of the list handed to the benchmark
        // library. Text that is not a number gives 0, which skips the crash check.
        if (std::strncmp(argv[i], "--muertes=", 10) == 0)
            muertes = std::atoi(argv[i] + 10);
        else
            argumentos.push_back(argv[i]);
    }
    // The two writes are timed interleaved, so a change in the disk's load falls on both alike.
    std::string intercalar = "--benchmark_enable_random_interleaving=true";
    bool dado = false;
    // A prefix test, so an explicit "=false" on the command line also counts as given and wins
    // over the default.
    for (char* a : argumentos)
        if (std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0) dado = true;
    // Goes right after the program name, which must stay first. The list holds bare pointers, so
    // intercalar has to outlive Initialize().
    if (!dado) argumentos.insert(argumentos.begin() + 1, intercalar.data());
    int n = static_cast<int>(argumentos.size());
    benchmark::Initialize(&n, argumentos.data());

    // Runs on a database in a temporary folder, before the working copy is made. A failed check
    // ends the program with 1 and no benchmark is run.
    if (muertes > 0) {
        QTemporaryDir carpeta;
        const choque::Resultado r =
            choque::matar_y_revisar(carpeta.filePath(QStringLiteral("choque.db")), muertes, 60, 20240515);
        std::printf("muertes: %d, con ventas nuevas: %d, ventas: %lld, %s\n", r.muertes, r.muertes_con_ventas,
                    static_cast<long long>(r.ventas), r.falla.isEmpty() ? "todas enteras" : qPrintable(r.falla));
        if (!r.falla.isEmpty()) return 1;
    }

    // This order is required: preparar() and the benchmarks all read copia.
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_ventas"));
    preparar();
    Recolector recolector;
    benchmark::RunSpecifiedBenchmarks(&recolector);
    // The times are printed as they come, so the labels below rely on the units set at
    // registration: microseconds for the two writes, milliseconds for the other two.
    const double venta = recolector.tiempo("BM_RegistrarVenta");
    const double directa = recolector.tiempo("BM_VentaSqliteDirecta");
    const double precios = recolector.tiempo("BM_PreciosCarrito30");
    const double mes = recolector.tiempo("BM_HistorialMes");
    // The test for zero avoids dividing by a missing time. With 260 us against 200 us the ratio is
    // 1.3, just within the target.
    if (venta > 0 && directa > 0)
        std::printf("razon_registrar_venta: %.3f (registrar_venta %.1f us / sqlite directa %.1f us; objetivo <= 1.3)\n",
                    venta / directa, venta, directa);
    // Processor time leaves out the waits for the disk, so this second ratio shows the store's own
    // overhead more directly.
    const double venta_cpu = recolector.cpu("BM_RegistrarVenta");
    const double directa_cpu = recolector.cpu("BM_VentaSqliteDirecta");
    if (venta_cpu > 0 && directa_cpu > 0)
        std::printf("razon_registrar_venta_cpu: %.3f (registrar_venta %.1f us / sqlite directa %.1f us)\n",
                    venta_cpu / directa_cpu, venta_cpu, directa_cpu);
    if (precios > 0) std::printf("precios_carrito_30: %.3f ms (objetivo < 5 ms)\n", precios);
    if (mes > 0) std::printf("historial_ventas_mes: %.3f ms (objetivo < 20 ms)\n", mes);
    // Deletes the copy now, while main() is still running, and not during the destruction of
    // globals.
    copia.reset();
    benchmark::Shutdown();
    return 0;
}
