// Cash, report and maintenance benchmarks on the five-year file:
//  - calcular_corte_caja of an open shift holding 300 sales (some of them from the phone), target < 10 ms;
//  - resumen_periodo + ganancia_por_dia + productos_mas_vendidos over one year, together < 300 ms;
//  - borrar_historial of the whole file, < 10 s (each run on a fresh copy);
//  - optimizar_bd against a bare VACUUM of the same file, ratio at most 1.1 (printed at the end).
#include "comun/cinco_anios.h"

#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The cash, report and optimisation benchmarks each open their own Database on this one copy,
// which main creates and releases. The cash benchmark adds a shift, its sales and many phone
// operations to it, dated the day after the data ends, so the report range, which stops at the
// last day, does not reach those sales. The purge destroys what it measures and therefore works on
// copies of its own. The optimisation benchmark leaves its times in two vectors, from which main
// prints the ratio.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;

QDateTime momento(const QDate& dia, int hora, int minuto = 0, int segundo = 0) {
    return QDateTime(dia, QTime(hora, minuto, segundo));
}

// Does nothing when no shift is open, so callers need not check first.
void cerrar_turno_abierto(Database& db) {
    if (const auto t = db.turno_abierto()) db.cerrar_turno(t->entero(QStringLiteral("id")), 0.0);
}

// Opens a shift the day after the data ends and fills it with 300 sales, 40 of them cash sales
// recorded by the phone, among a ledger of 20000 phone operations of every kind.
qint64 preparar_turno(Database& db) {
    const QDate dia = cinco_anios::ultimo_dia().addDays(1);
    // The old shift is closed at 07:00 and the new one opened at 08:00, so the two do not overlap
    // on the fixed clock.
    reloj::fijar(momento(dia, 7));
    cerrar_turno_abierto(db);
    reloj::fijar(momento(dia, 8));
    const qint64 turno = db.abrir_turno(QStringLiteral("cajero1"), 500.0);
    const QStringList metodos = {QStringLiteral("Efectivo"), QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"),
                                 QStringLiteral("Transferencia")};
    const QStringList tipos = {QStringLiteral("cliente_nuevo"), QStringLiteral("mascota_nueva"),
                               QStringLiteral("cita_nueva"), QStringLiteral("venta"), QStringLiteral("producto_entrada")};
    // Read before any sale is added, so the phone history below points only at sales older than
    // the shift.
    const qint64 ultima_venta = conexion_de(db).escalar(QStringLiteral("SELECT MAX(id) FROM ventas")).toLongLong();
    // One transaction for everything: the more than 20,000 inserts do not each pay for a commit.
    db.en_una_transaccion([&] {
        // Kinds rotate by i % 5, so 4,000 of the 20,000 rows are sales. The other kinds carry ids
        // from the same range, which makes the kind matter when looking up a sale. The factor
        // scatters the ids: with 10,000 sales, i = 1 gives 7920 and i = 2 gives 5839. The max with
        // 1 avoids dividing by zero when there are no sales.
        for (int i = 0; i < 20000; ++i)
            conexion_de(db).ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, procesada) "
                                            "VALUES (?, ?, 'aplicada', ?, '2024-01-01 10:00:00')"),
                             {QStringLiteral("hist-%1").arg(i), tipos.at(i % tipos.size()),
                              qlonglong(1 + (i * 7919LL) % std::max<qint64>(1, ultima_venta))});
        for (int i = 0; i < 300; ++i) {
            // Sales are two minutes apart; the last, i = 299, falls 35,880 seconds after 08:00, at
            // 17:58.
            const QDateTime cuando = momento(dia, 8).addSecs(i * 120);
            // True for i = 0, 7, 14 up to 273, which is 40 sales; i = 280 gives 280 / 7 = 40 and
            // is refused.
            const bool del_telefono = i % 7 == 0 && i / 7 < 40;
            // Phone sales are in cash and belong to cajero2, cajero3 or cajero4, not to the
            // cashier of the shift: i = 7 gives 2 + 1 = 3. The others rotate through metodos,
            // where cash appears twice in four.
            conexion_de(db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, "
                                            "empleado_usuario) VALUES (?, ?, ?, ?, 'Cliente Mostrador', ?)"),
                             {reloj::texto_de(cuando), 100.0 + i, 60.0, del_telefono ? QStringLiteral("Efectivo") : metodos.at(i % 4),
                              del_telefono ? QStringLiteral("cajero%1").arg(2 + i % 3) : QStringLiteral("cajero1")});
            // Must be read before the next insert, which would replace the last id with that of
            // the phone operation.
            const qint64 venta = conexion_de(db).ultimo_id();
            if (del_telefono)
                conexion_de(db).ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, procesada) "
                                                "VALUES (?, 'venta', 'aplicada', ?, ?)"),
                                 {QStringLiteral("turno-%1").arg(i), venta, reloj::texto_de(cuando)});
            // Holds for i = 0, 50, 100, 150, 200 and 250: six withdrawals of 20, or 120 in all.
            if (i % 50 == 0)
                db._insertar_movimiento_caja(QStringLiteral("SALIDA"), 20.0, QStringLiteral("Gasto"), QStringLiteral("cajero1"));
        }
    });
    // Later than the last sale at 17:58, so the whole shift lies in the past when it is
    // calculated.
    reloj::fijar(momento(dia, 20));
    return turno;
}

void BM_CorteCaja300Ventas(benchmark::State& state) {
    Database db(copia->ruta());
    // The benchmark function runs several times; the shift is prepared once.
    static const qint64 turno = preparar_turno(db);
    // Set again on every call: preparar_turno fixes the clock only on the first one, and each call
    // ends by releasing it.
    reloj::fijar(momento(cinco_anios::ultimo_dia().addDays(1), 20));
    CorteCaja c;
    for (auto _ : state) {
        c = db.calcular_corte_caja(turno);
        benchmark::DoNotOptimize(c.monto_esperado);
    }
    state.counters["ventas_efectivo"] = c.ventas_efectivo;
    state.counters["empleados_telefono"] = static_cast<double>(c.efectivo_telefono.size());
    reloj::soltar();
}
BENCHMARK(BM_CorteCaja300Ventas)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReportesDeUnAnio(benchmark::State& state) {
    Database db(copia->ruta());
    const QDate fin = cinco_anios::ultimo_dia();
    // Going back a year and forward a day avoids counting the same date twice: an end of 31
    // December 2025 gives a start of 1 January 2025.
    const QString desde = reloj::texto_de(fin.addYears(-1).addDays(1));
    const QString hasta = reloj::texto_de(fin);
    qint64 dias = 0;
    for (auto _ : state) {
        const ResumenPeriodo r = db.resumen_periodo(desde, hasta);
        const QList<GananciaDia> g = db.ganancia_por_dia(desde, hasta);
        const Filas mas = db.productos_mas_vendidos(desde, hasta);
        benchmark::DoNotOptimize(r.ganancia);
        dias = g.size();
        benchmark::DoNotOptimize(mas.size());
    }
    state.counters["dias"] = static_cast<double>(dias);
}
BENCHMARK(BM_ReportesDeUnAnio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BorrarHistorial(benchmark::State& state) {
    qint64 borradas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A purged file has little left to purge, so each iteration gets a fresh copy. Making it,
        // opening it and closing any open shift happen while the timing is paused.
        auto propia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_caja_purga"));
        auto db = std::make_unique<Database>(propia->ruta());
        cerrar_turno_abierto(*db);
        state.ResumeTiming();
        borradas = db->borrar_historial({.empleado_usuario = QStringLiteral("admin")}).borradas;
        state.PauseTiming();
        // Closed before its copy is released, and with the timing still paused.
        db.reset();
        propia.reset();
        state.ResumeTiming();
    }
    state.counters["borradas"] = static_cast<double>(borradas);
}
// One purge per repetition, so the library reports three separate runs and their aggregates.
BENCHMARK(BM_BorrarHistorial)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

std::vector<double> tiempos_vacuum, tiempos_optimizar;

// Both on the same file, in alternating order, so the disk's state falls on both alike.
void BM_OptimizarContraVacuum(benchmark::State& state) {
    Database db(copia->ruta());
    using reloj_mono = std::chrono::steady_clock;
    int vuelta = 0;
    for (auto _ : state) {
        const auto vacuum = [&] {
            const auto t0 = reloj_mono::now();
            // SQLite refuses VACUUM inside a transaction, so this connection must have none open
            // at this point.
            conexion_de(db).ejecutar_script(QStringLiteral("VACUUM"));
            tiempos_vacuum.push_back(std::chrono::duration<double, std::milli>(reloj_mono::now() - t0).count());
        };
        const auto optimizar = [&] {
            const auto t0 = reloj_mono::now();
            db.optimizar_bd(QStringLiteral("admin"));
            const double ms = std::chrono::duration<double, std::milli>(reloj_mono::now() - t0).count();
            tiempos_optimizar.push_back(ms);
            // The library expects seconds, so 850 ms is passed as 0.85. With UseManualTime its
            // report shows only optimizar_bd; the VACUUM times reach the output through main.
            state.SetIterationTime(ms / 1000.0);
        };
        // Even rounds start with VACUUM and odd ones with optimizar_bd. The six iterations give
        // each the first place three times, so neither always finds the file already compacted by
        // the other.
        if (vuelta++ % 2 == 0) {
            vacuum();
            optimizar();
        } else {
            optimizar();
            vacuum();
        }
    }
}
BENCHMARK(BM_OptimizarContraVacuum)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// Sorts its own copy, so the caller's samples keep their order. An even count averages the two
// middle values: 1, 2, 3, 10 gives 2.5. An empty list gives 0.
double mediana(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_caja"));
    benchmark::RunSpecifiedBenchmarks();
    // Both lists stay empty when a filter leaves that benchmark out, and then no ratio is printed.
    if (!tiempos_vacuum.empty() && !tiempos_optimizar.empty()) {
        const double v = mediana(tiempos_vacuum), o = mediana(tiempos_optimizar);
        std::printf("razon_optimizar_bd_vacuum: %.3f (optimizar_bd %.1f ms / VACUUM %.1f ms; objetivo <= 1.1)\n", o / v,
                    o, v);
    }
    copia.reset();
    benchmark::Shutdown();
    return 0;
}
