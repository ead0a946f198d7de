// One automatic backup copy of the five-year file (the copy into the backups folder, flushed to disk
// and renamed, as the main window writes it) against `cp` of the same file followed by a flush of the
// copy: the same work. Target ratio at most 1.5 (printed at the end, medians); the check and the
// pruning that follow a backup are not in the ratio. The two are timed in alternation so that load
// on the machine falls on both alike.
#include "comun/cinco_anios.h"

#include "store/database.h"
#include "store/reloj.h"
#include "store/respaldos.h"
#include "store/rutas.h"
#include "plataforma/archivos.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
std::vector<double> ms_respaldo, ms_cp;

double ms_de(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void BM_RespaldoAutomaticoFrenteACp(benchmark::State& state) {
    QTemporaryDir programa(QStringLiteral("/tmp/vet_bench/respaldos_XXXXXX"));
    rutas::fijar_base(programa.path());
    Database db(copia->ruta());
    const QString destino_cp = programa.filePath(QStringLiteral("copia_cp.db"));
    // Each backup 20 minutes after the last, as the main window's timer writes them: every copy gets
    // its own name and, once twenty are there, each backup also deletes the oldest.
    QDateTime momento(QDate(2026, 1, 5), QTime(8, 0));
    for (auto _ : state) {
        momento = momento.addMSecs(respaldos::INTERVALO_RESPALDO_PERIODICO_MS);
        reloj::fijar(momento);
        QElapsedTimer t;
        t.start();
        const QString ruta = respaldos::escribir_respaldo(db);
        const double respaldo = ms_de(t);
        benchmark::DoNotOptimize(ruta);
        respaldos::limpiar_respaldos_antiguos();

        QFile::remove(destino_cp);
        t.restart();
        const int rc = QProcess::execute(QStringLiteral("cp"), {copia->ruta(), destino_cp});
        const std::string vaciado = plataforma::vaciar_a_disco(destino_cp.toStdString()).texto;
        const double cp = ms_de(t);
        if (rc != 0 || !vaciado.empty()) state.SkipWithError("cp falló");

        ms_respaldo.push_back(respaldo);
        ms_cp.push_back(cp);
        state.SetIterationTime(respaldo / 1000.0);
    }
    state.counters["ms_cp"] = ms_cp.empty() ? 0 : ms_cp.back();
    db.close();
    reloj::soltar();
    rutas::soltar_base();
}
BENCHMARK(BM_RespaldoAutomaticoFrenteACp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

double mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_respaldos"));
    benchmark::RunSpecifiedBenchmarks();
    const double respaldo = mediana(ms_respaldo);
    const double cp = mediana(ms_cp);
    if (respaldo > 0 && cp > 0)
        std::printf("razon_respaldo_automatico_cp: %.2f (copia con sus vaciados %.1f ms / cp y vaciado %.1f ms, "
                    "medianas de %zu; archivo de %.1f MB; objetivo <= 1.5)\n",
                    respaldo / cp, respaldo, cp, ms_respaldo.size(),
                    static_cast<double>(QFile(copia->ruta()).size()) / 1e6);
    copia.reset();
    benchmark::Shutdown();
    return 0;
}
