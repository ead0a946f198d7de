// Matching with case and accents folded (contiene_plegado) against the engine's LIKE it replaced, on the
// five-year file: the same statements, the same texts, run alternately in one process. Prints each
// statement's medians and their ratio (the target for the unlimited searches is 1.2 at most), and
// what the first key of a process costs.
#include "comun/cinco_anios.h"
#include "comun/mediana.h"
#include "store/acceso_conexion.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opened in main after the first-key timing and shared by every case. It is reset by hand before
// main returns, because a global would otherwise outlive the QCoreApplication declared there.
std::unique_ptr<Database> db;
// Milliseconds of each run, keyed by case name plus "/like" or "/plegado". main reads the medians
// back with the same suffixes, so both places must change together.
std::map<std::string, std::vector<double>> tiempos;

// Turns a typed text into a "contains" pattern with its wildcards taken literally: 50%_a becomes
// %50\%\_a%. The backslash has to be doubled first; done later, it would also double the ones
// added before % and _.
QString patron_like(QString t) {
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// Three letters from the middle of a stored text, as a user would type them; the same 50 every run.
QStringList tres_letras(const QString& consulta) {
    QStringList r;
    for (const Fila& f : conexion_de(*db).consultar(consulta)) {
        const QString n = f.texto(QStringLiteral("t"));
        // For "Firulais", 8 / 2 - 1 = 3, so the piece is "ula". Texts shorter than three letters
        // give whatever they have.
        r << n.mid(n.size() / 2 - 1, 3);
    }
    return r;
}

struct Caso {
    const char* nombre;
    QString textos;  // a statement giving 50 texts as `t`
    QString sentencia;  // with %1 where each searched column goes
    QStringList columnas;
};

// Builds one condition per column and joins them with OR into the sentence's %1. Every condition
// reads the same ?1, so one bound value serves them all, however many columns there are. The
// sentence's own brackets keep the ORs from escaping its "activo = 1 AND".
QString armar(const Caso& c, bool plegado) {
    QStringList partes;
    for (const QString& col : c.columnas)
        partes << (plegado ? QStringLiteral("contiene_plegado(%1, ?1)").arg(col) : QStringLiteral("%1 LIKE ?1 ESCAPE '\\'").arg(col));
    return c.sentencia.arg(partes.join(QStringLiteral(" OR ")));
}

// Needs at least one row from the case's text query, since the index is taken modulo their number.
// Both statements are built before the loop, so their assembly is not timed.
void comparar(benchmark::State& state, const Caso& c) {
    const QStringList textos = tres_letras(c.textos);
    const QString con_like = armar(c, false);
    const QString con_plegado = armar(c, true);
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& t = textos.at(i++ % textos.size());
        QElapsedTimer reloj;
        reloj.start();
        // The LIKE time includes escaping the text, which the folded search doesn't need.
        benchmark::DoNotOptimize(conexion_de(*db).consultar(con_like, {patron_like(t)}));
        tiempos[std::string(c.nombre) + "/like"].push_back(static_cast<double>(reloj.nsecsElapsed()) / 1e6);
        // Restarted after the first time is stored, so that bookkeeping counts for neither side.
        reloj.restart();
        benchmark::DoNotOptimize(conexion_de(*db).consultar(con_plegado, {t}));
        tiempos[std::string(c.nombre) + "/plegado"].push_back(static_cast<double>(reloj.nsecsElapsed()) / 1e6);
    }
}

// The BM_ functions below pick these by position, so a new or moved entry needs its index there
// changed too. INDEXED BY makes SQLite refuse the statement rather than choose another plan, which
// holds both variants to the same index. The first three have no LIMIT; the last two return at
// most 500 rows.
const Caso CASOS[] = {
    {"productos", QStringLiteral("SELECT nombre AS t FROM productos WHERE id % 401 = 7 LIMIT 50"),
     QStringLiteral("SELECT id FROM productos INDEXED BY idx_productos_busqueda WHERE activo = 1 AND (%1)"),
     {QStringLiteral("nombre"), QStringLiteral("codigo"), QStringLiteral("categoria")}},
    {"clientes", QStringLiteral("SELECT nombre AS t FROM clientes WHERE id % 301 = 7 LIMIT 50"),
     QStringLiteral("SELECT id FROM clientes INDEXED BY idx_clientes_busqueda WHERE activo = 1 AND (%1)"),
     {QStringLiteral("nombre"), QStringLiteral("telefono"), QStringLiteral("correo")}},
    {"mascotas", QStringLiteral("SELECT nombre AS t FROM mascotas WHERE id % 401 = 7 LIMIT 50"),
     QStringLiteral("SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda WHERE activo = 1 AND (%1)"),
     {QStringLiteral("nombre"), QStringLiteral("especie"), QStringLiteral("raza"), QStringLiteral("microchip")}},
    {"auditoria", QStringLiteral("SELECT detalle AS t FROM auditoria WHERE id % 2003 = 7 LIMIT 50"),
     QStringLiteral("SELECT id FROM auditoria WHERE (%1) ORDER BY fecha DESC, id DESC LIMIT 500"),
     {QStringLiteral("empleado_usuario"), QStringLiteral("accion"), QStringLiteral("detalle")}},
    {"controlados", QStringLiteral("SELECT paciente_nombre AS t FROM registro_controlados WHERE paciente_nombre IS NOT NULL "
                                   "ORDER BY id LIMIT 50"),
     QStringLiteral("SELECT id FROM registro_controlados WHERE (%1) ORDER BY fecha DESC, id DESC LIMIT 500"),
     {QStringLiteral("paciente_nombre"), QStringLiteral("doctor_nombre"), QStringLiteral("nombre_producto"),
      QStringLiteral("folio_receta")}},
};

void BM_productos(benchmark::State& s) { comparar(s, CASOS[0]); }
void BM_clientes(benchmark::State& s) { comparar(s, CASOS[1]); }
void BM_mascotas(benchmark::State& s) { comparar(s, CASOS[2]); }
void BM_auditoria(benchmark::State& s) { comparar(s, CASOS[3]); }
void BM_controlados(benchmark::State& s) { comparar(s, CASOS[4]); }
// With 50 texts, 100 iterations use each one twice.
BENCHMARK(BM_productos)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_clientes)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_mascotas)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_auditoria)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_controlados)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The first accented key of a process works out the keys of its block of 256 code points.
    QElapsedTimer primera;
    // Timed before the database is opened or a benchmark runs, while no search has yet asked for a
    // key.
    primera.start();
    benchmark::DoNotOptimize(database::_clave_comparacion(QStringLiteral("Á")));
    const double tabla_ms = static_cast<double>(primera.nsecsElapsed()) / 1e6;
    db = std::make_unique<Database>(cinco_anios::ruta());
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-12s %10s %10s %8s\n", "sentencia", "LIKE ms", "plegado ms", "razón");
    for (const Caso& c : CASOS) {
        const double antes = mediana(tiempos[std::string(c.nombre) + "/like"]);
        const double ahora = mediana(tiempos[std::string(c.nombre) + "/plegado"]);
        // A ratio of 1.20 means the folded search takes 20% longer. The check avoids dividing by
        // zero and leaves out a case without a LIKE time.
        if (antes > 0) std::printf("%-12s %10.3f %10.3f %8.2f\n", c.nombre, antes, ahora, ahora / antes);
    }
    std::printf("primera clave con acento del proceso (su bloque de 256 puntos de código) %.2f ms, una vez\n", tabla_ms);
    db.reset();
    benchmark::Shutdown();
    return 0;
}
