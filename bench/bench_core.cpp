// Foundation benchmarks on the five-year file:
//  - opening a current file (constructor + close), target under 20 ms;
//  - one audited write (a setting and its audit row, one commit) against the same two INSERTs on a
//    bare sqlite3 connection, target ratio at most 1.2. The figure is BM_EscrituraAuditadaPareada's
//    `razon` (the two alternated write by write, printed again at the end); the separate runs give the
//    absolute times;
//  - building result rows: the store's row reader against rows built with Qt's public QString::fromUtf8
//    from the same statement, alternated listing by listing (the reader stays only if it is faster).
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "store/acceso_conexion.h"
#include "store/database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The benchmarks open their own connections to this one working copy, which main creates before
// the run and releases after it. The write benchmarks compare the store with EscrituraDirecta,
// which sends the equivalent statements straight to SQLite, and the row benchmark compares two
// ways of reading one listing. The paired benchmarks leave their ratios in razon_pareada and
// razon_filas, while the separate runs reach main through Recolector.
std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;

void BM_AbrirArchivoActual(benchmark::State& state) {
    for (auto _ : state) {
        Database db(copia->ruta());
        // Closing inside the loop makes it part of the measured time, together with the
        // constructor.
        db.close();
    }
}
BENCHMARK(BM_AbrirArchivoActual)->Unit(benchmark::kMillisecond);

// Owns one prepared statement from construction to destruction, so the SQL is compiled once and
// not at every write. The persistent flag tells SQLite that the statement will be kept and reused
// for long. It must be destroyed before its connection is closed.
struct Sentencia {
    sqlite3_stmt* st = nullptr;
    Sentencia(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr); }
    ~Sentencia() { sqlite3_finalize(st); }
    void correr() {
        // Only fits statements that return no rows: a SELECT would stop at SQLITE_ROW and be
        // reported as an error.
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
        // The reset makes the statement ready for new values and another run; SQLite refuses to
        // bind to one that is still in progress.
        sqlite3_reset(st);
    }
};

// The two writes alternated one by one on the same file, so both meet the same disk load; the ratio
// of their median times is the figure to read.
class EscrituraDirecta {
public:
    // Without the create flag SQLite opens only a file that already exists, so the path must be
    // that of the finished copy.
    explicit EscrituraDirecta(const QString& ruta) {
        sqlite3_open_v2(ruta.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        // In the paired benchmark the store has the same file open, so a lock held by the other
        // connection is waited for up to 5 seconds instead of failing at once.
        sqlite3_exec(db_, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;", nullptr, nullptr, nullptr);
        begin_ = std::make_unique<Sentencia>(db_, "BEGIN");
        commit_ = std::make_unique<Sentencia>(db_, "COMMIT");
        // The first write inserts the key and the later ones update that single row, so config
        // does not grow while auditoria gains a row per write.
        config_ = std::make_unique<Sentencia>(db_, "INSERT INTO config (clave, valor) VALUES (?, ?) "
                                                   "ON CONFLICT(clave) DO UPDATE SET valor = excluded.valor");
        auditoria_ = std::make_unique<Sentencia>(
            db_, "INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, detalle) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
    }
    ~EscrituraDirecta() {
        // Members are destroyed only after this body ends, so the statements are released by hand
        // first. With any of them alive, sqlite3_close_v2 would put off the real closing until the
        // last was finalized.
        begin_.reset();
        commit_.reset();
        config_.reset();
        auditoria_.reset();
        sqlite3_close_v2(db_);
    }
    // One transaction with the audit row first and the setting second, the same order as
    // escritura_auditada, so both sides do comparable work.
    void escribir(long long i) {
        const std::string valor = std::to_string(i);
        const std::string detalle = "Valor de prueba " + valor;
        // The formatted date takes 19 characters and its terminator, well within 32.
        char fecha[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(fecha, sizeof fecha, "%Y-%m-%d %H:%M:%S", &local);
        begin_->correr();
        // SQLITE_TRANSIENT makes SQLite copy the text, as needed for buffers local to this call,
        // because the binding outlives it. The literals below last for the whole program and can
        // be bound without a copy.
        sqlite3_bind_text(auditoria_->st, 1, fecha, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(auditoria_->st, 2, "admin", -1, SQLITE_STATIC);
        sqlite3_bind_text(auditoria_->st, 3, "BENCH_CONFIG", -1, SQLITE_STATIC);
        sqlite3_bind_text(auditoria_->st, 4, "sistema", -1, SQLITE_STATIC);
        // The counterpart of the nullopt that escritura_auditada passes in the same place.
        sqlite3_bind_null(auditoria_->st, 5);
        sqlite3_bind_text(auditoria_->st, 6, detalle.c_str(), -1, SQLITE_TRANSIENT);
        auditoria_->correr();
        sqlite3_bind_text(config_->st, 1, "bench_clave", -1, SQLITE_STATIC);
        sqlite3_bind_text(config_->st, 2, valor.c_str(), -1, SQLITE_TRANSIENT);
        config_->correr();
        commit_->correr();
    }

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<Sentencia> begin_, commit_, config_, auditoria_;
};

void escritura_auditada(Database& db, qint64 i) {
    const QString valor = QString::number(i);
    // The audit row first: set_config's commit takes both in one transaction.
    db._registrar_auditoria(QStringLiteral("admin"), QStringLiteral("BENCH_CONFIG"), QStringLiteral("sistema"),
                            std::nullopt, QStringLiteral("Valor de prueba ") + valor);
    db.set_config(QStringLiteral("bench_clave"), valor);
}

// nth_element puts only the middle value in place, which is cheaper than a full sort. An even
// count gives the upper of the two middle values, not their average: 1, 2, 3, 4 gives 3.
double mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Overwritten by each call of the paired benchmark, so main prints the ratio of the last one. It
// stays 0, and goes unprinted, if that benchmark does not run.
double razon_pareada = 0;

void BM_EscrituraAuditadaPareada(benchmark::State& state) {
    Database db(copia->ruta());
    EscrituraDirecta directa(copia->ruta());
    std::vector<double> auditada_us, directa_us;
    // One counter serves both sides: the store writes 1, 3, 5 and the direct connection 2, 4, 6,
    // so every write really changes the value in the shared row.
    long long i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        escritura_auditada(db, ++i);
        // Ends the first measurement and starts the second, so nothing goes untimed between them.
        // Each side has committed by the time the other begins.
        const auto t1 = std::chrono::steady_clock::now();
        directa.escribir(++i);
        const auto t2 = std::chrono::steady_clock::now();
        auditada_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        directa_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const double a = mediana(auditada_us), b = mediana(directa_us);
    // Above 1 the store is slower: 120 us against 100 us gives 1.2, the limit of the target.
    razon_pareada = b > 0 ? a / b : 0;
    state.counters["auditada_us"] = a;
    state.counters["directa_us"] = b;
    state.counters["razon"] = razon_pareada;
}
BENCHMARK(BM_EscrituraAuditadaPareada)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_EscrituraAuditada(benchmark::State& state) {
    Database db(copia->ruta());
    qint64 i = 0;
    for (auto _ : state) escritura_auditada(db, ++i);
}

void BM_EscrituraSqliteDirecta(benchmark::State& state) {
    EscrituraDirecta directa(copia->ruta());
    long long i = 0;
    for (auto _ : state) directa.escribir(++i);
}

// Six short repetitions of each, which the interleaving flag set in main allows to be mixed
// instead of run in two blocks.
BENCHMARK(BM_EscrituraAuditada)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(6);
BENCHMARK(BM_EscrituraSqliteDirecta)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(6);

// The same listing as Conexion::consultar returns it, built the plain way: one QString::fromUtf8 per text.
Filas filas_con_api_publica(sqlite3* db, const char* sql) {
    // Prepared at every call, so compiling the SQL is part of the time measured for this side.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    QStringList columnas;
    for (int i = 0; i < n; ++i) columnas << QString::fromUtf8(sqlite3_column_name(st, i));
    Filas filas;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // A new list for each row, because the finished one is moved into its Fila at the end.
        QVariantList valores;
        valores.reserve(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: valores << QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: valores << QVariant(sqlite3_column_double(st, i)); break;
            case SQLITE_TEXT:
                // The byte length is passed along, so the text is not cut at an embedded zero.
                valores << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                      sqlite3_column_bytes(st, i)));
                break;
            case SQLITE_BLOB:
                valores << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                               sqlite3_column_bytes(st, i)));
                break;
            // SQL NULL ends here and becomes an invalid QVariant, distinct from an empty text or a
            // zero.
            default: valores << QVariant(); break;
            }
        }
        filas.append(Fila(columnas, std::move(valores)));
    }
    sqlite3_finalize(st);
    return filas;
}

// The public API's time over the reader's, so above 1 the reader is faster: 12 ms against 8 ms
// gives 1.5. In razon_pareada the store's time is on top instead.
double razon_filas = 0;
constexpr const char* LISTADO = "SELECT * FROM productos ORDER BY nombre";

void BM_FilasLectorVsApiPublica(benchmark::State& state) {
    Database db(copia->ruta());
    sqlite3* directa = nullptr;
    // This side only reads, so its connection is opened read-only.
    sqlite3_open_v2(copia->ruta().toUtf8().constData(), &directa, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> lector_ms, publica_ms;
    qsizetype filas = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            // The inner block ends before t1 is taken, so freeing the rows counts as well; the
            // other side is enclosed in the same way.
            const Filas a = conexion_de(db).consultar(QString::fromLatin1(LISTADO));
            filas = a.size();
        }
        const auto t1 = std::chrono::steady_clock::now();
        {
            const Filas b = filas_con_api_publica(directa, LISTADO);
            benchmark::DoNotOptimize(b.size());
        }
        const auto t2 = std::chrono::steady_clock::now();
        lector_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        publica_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    sqlite3_close_v2(directa);
    const double a = mediana(lector_ms), b = mediana(publica_ms);
    razon_filas = a > 0 ? b / a : 0;
    state.counters["filas"] = static_cast<double>(filas);
    state.counters["lector_ms"] = a;
    state.counters["api_publica_ms"] = b;
    state.counters["ganancia"] = razon_filas;
}
BENCHMARK(BM_FilasLectorVsApiPublica)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The two writes are timed interleaved, so a change in the disk's load (other programs, write-back)
    // falls on both alike.
    std::vector<char*> argumentos(argv, argv + argc);
    // The argument list will point into this string, so it has to outlive the call to Initialize.
    std::string intercalar = "--benchmark_enable_random_interleaving=true";
    bool dado = false;
    // Compares only the beginning of each argument, so a flag given on the command line with any
    // value, even false, is kept.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0) dado = true;
    // Goes right after the program name, which must stay at position 0.
    if (!dado) argumentos.insert(argumentos.begin() + 1, intercalar.data());
    // Initialize receives this count and the extended list, not argc and argv, which lack the
    // added flag.
    int n = static_cast<int>(argumentos.size());
    benchmark::Initialize(&n, argumentos.data());
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_core"));
    Recolector recolector;
    benchmark::RunSpecifiedBenchmarks(&recolector);
    const double abrir = recolector.tiempo("BM_AbrirArchivoActual");
    const double auditada = recolector.tiempo("BM_EscrituraAuditada");
    const double directa = recolector.tiempo("BM_EscrituraSqliteDirecta");
    const double auditada_cpu = recolector.cpu("BM_EscrituraAuditada");
    const double directa_cpu = recolector.cpu("BM_EscrituraSqliteDirecta");
    // Each figure is printed only when positive, so a filtered run shows just what it measured.
    if (abrir > 0) std::printf("abrir_archivo_actual: %.3f ms (objetivo < 20 ms)\n", abrir);
    if (razon_pareada > 0)
        std::printf("razon_escritura_auditada: %.3f (pareada, medianas por escritura; objetivo <= 1.2)\n", razon_pareada);
    if (auditada > 0 && directa > 0)
        std::printf("razon_escritura_auditada_por_separado: %.3f (auditada %.1f us / sqlite directa %.1f us)\n",
                    auditada / directa, auditada, directa);
    // CPU time leaves out the waiting for the disk, so this ratio shows the extra processing in
    // the store more directly than the wall-time one.
    if (auditada_cpu > 0 && directa_cpu > 0)
        std::printf("razon_escritura_auditada_cpu: %.3f (auditada %.1f us / sqlite directa %.1f us)\n",
                    auditada_cpu / directa_cpu, auditada_cpu, directa_cpu);
    if (razon_filas > 0)
        std::printf("ganancia_lector_de_filas: %.2fx (api publica / lector, medianas por listado de productos)\n",
                    razon_filas);
    // Each connection was local to its benchmark, so none is open on the copy by now.
    copia.reset();
    benchmark::Shutdown();
    return 0;
}
