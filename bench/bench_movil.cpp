// Phone-link benchmarks on the five-year file:
//  - the snapshot, target < 200 ms (what the server builds, and generar_foto's JSON); sealing it into
//    an envelope, < 60 ms;
//  - the "sin_cambios" answer while nothing in the file moved (the fingerprint the connection keeps),
//    < 220 ms; and, as a reference, after another connection committed a row the snapshot does not
//    carry (a whole build for the fingerprint);
//  - one new client applied from an inbox, < 10 ms;
//  - an inbox of 1,000 operations of every kind, < 5 s, and the same inbox delivered again, < 1 s;
//  - a sale at the counter while an inbox of 6,000 operations is applied: waits < 250 ms, never refused.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "services/movil.h"
#include "services/servidor_movil.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// The benchmarks below share this one copy: main creates it before running them and destroys it
// before returning. Each opens its own Database on its path, so rows written by one benchmark are
// still there for those that run after it.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
QString ruta_logo;
// Goes up across all benchmarks and repetitions and is never reset. The library can call a
// benchmark function several times, and a local counter would start again and build operation
// uuids already delivered, which would then be answered as repeated.
int serie = 0;

// Puts the program's clock at noon on the last day of the file's data, so what is measured does
// not depend on the day the benchmark is run.
void fijar_hoy() { reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0))); }

void BM_GenerarFoto(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    size_t bytes = 0;
    for (auto _ : state) {
        const json foto = movil::generar_foto(db, std::nullopt, ruta_logo);
        benchmark::DoNotOptimize(foto.size());
        // The canonical text is written only to learn its size, so that work stays out of the
        // measured time.
        state.PauseTiming();
        bytes = servidor_movil::_canonico(foto).size();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}
// The library raises the iteration count until the loop takes about two seconds, so the setup
// above the loop may run more than once. Only the aggregates of the three repetitions are
// reported.
BENCHMARK(BM_GenerarFoto)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// What the server builds for a snapshot request: the reply's canonical text with its fingerprint.
void BM_FotoDelServidor(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    size_t bytes = 0;
    // The empty request carries no "huella", so there is nothing to compare with and the reply is
    // the whole snapshot. BM_SinCambios sends one and gets the short answer.
    for (auto _ : state) bytes = movil::responder_pedido_canonico(db, json::object(), std::nullopt, ruta_logo).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FotoDelServidor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// References in the same process: the listings the snapshot used to read, against its own narrow
// ones; and the fingerprint by walking the JSON tree, as it used to be taken.
void BM_LecturasGenericas(benchmark::State& state) {
    Database db(copia->ruta());
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.listar_clientes().size());
        benchmark::DoNotOptimize(db.listar_mascotas().size());
        benchmark::DoNotOptimize(db.buscar_productos().size());
    }
}
BENCHMARK(BM_LecturasGenericas)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_LecturasDelTelefono(benchmark::State& state) {
    Database db(copia->ruta());
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.clientes_para_movil().size());
        benchmark::DoNotOptimize(db.mascotas_para_movil().size());
        benchmark::DoNotOptimize(db.productos_para_movil().size());
    }
}
BENCHMARK(BM_LecturasDelTelefono)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_HuellaRecorriendoElArbol(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    // Built once before the loop, so only the walk over the finished tree is timed.
    const json foto = movil::generar_foto(db, std::nullopt, ruta_logo);
    for (auto _ : state) benchmark::DoNotOptimize(movil::huella(foto).size());
}
BENCHMARK(BM_HuellaRecorriendoElArbol)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// Sealing the text the server built (its path), and sealing from the JSON tree (the API's, canonical
// text written on the way).
void BM_SellarFoto(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    const std::string foto = movil::responder_pedido_canonico(db, json::object(), std::nullopt, ruta_logo);
    // The session key is derived once, outside the loop: the figure covers sealing alone.
    const QString llave = servidor_movil::llave_de_sesion(servidor_movil::clave_nueva());
    for (auto _ : state) {
        const json sobre = servidor_movil::envolver_canonico(servidor_movil::TIPO_FOTO, foto, llave);
        benchmark::DoNotOptimize(sobre.size());
    }
}
BENCHMARK(BM_SellarFoto)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_SellarFotoDesdeJson(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    // Here the input is the tree itself, so writing its text falls inside the timed call, unlike
    // in BM_SellarFoto, where the text is ready beforehand.
    const json foto = movil::generar_foto(db, std::nullopt, ruta_logo);
    const QString llave = servidor_movil::llave_de_sesion(servidor_movil::clave_nueva());
    for (auto _ : state) {
        const json sobre = servidor_movil::envolver_con_llave(servidor_movil::TIPO_FOTO, foto, llave);
        benchmark::DoNotOptimize(sobre.size());
    }
}
BENCHMARK(BM_SellarFotoDesdeJson)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// The "sin_cambios" answer as the server gives it, and through the JSON API.
void BM_SinCambios(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    // Takes the fingerprint out of a snapshot built on this same connection and sends it back, as
    // a phone that is up to date would. That build is setup and is not timed.
    const json pedido = {{"huella", movil::generar_foto(db, std::nullopt, ruta_logo)["huella"]}};
    bool sin_cambios = false;
    for (auto _ : state) {
        const std::string r = movil::responder_pedido_canonico(db, pedido, std::nullopt, ruta_logo);
        // The reply is text, and parsing it would add to the measured time, so its length tells
        // the two answers apart: the short one stays under 200 bytes, while a snapshot of the
        // five-year file is far longer.
        sin_cambios = r.size() < 200;
    }
    state.counters["sin_cambios"] = sin_cambios ? 1 : 0;
}
BENCHMARK(BM_SinCambios)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_SinCambiosJson(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    const json pedido = {{"huella", movil::generar_foto(db, std::nullopt, ruta_logo)["huella"]}};
    bool sin_cambios = false;
    for (auto _ : state) {
        const json r = movil::responder_pedido(db, pedido, std::nullopt, ruta_logo);
        // A whole snapshot has no such key, so the default of false marks it as the long answer.
        sin_cambios = r.value("sin_cambios", false);
    }
    state.counters["sin_cambios"] = sin_cambios ? 1 : 0;
}
BENCHMARK(BM_SinCambiosJson)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_SinCambiosTrasOtraEscritura(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    // The write has to come from a second connection: the case measured is a file that changed
    // without db having written to it.
    Database otra(copia->ruta());
    const json pedido = {{"huella", movil::generar_foto(db, std::nullopt, ruta_logo)["huella"]}};
    bool sin_cambios = true;
    for (auto _ : state) {
        state.PauseTiming();
        // The growing number makes each write store a different value, and the pause leaves only
        // the answer in the measured time.
        otra.set_config(QStringLiteral("bench_movil_marca"), QString::number(++serie));
        state.ResumeTiming();
        const std::string r = movil::responder_pedido_canonico(db, pedido, std::nullopt, ruta_logo);
        // Accumulated over the iterations, unlike in BM_SinCambios, which keeps the last result: a
        // single long reply is enough to leave the counter at 0.
        sin_cambios = sin_cambios && r.size() < 200;
    }
    state.counters["sin_cambios"] = sin_cambios ? 1 : 0;
}
BENCHMARK(BM_SinCambiosTrasOtraEscritura)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// The first snapshot after another connection changed one product's stock, as a sale does: the
// products are read again, the clients and pets are kept.
void BM_FotoTrasUnaVentaDeOtra(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    Database otra(copia->ruta());
    const qint64 producto =
        conexion_de(otra).escalar(QStringLiteral("SELECT MIN(id) FROM productos WHERE activo = 1")).toLongLong();
    // An untimed first request makes db read everything once. Without it the first timed iteration
    // would also pay for the clients and pets, and would not be comparable with the rest.
    movil::responder_pedido_canonico(db, json::object(), std::nullopt, ruta_logo);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The stock stays between 1 and 50 and differs from one iteration to the next, so every
        // update really changes the row: serie 50 gives 1, serie 51 gives 2.
        conexion_de(otra).ejecutar(QStringLiteral("UPDATE productos SET stock = ? WHERE id = ?"), {++serie % 50 + 1, producto});
        // Until this commit the other connection's change is not visible to db, so it has to come
        // before the timed request.
        conexion_de(otra).commit();
        state.ResumeTiming();
        bytes = movil::responder_pedido_canonico(db, json::object(), std::nullopt, ruta_logo).size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FotoTrasUnaVentaDeOtra)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// Builds one "cliente_nuevo" operation as it travels in an inbox. The telephone is "77" followed
// by n padded to eight digits, ten in all: n = 42 gives 7700000042. The modulo keeps that length
// for larger n.
json cliente_nuevo(const QString& uuid, int n) {
    return {{"uuid", uuid.toStdString()},
            {"tipo", "cliente_nuevo"},
            {"datos", {{"nombre", QStringLiteral("Cliente del teléfono %1").arg(n).toStdString()},
                       {"telefono", QStringLiteral("77%1").arg(n % 100000000, 8, 10, QLatin1Char('0')).toStdString()}}}};
}

void BM_UnClienteNuevo(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    for (auto _ : state) {
        // A new uuid each time; with the same one, the second delivery would measure the
        // recognition of a repeated operation and not the creation of a client.
        ++serie;
        const json bandeja = {{"telefono", "Banco"},
                              {"usuario", "cajero2"},
                              {"operaciones", json::array({cliente_nuevo(QStringLiteral("bench-cli-%1").arg(serie), serie)})}};
        const json acuse = movil::aplicar_bandeja(db, bandeja);
        benchmark::DoNotOptimize(acuse.size());
    }
}
BENCHMARK(BM_UnClienteNuevo)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// 1,000 operations of a busy week: clients with their pets and bookings, corrections, moves, sales,
// products and stock entries.
json mil_operaciones(Database& db, int lote) {
    // Up to 100 clients and 100 products are reused in turn through a modulo on the list size, so
    // neither list may be empty.
    const Filas clientes = conexion_de(db).consultar(QStringLiteral("SELECT id, nombre FROM clientes WHERE activo = 1 LIMIT 100"));
    const Filas productos = conexion_de(db).consultar(
        QStringLiteral("SELECT id, nombre, precio_venta FROM productos WHERE activo = 1 AND controla_stock = 1 LIMIT 100"));
    const qint64 servicio = conexion_de(db).escalar(QStringLiteral("SELECT MIN(id) FROM servicios WHERE activo = 1")).toLongLong();
    // Places the bookings from 10 to 39 days after the file's last day, according to the batch:
    // batch 7 falls 17 days after, and batches 30 apart share a day.
    const QString dia = reloj::texto_de(cinco_anios::ultimo_dia().addDays(10 + lote % 30));
    json ops = json::array();
    // The uuid depends only on the batch and the position, such as bench-7-12, so a later
    // operation can name an earlier one by recomputing its uuid, without keeping a list.
    auto id = [&](int i) { return QStringLiteral("bench-%1-%2").arg(lote).arg(i).toStdString(); };
    // Each pass adds exactly one operation, so i ends at 999 and a batch holds 125 groups of eight
    // kinds.
    for (int i = 0; ops.size() < 1000; ++i) {
        // Distinct across batches as well as within one: batch 3, position 8 gives 3008.
        const int n = lote * 1000 + i;
        const Fila& c = clientes.at(i % clientes.size());
        const Fila& p = productos.at(i % productos.size());
        // The order of the cases matters. The pet and the booking name the client created one and
        // two positions before, and the last case moves the booking made five positions before:
        // operation 15 moves the booking of operation 10. Reordering the cases means adjusting
        // those offsets.
        switch (i % 8) {
        case 0:
            // The 500000 keeps these names and telephones apart from those of BM_UnClienteNuevo,
            // which uses serie directly: n = 3008 becomes 503008.
            ops.push_back(cliente_nuevo(QString::fromStdString(id(i)), 500000 + n));
            break;
        case 1:
            ops.push_back({{"uuid", id(i)}, {"tipo", "mascota_nueva"}, {"cliente", {{"uuid", id(i - 1)}}},
                           {"datos", {{"nombre", "Mascota"}, {"especie", "Perro"}, {"peso_kg", 8.5}}}});
            break;
        case 2:
            // The hour runs from 8 to 19 and starts again every 12 groups, so the 125 bookings of
            // a batch ask for each hour of the same day ten or eleven times, all with the same
            // person attending.
            ops.push_back({{"uuid", id(i)}, {"tipo", "cita_nueva"}, {"cliente", {{"uuid", id(i - 2)}}},
                           {"datos", {{"servicio_id", servicio}, {"atiende", "cajero3"}, {"fecha", dia.toStdString()},
                                      {"hora", QStringLiteral("%1:%2").arg(8 + (i / 8) % 12).arg((i % 4) * 15, 2, 10, QLatin1Char('0')).toStdString()},
                                      {"duracion", 15}}}});
            break;
        case 3:
            // "antes" carries the name just read from the file, so it agrees with the stored row
            // when the batch is built. The change itself is the e-mail, different for each n.
            ops.push_back({{"uuid", id(i)}, {"tipo", "cliente_modificado"}, {"cliente", {{"id", c.entero(QStringLiteral("id"))}}},
                           {"antes", {{"nombre", c.texto(QStringLiteral("nombre")).toStdString()}}},
                           {"datos", {{"correo", QStringLiteral("c%1@ejemplo.mx").arg(n).toStdString()}}}});
            break;
        case 4:
            // One unit of a stock-controlled product at its stored price, plus a 120 line that
            // refers to no product. The 2000 received covers the sale while the product costs 1880
            // or less.
            ops.push_back({{"uuid", id(i)}, {"tipo", "venta"}, {"cliente", {{"id", c.entero(QStringLiteral("id"))}}},
                           {"datos", {{"metodo_pago", "Efectivo"}, {"recibido", 2000},
                                      {"renglones", {{{"tipo", "producto"}, {"nombre", p.texto(QStringLiteral("nombre")).toStdString()},
                                                      {"cantidad", 1}, {"precio", p.real(QStringLiteral("precio_venta"))},
                                                      {"producto", {{"id", p.entero(QStringLiteral("id"))}}}},
                                                     {{"tipo", "traslado"}, {"nombre", "Traslado"}, {"precio", 120.0}}}}}}});
            break;
        case 5:
            ops.push_back({{"uuid", id(i)}, {"tipo", "producto_entrada"}, {"producto", {{"id", p.entero(QStringLiteral("id"))}}},
                           {"datos", {{"cantidad", 3}}}});
            break;
        case 6:
            // All these products share a name; the code, taken from the uuid, is what tells them
            // apart.
            ops.push_back({{"uuid", id(i)}, {"tipo", "producto_nuevo"},
                           {"datos", {{"nombre", "Producto del teléfono"}, {"codigo", "TEL-" + id(i)}, {"precio_venta", 99.0},
                                      {"stock", 4}}}});
            break;
        default:
            ops.push_back({{"uuid", id(i)}, {"tipo", "cita_movida"}, {"cita", {{"uuid", id(i - 5)}}},
                           {"datos", {{"hora", QStringLiteral("%1:30").arg(8 + (i / 8) % 12, 2, 10, QLatin1Char('0')).toStdString()}}}});
        }
    }
    return {{"telefono", "Banco"}, {"usuario", "cajero3"}, {"operaciones", ops}};
}

// The copy is shared, so an earlier benchmark or repetition may have left a shift open. One is
// opened only when there is none, which makes this callable before any benchmark that sells.
void asegurar_turno(Database& db) {
    if (!db.turno_abierto()) db.abrir_turno(QStringLiteral("cajero1"), 500.0);
}

void BM_MilOperaciones(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    asegurar_turno(db);
    int aplicadas = 0;
    for (auto _ : state) {
        // Building the batch, with its three queries, stays out of the figure; only its
        // application is timed.
        state.PauseTiming();
        const json bandeja = mil_operaciones(db, ++serie);
        state.ResumeTiming();
        const json acuse = movil::aplicar_bandeja(db, bandeja);
        state.PauseTiming();
        aplicadas = 0;
        // Operations applied with a warning also count as applied. The counter reaches 1000 when
        // the whole batch went in.
        for (const json& i : acuse["procesadas"])
            if (i["resultado"] == "aplicada" || i["resultado"] == "con_aviso") ++aplicadas;
        state.ResumeTiming();
    }
    state.counters["aplicadas"] = aplicadas;
}
// A single iteration per repetition, because each one needs a new batch and leaves its rows in the
// file for good.
BENCHMARK(BM_MilOperaciones)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

// The floor under the two figures above: the same number of one-row write transactions on this
// file and disk, each committed (and synced) on its own, as every phone operation is.
void BM_MilCommitsDesnudos(benchmark::State& state) {
    Database db(copia->ruta());
    // Works directly on the connection, so the figure holds the transaction and its insert, with
    // none of the work of applying an operation.
    Conexion& c = conexion_de(db);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            c.comenzar_escritura();
            c.ejecutar(QStringLiteral("INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, detalle) "
                                      "VALUES ('2020-01-01 00:00:00', 'x', 'BENCH', 'x', 'x')"));
            c.commit();
        }
    }
}
BENCHMARK(BM_MilCommitsDesnudos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

// The counter while a phone delivers 6,000 operations: sales at the counter every 40 ms for as long as
// the inbox is being applied on the phone server's own connection. Target: no sale waits 250 ms or more,
// none is refused, and every operation of the inbox is applied (written to the ledger) exactly once.
struct VentasDuranteBandeja {
    // Kept at namespace scope so that main can print it after the run. If the benchmark is
    // filtered out, operaciones stays at 0 and main skips the report.
    double espera_maxima_ms = 0, espera_mediana_ms = 0, venta_sola_ms = 0, bandeja_ms = 0;
    // anotadas is the growth of the ledger table, and repetidas what the acknowledgement marks as
    // already received. With anotadas equal to operaciones and repetidas at 0, each operation was
    // written once.
    int ventas = 0, rechazadas = 0, anotadas = 0, repetidas = 0, operaciones = 0;
} durante_bandeja;

void BM_VentaDuranteUnaBandeja(benchmark::State& state) {
    fijar_hoy();
    Database caja(copia->ruta());
    asegurar_turno(caja);
    const Carrito carrito{{.nombre = QStringLiteral("Consulta"), .cantidad = 1, .precio_unitario = 350}};
    auto vender = [&] {
        caja.registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 500.0,
                             {.empleado_usuario = QStringLiteral("cajero1")});
    };
    using reloj_ = std::chrono::steady_clock;
    auto ms = [](reloj_::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // Takes the vector by value because it sorts it. With an even count it returns the upper of
    // the two middle values; of 15 sales it returns the eighth, and 0 when there are none.
    auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Six whole batches one after another make the 6,000 operations. Each has its own serie,
        // so no uuid repeats, and each keeps its inner order, on which its references depend.
        json bandeja = mil_operaciones(caja, ++serie);
        for (int i = 1; i < 6; ++i) {
            json mas = mil_operaciones(caja, ++serie);
            for (json& op : mas["operaciones"]) bandeja["operaciones"].push_back(std::move(op));
        }
        // Fifteen sales with no inbox running give the reference against which the waits are
        // compared.
        std::vector<double> solas;
        for (int i = 0; i < 15; ++i) {
            const auto t0 = reloj_::now();
            vender();
            solas.push_back(ms(reloj_::now() - t0));
        }
        // Earlier benchmarks have already written to the ledger, so only the difference from this
        // count belongs to this inbox.
        const qint64 antes = conexion_de(caja).escalar(QStringLiteral("SELECT COUNT(*) FROM movil_operaciones")).toLongLong();
        state.ResumeTiming();

        // Only these two flags are read while both threads run. acuse and duracion are plain
        // variables: the thread writes them, and they are read here after the join.
        std::atomic<bool> empezo{false}, termino{false};
        json acuse;
        reloj_::duration duracion{};
        std::thread telefono([&] {
            // The thread opens its own connection, so the two sides meet at the file, as the
            // counter and the phone server do. It uses the inbox by reference, so the inbox must
            // not be touched until the join.
            Database servidor(copia->ruta());
            // Raised once the connection is open, so the counter does not start selling while the
            // thread is still opening the file.
            empezo = true;
            const auto t0 = reloj_::now();
            acuse = movil::aplicar_bandeja(servidor, bandeja);
            duracion = reloj_::now() - t0;
            termino = true;
        });
        while (!empezo) std::this_thread::yield();
        std::vector<double> esperas;
        int rechazadas = 0;
        // The flag is checked before the pause, so the last sale may take place when the inbox has
        // already finished.
        while (!termino) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const auto t0 = reloj_::now();
            try {
                vender();
            } catch (const ErrorOperacional&) {
                // A refused sale is counted and the loop goes on; the time it waited before being
                // refused also enters the waits.
                ++rechazadas;
            }
            esperas.push_back(ms(reloj_::now() - t0));
        }
        telefono.join();

        state.PauseTiming();
        VentasDuranteBandeja& r = durante_bandeja;
        r.venta_sola_ms = mediana(solas);
        // The inbox may end before any sale is attempted, and the maximum of an empty vector has
        // no element to read.
        r.espera_maxima_ms = esperas.empty() ? 0 : *std::max_element(esperas.begin(), esperas.end());
        r.espera_mediana_ms = mediana(esperas);
        r.ventas = int(esperas.size());
        r.rechazadas = rechazadas;
        // Only the application of the inbox. The time the library reports for this benchmark also
        // includes opening the connection and the wait for the last sale.
        r.bandeja_ms = ms(duracion);
        r.operaciones = int(bandeja["operaciones"].size());
        r.anotadas = int(conexion_de(caja).escalar(QStringLiteral("SELECT COUNT(*) FROM movil_operaciones")).toLongLong() - antes);
        r.repetidas = 0;
        for (const json& i : acuse["procesadas"])
            if (i.value("repetida", false)) ++r.repetidas;
        state.counters["espera_max_ms"] = r.espera_maxima_ms;
        state.counters["ventas"] = r.ventas;
        state.counters["rechazadas"] = r.rechazadas;
        state.counters["anotadas"] = r.anotadas;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VentaDuranteUnaBandeja)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

void BM_MilRepetidas(benchmark::State& state) {
    fijar_hoy();
    Database db(copia->ruta());
    asegurar_turno(db);
    const json bandeja = mil_operaciones(db, ++serie);
    // The first delivery is setup: it applies the batch, so every timed delivery finds all its
    // uuids already known.
    movil::aplicar_bandeja(db, bandeja);
    int repetidas = 0;
    for (auto _ : state) {
        const json acuse = movil::aplicar_bandeja(db, bandeja);
        state.PauseTiming();
        repetidas = 0;
        for (const json& i : acuse["procesadas"]) repetidas += i.value("repetida", false) ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["repetidas"] = repetidas;
}
// The same inbox can be delivered as often as needed, so this one can run for a minimum time,
// where BM_MilOperaciones is held to one iteration.
BENCHMARK(BM_MilRepetidas)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The copy and the logo must both exist before the benchmarks run, since the functions use
    // these globals without checking them.
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_movil"));
    // A logo as a clinic would pick one: larger than the phone's 256 pixels.
    ruta_logo = QDir::temp().filePath(QStringLiteral("bench_movil_logo.png"));
    QImage logo(800, 600, QImage::Format_ARGB32);
    logo.fill(QColor(30, 120, 200));
    logo.save(ruta_logo);
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    // The names must match the registered functions, since they are the key by which the times are
    // looked up in the collector.
    const struct {
        const char* nombre;
        const char* que;
        double objetivo;
    } objetivos[] = {{"BM_GenerarFoto", "generar_foto (JSON)", 200},
                     {"BM_FotoDelServidor", "foto del servidor", 200},
                     {"BM_SellarFoto", "sellar la foto", 60},
                     {"BM_SellarFotoDesdeJson", "sellar desde JSON", 60},
                     {"BM_SinCambios", "respuesta sin_cambios", 220},
                     {"BM_SinCambiosJson", "sin_cambios (JSON)", 220},
                     {"BM_UnClienteNuevo", "un cliente nuevo", 10},
                     {"BM_MilOperaciones", "1000 operaciones", 5000},
                     {"BM_MilRepetidas", "1000 repetidas", 1000}};
    // The target is printed beside the time and not compared with it: the program returns 0 even
    // when a figure is over.
    for (const auto& o : objetivos)
        std::printf("%-24s %9.2f ms  (objetivo < %.0f ms)\n", o.que, r.tiempo(o.nombre), o.objetivo);
    // Prints how long a takes relative to b: 120 ms against 200 ms gives 0.60. Nothing is printed
    // when b has no time, which also avoids dividing by zero.
    const auto proporcion = [&](const char* que, const char* a, const char* b) {
        if (r.tiempo(b) > 0) std::printf("%-48s %6.2f\n", que, r.tiempo(a) / r.tiempo(b));
    };
    proporcion("lecturas del telefono / lecturas genericas", "BM_LecturasDelTelefono", "BM_LecturasGenericas");
    proporcion("foto del servidor / generar_foto (JSON)", "BM_FotoDelServidor", "BM_GenerarFoto");
    std::printf("huella recorriendo el arbol (referencia) %9.2f ms\n", r.tiempo("BM_HuellaRecorriendoElArbol"));
    std::printf("sin_cambios tras otra escritura (referencia) %9.2f ms\n", r.tiempo("BM_SinCambiosTrasOtraEscritura"));
    std::printf("foto tras una venta de otra conexión %9.2f ms\n", r.tiempo("BM_FotoTrasUnaVentaDeOtra"));
    const double desnudos = r.tiempo("BM_MilCommitsDesnudos");
    if (desnudos > 0) {
        std::printf("1000 commits desnudos     %9.2f ms  (1000 operaciones / commits desnudos: %.2f)\n", desnudos,
                    r.tiempo("BM_MilOperaciones") / desnudos);
        // desnudos is the time of 1,000 commits, so it is divided by 1,000 to compare with a
        // single client: with 3000 ms, one commit is 3 ms, and a client of 4.5 ms prints 1.50.
        std::printf("un cliente nuevo / un commit desnudo: %.2f\n", r.tiempo("BM_UnClienteNuevo") / (desnudos / 1000));
    }
    if (const VentasDuranteBandeja& v = durante_bandeja; v.operaciones > 0) {
        std::printf("venta durante una bandeja de %d operaciones (%.0f ms): espera máxima %.1f ms (objetivo < 250), "
                    "mediana %.1f ms, venta sola %.1f ms (máxima / sola: %.1f)\n",
                    v.operaciones, v.bandeja_ms, v.espera_maxima_ms, v.espera_mediana_ms, v.venta_sola_ms,
                    v.venta_sola_ms > 0 ? v.espera_maxima_ms / v.venta_sola_ms : 0.0);
        std::printf("  ventas %d, rechazadas %d (objetivo 0); operaciones anotadas %d de %d, repetidas %d\n", v.ventas,
                    v.rechazadas, v.anotadas, v.operaciones, v.repetidas);
    }
    // Being a global, the copy would otherwise live until after main, when the application object
    // is already gone.
    copia.reset();
    QFile::remove(ruta_logo);
    benchmark::Shutdown();
    return 0;
}
